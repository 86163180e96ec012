#pragma once
// The look folder the plug-ins' desktop-parity tests share: an input and an
// output profile and the four film stages, each a distinct non-identity table,
// written where the plug-ins look them up. Each test adds its own show look.

#include "LookFolderFixture.h"
#include "VXEngine/VXFileDirectory.h"

#include <string>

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

inline ParityTables WriteParityStages(const LookFolder& folder, const ParityStageUIDs& uid,
                                      const std::string& idtName = "IDT") {
    using namespace vxai::vxengine;
    const X01LUT idt = WarpLUT(17, 1), odt = WarpLUT(33, 2), neg = WarpLUT(9, 3), print = WarpLUT(17, 4),
                 contrast = CurveLUT1D(256);
    ParityTables tables;
    folder.write(VXResourceIDT, MakeLUTDoc(uid.idt, idtName, &idt, nullptr, X01DocIntent::eInputTransform));
    folder.write(VXResourceODT, MakeLUTDoc(uid.odt, "ODT", &odt, nullptr, X01DocIntent::eOutputTransform));
    folder.write(VXResourceCMNegativeGamut, MakeLUTDoc(uid.negative, "Neg", &neg));
    folder.write(VXResourceCMContrast, MakeLUTDoc(uid.contrast, "Contrast", &contrast));
    folder.write(VXResourceCMPrint, MakeLUTDoc(uid.print, "Print", &print));
    folder.write(VXResourceCMPostProcess, MakeLUTDoc(uid.post, "Post", &tables.post));
    return tables;
}

}  // namespace vxai::testing
