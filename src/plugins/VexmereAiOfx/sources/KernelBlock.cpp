/*
 * Translates the render block into the fixed-layout record of the OpenCL kernel. fillArguments
 * copies the grade and the sizes, MakeKernelParams adds frame geometry and flags, and the two pack
 * functions cut the record to raw bytes. No LUT or picture pointer is copied here, so a size of 0
 * is what marks an absent stage.
 */
#include "KernelBlock.h"

#include <bit>
#include <cstring>

// The pack functions copy memory as it lies, so the host's byte order becomes the block's.
static_assert(std::endian::native == std::endian::little, "the kernel block is little-endian");

KernelParams fillArguments(RenderParams p) {
    KernelParams k;
    k.inputSpace = p.inputSpace;
    k.outputSpace = p.outputSpace;
    for (int c = 0; c < 3; ++c) {
        k.lift[c] = p.liftRGB[c];
        k.gamma[c] = p.gammaRGB[c];
        k.gain[c] = p.gainRGB[c];
        k.printerLights[c] = p.printerLightsRGB[c];
        // The single push/pull factor is repeated for all three channels.
        k.pushPull[c] = p.pushPullFactor;
        k.temperature[c] = p.temperatureRGB[c];
        k.cmy[c] = p.cmyFactors[c];
        k.gamutMix[c] = p.gamutMix[c];
        k.gamutSize[c] = p.gamutLUT[c] ? p.gamutSize[c] : 0;
    }
    k.saturation = p.saturationFactor;
    k.postProcessMix = p.postProcessMix;
    k.contrastMix = p.contrastMix;
    k.negativeMix = p.negativeMix;
    k.printMix = p.printMix;
    k.blend = p.blendAmount;
    k.crunch = p.crunchStrength;
    // A size whose data is absent is no stage: the kernel then never reads it.
    k.idtSize = p.idtLUT ? p.idtSize : 0;
    k.contrastSize = p.contrastLUT ? p.contrastSize : 0;
    k.negativeSize = p.negativeLUT ? p.negativeSize : 0;
    k.printSize = p.printLUT ? p.printSize : 0;
    k.odtSize = p.odtLUT ? p.odtSize : 0;
    // A shaper belongs to its table: none without it.
    k.idtShaperSize = k.idtSize && p.idtShaper ? p.idtShaperSize : 0;
    // Tests k.odtSize, not the source's size, so the table sizes must be settled first.
    k.odtShaperSize = k.odtSize && p.odtShaper ? p.odtShaperSize : 0;
    k.postProcessSize = p.postProcessLUT ? p.postProcessSize : 0;
    k.preProcessSize = p.preProcessLUT ? p.preProcessSize : 0;
    k.preProcessMix = p.preProcessMix;
    k.testImageBytes = p.testImage ? p.testImageBytes : 0;
    k.zonesLUTSize = p.zonesLUT ? p.zonesLUTSize : 0;
    k.zonesOverlayBytes = p.zonesOverlay ? p.zonesOverlayBytes : 0;
    // Computed in 64 bits so that large dimensions cannot wrap. A 100 x 50 reference needs at
    // least 40000 bytes; with fewer its byte count becomes 0, though its width and height are
    // still copied.
    const bool reference = p.referenceImage && p.referenceBytes > 0 &&
                           std::uint64_t(p.referenceBytes) >= std::uint64_t(p.referenceWidth) * p.referenceHeight * 8;
    k.referenceBytes = reference ? p.referenceBytes : 0;
    k.referenceWidth = p.referenceWidth;
    k.referenceHeight = p.referenceHeight;
    k.referenceCorner = p.referenceCorner;
    k.one228 = 1;
    return k;
}

KernelParams MakeKernelParams(const RenderParams& params, int width, int height, unsigned sourceRowLength,
                              unsigned destinationRowLength, int flagA, int flagB) {
    KernelParams k = fillArguments(params);
    k.width = width;
    k.height = height;
    k.sourceRowLength = sourceRowLength;
    k.destinationRowLength = destinationRowLength;
    // Any nonzero flag becomes exactly 1, so 2 and -1 reach the kernel alike.
    k.flagA = flagA != 0 ? 1 : 0;
    k.flagB = flagB != 0 ? 1 : 0;
    return k;
}

std::array<std::uint8_t, 228> PackBlock228(const KernelParams& block) {
    std::array<std::uint8_t, 228> out{};
    std::memcpy(out.data(), &block, out.size());
    return out;
}

// The same record with four more bytes: the first 228 equal those of PackBlock228.
std::array<std::uint8_t, 232> PackBlock232(const KernelParams& block) {
    std::array<std::uint8_t, 232> out{};
    std::memcpy(out.data(), &block, out.size());
    return out;
}
