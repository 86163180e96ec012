#pragma once
// The grade of the playback and viewer benchmarks: every grading stage of the
// look-building parameters switched on, with values away from identity.

#include "Core/project/Shot.h"

namespace vxai::bench {

inline CMParams EveryStage() {
    CMParams cm;
    cm.preProcessFlag = cm.crunchFlag = cm.exposureFlag = cm.modifiersFlag = cm.contrastFlag = cm.pivotFlag = true;
    cm.tempFlag = cm.pushPullFlag = cm.subtractiveFlag = cm.satFlag = cm.negativeFlag = true;
    cm.printContrastFlag = cm.printGamutFlag = cm.postProcessFlag = cm.globalFlag = true;
    cm.crunchAmount = 0.3, cm.temp = 300, cm.pushPull = 1.2, cm.subtractiveC = 1.1, cm.sat = 0.2, cm.global = 0.8;
    return cm;
}

}  // namespace vxai::bench
