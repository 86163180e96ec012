// Process-wide colour configuration and the registry of input transforms.

#include "matching/ColorState.h"

#include "Core/AppEnvironment.h"
#include "Core/ColorMatching.h"
#include "Core/LUTCache.h"
#include "CPUImage/CPUImage.h"
#include "Util/Filesystem.h"
#include "Util/Log.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

namespace vxai {

namespace {
// Owners of what the g_ pointers show.
OCIO::ConstConfigRcPtr s_ocioConfig;
std::unique_ptr<OIIO::ColorConfig> s_colorConfig;

// OpenColorIO 2.1 reads its environment settings into a shared static string
// each time it builds a processor, so two threads building processors at once
// race there (ThreadSanitizer shows it). Processors are built under this lock;
// applying a built processor needs none.
std::mutex s_processorBuildMutex;

OCIO::ConstCPUProcessorRcPtr BuildCPUProcessor(const OCIO::ConstConfigRcPtr& config,
                                               const OCIO::ConstTransformRcPtr& transform) {
    std::lock_guard lock(s_processorBuildMutex);
    return config->getProcessor(transform)->getDefaultCPUProcessor();
}
}  // namespace

const OCIO::Config* g_ocioConfig = nullptr;
OIIO::ColorConfig* g_colorConfig = nullptr;
std::unordered_map<std::string, std::shared_ptr<OCIO::Lut3DTransform>> g_lutTransforms = [] {
    std::unordered_map<std::string, std::shared_ptr<OCIO::Lut3DTransform>> m;
    m.max_load_factor(1.0f);
    return m;
}();

std::optional<std::filesystem::path> DefaultOCIOConfigPath() {
    auto folder = GetResourcePath(kOCIOResourceFolder);
    if (!folder) return std::nullopt;
    auto file = *folder / kOCIOConfigFileName;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
    return file;
}

bool InitializeOIIO(const std::filesystem::path& config) {
    // The first loaded path is kept for the life of the process; later calls
    // reload that file. (Kept only once it loaded: a failed first call must
    // not pin a path that can never load.)
    static std::optional<std::string> s_configPath;
    const std::string asStr = s_configPath.value_or(to_string(config));

    std::error_code ec;
    if (!std::filesystem::is_regular_file(asStr, ec)) {
        Log()->error("Colour configuration {} does not exist", asStr);
        return false;
    }
    OCIO::ConstConfigRcPtr ocioConfig;
    try {
        ocioConfig = OCIO::Config::CreateFromFile(asStr.c_str());
    } catch (const std::exception& e) {
        Log()->error("Failed to load colour configuration {}: {}", asStr, e.what());
        return false;
    }
    auto colorConfig = std::make_unique<OIIO::ColorConfig>(asStr);
    if (colorConfig->has_error()) {
        Log()->error("OpenImageIO cannot use colour configuration {}: {}", asStr, colorConfig->geterror());
        return false;
    }
    s_configPath = asStr;
    s_ocioConfig = std::move(ocioConfig);
    s_colorConfig = std::move(colorConfig);
    g_ocioConfig = s_ocioConfig.get();
    g_colorConfig = s_colorConfig.get();
    return g_ocioConfig != nullptr && g_colorConfig != nullptr;
}

bool IsColorConfigInitialized() { return g_ocioConfig != nullptr && g_colorConfig != nullptr; }

OCIO::ConstCPUProcessorRcPtr GetCPUProcessor(const char* from, const char* to) {
    if (!s_ocioConfig) throw OCIO::Exception("No colour configuration loaded");
    std::lock_guard lock(s_processorBuildMutex);
    return s_ocioConfig->getProcessor(from, to)->getDefaultCPUProcessor();
}

bool RegisterIDTWithOIIO(LUTCache& cache, const std::string& name) {
    auto doc = cache.docForLUTWithName(name, LUTType::IDT);
    if (!doc) {
        Log()->error("Failed to register idt {} in function {}", name, "RegisterIDTWithOIIO");
        return false;
    }
    auto lut = cache.lutWithUID(doc->uid, LUTType::IDT);
    if (!lut || lut->numDimensions != 3 || lut->size < 2) {
        Log()->error("No LUT for idt {} in function {}", name, "RegisterIDTWithOIIO");
        return false;
    }
    const int n = lut->size;
    auto transform = OCIO::Lut3DTransform::Create(static_cast<unsigned long>(n));
    transform->setInterpolation(OCIO::INTERP_BEST);
    for (int k = 0; k < n; ++k) {
        for (int j = 0; j < n; ++j) {
            for (int i = 0; i < n; ++i) {
                const auto& e = lut->entries[size_t(i) + size_t(j) * n + size_t(k) * n * n];
                transform->setValue(i, j, k, e.r, e.g, e.b);
            }
        }
    }
    Log()->info("Registered IDT {}", name);
    g_lutTransforms[name] = std::move(transform);
    return true;
}

bool IsIDTRegistered(const std::string& name) { return g_lutTransforms.contains(name); }

void ApplyProcessor(const OCIO::CPUProcessor& processor, std::span<glm::vec3> pixels) {
    const std::size_t n = pixels.size();
    const std::size_t threads = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
    const std::size_t chunk = std::max<std::size_t>(4096, (n + threads - 1) / threads);
    std::vector<std::thread> workers;
    std::vector<std::exception_ptr> failures(n / chunk + 1);
    for (std::size_t start = 0, i = 0; start < n; start += chunk, ++i) {
        const std::size_t count = std::min(chunk, n - start);
        workers.emplace_back([&, start, count, i] {
            try {
                OCIO::PackedImageDesc desc(pixels.data() + start, long(count), 1, 3);
                processor.apply(desc);
            } catch (...) {
                failures[i] = std::current_exception();
            }
        });
    }
    for (auto& w : workers) w.join();
    for (const auto& failure : failures)
        if (failure) std::rethrow_exception(failure);
}

namespace {

// The image's pixels from the colour space `colorSpace` to `to` (the working
// space or XYZ): a registered input transform is its LUT alone, in a
// configuration of its own, whose output is the working space, which the
// loaded configuration then takes on to `to`; any other name is a colour
// space of the configuration. Nothing, after an error line, on failure.
std::optional<std::vector<glm::vec3>> InputTransformPixels(const CPUImage& image, const char* colorSpace,
                                                           const char* to) {
    std::vector<glm::vec3> pixels = image.readToRGBPixels();
    try {
        if (auto it = g_lutTransforms.find(colorSpace); it != g_lutTransforms.end()) {
            ApplyProcessor(*BuildCPUProcessor(OCIO::Config::Create(), it->second), pixels);
            if (std::string_view(to) != kWorkingSpaceName) {
                ApplyProcessor(*GetCPUProcessor(kWorkingSpaceName, to), pixels);
            }
        } else {
            ApplyProcessor(*GetCPUProcessor(colorSpace, to), pixels);
        }
    } catch (const std::exception& e) {
        Log()->error("Failed to convert image from {} to {}: {}", colorSpace, to, e.what());
        return std::nullopt;
    }
    return pixels;
}

}  // namespace

std::optional<std::vector<glm::vec3>> ConvertToWorkingSpace(const CPUImage& image, const char* colorSpace) {
    return InputTransformPixels(image, colorSpace, kWorkingSpaceName);
}

std::unique_ptr<CPUImage> ConverToCIEXYZD65(const CPUImage& image, const char* colorSpace) {
    const glm::ivec3 size = image.size();
    if (size.x <= 0 || size.y <= 0) {
        Log()->error("Cannot convert an empty image to {}", kCIEXYZD65SpaceName);
        return nullptr;
    }
    auto pixels = InputTransformPixels(image, colorSpace, kCIEXYZD65SpaceName);
    if (!pixels) return nullptr;
    return CPUImage::createFromRGBPixels(*pixels, {size.x, size.y});
}

}  // namespace vxai
