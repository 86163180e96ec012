#pragma once
// Ceres options shared by every fit of an extraction (private to the sources).

#include <ceres/ceres.h>

namespace vxai::matching {

ceres::Solver::Options SolverOptions();

}  // namespace vxai::matching
