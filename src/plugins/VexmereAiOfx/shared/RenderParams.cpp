/*
 * Turns a parameter snapshot into the block the kernels read, and chosen list indices into the
 * names, files and UIDs a snapshot carries. preprocessParams resets the block, mixes the grade
 * numbers, attaches the stage LUTs and pictures, and last lets the built-in transforms take their
 * places. A failed load does not stop the filling: it turns the result false, and the first
 * failure's text is kept. LUT pointers are borrowed, while pictures are held by the block itself.
 */
#include "RenderParams.h"

#include "ColorSpaceMappings.h"
#include "Image.h"
#include "LUTCache.h"
#include "LookMatching.h"
#include "PluginParams.h"

#include "PixelMath/look/LookOps.h"

namespace {

// A stage LUT from the cache into (data, size); false (named in the block's
// failure, the first one only) when it cannot be loaded.
bool Fetch(RenderParams& out, const std::string& path, ELUTType kind, const float*& data, std::uint32_t& size) {
    const LUTLoader* lut = getCachedLUT(path, kind);
    if (!lut) {
        if (out.failure.empty()) out.failure = "the LUT \"" + path + "\" could not be loaded";
        return false;
    }
    data = lut->getPtr();
    // A cached LUT without data gets size 0 and still counts as loaded, so size and pointer agree.
    size = data ? lut->getDimensions() : 0;
    return true;
}

// A transform's table and its shaper (a look document's 1D pre-process
// table, applied around its table as the desktop applies its transforms).
bool FetchTransform(RenderParams& out, const std::string& path, const float*& data, std::uint32_t& size,
                    const float*& shaper, std::uint32_t& shaperSize) {
    if (!Fetch(out, path, LUT_3D, data, size)) return false;
    // Fetch hands out only data and size, so the loader is looked up again by the same path to
    // reach its shaper.
    const LUTLoader* lut = getCachedLUT(path, LUT_3D);
    shaper = lut ? lut->getShaperPtr() : nullptr;
    shaperSize = shaper ? lut->getShaperSize() : 0;
    return true;
}

// A stage whose file is named: its LUT and mix; nothing for an empty name.
bool Stage(RenderParams& out, const std::string& file, ELUTType kind, const float*& data, std::uint32_t& size) {
    // An empty name succeeds without touching data and size, which keep the null and 0 of the
    // freshly reset block.
    return file.empty() || Fetch(out, file, kind, data, size);
}

// A picture of the archive at the frame's size, rows from the bottom as the
// kernel indexes them.
void Picture(const char* name, int width, int height, std::shared_ptr<const Image>& keep,
             const std::uint16_t*& samples, std::uint32_t& bytes) {
    // The size test below counts 8 bytes a pixel, four 16-bit samples: a 1920 x 1080 frame needs
    // exactly 16588800 bytes.
    keep = ImageContainer::getInstance().getImage(name, width, height, true);
    // A picture of another size (it could not be resampled) would be read past its end.
    if (!keep || keep->getImageSize() != std::uint64_t(width) * std::uint64_t(height) * 8) {
        // A picture that cannot be used is left out without failing the render, unlike a LUT.
        samples = nullptr;
        bytes = 0;
        return;
    }
    samples = keep->samples();
    bytes = keep->getImageSize();
}

}  // namespace

