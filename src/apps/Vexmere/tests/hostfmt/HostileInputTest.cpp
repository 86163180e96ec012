// The project, host-timeline and FCPXML readers under hostile input: nesting
// far deeper than any document, numbers far beyond any timeline, invalid
// text and over-long file names. Every input is refused with a message or
// loads; none ends the process. The last test mutates a full project and
// checks that whatever the reader accepts saves and reads back unchanged.

#include "project-state/fcp/FCPDoc.h"
#include "project-state/host/Timecode.h"
#include "project-state/ProjectIntegrity.h"
#include "project-state/ProjectState.h"
#include "project-state/ResolveDoc.h"

#include "Core/project/JsonText.h"
#include "Shared/Json.h"
#include "Util/FileUtils.h"

#include <VxaiTesting/TestEnvironment.h>
#include "FetchedClip.h"

#include <VxaiTesting/TestHelpers.h>
#include <gtest/gtest.h>

#include <random>

namespace vxai {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

AssetStatus MovieProbe(const fs::path& p) {
    AssetStatus s;
    s.code = 1;
    s.path = p;
    return s;
}

json Clip(const std::string& path, const std::string& tlIn, json extra = json::object()) {
    return testing::FetchedClip(path, tlIn, std::move(extra));
}

json Fetched() {
    return json{{"Project Global", {{"Created By", "Resolve"}, {"Project FPS", "25"}, {"Project Name", "Demo"}}},
                {"Timeline", {{"V1", {{"1", Clip("/m/a.mov", "00:00:00:00")}, {"2", Clip("/m/b.mov", "00:00:15:00")}}}}},
                {"Scene Markers", {{"00:00:10:00", "first"}}}};
}

// A project with scenes, shots, an asset and a fetched host document.
ProjectState FullProject() {
    auto doc = ResolveDoc::FromFetch(Fetched(), MovieProbe);
    EXPECT_TRUE(doc);
    ProjectState project;
    const Timeline scenes = doc->generateScenesFromFetch();
    for (const Scene& scene : scenes.scenes) project.timeline.insertScene(scene, project.timeline.scenes.size());
    project.resolveDoc = *doc;
    project.currentDocIsResolveSync = true;
    project.fcpxml = "<fcpxml/>";
    return project;
}

std::string Nested(size_t depth, const std::string& inner = "1") {
    return std::string(depth, '[') + inner + std::string(depth, ']');
}

json NestedValue(size_t depth) {
    json v = 1;
    for (size_t i = 0; i < depth; ++i) v = json::array({std::move(v)});
    return v;
}

TEST(HostileInput, DeepNestingIsRefusedWithItsReason) {
    // Every reader of outside JSON, at 100,000 levels: refused, bounded.
    const std::string deep = Nested(100000);
    {
        testing::LogCapture log(spdlog::level::err);
        EXPECT_FALSE(ProjectState::deserialize(R"({"timeline": )" + deep + "}", "p"));
        EXPECT_TRUE(log.has("nested too deeply")) << log.text();
    }
    EXPECT_THROW(ParseJson(deep), json::parse_error);
    EXPECT_THROW(ParseJson(R"({"a": ")" + std::string(10, '[') + "\", \"b\": " + deep + "}"), json::parse_error);
    // Brackets inside texts do not count; the limit itself is accepted.
    EXPECT_NO_THROW(ParseJson("[\"" + std::string(100000, '[') + "\"]"));
    EXPECT_NO_THROW(ParseJson(Nested(kMaxJsonNesting)));
    EXPECT_THROW(ParseJson(Nested(kMaxJsonNesting + 1)), json::parse_error);

