/*
 * Records the optics effect as a chain of compute passes: halation, longitudinal aberration and a
 * final stage, each optional. The texture in current is the output of the last stage recorded and
 * the input of the next. A stage whose textures cannot be made is skipped, leaving current as it
 * was. Pool textures are borrowed until the command buffer completes, except one that is itself
 * the result.
 */
#include "VXEngine/VXOpticsProcessor.h"

#include <cstring>
#include <vector>

namespace vxai::vxengine {

namespace {

// The numbers are the indices apply passes to encode, so the table and those calls must change
// together.
const KernelNameTable& OpticsKernels() {
    static const KernelNameTable table{
        {0, "VXOpticsLimit"}, {1, "VXOpticsBlur"}, {2, "VXOpticsHalation"}, {3, "VXOpticsFinal"}};
    return table;
}

// Copies the raw bytes of value, so T must be trivially copyable and laid out as the kernel
// expects.
template <class T>
std::shared_ptr<MetalBuffer> BytesBuffer(MetalDevice& device, const T& value) {
    auto buffer = device.newBuffer(sizeof value, kResourceStorageModeShared);
    if (buffer) {
        std::memcpy(buffer->contents(), &value, sizeof value);
    }
    return buffer;
}

TextureDescriptor Scratch(std::uint32_t width, std::uint32_t height) {
    TextureDescriptor d;
    d.width = width;
    d.height = height;
    d.pixelFormat = PixelFormat::eRGBA32Float;
    d.usage = kTextureUsageShaderRead | kTextureUsageShaderWrite;
    // Private storage is out of the CPU's reach, which suits textures that passes alone write and
    // read.
    d.resourceOptions = kResourceStorageModePrivate;
    return d;
}

}  // namespace

VXOpticsProcessor::VXOpticsProcessor(std::shared_ptr<MetalDevice> device, std::shared_ptr<VXMetalResourcePool> pool,
                                     std::optional<std::string>* error)
    : _device(std::move(device)), _pool(std::move(pool)) {
    // A missing library does not throw: the reason goes to error, which is cleared on success, and
    // apply then returns its input unchanged.
    std::optional<std::string> reason;
    _library = VXFXMetalLibrary::libraryForDevice(_device, OpticsKernels(), &reason);
    if (error) {
        *error = _library ? std::nullopt : std::optional<std::string>(reason.value_or("an optics kernel is missing"));
    }
}

std::shared_ptr<MetalTexture> VXOpticsProcessor::apply(const std::optional<VXOpticsSettings>& settings,
                                                       const std::shared_ptr<MetalTexture>& input, double time,
                                                       VXCommandBuffer& commandBuffer) {
    if (!settings || settings->isIdentity() || !_library || !input ||
        input->pixelFormat() != PixelFormat::eRGBA32Float || input->width() == 0 || input->height() == 0) {
        return input;
    }
    const VXOpticsSettings& s = *settings;
    std::vector<std::shared_ptr<MetalTexture>> scratch;
    // In each pass slot 1 is the source and slot 5 the target. grid just sets the dispatch size.
    auto encode = [&](unsigned index, std::shared_ptr<MetalBuffer> bytes,
                      std::initializer_list<std::pair<unsigned, std::shared_ptr<MetalTexture>>> textures,
                      const std::shared_ptr<MetalTexture>& grid) {
        VXCommandBuffer::Pass pass;
        pass.pipeline = *_library->computePipelineState(index);
        pass.bindings.buffers[0] = std::move(bytes);
        for (const auto& [slot, texture] : textures) {
            pass.bindings.textures[slot] = texture;
        }
        pass.width = grid->width();
        pass.height = grid->height();
        commandBuffer.dispatch(std::move(pass));
    };
    auto poolTexture = [&](std::uint32_t w, std::uint32_t h) {
        auto t = _pool->textureWithDescriptor(Scratch(w, h));
        if (t) {
            scratch.push_back(t);
        }
        return t;
    };

    std::shared_ptr<MetalTexture> current = input;
    // Halving a side of 1 would give 0, hence the minimum of 2. Odd sides round down: 1921 becomes
    // 960.
    if (s.halationAmount != 0.0f && input->width() >= 2 && input->height() >= 2) {
        auto a = poolTexture(input->width() / 2, input->height() / 2);
        auto b = poolTexture(input->width() / 2, input->height() / 2);
        auto c = poolTexture(input->width(), input->height());
        auto weights = GenerateBlurWeightTexture(*_device, 6, 3, 0);
        // The three passes depend on each other, so they are recorded together or not at all.
        // Textures obtained before a failure are in scratch already and still go back to the pool.
        if (a && b && c && weights) {
            encode(0, BytesBuffer(*_device, LimitArguments(s)), {{1, input}, {5, a}}, a);
            encode(1, nullptr, {{1, a}, {4, weights}, {5, b}}, a);
            encode(2, BytesBuffer(*_device, s.halationAmount * 0.6f), {{1, input}, {3, b}, {5, c}}, c);
            current = c;
        }
    }
    if (s.hasLongitudinalChromaticAberration()) {
        auto d = poolTexture(current->width(), current->height());
        auto weights = GenerateBlurWeightTexture(*_device, s.longitudinalChromaticAberrationR,
                                                 s.longitudinalChromaticAberrationG, s.longitudinalChromaticAberrationB);
        if (d && weights) {
            encode(1, nullptr, {{1, current}, {4, weights}, {5, d}}, current);
            current = d;
        }
    }
    if (s.needsFinalStage()) {
        // Taken from the device, not the pool, so it is not in scratch and the borrowed textures
        // can all be returned.
        auto e = _device->newTexture(Scratch(current->width(), current->height()));
        if (e) {
            const auto block = FinalArgumentsForTexture(s, static_cast<float>(current->width()),
                                                        static_cast<float>(current->height()), time);
            encode(3, BytesBuffer(*_device, block), {{1, current}, {5, e}}, current);
            current = e;
        }
    }
    // Matters when the final stage did not run and current is a pool texture: returned, it could
    // be overwritten while the caller still reads it. If current is the input, nothing matches.
    std::erase(scratch, current);  // the result belongs to the caller
    // The return waits for completion because the recorded passes still use these textures. The
    // handler holds its own reference to the pool and does not need the processor to outlive the
    // work.
    commandBuffer.addCompletedHandler([pool = _pool, scratch = std::move(scratch)] {
        for (const auto& t : scratch) {
            pool->returnTexture(t);
        }
    });
    return current;
}

}  // namespace vxai::vxengine
