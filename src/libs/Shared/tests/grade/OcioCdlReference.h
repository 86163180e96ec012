#pragma once
// OpenColorIO's ASC CDL as the reference for our CDL maths. Header only: the
// tests that include it link OpenColorIO themselves.

#include "Shared/CDLValue.h"

#include <OpenColorIO/OpenColorIO.h>

namespace vxai::testing {

// A float CPU processor applying `sop` the ASC way (clamped to 0..1).
inline OCIO_NAMESPACE::ConstCPUProcessorRcPtr OcioCdlProcessor(const SOPValue& sop) {
    namespace OCIO = OCIO_NAMESPACE;
    auto cdl = OCIO::CDLTransform::Create();
    const double slope[3] = {sop.slope.x, sop.slope.y, sop.slope.z};
    const double offset[3] = {sop.offset.x, sop.offset.y, sop.offset.z};
    const double power[3] = {sop.power.x, sop.power.y, sop.power.z};
    cdl->setSlope(slope);
    cdl->setOffset(offset);
    cdl->setPower(power);
    cdl->setSat(sop.saturation);
    cdl->setStyle(OCIO::CDL_ASC);
    return OCIO::Config::CreateRaw()->getProcessor(cdl)->getOptimizedCPUProcessor(
        OCIO::BIT_DEPTH_F32, OCIO::BIT_DEPTH_F32, OCIO::OPTIMIZATION_NONE);
}

}  // namespace vxai::testing
