#pragma once
// The process-wide colour state behind Core/ColorMatching.h, for the matching
// sources only. Filled at start-up, read-only afterwards (see the header).

#include <OpenColorIO/OpenColorIO.h>
#include <OpenImageIO/color.h>

#include <glm/vec3.hpp>

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace vxai {

namespace OCIO = OCIO_NAMESPACE;

// Null until InitializeOIIO succeeded.
extern const OCIO::Config* g_ocioConfig;
extern OIIO::ColorConfig* g_colorConfig;  // non-const: OpenImageIO's conversions take it so
// Registered input transforms by document name.
extern std::unordered_map<std::string, std::shared_ptr<OCIO::Lut3DTransform>> g_lutTransforms;

// The processor between two colour spaces of the loaded configuration; throws
// OCIO::Exception (a std::runtime_error) when either is unknown or no
// configuration is loaded.
OCIO::ConstCPUProcessorRcPtr GetCPUProcessor(const char* from, const char* to);

// Applies the processor to the pixels in place, in chunks on a few threads (a
// built processor may be shared between threads). Throws what the processor
// throws.
void ApplyProcessor(const OCIO::CPUProcessor& processor, std::span<glm::vec3> pixels);

class CPUImage;

// The image's pixels converted from the colour space `colorSpace` to the
// working space: a registered input transform (whose LUT gives working-space
// values) or a colour space of the configuration. Nothing, after an error
// line, when the name is neither or no configuration is loaded.
std::optional<std::vector<glm::vec3>> ConvertToWorkingSpace(const CPUImage& image, const char* colorSpace);

}  // namespace vxai
