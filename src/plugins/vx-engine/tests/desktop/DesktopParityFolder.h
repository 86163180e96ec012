#pragma once
// The look folder the plug-ins' desktop-parity tests share: an input and an
// output profile (each with a shaper) and the four film stages, each a
// distinct non-identity table,
// written where the plug-ins look them up. Each test adds its own show look.

#include "Core/ColorPipeline.h"
#include "LookFolderFixture.h"
#include "VXEngine/VXFileDirectory.h"

#include <cmath>
#include <string>
#include <vector>

namespace vxai::testing {

struct ParityStageUIDs {
    const char* idt;
    const char* odt;
    const char* negative;
    const char* contrast;
    const char* print;
    const char* post;
};

// The tables behind the documents, for the show look a test writes itself.
struct ParityTables {
    X01LUT post = WarpLUT(17, 5);
    X01LUT pre = WarpLUT(17, 6);
};

// A transform's shaper as the built-in transforms carry one: 65536 entries
// (more than one texture row), the first column a curve taken before the 3D
// table, the second a display-like power law taken after it (its steep start
// at black).
inline X01LUT ParityShaper(float before, float after) {
    std::vector<glm::vec4> e;
    const int n = 65536;
    for (int i = 0; i < n; ++i) {
        const float x = i / float(n - 1);
        e.emplace_back(std::pow(x, before), std::pow(x, after), x, 1.0f);
    }
    return X01LUT(std::move(e), 1, n);
}

// The input profile's shaper (WarpLUT(17, 1) is its table).
inline X01LUT ParityIdtShaper() { return ParityShaper(0.6f, 1.3f); }

// A transform document (IDT or ODT folder) with the shaper as its second
// table, written as the built-in transforms are (not by the look builder).
inline X01Doc ShapedTransformDoc(const std::string& uid, const std::string& name, const X01LUT& table,
                                 const X01LUT& shaper, X01DocIntent intent) {
    X01Doc doc = MakeLUTDoc(uid, name, &table, &shaper, intent);
    doc.madeWithChromaloom = false;
    return doc;
}

// The built-in library's default road: its shaped Rec.709 transforms, and a
// frame of random colours whose first pixels are the greys 0 to 32 of 255
// (the shapers' steep start).
struct BuiltInRoad {
    ColorPipelineStateObject state;
    std::vector<glm::vec4> pixels;
};
inline BuiltInRoad BuiltInRec709Road(int w, int h, unsigned seed) {
    BuiltInRoad road;
    road.state.idtUID = "BFE35400-B3CB-491B-AADC-EE5D980C1A5D";  // REC709 IDT
    road.state.odtUID = "88181F53-F403-41D6-BC80-D199E01D0C62";  // REC709
    road.pixels = RandomPixels(w, h, seed, 0.0f, 1.0f);
    for (int k = 0; k <= 32; ++k) road.pixels[static_cast<std::size_t>(k)] = glm::vec4(glm::vec3(k / 255.0f), 1.0f);
    return road;
}

// The input and output profiles are shaped transforms.
inline ParityTables WriteParityStages(const LookFolder& folder, const ParityStageUIDs& uid,
                                      const std::string& idtName = "IDT") {
    using namespace vxai::vxengine;
    const X01LUT idt = WarpLUT(17, 1), odt = WarpLUT(33, 2), neg = WarpLUT(9, 3), print = WarpLUT(17, 4),
                 contrast = CurveLUT1D(256);
    ParityTables tables;
    folder.write(VXResourceIDT, ShapedTransformDoc(uid.idt, idtName, idt, ParityIdtShaper(),
                                                   X01DocIntent::eInputTransform));
    folder.write(VXResourceODT, ShapedTransformDoc(uid.odt, "ODT", odt, ParityShaper(1.4f, 0.45f),
                                                   X01DocIntent::eOutputTransform));
    folder.write(VXResourceCMNegativeGamut, MakeLUTDoc(uid.negative, "Neg", &neg));
    folder.write(VXResourceCMContrast, MakeLUTDoc(uid.contrast, "Contrast", &contrast));
    folder.write(VXResourceCMPrint, MakeLUTDoc(uid.print, "Print", &print));
    folder.write(VXResourceCMPostProcess, MakeLUTDoc(uid.post, "Post", &tables.post));
    return tables;
}

}  // namespace vxai::testing
