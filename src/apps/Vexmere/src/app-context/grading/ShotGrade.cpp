/*
 * Copies grades between project records and `GradingParams`; `ApplyGrade` writes back only the
 * CDL, CM parameters and show-look intensity, so a shot's time and active version stay untouched.
 */
#include "app-context/grading/ShotGrade.h"

#include "Core/project/Shot.h"

namespace vxai {

GradingParams GradingFromShot(const Shot& shot) {
    GradingParams g;
    g.cdl = shot.CDL;
    g.showLookIntensity = shot.showLookIntensity;
    g.cmParams = shot.cmParam;
    g.matchTimeStamp = shot.normalizedTime;
    g.activeVersion = shot.activeVersionIndex;
    return g;
}

GradingParams GradingFromVersion(const ShotVersion& version) {
    GradingParams g;
    // A version without variations keeps the identity CDL.
    if (!version.cdlVariations.empty()) g.cdl = version.cdlVariations.front();
    g.showLookIntensity = version.cmBlend;
    g.cmParams = version.cmParam;
    g.matchTimeStamp = version.matchInfo.timeStamp;
    g.activeVersion = version.uuid;
    return g;
}

void ApplyGrade(Shot& shot, const GradingParams& grade) {
    shot.CDL = grade.cdl;
    shot.cmParam = grade.cmParams;
    shot.showLookIntensity = grade.showLookIntensity;
}

}  // namespace vxai
