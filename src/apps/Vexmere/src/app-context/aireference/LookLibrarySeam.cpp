/*
 * Holds no state and makes no checks of its own: each function is a single call, so results, empty
 * returns and failures come straight from the helper behind it. Callers depend only on the names
 * and types declared here, so a helper can be swapped by changing one body.
 */
#include "app-context/aireference/LookLibrarySeam.h"

#include "app-context/facade/AppToUI.h"
#include "app-context/aireference/LookLibrary.h"

namespace vxai::airef {

X01MetaData MetaDataFromDoc(const X01Doc& doc, bool isUserLook) { return CreateMetaDataFromDoc(doc, isUserLook); }

void RefreshTimeInfo(X01MetaData& metaData, bool keepCreation) { UpdateTimeInfo(metaData, keepCreation); }

std::vector<std::string> FilterLooks(const LookMap& looks, const LookPredicate& accept) {
    return FilterShowLooks(looks, accept);
}

std::vector<std::string> FilterLooks(const LookMap& looks, const std::vector<std::string>& order,
                                     const LookPredicate& accept) {
    return FilterShowLooks(looks, order, accept);
}

std::vector<std::string> FilterLooksByCreationDate(const LookMap& looks, const LookPredicate& accept) {
    return FilterShowLooksSortByCreationDate(looks, accept);
}

std::optional<X01Doc> X02FromFrame(const gpu::Texture& frame, LUTCache& cache, gpu::Context& ctx,
                                   const std::string& name, const std::string& projectUUID,
                                   const std::optional<std::string>& projectName,
                                   const RefCreateParamsWithSrc& params) {
    // The helper takes a plain RefCreateParams, so anything that only RefCreateParamsWithSrc holds
    // does not reach it.
    return CreateX01FromImage(frame, cache, ctx, name, projectUUID, projectName, params);
}

std::optional<RefData> RefDataFromDoc(LUTCache& cache, gpu::Context& ctx, const X01Doc* doc,
                                      std::optional<unsigned> postProcessFlags) {
    return CreateRefDataFromX01(cache, ctx, doc, postProcessFlags);
}

// The AppToUI pointer is unnamed and never read, so null is accepted; only the flag is passed on.
void NotifySyncFinished(const AppToUI*, bool references) { PostSyncFinished(references); }

}  // namespace vxai::airef
