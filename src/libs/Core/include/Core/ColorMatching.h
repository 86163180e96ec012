#pragma once
// Perceptual colour difference and the process-wide colour configuration that
// the CDL extraction stands on.
//
// - CIEDE2000 / CIEDE2000Degrees / XYZ_to_Lab: pure functions, any thread.
// - InitializeOIIO loads one OpenColorIO configuration file and makes it the
//   colour configuration of OpenImageIO too; RegisterIDTWithOIIO files the 3D
//   LUT of an input-transform document under the document's name;
//   ConverToCIEXYZD65 converts an image from a named space (a registered input
//   transform or a colour space of the configuration) to CIE XYZ D65.
//
// Threads: run InitializeOIIO and every RegisterIDTWithOIIO on one thread at
// start-up, before any conversion or extraction. Afterwards the state is only
// read and conversions may run on any number of threads at once. Registering
// while conversions run is not supported.

#include <glm/vec3.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace vxai {

class CPUImage;
class LUTCache;

// Colour-space names the configuration file defines and the rest of the
// system refers to.
inline constexpr char kCIEXYZD65SpaceName[] = "CIE-XYZ-D65";
inline constexpr char kWorkingSpaceName[] = "ARRI LogC3 (EI800)";
// Resource folder and file of the configuration.
inline constexpr char kOCIOResourceFolder[] = "OCIO";
inline constexpr char kOCIOConfigFileName[] = "config.ocio";

// CIEDE2000 difference of two CIE Lab colours (L 0..100), kL = kC = kH = 1,
// angles in radians. Chromas of the inputs in single precision, everything
// after in double. Symmetric in its arguments.
double CIEDE2000(const glm::vec3& lab1, const glm::vec3& lab2);
// The same difference computed with angles in degrees and inputs widened to
// double first; agrees with CIEDE2000 to well below 1e-4.
double CIEDE2000Degrees(const glm::vec3& lab1, const glm::vec3& lab2);

// CIE 1976 L*a*b* of an XYZ colour (white Y = 1) under the D65 white
// (0.95047, 1, 1.08883); arithmetic in double.
glm::vec3 XYZ_to_Lab(glm::vec3 xyz);

// The configuration among the resources: <resource folder>/OCIO/config.ocio;
// empty when it is not there.
std::optional<std::filesystem::path> DefaultOCIOConfigPath();

// Loads the configuration (both OpenColorIO's and OpenImageIO's view of it)
// and replaces any earlier one. The first successfully loaded path is kept:
// later calls reload that same file. False, after an error line, when the file
// is missing or does not load; the previous configuration then stays.
bool InitializeOIIO(const std::filesystem::path& config);

// True once InitializeOIIO succeeded.
bool IsColorConfigInitialized();

// Files the 3D LUT of the input-transform document `name` of the cache as a
// transform under that name (replacing one already filed). False, with an
// error line, when there is no such document or it carries no 3D LUT.
bool RegisterIDTWithOIIO(LUTCache& cache, const std::string& name);

// True when an input transform is filed under `name`.
bool IsIDTRegistered(const std::string& name);

// The image converted from the colour space `colorSpace` to CIE XYZ D65: a
// registered input transform (its LUT gives ARRI LogC3 (EI800) values, then
// the configuration converts those) or a colour space of the configuration.
// Null, after an error line, when the name is neither, when no configuration
// is loaded, or when the image is empty.
std::unique_ptr<CPUImage> ConverToCIEXYZD65(const CPUImage& image, const char* colorSpace);

}  // namespace vxai
