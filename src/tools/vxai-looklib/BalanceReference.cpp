/*
 * Builds a grey gradient in memory, encodes it as a reference record and exports it as a document
 * in a sub-folder of the look folder. The record is validated before the document is filled, and
 * nothing touches the disk until both are ready. Failures come back as error text, including
 * exceptions thrown on the way.
 */
#include "BalanceReference.h"

#include "CPUImage/CPUImage.h"
#include "Core/FrameAnalysis.h"
#include "Core/LUTCache.h"
#include "Core/Reference.h"
#include "Core/ReferenceImages.h"
#include "Shared/X01Doc.h"

#include <glm/vec4.hpp>

#include <exception>
#include <system_error>
#include <vector>

namespace vxai::looklib {

namespace fs = std::filesystem;

namespace {

// A neutral full-HD Rec.709 picture: greys from deep shadow to near white,
// rising to the right and downwards, so that every tone has its share and
// none has a colour. A shot matched to it keeps its tones and loses its cast.
std::unique_ptr<CPUImage> NeutralPicture() {
    // Both axes add half of the ramp: the top left corner has code 0.08, the bottom right 0.92,
    // and the other two corners 0.5.
    constexpr int kW = 1920, kH = 1080;
    std::vector<glm::vec4> pixels(static_cast<size_t>(kW) * kH);
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const float t = 0.5f * float(x) / float(kW - 1) + 0.5f * float(y) / float(kH - 1);
            const float code = 0.08f + 0.84f * t;
            pixels[static_cast<size_t>(y) * kW + x] = glm::vec4(code, code, code, 1.0f);
        }
    }
    return CPUImage::createFromRGBAPixels(pixels, {kW, kH}, false);
}

}  // namespace

tl::expected<fs::path, std::string> WriteBalanceReference(const fs::path& lookFolder) {
    try {
        const std::unique_ptr<CPUImage> picture = NeutralPicture();
        if (!picture) return tl::make_unexpected(std::string("cannot make the balance reference's picture"));
        X01Ref ref;
        ref.fullHDImageData = RawImageToU16AndThenBase64(*picture);
        if (!X01Ref::Validate(ref)) return tl::make_unexpected(std::string("cannot encode the balance reference"));
        // The default transforms are the Rec.709 pair of the look library, which suits the
        // picture's Rec.709 code values.
        ref.idt = kDefaultIDTUID;
        ref.odt = kDefaultODTUID;
        ref.dominantColors = ExtractDominantColors(*picture, 5);
        X01Doc doc;
        doc.name = "Balance Reference";
        doc.uid = kBalanceUID;
        doc.intent = X01DocIntent::eShowLook;
        doc.note = "The neutral reference that Balance and Auto White Balance match shots to.";
        // The text form must be made while `ref` is still whole; it is moved into the document
        // below.
        doc.refDataAsString() = X01RefToString(ref);
        if (!doc.refDataAsString())
            return tl::make_unexpected(std::string("cannot write the balance reference's record"));
        doc.refData() = std::move(ref);
        std::error_code ec;
        const fs::path folder = lookFolder / kBalanceFolder;
        // A folder that already exists is not an error, so the reference can be written again.
        fs::create_directories(folder, ec);
        if (ec) return tl::make_unexpected("cannot create " + folder.string() + ": " + ec.message());
        const fs::path file = folder / kBalanceFileName;
        doc.exportToFile(file);
        return file;
    } catch (const std::exception& e) {
        return tl::make_unexpected(std::string("the balance reference: ") + e.what());
    }
}

}  // namespace vxai::looklib
