#pragma once
// A shot's grade as a GradingParams value, and back.

#include "app-context/grading/GradingParams.h"

namespace vxai {

class Shot;
struct ShotVersion;

GradingParams GradingFromShot(const Shot& shot);
GradingParams GradingFromVersion(const ShotVersion& version);

// Sets the shot's CDL, look-building parameters and show-look intensity; its
// player position and active version stay.
void ApplyGrade(Shot& shot, const GradingParams& grade);

}  // namespace vxai