bool preprocessParams(const PluginParams& in, int width, int height, RenderParams& out) {
    // Drops pointers and the failure text of an earlier fill. The record's own defaults are 0 even
    // for gamma and gain, where neutral is 1, so the loop below must set them in every case.
    out = RenderParams{};

    // Grade values: the look-building part and the match part of each wheel, each while it is on.
    const float liftC[3] = {in.liftR, in.liftG, in.liftB};
    const float matchLiftC[3] = {in.matchLiftR, in.matchLiftG, in.matchLiftB};
    const float gammaC[3] = {in.gammaR, in.gammaG, in.gammaB};
    const float matchGammaC[3] = {in.matchGammaR, in.matchGammaG, in.matchGammaB};
    const float gainC[3] = {in.gainR, in.gainG, in.gainB};
    const float matchGainC[3] = {in.matchGainR, in.matchGainG, in.matchGainB};
    const float plC[3] = {in.printerLightR, in.printerLightG, in.printerLightB};
    const float matchPlC[3] = {in.matchPrinterLightsR, in.matchPrinterLightsG, in.matchPrinterLightsB};
    const float cmy[3] = {in.cmyC, in.cmyM, in.cmyY};
    for (int c = 0; c < 3; ++c) {
        // Lift and printer lights are sums: lift 0.1 with red 0.02 and match master 0.05 with red
        // 0.01 give 0.18. A part that is off adds 0.
        out.liftRGB[c] = (in.liftEnabled ? in.lift + liftC[c] : 0.0f) +
                         (!in.matchLiftBypass ? in.matchLiftMaster + matchLiftC[c] : 0.0f);
        // For gamma and gain the match part adds only its distance from 1: 1.2 from the look part
        // and 1.1 from the match part give 1.2 + 0.1 = 1.3, not the product 1.32. With both off
        // the value is 1.
        out.gammaRGB[c] = (in.gammaEnabled ? in.gamma * gammaC[c] : 1.0f) +
                          (!in.matchGammaBypass ? in.matchGammaMaster * matchGammaC[c] - 1.0f : 0.0f);
        out.gainRGB[c] = (in.gainEnabled ? in.gain * gainC[c] : 1.0f) +
                         (!in.matchGainBypass ? in.matchGainMaster * matchGainC[c] - 1.0f : 0.0f);
        out.printerLightsRGB[c] =
            (in.printerLightEnabled ? in.printerLight + plC[c] : 0.0f) +
            (!in.matchPrinterLightsBypass ? in.matchPrinterLightsMaster + matchPlC[c] : 0.0f);
        // The amount scales each density: 0.8 at an amount of 0.5 gives 0.4. Switched off, the
        // factor is the neutral 1.
        out.cmyFactors[c] = in.cmyEnabled ? cmy[c] * in.cmyAmount : 1.0f;
        out.temperatureRGB[c] = 1.0f;
    }
    // The parameter is an offset from neutral: 0 gives 1, 0.25 gives 1.25 and -1 gives 0.
    out.saturationFactor = in.matchSaturationBypass ? 1.0f : in.matchSaturation + 1.0f;
    out.pushPullFactor = in.pushPullLightEnabled ? in.pushPullLight : 1.0f;
    // Must follow the loop, which would otherwise reset the factors to 1.
    if (in.temperatureEnabled) vxai::color::TemperatureFactors(double(in.temperature), out.temperatureRGB);

    // Collected with &=, which does not short-circuit: later stages are still fetched after a
    // failure, but the render is refused in the end.
    bool ok = true;
    // The reference's own input LUT, while a reference picture is graded.
    if (in.useRefTransforms && !in.idtFile.empty())
        ok &= FetchTransform(out, in.idtFile, out.idtLUT, out.idtSize, out.idtShaper, out.idtShaperSize);
    // This table comes from a cache call of its own, so the failure is recorded here rather than
    // by Fetch.
    if (in.preProcessEnabled && !in.preProcessFile.empty()) {
        if (const LUTLoader* pre = getCachedPreProcessLUT(in.preProcessFile)) {
            out.preProcessLUT = pre->getPtr();
            out.preProcessSize = out.preProcessLUT ? pre->getDimensions() : 0;
            out.preProcessMix = in.preProcessMix;
        } else {
            ok = false;
            if (out.failure.empty())
                out.failure =
                    "the pre-process table of the show look \"" + in.preProcessFile + "\" could not be loaded";
        }
    }
    // A stage that is on but names no file is no error: its LUT stays null while the mix is set
    // all the same.
    if (in.printContrastEnabled) {
        ok &= Stage(out, in.printContrastFile, LUT_1D, out.contrastLUT, out.contrastSize);
        out.contrastMix = in.printContrastIntensity;
    }
    out.crunchStrength = in.crunchEnabled ? in.crunchAmount : 0.0f;
    if (in.negativeEnabled) {
        ok &= Stage(out, in.negativeFile, LUT_3D, out.negativeLUT, out.negativeSize);
        out.negativeMix = in.negativeIntensity;
    }
    if (in.printEnabled) {
        ok &= Stage(out, in.printFile, LUT_3D, out.printLUT, out.printSize);
        out.printMix = in.printIntensity;
    }
    // A named output file is loaded in both modes. When useRefTransforms is off, a built-in code
    // above 1000 replaces its pointers further down.
    if (!in.odtFile.empty())
        ok &= FetchTransform(out, in.odtFile, out.odtLUT, out.odtSize, out.odtShaper, out.odtShaperSize);

    const bool gamutOn[3] = {in.gamutLimitREnabled, in.gamutLimitGEnabled, in.gamutLimitBEnabled};
    const float gamutAmount[3] = {in.gamutLimitR, in.gamutLimitG, in.gamutLimitB};
    // The order must match gamutOn and gamutAmount, since one index c picks the flag, the amount
    // and the table.
    const LUT* gamutRecord[3] = {&g_gamutRLUT, &g_gamutGLUT, &g_gamutBLUT};
    for (int c = 0; c < 3; ++c) {
        if (!gamutOn[c]) continue;
        ok &= Fetch(out, "GAMUT LIMIT/" + gamutRecord[c]->file + ".cube", LUT_3D, out.gamutLUT[c], out.gamutSize[c]);
        out.gamutMix[c] = gamutAmount[c];
    }
    if (in.postProcessEnabled) {
        ok &= Stage(out, in.postProcessFile, LUT_3D, out.postProcessLUT, out.postProcessSize);
        out.postProcessMix = in.postProcessValue;
    }
    // Switched off means the full grade, so the neutral value is 1 and not 0.
    out.blendAmount = in.globalBlendEnabled ? in.globalBlend : 1.0f;

    // The test table is required once its switch is on; the overlay picture over it is optional
    // and needs both switches.
    if (in.testOVLut) {
        ok &= Fetch(out, "OV/" + g_paletteOVTestLUT.file + ".cube", LUT_3D, out.zonesLUT, out.zonesLUTSize);
        if (in.testOVOverlay)
            Picture(ovOverlayFile, width, height, out.zonesPicture, out.zonesOverlay, out.zonesOverlayBytes);
    }
    // One test picture at most is shown: the light ramp wins over the saturation ramp, and that
    // over the tone map.
    const char* test = in.testLightRamp ? testLightRampFile
                       : in.testSatRamp ? testSatRampFile
                       : in.testToneMap ? testToneMapFile
                                        : nullptr;
    if (test) Picture(test, width, height, out.testPicture, out.testImage, out.testImageBytes);

    if (in.showRefOverlay) {
        out.referencePicture = ImageContainer::getInstance().getImage(in.refUid);
        const Image& ref = *out.referencePicture;
        // The reference keeps its own size, passed along with it, instead of the frame's. Its byte
        // count must be exactly width x height x 8; otherwise the pointer stays null and no
        // reference is shown.
        if (ref.getImageSize() > 0 && ref.getImageSize() == std::uint64_t(ref.getWidth()) * ref.getHeight() * 8) {
            out.referenceImage = ref.samples();
            out.referenceBytes = ref.getImageSize();
            out.referenceWidth = ref.getWidth();
            out.referenceHeight = ref.getHeight();
        }
    }

    // With the reference's own transforms in use the two codes stay 0, so no built-in table can
    // displace the files loaded above.
    if (!in.useRefTransforms) {
        out.referenceCorner = in.referencePosition;
        out.inputSpace = in.inputColourSpace;
        out.outputSpace = in.outputColourSpace;
        // A transform that is chosen and cannot be applied fails the render:
        // the picture would otherwise leave in another encoding than its label says.
        const auto builtIn = [&](std::int32_t code, const char* what, const float*& data, std::uint32_t& size,
                                 const float*& shaper, std::uint32_t& shaperSize) {
            // Codes up to 1000 need no table here and reach the kernel as a number only.
            if (code <= 1000) return;
            if (!internalLUT::loadLUT(code)) {
                ok = false;
                if (out.failure.empty())
                    out.failure = std::string("the built-in table of the ") + what + " \"" +
                                  find_key_by_value(LUTs, code) + "\" could not be loaded";
                return;
            }
            // The object is only a way to the built-in store: the pointers taken from it outlive
            // this scope.
            const internalLUT tables;
            data = tables.getPtr(code);
            size = data ? tables.getRes(code) : 0;
            // Without a table there is no shaper, and each size falls to 0 with its pointer.
            shaper = data ? tables.getShaperPtr(code) : nullptr;
            shaperSize = shaper ? tables.getShaperRes(code) : 0;
        };
        builtIn(out.inputSpace, "input transform", out.idtLUT, out.idtSize, out.idtShaper, out.idtShaperSize);
        builtIn(out.outputSpace, "output transform", out.odtLUT, out.odtSize, out.odtShaper, out.odtShaperSize);
    }
    return ok;
}

