// vxai-values: command-line access to the grade values and colour helpers, for
// cross-checks against independent implementations (Python's colorsys and json,
// NumPy) and for inspecting grades by hand.
//
//   vxai-values hsl STEPS          RGB grid (STEPS+1)^3: "r g b h s l" per line
//   vxai-values rgb STEPS          HSL grid (STEPS+1)^3: "h s l r g b" per line
//   vxai-values sop                CDL JSON on stdin -> SOP as JSON {"slope","offset","power","saturation"}
//   vxai-values lut N              CDL JSON on stdin -> GenerateLUT, one "r g b a" line per entry
//   vxai-values write TYPE         sample value of TYPE as JSON (TYPE: cdl, cmparams, rational,
//                                  timerange, wheel, lights, vec3)
//   vxai-values read TYPE          JSON of TYPE on stdin -> the value written back as JSON
//
// Exit status: 0 success, 2 malformed input (message on stderr), 1 usage.
#include "Shared/CDLValue.h"
#include "Shared/CMParams.h"
#include "Shared/Json.h"
#include "Shared/Rational.h"
#include "Util/Color.h"
#include "Util/CommandLine.h"

#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

using nlohmann::json;
using namespace vxai;

namespace {

constexpr vxai::cli::Usage kUsage{
    "vxai-values",
    "The grade values and colour helpers from the command line, for cross-checks against independent\n"
    "implementations: HSL and RGB grids, a CDL's SOP and LUT (CDL JSON on standard input), sample\n"
    "values, and a value read and written back (JSON on standard input).",
    "vxai-values hsl|rgb STEPS | sop | lut N | write TYPE | read TYPE",
    vxai::cli::Audience::eTesting, 1};

int Usage() { return vxai::cli::UsageError(kUsage); }

json ReadStdin() {
    const std::string text{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    return json::parse(text);
}

json Sample(const std::string& type) {
    using Mode = ColorWheelValue::ControlMode;
    CDLValue cdl;
    cdl.plValue.luma = 0.1;
    cdl.plValue.rgb = {0.1f, -0.2f, 0.3f};
    cdl.plValue.cmy = {0.0f, 0.05f, -0.05f};
    cdl.liftValue = ColorWheelValue::fromRgb({0.1f, 0.0f, -0.1f}, Mode::Lift);
    cdl.gammaValue = ColorWheelValue::fromRgb({1.1f, 1.0f, 0.9f}, Mode::Gamma);
    cdl.gainValue = ColorWheelValue::fromRgb({1.2f, 1.0f, 0.8f}, Mode::Gain);
    cdl.temperature = 250.0;
    cdl.saturation = 1.1;
    cdl.contrast = 1.2;
    cdl.pivot = 0.4;
    if (type == "cdl") return cdl;
    if (type == "cmparams") {
        CMParams p;
        p.cdl = cdl;
        p.preProcessUID = "PRE-UID";
        p.sat = 0.3;
        return p;
    }
    if (type == "rational") return Rational(24000, 1001);
    if (type == "timerange") return TimeRange{Rational(1001, 24000), Rational(5, 1)};
    if (type == "wheel") return cdl.gainValue;
    if (type == "lights") return cdl.plValue;
    if (type == "vec3") return glm::vec3(0.1f, 0.2f, 0.3f);
    throw std::invalid_argument("unknown type " + type);
}

json RoundTrip(const std::string& type, const json& j) {
    if (type == "cdl") return j.get<CDLValue>();
    if (type == "cmparams") return j.get<CMParams>();
    if (type == "rational") return j.get<Rational>();
    if (type == "timerange") return j.get<TimeRange>();
    if (type == "wheel") return j.get<ColorWheelValue>();
    if (type == "lights") return j.get<PrinterLightsValue>();
    if (type == "vec3") return j.get<glm::vec3>();
    throw std::invalid_argument("unknown type " + type);
}

}  // namespace

int main(int argc, char** argv) {
    if (const auto done = vxai::cli::CheckArguments(argc, argv, kUsage, {})) return *done;
    if (argc < 2) return Usage();
    const std::string cmd = argv[1];
    try {
        if ((cmd == "hsl" || cmd == "rgb") && argc == 3) {
            const int steps = std::stoi(argv[2]);
            if (steps < 1 || steps > 200) return Usage();
            for (int a = 0; a <= steps; ++a)
                for (int b = 0; b <= steps; ++b)
                    for (int c = 0; c <= steps; ++c) {
                        const glm::vec3 in(float(a) / steps, float(b) / steps, float(c) / steps);
                        const glm::vec3 out = cmd == "hsl" ? RgbToHsl(in) : HslToRgb(in);
                        std::printf("%.9g %.9g %.9g %.9g %.9g %.9g\n", in.x, in.y, in.z, out.x,
                                    out.y, out.z);
                    }
            return 0;
        }
        if (cmd == "sop" && argc == 2) {
            const SOPValue s = ReadStdin().get<CDLValue>().sopValue();
            std::cout << json{{"slope", s.slope}, {"offset", s.offset}, {"power", s.power},
                              {"saturation", double(s.saturation)}}
                             .dump()
                      << "\n";
            return 0;
        }
        if (cmd == "lut" && argc == 3) {
            const int n = std::stoi(argv[2]);
            if (n < 0 || n > 129) return Usage();
            const std::vector<float> lut = GenerateLUT(ReadStdin().get<CDLValue>(), n);
            for (size_t i = 0; i < lut.size(); i += 4)
                std::printf("%.9g %.9g %.9g %.9g\n", lut[i], lut[i + 1], lut[i + 2], lut[i + 3]);
            return 0;
        }
        if (cmd == "write" && argc == 3) {
            std::cout << Sample(argv[2]).dump() << "\n";
            return 0;
        }
        if (cmd == "read" && argc == 3) {
            std::cout << RoundTrip(argv[2], ReadStdin()).dump() << "\n";
            return 0;
        }
    } catch (const json::exception& e) {
        std::fprintf(stderr, "malformed input: %s\n", e.what());
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
    return Usage();
}