    // A host item's raw object at the deepest a project file can hold loads,
    // saves and reads back; one level more and the save refuses, keeping
    // the file there was.
    const fs::path dir = testing::MakeTempDir("deep");
    const fs::path file = dir / "p.vx_ai";
    ProjectState project = FullProject();
    ASSERT_TRUE(WriteProjectFile(project, file));
    const std::string before = *ReadFileIntoString(file.string(), true);
    // root, resolveDoc, tracks, track, items, item: the object starts at level 7.
    project.resolveDoc->editTracks()[0].items[0].object = NestedValue(kMaxJsonNesting - 6).dump();
    const std::string text = to_string(project);
    ASSERT_FALSE(text.empty());
    const auto back = ProjectState::deserialize(text, "p");
    ASSERT_TRUE(back);
    EXPECT_EQ(to_string(*back), text);
    project.resolveDoc->editTracks()[0].items[0].object = NestedValue(kMaxJsonNesting - 5).dump();
    {
        testing::LogCapture log(spdlog::level::err);
        const auto written = WriteProjectFile(project, file);
        ASSERT_FALSE(written);
        EXPECT_TRUE(log.has("nested too deeply")) << log.text();
    }
    EXPECT_EQ(*ReadFileIntoString(file.string(), true), before);
}

// A save that cannot be written whole, found only once megabytes of it have
// gone to the file (text that is not UTF-8, after 3 MB of good text): the
// file keeps its bytes, no temporary file is left beside it, and the reason
// is the contents, not the disk.
TEST(HostileInput, ASaveThatFailsLateKeepsTheFileThereWas) {
    const fs::path dir = testing::MakeTempDir("late");
    const fs::path file = dir / "p.vx_ai";
    ASSERT_TRUE(WriteProjectFile(FullProject(), file));
    const std::string before = *ReadFileIntoString(file.string(), true);
    const json bad = {{"a", std::string(3 << 20, 'x')}, {"b", std::string("\xff\xfe")}};
    {
        testing::LogCapture log(spdlog::level::err);
        const auto written = WriteProjectFile(bad, file);
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error().rfind("Failed to create save-file contents", 0), 0u) << written.error();
        EXPECT_TRUE(log.has("Error saving project state")) << log.text();
    }
    EXPECT_EQ(*ReadFileIntoString(file.string(), true), before);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir)) left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"p.vx_ai"});
}

// A fetched timeline is kept in the project deeper than the host wrote it.
// Fetched from text as the link program writes it, at every depth up to the
// deepest text that parses: whatever is taken saves, reads back and saves
// the same again; what would not save is refused with its reason. The
// stored fetched text grows with the input, not with its depth.
TEST(HostileInput, WhateverIsFetchedSaves) {
    const fs::path file = testing::MakeTempDir("fetchdeep") / "p.vx_ai";
    int taken = 0, refused = 0;
    const size_t deepest = static_cast<size_t>(kMaxJsonNesting) - 4;  // the value's text still parses
    for (size_t depth = deepest - 8; depth <= deepest; ++depth) {
        SCOPED_TRACE(depth);
        json fetched = Fetched();
        // root, Timeline, V1, the clip: the value starts at level 5.
        fetched["Timeline"]["V1"]["1"]["Deep"] = NestedValue(depth);
        const std::string text = fetched.dump();
        ASSERT_NO_THROW(CheckJsonNesting(text));
        auto doc = ResolveDoc::FromFetch(ParseJson(text), MovieProbe);
        if (!doc) {
            EXPECT_NE(doc.error().find("nested too deeply"), std::string::npos) << doc.error();
            ++refused;
            continue;
        }
        ++taken;
        EXPECT_LT(doc->zippedOriginal().size(), 2 * text.size());
        ProjectState project;
        for (const Scene& scene : doc->generateScenesFromFetch().scenes)
            project.timeline.insertScene(scene, project.timeline.scenes.size());
        project.resolveDoc = *doc;
        ASSERT_TRUE(WriteProjectFile(project, file));
        const auto saved = ReadFileIntoString(file.string(), true);
        ASSERT_TRUE(saved);
        const auto back = ProjectState::deserialize(*saved, "p");
        ASSERT_TRUE(back);
        EXPECT_EQ(to_string(*back), *saved);
    }
    EXPECT_GT(taken, 0);
    EXPECT_GT(refused, 0);
}

