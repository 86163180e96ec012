// vxai-extract-cdl: the CDL extraction from the command line.
//
//   vxai-extract-cdl extract SOURCE TARGET [--space NAME] [--perceptual]
//                    [--versions] [--sample-every N] [--min-difference N]
//                    [--reference FILE]
//       Prints {"<pass name>": <CDL JSON>, ...} for the passes computed.
//   vxai-extract-cdl extract SOURCE TARGET --render transforms|none [...]
//       The fit as a match job makes it for a render with the Rec.709 input
//       and output transforms ("transforms") or without any ("none"): both
//       images are display pictures, read as they are. --reference FILE
//       names the reference TARGET stands for: the grade may clip as much of
//       the picture as that picture shows clipped.
//       Images are read in the colour space NAME: an input transform of the
//       built-in look folder ("REC709 IDT", "ARRI LOG-C") or a colour space of
//       the colour configuration ("Rec.709", "ARRI LogC3 (EI800)",
//       "CIE-XYZ-D65"). Default: "REC709 IDT" when the look folder provides
//       it, else "Rec.709".
//   vxai-extract-cdl lab        XYZ triples on standard input, one Lab per line.
//   vxai-extract-cdl de2000     L1 a1 b1 L2 a2 b2 per line; both forms per line.
//   vxai-extract-cdl xyz SPACE  RGB triples in SPACE on standard input, one
//                               CIE XYZ D65 triple per line.
//
// Exit status: 0 success, 1 the extraction failed (reason on standard error),
// 2 usage or unreadable input. Solver diagnostics go to standard error so
// that standard output carries only the result.

#include "Core/AppEnvironment.h"
#include "Core/ColorMatching.h"
#include "Core/ExtractCDL.h"
#include "Core/LUTCache.h"
#include "CPUImage/CPUImage.h"
#include "GPU/Context.h"
#include "Shared/Json.h"
#include "Util/CommandLine.h"
#include "Util/Log.h"

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr vxai::cli::Usage kUsage{
    "vxai-extract-cdl",
    "Fits the CDL grade that takes SOURCE to TARGET, as the match does, and prints it as JSON;\n"
    "lab, de2000 and xyz convert numbers read from standard input.",
    "vxai-extract-cdl extract SOURCE TARGET [--space NAME | --render transforms|none]\n"
    "                 [--perceptual] [--versions] [--sample-every N] [--min-difference N]\n"
    "                 [--reference FILE]\n"
    "vxai-extract-cdl lab | de2000   (numbers on standard input)\n"
    "vxai-extract-cdl xyz SPACE      (RGB triples on standard input)"};

int Usage() { return vxai::cli::UsageError(kUsage); }

// Solver progress is written to standard output by design; while it runs,
// standard output is pointed at standard error.
class StdoutToStderr {
public:
    StdoutToStderr() {
        std::fflush(stdout);
        _saved = ::dup(1);
        if (_saved >= 0) ::dup2(2, 1);
    }
    ~StdoutToStderr() {
        std::fflush(stdout);
        if (_saved >= 0) {
            ::dup2(_saved, 1);
            ::close(_saved);
        }
    }
    StdoutToStderr(const StdoutToStderr&) = delete;
    StdoutToStderr& operator=(const StdoutToStderr&) = delete;

private:
    int _saved = -1;
};

bool ParseInt(const std::string& text, int& out) {
    try {
        std::size_t used = 0;
        out = std::stoi(text, &used);
        return used == text.size();
    } catch (const std::exception&) {
        return false;
    }
}

// Registers the input transforms of the built-in look folder, when there is
// one; the GPU context and cache only live for the registration.
void RegisterBuiltInIDTs() {
    auto folder = vxai::GetResourcePath(vxai::kLookFolderName);
    if (!folder) return;
    try {
        auto context = vxai::gpu::Context::create();
        if (!context) return;
        auto entries = vxai::GetLUTCacheEntries(*folder);
        if (!entries) return;
        vxai::LUTCache cache(*context, *entries, false);
        for (const char* name : {vxai::kRec709IDTName, "ARRI LOG-C"}) vxai::RegisterIDTWithOIIO(cache, name);
    } catch (const std::exception& e) {
        vxai::Log()->warn("Built-in input transforms not available: {}", e.what());
    }
}

