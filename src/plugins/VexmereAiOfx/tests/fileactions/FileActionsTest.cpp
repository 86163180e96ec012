// The file actions with a scripted panel and scripted windows: X01 export and
// import, X02 import into the picture cache with its stage documents, stills
// made into references, the reference pick's extension rules and the
// remembered folder.

#include "../FakeDialogs.h"
#include "../PluginLogLines.h"

#include "Image.h"
#include "LUTCache.h"
#include "LUTLoader.h"
#include "PluginLog.h"
#include "PluginParams.h"
#include "ReferenceGrading.h"
#include "files/FileActions.h"

#include "Shared/X01Doc.h"
#include "Util/Base64.h"
#include "VxaiTesting/TestEnvironment.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

// The same UID that a reference gets when its idtName is not set.
const char* kIdtUid = "5D486E43-BCE8-40E5-9471-D3EE4AD44245";
const char* kNegativeUid = "11111111-2222-3333-4444-555555555555";

// XDG_CONFIG_HOME must be set, as a path cannot be built from a null pointer. A missing file gives
// an empty string.
std::string DefaultsText() {
    std::ifstream in(fs::path(std::getenv("XDG_CONFIG_HOME")) / "vexmereai" / "defaults.json");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A w x h 16-bit picture whose rows differ (top dark, bottom bright), as PNG.
std::vector<uint8_t> RampPng(uint32_t w, uint32_t h) {
    std::vector<uint16_t> samples(std::size_t(w) * h * 4);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint16_t* p = &samples[(std::size_t(y) * w + x) * 4];
            // Red rises with the row and green with the column, and both stay below 62000, so
            // nothing wraps in 16 bits. With 36 rows, red runs from 2000 to 2000 + 35 * 60000 / 36
            // = 60333, which makes a vertical flip visible.
            p[0] = uint16_t(2000 + y * 60000 / h), p[1] = uint16_t(x * 60000 / w), p[2] = 30000, p[3] = 65535;
        }
    return Image(w, h, samples.data()).encodePNG();
}

std::string Base64(const std::vector<uint8_t>& bytes) {
    std::vector<std::byte> b(bytes.size());
    std::memcpy(b.data(), bytes.data(), bytes.size());
    return vxai::base64encode(b);
}

// Each case starts with no remembered folder and the built bundle's archive.
class FileActions : public ::testing::Test {
protected:
    void SetUp() override {
        // Removing a file that does not exist is no error, so this also works before the first
        // case has written one.
        fs::remove(fs::path(std::getenv("XDG_CONFIG_HOME")) / "vexmereai" / "defaults.json");
        // g_pluginPath is global to the process, so it is set again for each case. The path starts
        // from the test binaries' folder, and the bundle must have been built there.
        g_pluginPath = (vxai::testing::BinDir().parent_path() / "OFX/Plugins/VexmereAiOfx.ofx.bundle").string();
    }
};

