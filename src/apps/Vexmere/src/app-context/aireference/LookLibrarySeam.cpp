#include "app-context/aireference/LookLibrarySeam.h"

#include "app-context/AppToUI.h"
#include "project-state/ProjectIntegrity.h"

#include <algorithm>
#include <sys/stat.h>
#include <filesystem>
#include <system_error>

namespace vxai::airef {

namespace fs = std::filesystem;

namespace {

std::int64_t ModificationSeconds(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 0;
    return static_cast<std::int64_t>(st.st_mtime);
}

bool Listed(const std::string& uuid) { return uuid != kBalanceReferenceUUID; }

}  // namespace

X01MetaData MetaDataFromDoc(const X01Doc& doc, bool isUserLook) {
    X01MetaData m;
    if (doc.srcURL) m.path = *doc.srcURL;
    m.srcURL = doc.srcURL;
    m.name = doc.name;
    m.uid = doc.uid;
    m.library = doc.library.value_or("");
    m.tags.insert(doc.tags.begin(), doc.tags.end());
    m.categories.insert(doc.categories.begin(), doc.categories.end());
    m.projectOwner = doc.projectOwner.value_or("");
    m.projectName = doc.projectName;
    m.note = doc.note;
    m.isFavourite = doc.isFavourite();
    m.isLocked = doc.isLockedOrNot();
    m.isImported = doc.isImportedOrNot();
    m.madeWithChromaloom = doc.madeWithChromaloom;
    m.hasLookParams = !(doc.cmParams() == CMParams{});
    m.isUserLook = isUserLook;
    m.loadState = 1;
    RefreshTimeInfo(m, false);
    return m;
}

void RefreshTimeInfo(X01MetaData& metaData, bool keepCreation) {
    const std::int64_t modified = metaData.path.empty() ? 0 : ModificationSeconds(metaData.path);
    metaData.modificationTime = modified;
    if (!keepCreation) metaData.creationTime = modified;
}

std::vector<std::string> FilterLooks(const LookMap& looks, const LookPredicate& accept) {
    std::vector<std::string> out;
    for (const auto& [uuid, meta] : looks)
        if (Listed(uuid) && accept(meta)) out.push_back(uuid);
    return out;
}

std::vector<std::string> FilterLooks(const LookMap& looks, const std::vector<std::string>& order,
                                     const LookPredicate& accept) {
    std::vector<std::string> out;
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        auto found = looks.find(*it);
        if (found == looks.end() || !Listed(*it) || !accept(found->second)) continue;
        if (std::find(out.begin(), out.end(), *it) == out.end()) out.push_back(*it);
    }
    return out;
}

std::vector<std::string> FilterLooksByCreationDate(const LookMap& looks, const LookPredicate& accept) {
    std::vector<std::string> out = FilterLooks(looks, accept);
    std::stable_sort(out.begin(), out.end(), [&](const std::string& a, const std::string& b) {
        return looks.at(a).creationTime > looks.at(b).creationTime;
    });
    return out;
}

std::optional<X01Doc> X02FromFrame(const gpu::Texture& frame, LUTCache& cache, gpu::Context& ctx,
                                   const std::string& name, const std::string& projectUUID,
                                   const std::optional<std::string>& projectName,
                                   const RefCreateParamsWithSrc& params) {
    auto doc = CreateReference(frame, cache, ctx, params);
    if (!doc) return std::nullopt;
    doc->name = name;
    if (doc->refData()) doc->refDataAsString() = X01RefToString(*doc->refData());
    doc->intent = X01DocIntent::eReference;
    doc->projectVisibleToOther = true;
    doc->projectOwner = projectUUID;
    doc->projectName = projectName.value_or("Untitled");
    doc->cachedHash = doc->hash();
    return doc;
}

std::optional<RefData> RefDataFromDoc(LUTCache& cache, gpu::Context& ctx, const X01Doc* doc,
                                      std::optional<unsigned> postProcessFlags) {
    if (!doc) return std::nullopt;
    X01Doc withRecord = *doc;
    if (!withRecord.refData() && withRecord.refDataAsString())
        withRecord.refData() = X01RefFromString(*withRecord.refDataAsString());
    auto source = GetReferenceImage(withRecord, RequestRefImg::kUnmodified);
    if (!source) return std::nullopt;
    RefData data;
    data.params.uid = doc->uid;
    data.params.cmParams = doc->cmParams();
    data.params.blend = doc->cmBlend.value_or(1.0f);
    if (withRecord.refData()) {
        data.params.cdl = withRecord.refData()->cdl;
        data.params.idt = withRecord.refData()->idt;
        data.params.odt = withRecord.refData()->odt;
    }
    data.graded = LoadImageFromX01(cache, ctx, withRecord, RequestRefImg::kUnmodified,
                                   postProcessFlags.value_or(kRefPostAll));
    data.source = std::move(source);
    return data;
}

void NotifySyncFinished(const AppToUI* appToUI, bool references) {
    if (appToUI && appToUI->syncFinishedFn.isBound()) appToUI->syncFinishedFn(references);
}

}  // namespace vxai::airef
