#pragma once
// The per-render block of the grade: ready-mixed grade numbers, the LUTs of
// the stages with their sizes, the colour-space codes of the two transforms,
// the pictures shown over the frame and the capture buffers. The CPU kernel
// (PixelKernel.h) reads it directly; the OpenCL path packs it into its kernel
// block (KernelBlock.h).
//
// A plain record that owns nothing: the LUT data belongs to the LUT cache or
// the built-in LUT store, the pictures to the image container (the block
// keeps them alive through `pictures`), the captures to the render path. It
// is copied by value.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class Image;
struct PluginParams;

struct RenderParams {
    float liftRGB[3] = {0, 0, 0};
    float gammaRGB[3] = {0, 0, 0};
    float gamutMix[3] = {0, 0, 0};
    float gainRGB[3] = {0, 0, 0};
    float temperatureRGB[3] = {0, 0, 0};
    float saturationFactor = 0;
    float printerLightsRGB[3] = {0, 0, 0};
    float pushPullFactor = 0;
    float cmyFactors[3] = {0, 0, 0};
    float crunchStrength = 0;
    float blendAmount = 0;
    const std::uint16_t* zonesOverlay = nullptr;
    const float* idtLUT = nullptr;
    const float* contrastLUT = nullptr;
    const float* negativeLUT = nullptr;
    const float* printLUT = nullptr;
    const float* odtLUT = nullptr;
    const float* postProcessLUT = nullptr;
    const float* gamutLUT[3] = {nullptr, nullptr, nullptr};
    const float* zonesLUT = nullptr;
    std::uint32_t idtSize = 0;
    std::uint32_t contrastSize = 0;
    std::uint32_t negativeSize = 0;
    std::uint32_t printSize = 0;
    std::uint32_t odtSize = 0;
    std::uint32_t postProcessSize = 0;
    std::uint32_t gamutSize[3] = {0, 0, 0};
    std::uint32_t zonesLUTSize = 0;
    std::uint32_t testImageBytes = 0;
    std::uint32_t zonesOverlayBytes = 0;
    const std::uint16_t* referenceImage = nullptr;
    std::uint32_t referenceBytes = 0;
    std::uint32_t referenceWidth = 0;
    std::uint32_t referenceHeight = 0;
    std::int32_t referenceCorner = 0;
    bool skipCapture = false;
    std::uint16_t* processedCapture = nullptr;
    std::uint16_t* unprocessedCapture = nullptr;
    std::int32_t captureWidth = 0;
    std::int32_t captureHeight = 0;
    std::int32_t inputSpace = 0;
    std::int32_t outputSpace = 0;
    float contrastMix = 0;
    float negativeMix = 0;
    float printMix = 0;
    float postProcessMix = 0;
    const std::uint16_t* testImage = nullptr;
    std::mutex* processedCaptureLock = nullptr;
    std::mutex* unprocessedCaptureLock = nullptr;
    // The shapers of the two transforms' tables (as idtLUT and odtLUT: RGB
    // float triplets, a 1D table of that many entries; 0: the table alone):
    // the first column maps each channel before the table, the second after.
    const float* idtShaper = nullptr;
    const float* odtShaper = nullptr;
    std::uint32_t idtShaperSize = 0;
    std::uint32_t odtShaperSize = 0;
    // A show look's pre-process stage, the first of the look stages: its 3D
    // table (as negativeLUT) and the share of the table's colour.
    const float* preProcessLUT = nullptr;
    std::uint32_t preProcessSize = 0;
    float preProcessMix = 0;

    // The pictures the pointers above read, held for as long as the block
    // (a later addImage may replace them in the container meanwhile).
    std::shared_ptr<const Image> testPicture, zonesPicture, referencePicture;

    // What could not be loaded, in words for the user; empty when all was.
    std::string failure;
};

// Fills `out` from the snapshot; width and height (the frame's size) only
// select the size of the test and guide pictures. False (logged by the LUT
// cache, and named in `out.failure`) when a LUT of a stage that is on, or the
// built-in table of the chosen input or output transform, cannot be loaded:
// the block then holds what was filled before and the render must fail.
bool preprocessParams(const PluginParams& in, int width, int height, RenderParams& out);

// The chosen LUTs' names, files and UIDs into `params` (see the name tables,
// LUTNames.h). A negative index leaves its family untouched, except the
// post-processing family, which is always written. negativeChoices: negative
// category name to its chosen stock index.
void lutIndex2lutInfo(int idtIndex, int odtIndex, int negativeOption,
                      const std::map<std::string, int>& negativeChoices, int contrastIndex, int printIndex,
                      int postProcessIndex, PluginParams& params);
