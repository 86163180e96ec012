/*
 * Decides which optics effects are active, one non-zero channel being enough for an aberration.
 * Longitudinal aberration and halation do not call for the final stage, so isIdentity has to test
 * them besides needsFinalStage.
 */
#include "Shared/VXOpticsSettings.h"

namespace vxai {

bool VXOpticsSettings::hasLongitudinalChromaticAberration() const {
    return IsSet(longitudinalChromaticAberrationR) || IsSet(longitudinalChromaticAberrationG) ||
           IsSet(longitudinalChromaticAberrationB);
}

bool VXOpticsSettings::hasLateralChromaticAberration() const {
    return IsSet(lateralChromaticAberrationR) || IsSet(lateralChromaticAberrationG) ||
           IsSet(lateralChromaticAberrationB);
}

bool VXOpticsSettings::needsFinalStage() const {
    return hasLateralChromaticAberration() || hasVignette() || hasWeaver() || hasFlicker();
}

bool VXOpticsSettings::isIdentity() const {
    return halationAmount == 0.0f && !hasLongitudinalChromaticAberration() && !needsFinalStage();
}

}  // namespace vxai
