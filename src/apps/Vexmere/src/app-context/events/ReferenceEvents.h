#pragma once
// Payloads of the AI-reference system (references, imports, filters, the cloud sync) and the results it sends back.
// A request or result travels by value in a Message; the receiving operation
// bears the last component of its name.

#include "CPUImage/CPUImage.h"
#include "Shared/X01Doc.h"
#include "Shared/X01MetaData.h"
#include "app-context/RefData.h"
#include "app-context/UIValues.h"

#include <glm/vec3.hpp>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace vxai {

enum class SelectionType : std::int32_t;  // AppGeneralControl.h

namespace uievent {

struct ReferenceCreateFromShot {};
struct ShowLookImportRequest {};
struct ImportReferences {};
struct NeuralLooksPreparsed {
    std::optional<std::filesystem::path> importFolder;
    std::unordered_map<std::string, X01MetaData> looks;
    bool isReference = false;
    std::optional<X01FilterType> filter;
};
struct NeuralLookFolderParsed {};
struct X01MetaDataChanged {};
struct SetFavourite {};
struct SetNeuralLookAsReference {};
struct ModifyNeuralLookSelection {};
struct RequestNewLooksToBePaged {};
struct ReferencesSetAndMatch {};
struct FilterX01Request {};
struct ShowLookActiveChanged {};
struct SyncLibrary {};

}  // namespace uievent

namespace msg {

struct ReferenceDeserialized {
    X01Doc doc;
    std::unique_ptr<CPUImage> image;  // may be null
    std::optional<std::vector<glm::vec3>> dominantColors;
    bool isReference = false;
};
struct RefDeserializeCancelled {
    std::vector<std::string> uuids;  // the looks not loaded
    bool isReference = false;
};
struct ReferenceCreated {
    RefData refData;
    std::optional<SelectionType> selection;  // match these shots to the new reference
};
struct ReferencesLoaded {
    std::vector<X01Doc> docs;
};

}  // namespace msg

}  // namespace vxai