TEST_F(FileActions, X01ExportThenImportRoundTrip) {
    const fs::path dir = vxai::testing::MakeTempDir("x01actions");
    FakeDialogs dialogs;
    EXPECT_TRUE(LastOpenedFolder().empty());
    PluginParams look;
    look.gamma = 0.7f, look.gammaEnabled = true, look.saturation = 0.25f, look.saturationEnabled = true;
    const X01Metadata meta{"Warm look", "a note", "Warm, Day", "sun, skin"};
    dialogs.formAnswer = &meta;
    // Answers are queued before the action is called, because it asks for them while it runs; an
    // empty queue would count as a cancel.
    dialogs.panelAnswers.push_back((dir / "warm.x01").string());
    exportX01(look);
    ASSERT_EQ(dialogs.panelRequests.size(), 1u);
    // Use this reference only before the next action: each request is pushed onto the vector,
    // which may move its elements.
    const FilePanelRequest& save = dialogs.panelRequests[0];
    EXPECT_TRUE(save.save);
    EXPECT_EQ(save.folder, std::string(std::getenv("HOME")) + "/Documents") << "unset: the Documents folder";
    EXPECT_TRUE(fs::is_directory(save.folder));
    EXPECT_EQ(save.name, "Warm look");
    EXPECT_EQ(save.extensions, std::vector<std::string>{"x01"});
    EXPECT_EQ(save.title, "Specify an .x01 file to save current settings to");
    ASSERT_TRUE(fs::exists(dir / "warm.x01"));
    // What is remembered is the folder of the chosen file, here the test's own folder instead of
    // the suggested one.
    EXPECT_EQ(LastOpenedFolder(), dir.string());
    EXPECT_EQ(nlohmann::json::parse(DefaultsText()).at("lastOpenedFolder"), dir.string());
    auto written = vxai::X01Doc::fromFile(dir / "warm.x01", {}, false);
    ASSERT_TRUE(std::holds_alternative<vxai::X01Doc>(written));
    EXPECT_EQ(std::get<vxai::X01Doc>(written).name, "Warm look");

    PluginParams back;
    dialogs.panelAnswers.push_back((dir / "warm.x01").string());
    EXPECT_TRUE(importX01(back));
    EXPECT_FALSE(dialogs.panelRequests[1].save);
    // The import starts in the show look folder even though the export has just stored another
    // one.
    EXPECT_EQ(dialogs.panelRequests[1].folder, getX02Path(UserShowlooks));
    EXPECT_EQ(dialogs.panelRequests[1].title, "Specify an .x01 file to load current settings fom");
    EXPECT_NEAR(back.gamma, 0.7f, 1e-5);
    EXPECT_NEAR(back.saturation, 0.25f, 1e-5);

    // Cancelled form: no panel; cancelled import: false; the folder stays.
    dialogs.formAnswer = nullptr;
    exportX01(look);
    // Still the two requests from the export and the import: the form comes before the panel, so
    // cancelling it ends the export early.
    EXPECT_EQ(dialogs.panelRequests.size(), 2u);
    EXPECT_FALSE(importX01(back));
    // A remembered folder is the next X01 save panel's start.
    dialogs.formAnswer = &meta;
    // No answer is queued, so this save is cancelled at the panel, but its request is recorded
    // first and shows the start folder.
    exportX01(look);
    EXPECT_EQ(dialogs.panelRequests.back().folder, dir.string());
}

