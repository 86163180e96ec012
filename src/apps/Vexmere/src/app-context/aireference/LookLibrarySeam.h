#pragma once
// The look-library helpers the AI-reference controller calls, in the terms it
// uses: building a look's metadata entry, listing the library map, making an
// X02 from a frame, the reference data of a document and the end of a library
// sync. Each forwards to the look library's own helper (app-context/LookLibrary.h,
// RefData.h, AppToUI.h).

#include "app-context/aireference/RefData.h"

#include "Core/LUTCache.h"
#include "Core/Reference.h"
#include "Shared/X01Doc.h"
#include "Shared/X01MetaData.h"

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace vxai {
class AppToUI;
}

namespace vxai::airef {

using LookMap = std::unordered_map<std::string, X01MetaData>;
using LookPredicate = std::function<bool(const X01MetaData&)>;

// The library entry of a document (file times from its source path).
X01MetaData MetaDataFromDoc(const X01Doc& doc, bool isUserLook);
// Reads the entry's file times again; the creation time stays with keepCreation.
void RefreshTimeInfo(X01MetaData& metaData, bool keepCreation);

// The map's UUIDs that `accept` takes, in map order (never the balance reference).
std::vector<std::string> FilterLooks(const LookMap& looks, const LookPredicate& accept);
// Those of `order` that are in the map and accepted, from its end to its start.
std::vector<std::string> FilterLooks(const LookMap& looks, const std::vector<std::string>& order,
                                     const LookPredicate& accept);
// As FilterLooks, newest creation time first.
std::vector<std::string> FilterLooksByCreationDate(const LookMap& looks, const LookPredicate& accept);

// A new X02 document from a frame, named `name`, owned by the project, its hash stored.
std::optional<X01Doc> X02FromFrame(const gpu::Texture& frame, LUTCache& cache, gpu::Context& ctx,
                                   const std::string& name, const std::string& projectUUID,
                                   const std::optional<std::string>& projectName,
                                   const RefCreateParamsWithSrc& params);
// The reference data of a document.
std::optional<RefData> RefDataFromDoc(LUTCache& cache, gpu::Context& ctx, const X01Doc* doc,
                                      std::optional<unsigned> postProcessFlags);

// Tells the project settings dialog that the sync of a library has ended;
// nothing when the dialog has gone. Any thread.
void NotifySyncFinished(const AppToUI* appToUI, bool references);

}  // namespace vxai::airef
