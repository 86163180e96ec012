#pragma once
// Payloads of the AI-reference system (references, imports, filters, the cloud sync) and the results it sends back.
// A request or result travels by value in a Message; the receiving operation
// bears the last component of its name.

#include <cstdint>
#include <string>
#include <vector>

namespace vxai {

namespace uievent {

struct ReferenceCreateFromShot {};
struct ShowLookImportRequest {};
struct ImportReferences {};
struct NeuralLooksPreparsed {};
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

struct ReferenceDeserialized {};
struct RefDeserializeCancelled {};
struct ReferenceCreated {};
struct ReferencesLoaded {};

}  // namespace msg

}  // namespace vxai