TEST_F(FileActions, X02ImportCachesTheFlippedPictureAndStagePaths) {
    const fs::path dir = vxai::testing::MakeTempDir("x02actions");
    FakeDialogs dialogs;
    const std::string shared = getX02Path(SharedX01s);
    fs::create_directories(shared + "/IDT");
    // The look library names its documents by display name: the stage is found by the UID it holds.
    vxai::X01Doc stage;
    // The file name below is the display name, so a lookup by file name alone would not find this
    // UID.
    stage.uid = kIdtUid;
    stage.name = "REC709 IDT";
    stage.exportToFile(shared + "/IDT/REC709 IDT.x01");
    // Make the reference document.
    const uint32_t w = 64, h = 36;
    PluginParams made;
    made.refName = "ramp";
    made.idtName = kIdtUid;
    ASSERT_TRUE(LUTLoader::exportX02(made, Base64(RampPng(w, h))));
    const std::string x02 = getX02Path(UserReferences) + "/" + made.refUid + ".x02";
    ASSERT_TRUE(fs::exists(x02));
    // Copied under another name and folder, so that refFilePath and the remembered folder can be
    // told apart from the reference store.
    fs::copy_file(x02, dir / "ramp.x02");

    PluginParams params;
    // The values that the import must keep or clear are set beforehand, so that the checks below
    // do not pass on defaults.
    params.negativeFile = "kept";
    params.testOVLut = params.showRefOverlay = true;
    vxai::X01Doc doc;
    dialogs.panelAnswers.push_back((dir / "ramp.x02").string());
    {
        // The block ends this capture before the later one begins, so the two imports are counted
        // separately.
        PluginLogLines lines;
        ASSERT_TRUE(importX02(params, &doc));
        // Its IDT document holds no LUT: the picture is not graded without that stage, and the log says so.
        EXPECT_EQ(lines.count("Unable to grade the reference picture of " + (dir / "ramp.x02").string()), 1);
    }
    EXPECT_EQ(dialogs.panelRequests[0].folder, "") << "unset: an empty start folder";
    EXPECT_EQ(dialogs.panelRequests[0].title, "Specify an .x02 file to load as a match reference");
    EXPECT_EQ(params.refFilePath, (dir / "ramp.x02").string());
    EXPECT_EQ(params.refUid, made.refUid);
    EXPECT_EQ(params.idtFile, shared + "/IDT/REC709 IDT.x01");
    EXPECT_TRUE(MissingStageDocuments(params, false).empty());
    EXPECT_EQ(params.negativeFile, "kept") << "a stage the reference does not name is left alone";
    EXPECT_FALSE(params.testOVLut);
    EXPECT_FALSE(params.showRefOverlay);
    EXPECT_FALSE(params.useRefTransforms);
    EXPECT_EQ(params.outputColourSpace, 100);
    EXPECT_EQ(LastOpenedFolder(), dir.string());

    // The cached picture: decoded and flipped, left ungraded.
    const auto cached = ImageContainer::getInstance().getImage(params.refUid);
    ASSERT_EQ(cached->getWidth(), w);
    ASSERT_EQ(cached->getHeight(), h);
    // The same PNG decoded with the flip flag on gives the expected samples.
    Image flipped(RampPng(w, h), true);
    // Every 97th of the 9216 samples, 96 in all. As 97 % 4 is 1, the checks move through all four
    // channels in turn.
    for (std::size_t i = 0; i < std::size_t(w) * h * 4; i += 97) ASSERT_EQ(cached->samples()[i], flipped.samples()[i]) << i;

    // Cancel: false, nothing changes.
    const PluginParams before = params;
    // The panel queue is empty by now, so this call is the cancel.
    EXPECT_FALSE(importX02(params, &doc));
    EXPECT_EQ(params.refUid, before.refUid);

    // A reference naming a stage whose document is missing: no earlier path
    // is kept for it, and its picture, which cannot be graded, stays as it is, with a word.
    made.negativeUid = kNegativeUid;
    ASSERT_TRUE(LUTLoader::exportX02(made, Base64(RampPng(w, h))));
    fs::copy_file(getX02Path(UserReferences) + "/" + made.refUid + ".x02", dir / "stage.x02");
    dialogs.panelAnswers.push_back((dir / "stage.x02").string());
    PluginLogLines lines;
    ASSERT_TRUE(importX02(params, &doc));
    EXPECT_EQ(params.negativeFile, "");
    EXPECT_EQ(lines.count("Unable to grade the reference picture of " + (dir / "stage.x02").string()), 1);
    const auto ungraded = ImageContainer::getInstance().getImage(params.refUid);
    ASSERT_EQ(ungraded->getWidth(), w);
    // The first sample is the bottom row's red, 60333, because the picture is flipped; without the
    // flip it would be 2000.
    EXPECT_EQ(ungraded->samples()[0], flipped.samples()[0]);
}

