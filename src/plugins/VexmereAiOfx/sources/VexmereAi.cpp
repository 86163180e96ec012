#include "VexmereAi.h"

#include <cstring>
#include <memory>

namespace VexmereBeta2 {

VexmereAi::VexmereAi(OfxImageEffectHandle handle, OFX::ContextEnum)
    : ImageEffect(handle),
      _source(fetchClip(kOfxImageEffectSimpleSourceClipName)),
      _output(fetchClip(kOfxImageEffectOutputClipName)) {}

void VexmereAi::render(const OFX::RenderArguments& args) {
    std::unique_ptr<OFX::Image> dst(_output->fetchImage(args.time));
    std::unique_ptr<OFX::Image> src(_source->fetchImage(args.time));
    if (!dst || !src) OFX::throwSuiteStatusException(kOfxStatFailed);
    if (dst->getPixelDepth() != OFX::eBitDepthFloat || src->getPixelDepth() != OFX::eBitDepthFloat ||
        dst->getPixelComponents() != OFX::ePixelComponentRGBA || src->getPixelComponents() != OFX::ePixelComponentRGBA)
        OFX::throwSuiteStatusException(kOfxStatErrImageFormat);
    const OfxRectI w = args.renderWindow;
    for (int y = w.y1; y < w.y2; ++y) {
        for (int x = w.x1; x < w.x2; ++x) {
            auto* out = static_cast<float*>(dst->getPixelAddress(x, y));
            const auto* in = static_cast<const float*>(src->getPixelAddress(x, y));
            if (!out) continue;
            if (in) std::memcpy(out, in, 4 * sizeof(float));
            else std::memset(out, 0, 4 * sizeof(float));
        }
    }
}

}  // namespace VexmereBeta2