TEST(HostileInput, FailedDocumentsAreLoggedInPart) {
    // A 4 MB project that fails late: its log line holds the start only.
    json j = FullProject().serialize();
    j["pad"] = std::string(4 << 20, 'x');
    j["nextSceneNumber"] = true;
    testing::LogCapture log(spdlog::level::err);
    EXPECT_FALSE(ProjectState::deserialize(j.dump(), "p"));
    ASSERT_TRUE(log.has("data: ")) << log.text();
    EXPECT_LT(log.text().size(), 4000u);
    // A bad host item in a stored document: logged in part, counted.
    json stored = FullProject().serialize();
    stored["resolveDoc"]["tracks"][0]["items"][0]["fps"] = "fast";
    stored["resolveDoc"]["tracks"][0]["items"][0]["object"]["pad"] = std::string(1 << 20, 'y');
    testing::LogCapture items(spdlog::level::err);
    const auto p = ProjectState::deserialize(stored.dump(), "p");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->resolveDoc->tracks()[0].items.size(), 1u);
    EXPECT_EQ(p->resolveDoc->loadFailures, 1);
    EXPECT_LT(items.text().size(), 4000u);
}

TEST(HostileInput, RatesAndTimesOutOfRange) {
    // Defined (0/1) for any rate no host has; the sanitiser pass checks the arithmetic.
    for (double r : {3.7e14, 1e15, -1e15, 1e300, 9.3e18}) EXPECT_EQ(CalculateAccurateFPS(r), Rational(0, 1)) << r;
    EXPECT_EQ(CalculateAccurateFPS(1000), Rational(1000, 1));
    EXPECT_EQ(RateAsDecimal(1e17), Rational(0, 1));

    // Whole documents: a project rate outside 1-1000 fps is refused.
    for (const char* rate : {"3.7e14", "1e15", "0", "nan", "-25"}) {
        json f = Fetched();
        f["Project Global"]["Project FPS"] = rate;
        const auto doc = ResolveDoc::FromFetch(f, MovieProbe);
        ASSERT_FALSE(doc) << rate;
        EXPECT_NE(doc.error().find("1-1000 fps"), std::string::npos) << doc.error();
    }
    // Single clips: refused with their count, the others kept.
    const json badClips[] = {
        {{"FPS", 1e15}},
        {{"FPS", "3.7e14"}},
        {{"FPS", 0.5}},
        {{"In Frame Count", 250000000000000}},  // 10^13 s at 25 fps
        {{"In Frame Count", 230000000000}},  // just beyond 2^53 us
        {{"In", "00:00:00:00"}, {"Out", "99:59:59:24"}, {"In Frame Count", 225179981368}},  // ends beyond
    };
    for (const json& extra : badClips) {
        json f = Fetched();
        f["Timeline"]["V1"]["3"] = Clip("/m/c.mov", "00:00:20:00", extra);
        const auto doc = ResolveDoc::FromFetch(f, MovieProbe);
        ASSERT_TRUE(doc) << extra;
        EXPECT_EQ(doc->loadFailures, 1) << extra;
        EXPECT_EQ(doc->tracks().at(0).items.size(), 2u) << extra;
    }
    // The same in a stored document: the item is refused, the project loads.
    json stored = FullProject().serialize();
    stored["resolveDoc"]["tracks"][0]["items"][0]["fps"] = 1e15;
    stored["resolveDoc"]["tracks"][0]["items"][1]["clipEndTime"] = {{"num", 9007199254740993LL}, {"den", 1}};
    const auto p = ProjectState::deserialize(stored.dump(), "p");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->resolveDoc->tracks()[0].items.size(), 0u);
    EXPECT_EQ(p->resolveDoc->loadFailures, 2);

    // FCPXML: a clip 10^13 s in is left out and counted.
    const std::string fcp = R"(<?xml version="1.0" encoding="UTF-8"?>
<fcpxml version="1.10"><resources>
<asset id="r2" name="A" uid="UID-A" start="0s"><media-rep kind="original-media" src="file:///m/A.mov"/></asset>
</resources><library><event name="E"><project name="P"><sequence><spine>
<asset-clip ref="r2" name="far" offset="0s" start="10000000000000s" duration="9223372036854775807s"/>
<asset-clip ref="r2" name="near" offset="5s" start="1s" duration="2s"/>
</spine></sequence></project></event></library></fcpxml>)";
    FcpToVxai visitor;
    ASSERT_TRUE(FCPDoc(&visitor).open(fcp.c_str()));
    const auto project = visitor.getProjectState(fcp);
    ASSERT_TRUE(project);
    ASSERT_EQ(project->timeline.scenes.at(0).shots.size(), 1u);
    EXPECT_EQ(project->timeline.scenes[0].shots[0].name, "near");
    EXPECT_EQ(visitor.failures(), 1);
}