TEST_F(FileActions, StageDocumentsNeedTheUidForm) {
    // Accepted are hex digits in groups of 8-4-4-4-12, in capitals or small letters. The fourth
    // row is one digit short and the fifth has text after a valid UID, so the whole string must
    // match.
    for (const auto& [uid, ok] : std::vector<std::pair<std::string, bool>>{
             {kIdtUid, true},
             {"5d486e43-bce8-40e5-9471-d3ee4ad44245", true},
             {"../../../etc/passwd", false},
             {"5D486E43-BCE8-40E5-9471-D3EE4AD4424", false},
             {"5D486E43-BCE8-40E5-9471-D3EE4AD44245/..", false},
             {"", false}})
        EXPECT_EQ(IsDocumentUid(uid), ok) << uid;
    const std::string shared = getX02Path(SharedX01s);
    fs::create_directories(shared + "/chromaloom_print_gamut");
    // A file is placed where the joined path would lead, so following it would give a printFile
    // that is not empty.
    std::ofstream(shared + "/chromaloom_print_gamut/x.x01") << "stage";
    PluginParams p;
    p.printUid = "../chromaloom_print_gamut/x";
    FillStagePaths(p, false);
    EXPECT_EQ(p.printFile, "") << "a path in the UID is never followed";
    // A reference whose stage document is missing keeps no earlier reference's path.
    PluginParams next;
    // Has the right form but no document, so the lookup itself fails here and not the check of the
    // form.
    next.idtName = "AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE";
    next.idtFile = shared + "/IDT/an-earlier-reference.x01";
    FillStagePaths(next, false);
    EXPECT_EQ(next.idtFile, "");
    // ... and is named for the user.
    EXPECT_EQ(MissingStageDocuments(next, false),
              std::vector<std::string>{"input transform AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE"});
}

// The extension in file decides the format that oiiotool writes, and type is its sample type for
// the -d option.
struct StillCase {
    const char* file;
    const char* type;
};

// A 4000 x 3000 still made by oiiotool becomes a 1440 x 1080 reference.
void StillBecomesAReference(const StillCase& c) {
    // The picture is scaled by 0.36 on both sides: 4000 becomes 1440 and 3000 becomes 1080. A
    // failed ASSERT in here leaves only this function, which is the whole body of the tests that
    // call it.
    const fs::path dir = vxai::testing::MakeTempDir("stills");
    {
        const fs::path still = dir / c.file;
        // Needs oiiotool on the PATH; its output is shown if it fails.
        const auto made = vxai::testing::RunCommand("oiiotool --pattern fill:top=0.1,0.2,0.3:bottom=0.8,0.6,0.4 "
                                                    "4000x3000 3 -d " + std::string(c.type) + " -o '" +
                                                    still.string() + "'");
        ASSERT_EQ(made.status, 0) << made.out;
        FakeDialogs dialogs;
        // "newRef" is the library window's answer for making a new reference, and it leads on to
        // the file panel.
        dialogs.referenceAnswers.push_back("newRef");
        dialogs.panelAnswers.push_back(still.string());
        PluginParams params;
        vxai::X01Doc doc;
        LibraryWindow library;
        ASSERT_TRUE(importReference(params, &doc, library)) << c.file;
        ASSERT_FALSE(dialogs.panelRequests.empty());
        ASSERT_EQ(dialogs.panelRequests.size(), 1u);
        EXPECT_EQ(dialogs.panelRequests[0].extensions,
                  (std::vector<std::string>{"png", "tiff", "tif", "jpg", "jpeg", "webp", "exr"}));
        EXPECT_EQ(dialogs.panelRequests[0].title, "Specify an image file to load as a match reference");
        // idtAnswer stays 0, so the proposed input transform is kept as the choice.
        EXPECT_EQ(dialogs.idtStart, 1250);
        // The reference is named after the file without its extension.
        EXPECT_EQ(params.refName, "big");
        ASSERT_FALSE(params.refUid.empty());
        EXPECT_EQ(doc.uid, params.refUid);
        EXPECT_TRUE(fs::exists(getX02Path(UserReferences) + "/" + params.refUid + ".x02"));
        EXPECT_FALSE(params.globalBlendEnabled);
        EXPECT_EQ(params.globalBlend, 1.0f);
        const auto cached = ImageContainer::getInstance().getImage(params.refUid);
        EXPECT_EQ(cached->getWidth(), 1440u) << c.file;
        EXPECT_EQ(cached->getHeight(), 1080u) << c.file;
        EXPECT_EQ(LastOpenedFolder(), dir.string());
    }
}

