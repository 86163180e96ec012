#pragma once
// State shared by the support layer's files: the host's suites, fetched in the
// load action, and the checks every suite call goes through.

#include "OpenFX/OfxApi.h"
#include "OpenFX/OfxSupport.h"

namespace OFX::Private {

struct Suites {
    OfxHost* host = nullptr;
    const OfxPropertySuiteV1* property = nullptr;
    const OfxImageEffectSuiteV1* imageEffect = nullptr;
    const OfxParameterSuiteV1* parameter = nullptr;
    const OfxMemorySuiteV1* memory = nullptr;
    const OfxMultiThreadSuiteV1* multiThread = nullptr;
    const OfxMessageSuiteV1* message = nullptr;
    const OfxMessageSuiteV2* persistentMessage = nullptr;  // optional: a host may offer V1 only
};

// Set on the host's thread by setHost and the load action, before any other
// action; read-only afterwards.
extern Suites gSuites;
extern ImageEffectHostDescription gHostDescription;

// The suite, or Exception::Suite(kOfxStatErrMissingHostFeature) before the load action.
const OfxPropertySuiteV1& PropertySuite();
const OfxImageEffectSuiteV1& ImageEffectSuite();
const OfxParameterSuiteV1& ParameterSuite();

// Throws Exception::Suite unless `status` is kOfxStatOK.
inline void Check(OfxStatus status) {
    if (status != kOfxStatOK) throwSuiteStatusException(status);
}

}  // namespace OFX::Private
