#pragma once
// The state of one effect instance at one time: every parameter narrowed to
// single precision, bypass switches turned into enabled flags, each look
// stage as its entry key, file reference and UID. Renders fill one from the
// host's parameters; the look and reference file actions read and fill it.
// A default record is the neutral grade (gammas, gains, CMY densities and
// push/pull 1, everything else 0, off or empty).

#include <string>

struct PluginParams {
    bool referenceLoaded = false;
    std::string refName;
    std::string refUid;
    std::string refImageData;
    std::string refFilePath;
    std::string idtName;
    std::string idtFile;
    std::string odtName;
    std::string odtFile;
    float gamutLimitR = 0.0f;
    bool gamutLimitREnabled = false;
    float gamutLimitG = 0.0f;
    bool gamutLimitGEnabled = false;
    float gamutLimitB = 0.0f;
    bool gamutLimitBEnabled = false;
    float matchLiftMaster = 0.0f, matchLiftR = 0.0f, matchLiftG = 0.0f, matchLiftB = 0.0f;
    bool matchLiftBypass = false;
    float matchGammaMaster = 1.0f, matchGammaR = 1.0f, matchGammaG = 1.0f, matchGammaB = 1.0f;
    bool matchGammaBypass = false;
    float matchGainMaster = 1.0f, matchGainR = 1.0f, matchGainG = 1.0f, matchGainB = 1.0f;
    bool matchGainBypass = false;
    float matchPrinterLightsMaster = 0.0f, matchPrinterLightsR = 0.0f, matchPrinterLightsG = 0.0f,
          matchPrinterLightsB = 0.0f;
    bool matchPrinterLightsBypass = false;
    float matchSaturation = 0.0f;
    bool matchSaturationBypass = false;
    float printerLight = 0.0f, printerLightR = 0.0f, printerLightG = 0.0f, printerLightB = 0.0f;
    bool printerLightEnabled = false;
    float lift = 0.0f, liftR = 0.0f, liftG = 0.0f, liftB = 0.0f;
    bool liftEnabled = false;
    float gamma = 1.0f, gammaR = 1.0f, gammaG = 1.0f, gammaB = 1.0f;
    bool gammaEnabled = false;
    float gain = 1.0f, gainR = 1.0f, gainG = 1.0f, gainB = 1.0f;
    bool gainEnabled = false;
    float cmyAmount = 0.0f, cmyC = 1.0f, cmyM = 1.0f, cmyY = 1.0f;
    bool cmyEnabled = false;
    float pushPullLight = 1.0f;
    bool pushPullLightEnabled = false;
    float temperature = 0.0f;
    bool temperatureEnabled = false;
    float saturation = 0.0f;
    bool saturationEnabled = false;
    std::string negativeName, negativeFile, negativeUid;
    float negativeIntensity = 0.0f;
    bool negativeEnabled = false;
    std::string printContrastName, printContrastFile, printContrastUid;
    float printContrastIntensity = 0.0f;
    bool printContrastEnabled = false;
    // A show look's pre-process stage: the pre-process table of the look
    // document at preProcessFile, mixed by preProcessMix.
    std::string preProcessFile;
    float preProcessMix = 1.0f;
    bool preProcessEnabled = false;
    float crunchAmount = 0.0f;
    bool crunchEnabled = false;
    std::string printName, printFile, printUid;
    float printIntensity = 0.0f;
    bool printEnabled = false;
    std::string postProcessFile, postProcessUid;
    float postProcessValue = 0.0f;
    bool postProcessEnabled = false;
    float globalBlend = 1.0f;
    bool globalBlendEnabled = false;
    bool testOVLut = false;
    bool testOVOverlay = false;
    bool testSatRamp = false;
    bool testLightRamp = false;
    bool testToneMap = false;
    bool showRefOverlay = false;
    bool useRefTransforms = false;
    int inputColourSpace = 0;
    int outputColourSpace = 0;
    int referencePosition = 0;
};