// One test per format, so SetUp runs before each and a failure names the format.
TEST_F(FileActions, PngStillBecomesAReference) { StillBecomesAReference({"big.png", "uint16"}); }
TEST_F(FileActions, TiffStillBecomesAReference) { StillBecomesAReference({"big.tif", "uint8"}); }
TEST_F(FileActions, ExrStillBecomesAReference) { StillBecomesAReference({"big.exr", "half"}); }

TEST_F(FileActions, AnUnreadableStillChangesNothing) {
    const fs::path dir = vxai::testing::MakeTempDir("badstill");
    // The extension is accepted, so the failure comes from decoding the content.
    std::ofstream(dir / "broken.png") << "not a picture";
    FakeDialogs dialogs;
    // A path as the library's answer is used directly, without the file panel.
    dialogs.referenceAnswers.push_back((dir / "broken.png").string());
    PluginParams params;
    params.refUid = "previous";
    vxai::X01Doc doc;
    doc.name = "previous doc";
    LibraryWindow library;
    PluginLogLines lines;
    // Counts the files in the reference store; comparing before and after shows that no half-made
    // document is left there.
    const auto count = [] {
        return std::distance(fs::directory_iterator(getX02Path(UserReferences)), fs::directory_iterator());
    };
    const auto referencesBefore = count();
    // Refused: the effect then marks no reference as loaded, and Apply cannot wipe the look.
    EXPECT_FALSE(importReference(params, &doc, library));
    EXPECT_EQ(lines.count("[oiio] Could not read the image file: " + (dir / "broken.png").string()), 1);
    EXPECT_EQ(lines.count("[oiio] Error: "), 1);
    EXPECT_EQ(params.refUid, "previous");
    EXPECT_EQ(doc.name, "previous doc");
    EXPECT_EQ(count(), referencesBefore);
}

TEST_F(FileActions, ReferencePickExtensionRules) {
    const fs::path dir = vxai::testing::MakeTempDir("pick");
    PluginParams made;
    made.refName = "caps";
    ASSERT_TRUE(LUTLoader::exportX02(made, Base64(RampPng(8, 4))));
    fs::copy_file(getX02Path(UserReferences) + "/" + made.refUid + ".x02", dir / "caps.X02");
    std::ofstream(dir / "look.x01") << "x";
    // takenAsX02 is read from the UID the import sets, and triedAsImage from the log line that the
    // image route writes.
    struct Case {
        std::string answer;
        bool result;
        bool takenAsX02;
        bool triedAsImage;
    };
    // The extension picks the route whatever its case: ".X02" is imported, another extension such
    // as ".x01" is tried as an image and fails, and a name without a dot or an empty answer ends
    // without either.
    for (const Case& c : std::vector<Case>{{(dir / "caps.X02").string(), true, true, false},
                                           {(dir / "look.x01").string(), false, false, true},
                                           {(dir / "nodot").string(), false, false, false},
                                           {"", false, false, false}}) {
        // Made inside the loop, so each one is unregistered before the next is made. With two
        // alive, the end of either would leave no dialogs registered.
        FakeDialogs dialogs;
        dialogs.referenceAnswers.push_back(c.answer);
        PluginParams params;
        LibraryWindow library;
        PluginLogLines lines;
        // The document pointer may be null when the caller needs only the parameters.
        EXPECT_EQ(importReference(params, nullptr, library), c.result) << c.answer;
        EXPECT_EQ(params.refUid == made.refUid, c.takenAsX02) << c.answer;
        EXPECT_EQ(lines.count("Generating X02 from image"), c.triedAsImage ? 1 : 0) << c.answer;
        EXPECT_TRUE(dialogs.panelRequests.empty());
    }
    // New Reference cancelled at the panel: false.
    FakeDialogs dialogs;
    // Only the library's answer is queued, so the panel that follows finds an empty queue.
    dialogs.referenceAnswers.push_back("newRef");
    PluginParams params;
    LibraryWindow library;
    EXPECT_FALSE(importReference(params, nullptr, library));
}

