#include "VexmereAi.h"

#include "match/MatchJobs.h"
#include "match/MatchPanel.h"

#include <CL/cl.h>

#include <cstring>
#include <memory>

namespace VexmereBeta2 {

VexmereAi::VexmereAi(OfxImageEffectHandle handle, OFX::ContextEnum)
    : ImageEffect(handle),
      _source(fetchClip(kOfxImageEffectSimpleSourceClipName)),
      _output(fetchClip(kOfxImageEffectOutputClipName)) {
    ConnectAtInstanceCreation(*this);
}

void VexmereAi::changedParam(const OFX::InstanceChangedArgs& args, const std::string& paramName) {
    HandleMatchParamChange(*this, args, paramName);
}

void VexmereAi::render(const OFX::RenderArguments& args) {
    std::unique_ptr<OFX::Image> dst(_output->fetchImage(args.time));
    std::unique_ptr<OFX::Image> src(_source->fetchImage(args.time));
    if (!dst || !src) OFX::throwSuiteStatusException(kOfxStatFailed);
    if (dst->getPixelDepth() != OFX::eBitDepthFloat || src->getPixelDepth() != OFX::eBitDepthFloat ||
        dst->getPixelComponents() != OFX::ePixelComponentRGBA || src->getPixelComponents() != OFX::ePixelComponentRGBA)
        OFX::throwSuiteStatusException(kOfxStatErrImageFormat);
    if (args.isEnabledOpenCLRender) {
        // The images are OpenCL buffers on the host's queue.
        const OfxRectI b = dst->getBounds();
        if (src->getBounds().x1 != b.x1 || src->getBounds().y1 != b.y1 || src->getBounds().x2 != b.x2 ||
            src->getBounds().y2 != b.y2 || src->getRowBytes() != dst->getRowBytes())
            OFX::throwSuiteStatusException(kOfxStatErrImageFormat);
        auto queue = static_cast<cl_command_queue>(args.pOpenCLCmdQ);
        const size_t bytes = static_cast<size_t>(dst->getRowBytes()) * static_cast<size_t>(b.y2 - b.y1);
        if (!queue ||
            clEnqueueCopyBuffer(queue, static_cast<cl_mem>(src->getPixelData()), static_cast<cl_mem>(dst->getPixelData()),
                                0, 0, bytes, 0, nullptr, nullptr) != CL_SUCCESS ||
            clFinish(queue) != CL_SUCCESS)
            OFX::throwSuiteStatusException(kOfxStatFailed);
        return;
    }
    const OfxRectI w = args.renderWindow;
    // Seam until the render path is in place: a full-size frame is the frame the match jobs take.
    const OfxRectI sb = src->getBounds();
    if (!args.thumbnail && src->getRowBytes() > 0 && sb.x2 - sb.x1 >= 720 && w.x1 == sb.x1 && w.x2 == sb.x2 && w.y1 == sb.y1 && w.y2 == sb.y2)
        CaptureFrameForMatch(static_cast<const float*>(src->getPixelAddress(sb.x1, sb.y1)),
                             static_cast<uint32_t>(sb.x2 - sb.x1), static_cast<uint32_t>(sb.y2 - sb.y1),
                             static_cast<std::size_t>(src->getRowBytes()) / sizeof(float));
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
