// The C names the hosts look up in "VX Engine".

#include "VXEntry/Effect.h"

#include "Shared/CMParams.h"
#include "VXEngine/VXFileDirectory.h"

#define VX_EXPORT extern "C" __attribute__((visibility("default")))

VX_EXPORT PF_Err PluginMain(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                            PF_LayerDef* output, void* extra) {
    return vxai::vxengine::EffectMain(cmd, in_data, out_data, params, output, extra);
}

VX_EXPORT prSuiteError xGPUFilterEntry(uint32_t hostInterfaceVersion, int32_t* ioIndex, uint8_t startup,
                                       PrSuites* suites, PrGPUFilter* outFilter, PrGPUFilterInfo* outFilterInfo) {
    return vxai::vxengine::GPUFilterEntry(hostInterfaceVersion, ioIndex, startup, suites, outFilter, outFilterInfo);
}

VX_EXPORT bool VXAiAELoadFileFromJSON(const char* uuidText, const char* jsonText) {
    return vxai::vxengine::LoadFileFromJSONEntry(uuidText, jsonText);
}
