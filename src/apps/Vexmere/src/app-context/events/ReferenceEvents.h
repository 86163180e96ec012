#pragma once
// Payloads of the AI-reference system (references, imports, filters, the cloud sync) and the results it sends back.
// A request or result travels by value in a Message; the receiving operation
// bears the last component of its name. ReferenceCreated, ReferencesLoaded and
// ReferenceDeserialized travel as std::shared_ptr to the payload.

#include "app-context/aireference/RefData.h"
#include "app-context/context/UIValues.h"

#include "CPUImage/CPUImage.h"
#include "Core/Reference.h"
#include "Shared/X01Doc.h"
#include "Shared/X01MetaData.h"

#include <glm/vec3.hpp>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vxai {

// Which shots an operation covers (app-context/AppGeneralControl.h).
enum class SelectionType : std::int32_t;

namespace uievent {

// Makes a frame of a shot the reference: the shot at its start, or (without a
// UUID) the active shot at the player's position.
struct ReferenceCreateFromShot {
    std::optional<std::string> shotUUID;
};

// Copies look documents into a user look folder under new UUIDs.
struct ShowLookImportRequest {
    std::vector<std::filesystem::path> files;
    std::filesystem::path destinationFolder;
    bool isReference = false;  // X02 files
};

// Still images (and X02 files) to turn into references.
struct ImportReferences {
    RefCreateParams params;
    bool visibleToOtherProjects = true;
    std::optional<std::string> referenceName;
    std::string importFolder;
    std::vector<std::filesystem::path> imageFiles;
    // X02 files and the user reference folder to copy them into.
    std::optional<std::pair<std::vector<std::filesystem::path>, std::filesystem::path>> x02Import;
};

// Looks read from a folder or made by an import, for the library panels.
struct NeuralLooksPreparsed {
    std::optional<std::filesystem::path> importFolder;
    std::unordered_map<std::string, X01MetaData> looks;
    bool isReference = false;
    std::optional<X01FilterType> filter;
};

struct NeuralLookFolderParsed {
    std::optional<std::filesystem::path> importFolder;
    std::unordered_map<std::string, X01MetaData> looks;
    bool isReference = false;
    std::optional<X01FilterType> filter;
};

// An edit of the metadata popup; metaData.uid names the look, metaData.path its file.
struct X01MetaDataChanged {
    X01MetaData metaData;
    bool isReference = false;
    std::optional<std::vector<std::byte>> albumCover;  // compressed image bytes
};

struct SetFavourite {
    std::optional<std::string> uuid;
    bool favourite = false;
    bool isReference = false;
};

struct SetNeuralLookAsReference {
    std::optional<std::string> uuid;
};

struct ModifyNeuralLookSelection {
    std::optional<std::string> uuid;
};

struct RequestNewLooksToBePaged {
    std::vector<std::string> uuids;  // in display order
    bool isReference = false;
};

struct ReferencesSetAndMatch {
    std::optional<std::string> uuid;
    SelectionType selection = static_cast<SelectionType>(1);  // the selected shots
};

struct FilterX01Request {
    X01FilterType type{};
    NeuralLookPanelType panel = NeuralLookPanelType::kReference;
    bool currentProjectOnly = false;
};

struct ShowLookActiveChanged {
    std::optional<std::string> uuid;
    bool isReference = false;
};

struct SyncLibrary {
    bool references = false;
};

}  // namespace uievent

namespace msg {

// A look of the library, read by the paging task.
struct ReferenceDeserialized {
    X01Doc doc;
    std::unique_ptr<CPUImage> image;  // may be null
    std::optional<std::vector<glm::vec3>> dominantColors;
    bool isReference = false;
};

// The looks a stopped paging task did not load.
struct RefDeserializeCancelled {
    std::vector<std::string> uuids;
    bool isReference = false;
};

// The new current reference; a null pointer in its place clears the reference.
struct ReferenceCreated {
    RefData refData;
    std::optional<SelectionType> selection;  // match these shots to it once installed
};

struct ReferencesLoaded {
    std::vector<X01Doc> docs;
};

}  // namespace msg

}  // namespace vxai
