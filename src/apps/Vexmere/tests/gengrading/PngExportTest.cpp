// "Export current frame as PNG" through the general system, on the CPU
// compute backend, checked with Pillow and against the frame ffmpeg decodes
// from the same clip.
#include "AppHarness.h"

#include "app-context/prefs/Preferences.h"
#include "app-context/context/UIState.h"
#include "Core/LUTCache.h"
#include "Core/project/Asset.h"
#include "Shared/X01CompressedLUT.h"
#include "Shared/X01Doc.h"
#include "Shared/X01LUT.h"
#include "project-state/ProjectState.h"
#include "VxaiTesting/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

using namespace vxai;
using namespace vxai::testing;

namespace {

// Exports a frame end to end and judges the PNG with outside tools. Suite setup encodes one clip
// and writes the look folder a single time; the fixture constructor then builds a one-shot project
// on that clip, so the static paths must be set before a fixture exists. Tests go through exportAs
// or post the request themselves, and read the file or the shown box after the bus is drained.
class PngExportTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = MakeTempDir("png");
        clip = dir / "clip.mp4";
        // Two seconds at 25 frames a second make 50 frames of a moving pattern, so an export taken
        // at the wrong time shows a different picture.
        const auto made = RunCommand("ffmpeg -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=25 -t 2 "
                                     "-pix_fmt yuv420p '" + clip.string() + "'");
        ASSERT_EQ(made.status, 0);
        // The utility documents every grade needs, all identities: the
        // shot's colour pipeline then leaves the picture as decoded.
        looks = dir / kLookFolderName;
        const X01LUT id1(1, 1024), id3(3, 17);
        writeLUT(kUtilityFolderName, IDENTITY_1D_UID, id1);
        writeLUT(kUtilityFolderName, IDENTITY_3D_UID, id3);
        for (const char* uid : {GAMUT_LIMIT_R_UID, GAMUT_LIMIT_G_UID, GAMUT_LIMIT_B_UID})
            writeLUT(kGamutLimitFolderName, uid, id3);
    }

    // Wraps the LUT in a document and saves it under its UID as file name, in the given subfolder
    // of the look folder. looks must already be set.
    static void writeLUT(const char* sub, const char* uid, const X01LUT& lut) {
        X01Doc doc;
        doc.uid = uid;
        doc.name = uid;
        doc.lookLUT.value = X01CompressedLUT(lut.entries.cbegin(), lut.entries.cend(), lut.numDimensions, lut.size,
                                             CompressionAlgorithm::LZ4);
        // The value is assigned here and not read from a file, so the loaded flag is set by hand
        // before the export.
        doc.lookLUT.loaded = true;
        std::filesystem::create_directories(looks / sub);
        doc.exportToFile(looks / sub / (std::string(uid) + X01_EXTENSION));
    }

    // The lambda runs while h is being initialised, because the options must be complete before
    // the harness is built. It reads looks without a capture since that member is static.
    PngExportTest() : h([] {
        AppHarness::Options o;
        o.realGeneral = true;
        o.gpu = true;
        o.lookFolder = looks;
        return o;
    }()) {
        auto& project = h.context().getProjectState();
        project.assets.emplace("clip", Asset("clip", clip));
        Shot shot("A", "a");
        shot.assetUUID = "clip";
        shot.idtUUID.reset();  // no input transform: an identity grade end to end
        shot.timeRange = {Rational(0, 1), Rational(2, 1)};
        // Taking this value by mistake would export the frame at 0.2 s instead of 1 s.
        shot.normalizedTime = 0.1f;  // the shot's remembered position is not the player's
        project.appendSceneWithNewShots({shot});
        h.context().getUIState().timeline.activeShotUuid = "A";
        h.context().getUIState().player.normalizedTime = 0.5;  // the player shows 1 s
    }

    // Sets the aspect preference before posting, since the request itself carries just the path.
    // The path is returned whether or not a file was written, so callers check that themselves.
    std::filesystem::path exportAs(ImageAspectRatio type, const std::string& name) {
        h.context().getPreferences().settings.displayColorPage.arType = type;
        const auto out = dir / name;
        SendToAppAsync(Message{Target_App, uievent::ExportAsPng{out}}, 0);
        h.drainBus();
        return out;
    }

    // The script sits inside double quotes on the shell command line, so it may hold single quotes
    // but no double ones. The returned text keeps the newline that print adds.
    static std::string python(const std::string& script) {
        const auto r = RunCommand("/usr/bin/python3 -c \"" + script + "\"");
        EXPECT_EQ(r.status, 0) << script;
        return r.out;
    }

    static inline std::filesystem::path dir;
    static inline std::filesystem::path clip;
    static inline std::filesystem::path looks;
    AppHarness h;
};

TEST_F(PngExportTest, SizeFollowsTheAspectType) {
    struct Case {
        ImageAspectRatio type;
        const char* size;
    };
    for (const Case& c : {Case{ImageAspectRatio::Default, "1920 1080"}, Case{ImageAspectRatio::Square, "1080 1080"},
                          Case{ImageAspectRatio::Portrait, "1080 1920"}}) {
        // The type's number in the name gives each case its own file, so the existence check can't
        // be met by an earlier case's export.
        const auto out = exportAs(c.type, "frame" + std::to_string(static_cast<int>(c.type)) + ".png");
        ASSERT_TRUE(std::filesystem::exists(out)) << static_cast<int>(c.type);
        const std::string got =
            python("from PIL import Image; im=Image.open('" + out.string() + "'); print(im.format, *im.size)");
        EXPECT_EQ(got, std::string("PNG ") + c.size + "\n");
    }
}

TEST_F(PngExportTest, IdentityGradeMatchesTheFrameFfmpegDecodes) {
    const auto out = exportAs(ImageAspectRatio::Default, "graded.png");
    const auto ref = dir / "ref.png";
    // Second 1 is the player's position: 0.5 of the 2 s shot.
    ASSERT_EQ(RunCommand("ffmpeg -v error -y -ss 1 -i '" + clip.string() + "' -frames:v 1 '" + ref.string() + "'")
                  .status,
              0);
    // Averages the absolute difference over pixels and channels, in 8-bit steps. Pictures of
    // different shape print 999, which fails the limit below instead of raising an error in numpy.
    const std::string mean = python(
        "from PIL import Image; import numpy as np; "
        "a=np.asarray(Image.open('" + out.string() + "').convert('RGB'),dtype=float); "
        "b=np.asarray(Image.open('" + ref.string() + "').convert('RGB'),dtype=float); "
        "print(abs(a-b).mean() if a.shape==b.shape else 999)");
    EXPECT_LE(std::stod(mean), 2.0) << mean;
}

TEST_F(PngExportTest, FailedWriteIsReportedAndLeavesNoFile) {
    // The parent folder is not created, which makes the write fail.
    const auto blocked = dir / "no-such-folder" / "frame.png";
    SendToAppAsync(Message{Target_App, uievent::ExportAsPng{blocked}}, 0);
    h.drainBus();
    EXPECT_FALSE(std::filesystem::exists(blocked));
    // The report is a message box posted to the general system and shown from there.
    ASSERT_EQ(h.ui().shownBoxes().size(), 1u);
    EXPECT_EQ(h.ui().shownBoxes()[0].title, "Export Failed");
}

}  // namespace