TEST_F(FileActions, NewReferenceFromTheFrame) {
    PluginParams params;
    RenderParams render;
    PluginLogLines lines;
    EXPECT_FALSE(exportX02(params, render, nullptr)) << "nothing rendered yet";
    EXPECT_EQ(lines.count("Create Reference: no frame rendered yet"), 1);
    // 4 x 2 pixels with four channels. The two levels differ, so the check at the end can tell
    // which frame was taken.
    std::vector<uint16_t> unprocessed(4 * 2 * 4, 1000), processed(4 * 2 * 4, 50000);
    // The render parameters hold plain pointers, so both vectors must outlive the export.
    render.unprocessedCapture = unprocessed.data();
    render.processedCapture = processed.data();
    render.captureWidth = 4;
    render.captureHeight = 2;
    vxai::X01Doc doc;
    ASSERT_TRUE(exportX02(params, render, &doc));
    EXPECT_EQ(doc.uid, params.refUid);
    const auto cached = ImageContainer::getInstance().getImage(params.refUid);
    ASSERT_EQ(cached->getWidth(), 4u);
    EXPECT_EQ(cached->samples()[0], 50000) << "the graded frame is cached";
}

}  // namespace

namespace {

TEST_F(FileActions, HelpOpensItsAddressWithXdgOpenAsOneArgument) {
    PluginLogLines lines;
    EXPECT_FALSE(OpenHelpPage(""));
    EXPECT_EQ(lines.count("Show Help: no help address is set"), 1);
    EXPECT_EQ(HelpAddress(), "");
    // A stand-in xdg-open that records its arguments, one a line.
    const fs::path dir = vxai::testing::MakeTempDir("xdgopen");
    const fs::path record = dir / "args.txt";
    {
        // The block closes the stream, so the script is completely written before it is started.
        std::ofstream script(dir / "xdg-open");
        // The quoted "$@" keeps an argument with spaces in one piece, and >> adds a line for each
        // argument, so the number of lines is the number of arguments.
        script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << record.string() << "'; done\n";
    }
    fs::permissions(dir / "xdg-open", fs::perms::owner_all);
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    // First in the PATH, so this script is found before a real xdg-open. The change holds for the
    // whole process, hence the saved value is put back after the call.
    setenv("PATH", (dir.string() + ":" + path).c_str(), 1);
    // A shell would split this at the space, cut it at the & and run the part in $(...), so it
    // arrives whole only if no shell is involved.
    const std::string address = "https://example.invalid/help page?a=1&b=$(touch x)";
    EXPECT_TRUE(OpenHelpPage(address));
    setenv("PATH", path.c_str(), 1);
    // xdg-open runs in the background: its record appears when it has run.
    for (int i = 0; i < 500 && !fs::exists(record); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The loop above waits up to 500 * 10 ms = 5 s for the record to appear. The shell creates the
    // file before printf fills it, so a little more time lets the write finish.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::ifstream in(record);
    std::string line, all;
    int count = 0;
    while (std::getline(in, line)) all = line, ++count;
    EXPECT_EQ(count, 1);
    EXPECT_EQ(all, address) << "one argument, no shell";
    // The address is a setting of the plug-in's defaults file.
    const fs::path defaults = fs::path(std::getenv("XDG_CONFIG_HOME")) / "vexmereai" / "defaults.json";
    // SetUp removes only the file, and its folder may not exist yet.
    fs::create_directories(defaults.parent_path());
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // HelpAddress reads it.
    std::ofstream(defaults) << R"({"helpAddress": "https://example.invalid/help"})";
    EXPECT_EQ(HelpAddress(), "https://example.invalid/help");
}

}  // namespace
