#pragma once
// The effect's factory: its description, clips and complete parameter set.
// Hosts store every parameter under its script name in their projects, so the
// names, kinds, defaults, ranges and their order are fixed.

#include "OpenFX/OfxSupport.h"

#include <map>
#include <string>

// The user-defaults suite in which the file actions remember their last folder.
extern std::string g_productName;
// The bundle's path, set by describe; its resources are found from it.
extern std::string g_pluginPath;

namespace VexmereBeta2 {

// Negative palette name to the script name of its stock choice.
extern const std::map<std::string, std::string> g_negativeParams;

extern const double g_liftDef, g_satDef, g_tempDef, g_postProcessDef;
extern const double g_gammaDef, g_gainDef, g_cmyDef;
extern const double g_gamutRDef, g_gamutGDef, g_gamutBDef;

// The plug-in's version text and its build date.
inline constexpr const char* kPluginVersionText = "3.2.10";
inline constexpr const char* kBuildDate = "2025-04-16";

class VexmereAiFactory : public OFX::PluginFactoryHelper<VexmereAiFactory> {
public:
    VexmereAiFactory();
    void load() override;
    void unload() override;
    void describe(OFX::ImageEffectDescriptor& desc) override;
    void describeInContext(OFX::ImageEffectDescriptor& desc, OFX::ContextEnum context) override;
    OFX::ImageEffect* createInstance(OfxImageEffectHandle handle, OFX::ContextEnum context) override;
};

// A scale-type double with label, short and long label `label`, increment
// 0.001 and a display range equal to its range, below `group` when given.
OFX::DoubleParamDescriptor* defineScaleParam(OFX::ImageEffectDescriptor& desc, const std::string& scriptName,
                                             const std::string& label, const std::string& hint,
                                             OFX::GroupParamDescriptor* group, double min, double max, double def);

}  // namespace VexmereBeta2
