#pragma once
// The process-wide colour state behind Core/ColorMatching.h, for the matching
// sources only. Filled at start-up, read-only afterwards (see the header).

#include <OpenColorIO/OpenColorIO.h>
#include <OpenImageIO/color.h>

#include <memory>
#include <string>
#include <unordered_map>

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

}  // namespace vxai
