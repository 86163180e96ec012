#pragma once
// One instance of the effect on a clip.

#include "OpenFX/OfxSupport.h"

namespace VexmereBeta2 {

class VexmereAi final : public OFX::ImageEffect {
public:
    VexmereAi(OfxImageEffectHandle handle, OFX::ContextEnum context);
    // Passes the source through until the grade's render path is in place.
    void render(const OFX::RenderArguments& args) override;

private:
    OFX::Clip* _source;
    OFX::Clip* _output;
};

}  // namespace VexmereBeta2
