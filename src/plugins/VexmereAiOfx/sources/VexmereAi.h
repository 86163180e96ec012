#pragma once
// One instance of the effect on a clip.

#include "OpenFX/OfxSupport.h"

#include <string>

namespace VexmereBeta2 {

class VexmereAi final : public OFX::ImageEffect {
public:
    VexmereAi(OfxImageEffectHandle handle, OFX::ContextEnum context);
    // Passes the source through until the grade's render path is in place.
    void render(const OFX::RenderArguments& args) override;
    // The server and match controls (match/MatchPanel.h) until the whole
    // parameter handler is in place.
    void changedParam(const OFX::InstanceChangedArgs& args, const std::string& paramName) override;

private:
    OFX::Clip* _source;
    OFX::Clip* _output;
};

}  // namespace VexmereBeta2
