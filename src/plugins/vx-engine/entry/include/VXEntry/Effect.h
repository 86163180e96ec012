#pragma once
// The effect's entry and its parts: command dispatch, parameter setup with
// the three look menus, the main-memory render and smart render, the menu
// and colour-wheel consistency when the user edits a parameter, and the
// Premiere GPU filter module. The shared object "VX Engine" exports these
// under C names (PluginMain, xGPUFilterEntry, VXAiAELoadFileFromJSON).

#include "AEHost/Effect.h"
#include "AEHost/GPUFilter.h"
#include "VXEngine/MetalDevice.h"
#include "VXEngine/VXAiFXMetalRenderer.h"

#include <optional>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace vxai::vxengine {

inline constexpr const char* kEffectName = "VX Engine";
inline constexpr const char* kEffectDescription = "Advanced color management";
inline constexpr int kEffectMajorVersion = 2;
inline constexpr int kEffectMinorVersion = 4;
inline constexpr const char* kEffectBuildDate = "Apr 16 2025";
inline constexpr const char* kEffectNotice = "Copyright Vexmere Ai. All rights reserved.";
inline constexpr const char* kEffectWebAddress = "https://vexmere.ai";
inline constexpr const char* kEffectHelpAddress = "https://vexmere.ai/help/vx-engine";
inline constexpr std::uint32_t kEffectVersion = 0x121600;  // 2.4.2, release, build 0

// One look-selection popup.
struct Menu {
    std::int32_t paramID;
    std::int32_t uuidParamID;
    const char* resourcePath;
    bool hasNone;
    bool hasCustom;
};
extern const Menu kInputProfileMenu;
extern const Menu kOutputProfileMenu;
extern const Menu kShowLookMenu;

// A document name as a popup choice: "Untitled" for none; "|" (the choice
// separator) becomes "/" and a leading "(-" (a separator line) loses its
// meaning, so that a name never shifts the choices after it.
std::string MenuChoiceName(const std::string& name);
// The popup's choice text and count for the documents listed in the order given.
std::pair<std::string, int> MenuChoices(const char* name, const Menu& menu, const std::vector<std::string>& documents);

// The message of a failed configuration: "VX Engine could not open a required
// X01 file (<stage>)." or, when that would exceed 253 characters or there is
// no stage, the text without the stage.
std::string RenderStageMessage(const std::optional<VXAiFxError>& error);

// The folder holding the plug-in's resources: $VXAI_RESOURCE_DIR when set,
// else the folder of the shared object.
std::filesystem::path ResourceFolder();
// The process's device over the plug-in's kernel library, made once.
std::shared_ptr<MetalDevice> DefaultDevice();

// The entries behind the exported C names; each catches everything.
PF_Err EffectMain(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output,
                  void* extra);
prSuiteError GPUFilterEntry(uint32_t hostInterfaceVersion, int32_t* ioIndex, uint8_t startup, PrSuites* suites,
                            PrGPUFilter* outFilter, PrGPUFilterInfo* outFilterInfo);
bool LoadFileFromJSONEntry(const char* uuid, const char* json);

}  // namespace vxai::vxengine