TEST(HostileInput, InvalidTextStillSaves) {
    // One stray byte in an imported FCPXML: the project saves, and loads again.
    const std::string fcp = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<fcpxml version=\"1.10\"><resources>"
                            "<asset id=\"r2\" name=\"A\xff\" uid=\"UID-A\" start=\"0s\"><media-rep "
                            "kind=\"original-media\" src=\"file:///m/A\xfe.mov\"/></asset></resources><library>"
                            "<event name=\"E\"><project name=\"P\"><sequence><spine><asset-clip ref=\"r2\" "
                            "name=\"clip \xc3\" offset=\"0s\" start=\"0s\" duration=\"2s\"/></spine></sequence>"
                            "</project></event></library></fcpxml>";
    FcpToVxai visitor;
    ASSERT_TRUE(FCPDoc(&visitor).open(fcp.c_str()));
    const auto project = visitor.getProjectState(fcp);
    ASSERT_TRUE(project);
    const fs::path file = testing::MakeTempDir("utf8") / "p.vx_ai";
    ASSERT_TRUE(WriteProjectFile(*project, file));
    const auto text = ReadFileIntoString(file.string(), true);
    ASSERT_TRUE(text && !text->empty());
    EXPECT_EQ(*text, ToValidUtf8(*text));
    const auto back = ProjectState::deserialize(*text, "p");
    ASSERT_TRUE(back);
    ASSERT_TRUE(back->fcpxml);
    EXPECT_NE(back->fcpxml->find("\xef\xbf\xbd"), std::string::npos);  // U+FFFD where the byte was
}

TEST(HostileInput, OverlongFileNamesAreUnreadableMedia) {
    const fs::path dir = testing::MakeTempDir("long");
    ProjectState project = FullProject();
    const fs::path longName = dir / (std::string(300, 'n') + ".mov");
    auto asset = Asset::make("A-LONG", longName, false);
    ASSERT_TRUE(asset);
    project.assets.emplace("A-LONG", std::move(*asset));
    project.timeline.scenes.at(0).shots.at(0).assetUUID = "A-LONG";
    const ProjectIntegrity integrity = VerifyProject({}, project);
    EXPECT_TRUE(integrity.missingMediaPaths.count(longName));
    EXPECT_TRUE(integrity.shotsWithMissingMedia.count(project.timeline.scenes[0].shots[0].uuid));
    // Relocation looks for the same name next to the project and goes on.
    fs::create_directories(dir / "p_data");
    EXPECT_FALSE(ProjectStateFromRelativeData(dir / "p.vx_ai", project));
}

// Byte-level mutations of a full project's text: whatever the reader
// accepts, the writer saves, and that text reads back to itself.
TEST(HostileInput, AcceptedProjectsRoundTrip) {
    const std::string base = to_string(FullProject());
    ASSERT_FALSE(base.empty());
    std::mt19937 rng(20261219);
    const std::string tokens[] = {"[", "{", "]", "}", "\"", "\\", ",", ":", "1e15", "-1", "true", "null",
                                  "\xff", "9223372036854775808", "1e400", "\"\\ud800\"", Nested(600)};
    int accepted = 0;
    for (int round = 0; round < 600; ++round) {
        std::string text = base;
        const int edits = 1 + int(rng() % 3);
        for (int e = 0; e < edits; ++e) {
            const size_t at = rng() % text.size();
            switch (rng() % 3) {
            case 0: text.erase(at, 1 + rng() % 8); break;
            case 1: text.insert(at, tokens[rng() % std::size(tokens)]); break;
            default: text[at] = tokens[rng() % std::size(tokens)][0]; break;
            }
        }
        const auto project = ProjectState::deserialize(text, "p");
        if (!project) continue;
        ++accepted;
        const std::string saved = to_string(*project);
        ASSERT_FALSE(saved.empty()) << text;
        const auto again = ProjectState::deserialize(saved, "p");
        ASSERT_TRUE(again) << saved;
        // Compared as text: a number read from null is NaN, unequal to itself.
        EXPECT_EQ(to_string(*again), saved);
    }
    EXPECT_GT(accepted, 20);
}

}  // namespace
}  // namespace vxai
