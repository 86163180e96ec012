// FCPXML into a project and the project back into FCPXML.

#include "project-state/fcp/FCPDoc.h"
#include "project-state/fcp/VxaiToFcp.h"

#include "Util/FileUtils.h"

#include <VxaiTesting/TestEnvironment.h>
#include <VxaiTesting/TestHelpers.h>
#include <gtest/gtest.h>

#include <set>

namespace vxai {
namespace {

// Checks the conversion of FCPXML text into a project and of a project back into FCPXML. Import
// parses a document through a visitor and hands back the resulting project, whose assets, shots,
// times and grades are compared with the fixture. The export tests write to a temporary directory
// and read the file back as text, in one case importing it again to compare shot by shot. Failures
// are checked through return values, the writer's count of unmatched shots and the captured log.
constexpr const char* kUuidC = "6B29FC40-CA47-4067-B31D-00DD010662DA";

// The parameters change only the first clip and its asset, so a test can vary the time arithmetic
// while the rest of the document stays fixed. The other entries are edge cases: a sound file, a
// repeated asset uid, a repeated shot_uid and a clip without an offset.
std::string Fixture(const std::string& assetStartA = "3600s", const std::string& clipStartA = "3610s",
                    const std::string& durationA = "5s") {
    // The text starts right after the opening parenthesis because an XML declaration must be the
    // very first thing in a document.
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<fcpxml version="1.10">
  <resources>
    <asset id="r2" name="A" uid="UID-A" start=")" + assetStartA + R"(">
      <media-rep kind="original-media" src="file:///media/A%20clip.mov"/>
    </asset>
    <asset id="r3" name="B" uid="UID-B"><media-rep kind="original-media" src="file:///media/B.wav"/></asset>
    <asset id="r4" name="C" uid="UID-C" start="0s"><media-rep kind="original-media" src="file:///media/C.mp4"/></asset>
    <asset id="r5" name="D" uid="UID-A"><media-rep kind="original-media" src="file:///media/D.mov"/></asset>
  </resources>
  <library><event name="E"><project name="P"><sequence><spine>
    <asset-clip ref="r2" name="A" offset="0s" start=")" + clipStartA + R"(" duration=")" + durationA + R"("/>
    <asset-clip ref="r3" name="B" offset="5s" start="0s" duration="5s"/>
    <asset-clip ref="r4" name="C" offset="10s" start="1001/24000s" duration="1001/24000s">
      <filter-video ref="r9" name="VX Engine">
        <param name="shot_uid" value=")" + std::string(kUuidC) + R"("/>
        <param name="shot_sat" value="1.25"/>
        <param name="shot_gain_r" value="1.5"/>
        <param name="cm_con_flag" value="1"/>
        <param name="idt_lut" value=""/>
      </filter-video>
    </asset-clip>
    <asset-clip ref="r4" name="C copy" start="0s" duration="1s">
      <filter-video name="VX Engine"><param name="shot_uid" value=")" + std::string(kUuidC) + R"("/></filter-video>
    </asset-clip>
    <asset-clip ref="r2" name="no offset" start="0s" duration="1s"/>
  </spine></sequence></project></event></library>
</fcpxml>
)";
}

// The visitor is filled while the document is being opened, so the project can be asked for only
// after open has succeeded. The source text is passed along as well, since the project keeps it in
// fcpxml.
std::optional<ProjectState> Import(const std::string& text) {
    FcpToVxai visitor;
    if (!FCPDoc(&visitor).open(text.c_str())) return std::nullopt;
    return visitor.getProjectState(text);
}

TEST(FcpProject, ImportedProject) {
    const auto project = Import(Fixture());
    ASSERT_TRUE(project);
    // B's media is no video; D repeats A's uid for other media and gets a UUID of its own.
    EXPECT_EQ(project->assets.size(), 3u);
    ASSERT_EQ(project->timeline.scenes.size(), 1u);
    const Scene& scene = project->timeline.scenes[0];
    EXPECT_EQ(scene.name, "1");
    // Five clips give four shots, because the clip that plays B.wav is dropped.
    ASSERT_EQ(scene.shots.size(), 4u);
    const Shot& a = scene.shots[0];
    const Shot& c = scene.shots[1];
    EXPECT_EQ(a.fcpRef, 0);
    // fcpRef is the clip's position in the document, counted from 0 with the skipped B included. C
    // is therefore 2 although it is the second shot in the scene; export relies on this number to
    // find the clip again.
    EXPECT_EQ(c.fcpRef, 2);
    EXPECT_EQ(scene.shots[2].fcpRef, 3);
    // In and out points are microseconds from the start of the media: 3610 s minus the asset start
    // of 3600 s gives 10 s, and the 5 s duration puts the end at 15 s.
    EXPECT_EQ(a.getInOut(), std::make_pair(int64_t{10000000}, int64_t{15000000}));
    // Fractions are cut off, not rounded: 1001/24000 s is 41708.33 microseconds, and the end at
    // 2002/24000 s is 83416.67, which gives 83416 and not 83417.
    EXPECT_EQ(c.getInOut(), std::make_pair(int64_t{41708}, int64_t{83416}));
    EXPECT_FALSE(scene.shots[3].getInOut());  // no offset
    EXPECT_EQ(c.uuid, kUuidC);
    EXPECT_NE(scene.shots[2].uuid, kUuidC);  // the copy's UUID is made unique
    EXPECT_EQ(c.idtUUID, "BFE35400-B3CB-491B-AADC-EE5D980C1A5D");
    EXPECT_EQ(c.CDL.saturation, 1.25);
    EXPECT_EQ(c.CDL.gainValue.red(), 1.5f);
    // The fixture gives only a red gain of 1.5 and no master, so this value is derived.
    EXPECT_FLOAT_EQ(c.CDL.gainValue.master(), 1.25f);
    EXPECT_TRUE(c.cmParam->printContrastFlag);
    EXPECT_EQ(c.assetUUID, "UID-C");
    EXPECT_TRUE(project->currentDocIsFCPXML);
    // The original UUIDs are those after duplicates were resolved, so they include the new one
    // given to the copy of C.
    EXPECT_EQ(project->fcpxmlOriginalUuids, GetAllShotUuids(project->timeline));
    EXPECT_EQ(project->fcpxml, Fixture());
    // The first asset keeps UID-A although D repeats it, and the file URL becomes a plain path
    // with %20 decoded to a space.
    EXPECT_EQ(project->findAssetByUUID("UID-A")->getPath(), std::filesystem::path("/media/A clip.mov"));
}

// The uid attribute is optional: assets without one (or with one taken by
// other media) are told apart by their id, each under a UUID of its own, and
// each clip plays its own asset's media.
TEST(FcpProject, AssetsWithoutUidGetTheirOwnUuids) {
    const std::string text = R"(<?xml version="1.0" encoding="UTF-8"?>
<fcpxml version="1.10">
  <resources>
    <asset id="r1" name="one"><media-rep kind="original-media" src="file:///media/clip.mp4"/></asset>
    <asset id="r2" name="two"><media-rep kind="original-media" src="file:///media/clip2.mp4"/></asset>
    <asset id="r3" name="three" uid="SAME"><media-rep kind="original-media" src="file:///media/c3.mov"/></asset>
    <asset id="r4" name="four" uid="SAME"><media-rep kind="original-media" src="file:///media/c4.mov"/></asset>
    <asset id="r5" name="five" uid="SAME"><media-rep kind="original-media" src="file:///media/c3.mov"/></asset>
  </resources>
  <library><event name="E"><project name="P"><sequence><spine>
    <asset-clip ref="r1" name="A" offset="0s" start="0s" duration="1s"/>
    <asset-clip ref="r2" name="B" offset="1s" start="0s" duration="1s"/>
    <asset-clip ref="r3" name="C" offset="2s" start="0s" duration="1s"/>
    <asset-clip ref="r4" name="D" offset="3s" start="0s" duration="1s"/>
    <asset-clip ref="r5" name="E" offset="4s" start="0s" duration="1s"/>
  </spine></sequence></project></event></library>
</fcpxml>
)";
    const auto project = Import(text);
    ASSERT_TRUE(project);
    const auto& shots = project->timeline.scenes.at(0).shots;
    ASSERT_EQ(shots.size(), 5u);
    std::vector<std::string> media;
    std::set<std::string> uuids;
    for (const Shot& shot : shots) {
        // A fatal assertion, because the lines below dereference the optional.
        ASSERT_TRUE(shot.assetUUID);
        EXPECT_FALSE(shot.assetUUID->empty());
        uuids.insert(*shot.assetUUID);
        const Asset* asset = project->findAssetByUUID(*shot.assetUUID);
        ASSERT_TRUE(asset);
        media.push_back(asset->getPath().string());
    }
    // The paths follow clip order, which shows that each clip reached its own media. The last clip
    // refers to r5, which has the same uid and the same file as r3.
    EXPECT_EQ(media, (std::vector<std::string>{"/media/clip.mp4", "/media/clip2.mp4", "/media/c3.mov", "/media/c4.mov",
                                               "/media/c3.mov"}));
    EXPECT_EQ(uuids.size(), 4u);  // the two clips of c3.mov share its asset
    // Five asset elements become four assets: r1, r2 and r4 each get their own, while r3 and r5
    // merge.
    EXPECT_EQ(project->assets.size(), 4u);
    // The first asset to use a uid keeps it; the later r4, with other media, is the one renamed.
    EXPECT_EQ(shots[2].assetUUID, std::optional<std::string>("SAME"));
}