void lutIndex2lutInfo(int idtIndex, int odtIndex, int negativeOption,
                      const std::map<std::string, int>& negativeChoices, int contrastIndex, int printIndex,
                      int postProcessIndex, PluginParams& params) {
    // Shared by all lookups and overwritten by each, so a name must be copied before the next one.
    std::string name;
    // A table that is empty or absent gives an empty record and name.
    const auto lookup = [&name](const std::string& table, int index) {
        name.clear();
        return getLUTByIndex(table, index, name);
    };
    if (idtIndex >= 0) {
        const LUT lut = lookup("g_idtProfileLUTs", idtIndex);
        params.idtName = name;
        params.idtFile = lut.file;
    }
    if (odtIndex >= 0) {
        const LUT lut = lookup("g_outProfileLUTs", odtIndex);
        params.odtName = name;
        params.odtFile = lut.file;
    }
    if (negativeOption >= 0) {
        lookup("g_negativeOptions", negativeOption);
        // The copy is needed because the stock lookup below reuses name while the category is
        // still the key.
        const std::string category = name;
        const auto choice = negativeChoices.find(category);
        const auto palette = g_paletteAOptionsArray.find(category);
        // A negative stock takes two steps: the option gives a category, which then selects both
        // the stock index and the table to read it from. If either is absent, the negative fields
        // keep their earlier values.
        if (!category.empty() && choice != negativeChoices.end() && choice->second >= 0 &&
            palette != g_paletteAOptionsArray.end()) {
            const LUT lut = lookup(palette->second.tableKey, choice->second);
            // An empty record is ignored here, whereas in the other families it overwrites the
            // fields with empty text.
            if (!lut.file.empty()) {
                params.negativeName = name;
                params.negativeUid = lut.uid;
                params.negativeFile = lut.file;
            }
        }
    }
    if (contrastIndex >= 0) {
        const LUT lut = lookup("g_contrastLUTs", contrastIndex);
        params.printContrastName = name;
        params.printContrastUid = lut.uid;
        params.printContrastFile = lut.file;
    }
    if (printIndex >= 0) {
        const LUT lut = lookup("g_printLutNames", printIndex);
        params.printName = name;
        params.printUid = lut.uid;
        params.printFile = lut.file;
    }
    // No index test here: a negative index goes through the lookup too. The name it finds is not
    // stored.
    const LUT post = lookup("g_postProcessLUT", postProcessIndex);
    params.postProcessFile = post.file;
    params.postProcessUid = post.uid;
}
