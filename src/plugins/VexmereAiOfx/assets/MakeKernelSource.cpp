// Writes the OpenCL kernel's source file for the build: the primaries
// matrices of every colour-space code, taken from PixelMath's tables, then the
// kernel text (sources/kernels/VexmereAi.cl), as one C++ string constant.
//
//   vxai-ofx-kernel-gen <kernel.cl> <KernelSource.cpp>

#include "PixelMath/convert/CameraLog.h"
#include "Util/CommandLine.h"

#include <cstdio>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>

namespace {

using namespace vxai::color;
using vxai::color::detail::kInverse;

// Ties a colour-space code to its matrices into and out of AP1. The position in kRows matters as
// well as the code: kCodes and both matrix arrays are written from that table in the same order,
// so entry i of one belongs to entry i of the others.
struct Row {
    int code;
    Mat3 toAP1, fromAP1;
};

// For codes whose rows need no change of primaries, so that they too have nine values in both
// arrays and the offsets stay regular.
constexpr Mat3 kIdentity{{1, 0, 0, 0, 1, 0, 0, 0, 1}};

// The matrices each road of CameraLog.h applies; the curves are the kernel's.
const Row kRows[] = {
    {100, primaries::kAWG3, kInverse<primaries::kAWG3>},
    {110, primaries::kAWG4, kInverse<primaries::kAWG4>},
    {116, primaries::kRec2020, kInverse<primaries::kRec2020>},
    {120, primaries::kBMDWideGamut5, kInverse<primaries::kBMDWideGamut5>},
    {129, primaries::kCanonCinema, kInverse<primaries::kCanonCinema>},
    {130, primaries::kCanonCinema, kInverse<primaries::kCanonCinema>},
    {140, primaries::kCanonCinema, kInverse<primaries::kCanonCinema>},
    {150, primaries::kDGamut, primaries::kDGamutInverse},
    {153, primaries::kRec2020, kInverse<primaries::kRec2020>},
    {155, primaries::kRec2020, kInverse<primaries::kRec2020>},
    {157, primaries::kRec2020, kInverse<primaries::kRec2020>},
    {160, primaries::kVGamut, kInverse<primaries::kVGamut>},
    {170, primaries::kRedWideGamut, kInverse<primaries::kRedWideGamut>},
    {178, primaries::kSGamut, kInverse<primaries::kSGamut>},
    {179, primaries::kSGamut, kInverse<primaries::kSGamut>},
    {180, primaries::kSGamut3CineVenice, kInverse<primaries::kSGamut3CineVenice>},
    {190, primaries::kSGamut3Cine, kInverse<primaries::kSGamut3Cine>},
    {200, primaries::kProtuneNative, kInverse<primaries::kProtuneNative>},
    {210, primaries::kDaVinciWideGamut, kInverse<primaries::kDaVinciWideGamut>},
    {215, kIdentity, kIdentity},
    {220, primaries::kRec709, kInverse<primaries::kRec709>},
    {230, primaries::kRec2020, kInverse<primaries::kRec2020>},
    {240, primaries::kP3D65, kInverse<primaries::kP3D65>},
    {250, primaries::kSRGB, primaries::kSRGBInverse},
    {260, primaries::kRec2020, kInverse<primaries::kRec2020>},
    {270, primaries::kP3D65, kInverse<primaries::kP3D65>},
    {280, kIdentity, kIdentity},
    {290, kIdentity, kIdentity},
    {300, kIdentity, kIdentity},
    {310, primaries::kAP0, primaries::kAP0Inverse},
};

// Writes one direction of kRows as a flat array, nine floats per row in the order of the matrix's
// m. The 30 rows make 270 floats, and the matrix of row 2 (code 116) fills elements 18 to 26.
void Matrices(std::ostream& out, const char* name, bool to) {
    out << "__constant float " << name << "[" << std::size(kRows) * 9 << "] = {\n";
    for (const Row& r : kRows) {
        out << "   ";
        // Nine significant digits bring a float back unchanged, and showpoint keeps the decimal
        // point that the f suffix needs: 1 is written as 1.00000000f, where 1f would not compile.
        for (float v : (to ? r.toAP1 : r.fromAP1).m) out << " " << std::showpoint << std::setprecision(9) << v << "f,";
        out << "\n";
    }
    out << "};\n";
}

constexpr vxai::cli::Usage kUsage{
    "vxai-ofx-kernel-gen",
    "Writes the OpenFX plug-in's OpenCL kernel, with the colour spaces' primaries matrices, as a C++\n"
    "string constant (a step of the build).",
    "vxai-ofx-kernel-gen KERNEL.cl KERNELSOURCE.cpp", vxai::cli::Audience::eTesting};

}  // namespace

int main(int argc, char** argv) {
    if (const auto done = vxai::cli::CheckArguments(argc, argv, kUsage, {})) return *done;
    if (argc != 3) return vxai::cli::UsageError(kUsage);
    std::ifstream in(argv[1]);
    if (!in) {
        std::fprintf(stderr, "vxai-ofx-kernel-gen: cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream kernel;
    kernel << in.rdbuf();
    std::ostringstream text;
    // The codes and matrices go ahead of the kernel text, because OpenCL C needs a name declared
    // before its use.
    text << "#define kCodeCount " << std::size(kRows) << "\n__constant int kCodes[kCodeCount] = {";
    for (const Row& r : kRows) text << r.code << ", ";
    text << "};\n";
    Matrices(text, "kToAP1", true);
    Matrices(text, "kFromAP1", false);
    text << kernel.str();
    // A raw string ends at the first occurrence of its closing delimiter, so this sequence inside
    // the text would cut the constant short and leave the rest to be parsed as C++.
    if (text.str().find(")VXAICL\"") != std::string::npos) {
        std::fprintf(stderr, "vxai-ofx-kernel-gen: the kernel text holds the string's delimiter\n");
        return 1;
    }
    const std::string target = argv[2];
    // Lies beside the target, so the rename stays within one directory. A run that stops before
    // the rename leaves an earlier target as it was.
    const std::string temporary = target + ".tmp";
    {
        // The enclosing block closes the stream before the rename, so text still in its buffer
        // goes to the temporary file first.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        // A const object at namespace scope has internal linkage by default; the extern
        // declaration ahead of the definition lets other sources link to it.
        out << "// Written by vxai-ofx-kernel-gen from sources/kernels/VexmereAi.cl.\n"
               "extern const char* const kVexmereAiKernelSource;\n"
               "const char* const kVexmereAiKernelSource = R\"VXAICL(\n"
            << text.str() << ")VXAICL\";\n";
        if (!out) {
            std::fprintf(stderr, "vxai-ofx-kernel-gen: cannot write %s\n", temporary.c_str());
            return 1;
        }
    }
    if (std::rename(temporary.c_str(), target.c_str()) != 0) {
        std::fprintf(stderr, "vxai-ofx-kernel-gen: cannot rename %s\n", temporary.c_str());
        return 1;
    }
    return 0;
}