TEST(FcpProject, ExactInOutPoints) {
    // 86486400/24000 s - 86400000/24000 s is exactly 3.6 s.
    const auto project = Import(Fixture("86400000/24000s", "86486400/24000s", "240240/24000s"));
    ASSERT_TRUE(project);
    // The duration of 240240/24000 s is 10.01 s, so the end is 13.61 s. Since fractions are cut
    // off, a start computed even slightly below 3.6 s would show up as 3599999.
    EXPECT_EQ(project->timeline.scenes[0].shots[0].getInOut(), std::make_pair(int64_t{3600000}, int64_t{13610000}));
    // A document with resources but no sequence yields no project.
    EXPECT_FALSE(Import(R"(<fcpxml><resources/></fcpxml>)"));
}

TEST(FcpProject, ExportAndReimport) {
    auto project = Import(Fixture());
    ASSERT_TRUE(project);
    Shot& a = project->timeline.scenes[0].shots[0];
    // These edits are absent from the source text the project carries, so they can survive the
    // round trip only if the writer puts the current shot values into the document.
    a.CDL.saturation = 0.5;
    a.cmParam.edit().printContrastUID = "PC";
    const auto dir = testing::MakeTempDir("fcpx");
    VxaiToFcp writer(dir / "out.fcpxml", "P");
    ASSERT_TRUE(writer.exportToFile(*project));
    // Each shot found its clip again, including the one without an offset.
    EXPECT_EQ(writer.unmatchedShotCount(), 0);
    const auto text = ReadFileIntoString((dir / "out.fcpxml").string(), true);
    ASSERT_TRUE(text);
    // Name, key and value are matched as one string, so a change to any of them, or to their
    // order, fails here. Neither the fixture nor this test sets this parameter.
    EXPECT_NE(text->find(R"(name="odt_lut" key="9999/10003/10007/3/10010/65" value="88181F53-F403-41D6-BC80-D199E01D0C62")"),
              std::string::npos);
    const auto again = Import(*text);
    ASSERT_TRUE(again);
    // Must be fatal: the loop indexes four shots on both sides.
    ASSERT_EQ(again->timeline.scenes[0].shots.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        const Shot& before = project->timeline.scenes[0].shots[i];
        const Shot& after = again->timeline.scenes[0].shots[i];
        // The copy's replacement UUID has to be written out too; otherwise the import would meet
        // the duplicate again and create another one.
        EXPECT_EQ(after.uuid, before.uuid) << i;
        EXPECT_EQ(after.CDL, before.CDL) << i;
        EXPECT_EQ(after.cmParam->printContrastUID, before.cmParam->printContrastUID) << i;
        EXPECT_EQ(after.fcpRef, before.fcpRef) << i;
    }
}