int Extract(const std::vector<std::string>& args) {
    if (args.size() < 2) return Usage();
    std::optional<std::string> space;
    std::optional<bool> renderTransforms;
    std::optional<std::string> reference;
    vxai::ExtractionParams params;
    for (std::size_t i = 2; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--space" && i + 1 < args.size()) {
            space = args[++i];
        } else if (a == "--render" && i + 1 < args.size()) {
            const std::string& kind = args[++i];
            if (kind != "transforms" && kind != "none") return Usage();
            renderTransforms = kind == "transforms";
        } else if (a == "--perceptual") {
            params.firstPassMetric = 2;
        } else if (a == "--versions") {
            params.computeVersions = true;
        } else if (a == "--sample-every" && i + 1 < args.size()) {
            if (!ParseInt(args[++i], params.sampleEvery) || params.sampleEvery < 1) return Usage();
        } else if (a == "--min-difference" && i + 1 < args.size()) {
            if (!ParseInt(args[++i], params.minColorDifference)) return Usage();
        } else if (a == "--reference" && i + 1 < args.size()) {
            reference = args[++i];
        } else {
            return Usage();
        }
    }

    auto config = vxai::DefaultOCIOConfigPath();
    if (!config || !vxai::InitializeOIIO(*config)) {
        std::cerr << "error: the colour configuration " << vxai::kOCIOResourceFolder << "/"
                  << vxai::kOCIOConfigFileName << " is not among the resources\n";
        return 1;
    }
    RegisterBuiltInIDTs();
    if (!space) space = vxai::IsIDTRegistered(vxai::kRec709IDTName) ? vxai::kRec709IDTName : "Rec.709";

    auto source = vxai::CPUImage::createFromFile(args[0]);
    auto target = vxai::CPUImage::createFromFile(args[1]);
    if (!source || !target) {
        std::cerr << "error: cannot read " << (source ? args[1] : args[0]) << "\n";
        return 2;
    }
    if (reference) {
        auto shown = vxai::CPUImage::createFromFile(*reference);
        if (!shown) {
            std::cerr << "error: cannot read " << *reference << "\n";
            return 2;
        }
        params.referenceClipped = vxai::DisplayedClippedShare(*shown);
        params.referenceBlack = vxai::DisplayedBlackLevel(*shown);
    }
    tl::expected<vxai::ExtractionResult, std::string> result = tl::unexpected(std::string());
    if (renderTransforms) {
        StdoutToStderr redirect;
        result = vxai::ExtractCDLForRender(*source, *target, *renderTransforms, params);
    } else {
        auto srcXYZ = vxai::ConverToCIEXYZD65(*source, space->c_str());
        auto tgtXYZ = vxai::ConverToCIEXYZD65(*target, space->c_str());
        if (!srcXYZ || !tgtXYZ) {
            std::cerr << "error: cannot convert the images from colour space \"" << *space << "\"\n";
            return 1;
        }
        StdoutToStderr redirect;
        result = vxai::ExtractCDLOrError(vxai::ImageAndCpso{std::move(srcXYZ), {}},
                                         vxai::ImageAndCpso{std::move(tgtXYZ), {}}, params);
    }
    if (!result) {
        std::cerr << "error: " << result.error() << "\n";
        return 1;
    }
    nlohmann::json out = nlohmann::json::object();
    for (int p = 0; p < vxai::kPassCount; ++p) {
        if (result->results[std::size_t(p)]) {
            out[vxai::NameForPass(vxai::Passes(p))] = result->getCDLValue(vxai::Passes(p));
        }
    }
    std::cout << out.dump(2) << "\n";
    return 0;
}

int Lab() {
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        glm::vec3 xyz;
        if (!(in >> xyz.x >> xyz.y >> xyz.z)) {
            if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
            std::cerr << "error: expected three numbers: " << line << "\n";
            return 2;
        }
        const glm::vec3 lab = vxai::XYZ_to_Lab(xyz);
        std::printf("%.9g %.9g %.9g\n", double(lab.x), double(lab.y), double(lab.z));
    }
    return 0;
}

int XYZ(const std::string& space) {
    std::vector<glm::vec3> rgb;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        glm::vec3 v;
        if (!(in >> v.x >> v.y >> v.z)) {
            if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
            std::cerr << "error: expected three numbers: " << line << "\n";
            return 2;
        }
        rgb.push_back(v);
    }
    if (rgb.empty()) return 0;
    auto config = vxai::DefaultOCIOConfigPath();
    if (!config || !vxai::InitializeOIIO(*config)) return 1;
    RegisterBuiltInIDTs();
    auto image = vxai::CPUImage::createFromRGBPixels(rgb, {int(rgb.size()), 1});
    auto xyz = image ? vxai::ConverToCIEXYZD65(*image, space.c_str()) : nullptr;
    if (!xyz) return 1;
    for (const glm::vec3& v : xyz->readToRGBPixels()) std::printf("%.9g %.9g %.9g\n", double(v.x), double(v.y), double(v.z));
    return 0;
}

int DE2000() {
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        glm::vec3 a, b;
        if (!(in >> a.x >> a.y >> a.z >> b.x >> b.y >> b.z)) {
            if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
            std::cerr << "error: expected six numbers: " << line << "\n";
            return 2;
        }
        std::printf("%.12g %.12g\n", vxai::CIEDE2000(a, b), vxai::CIEDE2000Degrees(a, b));
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (const auto done = vxai::cli::CheckArguments(
            argc, argv, kUsage,
            {"--space=", "--render=", "--perceptual", "--versions", "--sample-every=", "--min-difference=",
             "--reference="}))
        return *done;
    vxai::LogSettings log;
    log.consoleToStderr = true;  // standard output carries the result
    vxai::InitializeLogging(log);
    if (argc < 2) return Usage();
    const std::string command = argv[1];
    std::vector<std::string> args(argv + 2, argv + argc);
    if (command == "extract") return Extract(args);
    if (command == "lab" && args.empty()) return Lab();
    if (command == "de2000" && args.empty()) return DE2000();
    if (command == "xyz" && args.size() == 1) return XYZ(args[0]);
    return Usage();
}