TEST(FcpProject, NewDocumentAndFailures) {
    ProjectState project;
    // The project has no fcpxml text, so the writer has to build a document from the assets alone.
    project.assets.emplace("U1", *Asset::make("U1", "/m/one.mov", false));
    project.assets.emplace("U2", *Asset::make("U2", "/m/two.mov", false));
    Scene scene{"S", "1", {}};
    scene.shots.emplace_back("11111111-1111-4111-8111-111111111111", "x");
    scene.shots.emplace_back("22222222-2222-4222-8222-222222222222", "y");
    // Only the second shot gets an index, so the two fail in different ways: the first has no
    // index at all, while the second points at clip 0 of a document that has no clips.
    scene.shots.back().fcpRef = 0;
    project.timeline.scenes.push_back(scene);
    const auto dir = testing::MakeTempDir("fcpn");
    testing::LogCapture log;
    VxaiToFcp writer(dir / "new.fcpxml", "Untitled");
    // Shots that match no clip do not make the export fail; they are only counted and logged.
    ASSERT_TRUE(writer.exportToFile(project));
    // Both shots were tried: a failing one does not skip the rest of its scene.
    EXPECT_EQ(writer.unmatchedShotCount(), 2);
    EXPECT_EQ(log.count("Non existing fcp index"), 1);
    EXPECT_EQ(log.count("'video' or 'asset-clip' elem not found: 0"), 1);
    const auto text = ReadFileIntoString((dir / "new.fcpxml").string(), true);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find(R"(id="r1")"), std::string::npos);
    EXPECT_NE(text->find(R"(id="r2")"), std::string::npos);
    // Resource ids are handed out in sequence: the two assets take r1 and r2, so the effect gets
    // r3.
    EXPECT_NE(text->find(R"(<effect name="VX Engine" uid="~/Effects.localized/Vexmere Ai/VX Engine/VX Engine.moef" id="r3")"),
              std::string::npos);
    // The event takes the name given to the writer and is empty, as no clips are created for the
    // shots.
    EXPECT_NE(text->find(R"(<event name="Untitled"/>)"), std::string::npos);

    // The writer does not create missing directories, so this export fails when it opens the file.
    VxaiToFcp nowhere(dir / "missing" / "x.fcpxml", "Untitled");
    EXPECT_FALSE(nowhere.exportToFile(project));
    EXPECT_TRUE(log.has("failed to push to fcp: Failed to open file!"));
    ProjectState broken;
    // The oops element is never closed, so the stored text cannot be parsed and the export returns
    // false.
    broken.fcpxml = "<fcpxml><oops></fcpxml>";
    EXPECT_FALSE(VxaiToFcp(dir / "b.fcpxml", "B").exportToFile(broken));
}

}  // namespace
}  // namespace vxai

namespace vxai {
namespace {

// The look's SOP (ids 25..34) is the grade the desktop applies for the look:
// its stages baked into one, not the look's raw CDL.
TEST(FcpProject, LookSopIsTheBakedGrade) {
    Shot shot("S1", "shot");
    CMParams& cm = shot.cmParam.edit();
    cm.cdl.contrast = 1.4;
    cm.cdl.plValue.luma = 0.1;
    cm.contrastFlag = false;  // baking drops the contrast and the luma light
    cm.exposureFlag = false;
    cm.modifiersFlag = true;
    // This value and the flags sit beside cm.cdl, so converting cm.cdl alone could not take them
    // into account.
    cm.liftMaster = 0.05;
    const FcpGradeValues v = FcpGradeValuesForShot(shot);
    EXPECT_EQ(v.sop, SOPValue::fromCDLValue(bakeCDL(cm)));
    // Guards the check above: if baking left these inputs unchanged, a writer that used the raw
    // CDL would pass as well.
    EXPECT_NE(v.sop, SOPValue::fromCDLValue(cm.cdl));
}

}  // namespace
}  // namespace vxai
