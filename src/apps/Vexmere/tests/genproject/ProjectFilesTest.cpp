// Opening, saving, publishing and importing through the general system, with
// real files in the test's temporary folder.

#include "AppHarness.h"
#include "GenProjectSupport.h"

#include "Core/ConcurrencyServices.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

namespace vxai::testing {
namespace {

// The detection of input transforms runs on the pool: with every worker
// busy, an import returns at once and completes when the results are back.
class IdtDetection : public GenProjectTest {
protected:
    IdtDetection() : GenProjectTest(WithGpu()) {}
    static AppHarness::Options WithGpu() {
        AppHarness::Options options = Options();
        options.gpu = true;
        return options;
    }

    // Occupies every worker of the pool until the returned function is called.
    std::function<void()> occupyThePool() {
        // The promise sits in a shared_ptr because the returned lambda goes into a std::function,
        // which needs a copyable callable, and a std::promise can only be moved. If the last copy
        // of that function goes away unused, the broken promise also ends the waits.
        auto release = std::make_shared<std::promise<void>>();
        std::shared_future<void> released = release->get_future().share();
        auto started = std::make_shared<std::atomic<int>>(0);
        // The number of tasks has to equal the size of the pool. With 4 workers, 3 tasks would
        // leave one free to run the detection, while 5 would stop the count at 4 and keep the loop
        // below waiting for good, because the fifth task queues behind blocked ones.
        const int workers = ThreadPoolSizeForHardwareThreads(std::thread::hardware_concurrency());
        for (int i = 0; i < workers; ++i)
            GetThreadPool()->enqueue([released, started](TaskController) {
                ++*started;
                released.wait();
            });
        while (*started < workers) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return [release] { release->set_value(); };
    }
};

TEST_F(IdtDetection, ImportWaitsForTheDetectionOnThePoolNotOnTheUiThread) {
    h.context().getPreferences().settings.displayColorPage.defaultIDT = kAutoIDTUUID;
    const fs::path a = clip("a.mov");
    LogCapture log;
    auto release = occupyThePool();
    importMedia({a});  // returns although no worker is free
    EXPECT_TRUE(shots().empty());
    EXPECT_TRUE(log.has("Detecting the input transforms of 1 media"));
    EXPECT_EQ(channelCalls("rebuildTimelineFn"), 0);

    // The order matters: the workers are freed first, then the pool finishes the detection, and
    // the bus is drained last to deliver what the workers posted. Draining the pool before the
    // release would wait on the blocked tasks.
    release();
    DrainThreadPool();
    h.drainBus();
    ASSERT_EQ(shots().size(), 1u);
    const Asset& asset = project().assets.begin()->second;
    ASSERT_TRUE(asset.getDetectedIdt()) << "a plain video clip has a detected IDT";
    EXPECT_EQ(shots()[0]->idtUUID, asset.getDetectedIdt());
    EXPECT_EQ(channelCalls("rebuildTimelineFn"), 1) << "the UI hears of the import when it is complete";
    EXPECT_TRUE(h.context().getCommandHistory()->canUndo());

    // A project opened meanwhile does not receive the import.
    release = occupyThePool();
    importMedia({clip("b.mov")});
    dynamic_cast<AppGeneralControl&>(*h.context().getSystem(Target_App)->getControl()).newProject();
    release();
    DrainThreadPool();
    h.drainBus();
    EXPECT_TRUE(shots().empty());
    EXPECT_TRUE(log.has("Import of 1 media files dropped: another project was opened while it ran"));
}

TEST_F(GenProjectTest, ImportMakesOneSceneSharesAssetsAndUndoesInOneStep) {
    const fs::path a = clip("a.mov"), b = clip("b.mov");
    importMedia({a});
    const std::string firstShot = shots().at(0)->uuid;
    // Lists the known file last, so the checks below show that the new scene follows the order of
    // the call, b.mov then a.mov, and not the order in which the assets were first added.
    importMedia({b, a});

    ASSERT_EQ(project().timeline.scenes.size(), 2u);
    const auto& scene = project().timeline.scenes[1];
    ASSERT_EQ(scene.shots.size(), 2u);
    EXPECT_EQ(scene.shots[0].name, "b.mov");
    EXPECT_EQ(scene.shots[1].name, "a.mov");
    EXPECT_EQ(project().assets.size(), 2u) << "a file already in the project gets no second asset";
    EXPECT_EQ(scene.shots[1].assetUUID, shots().at(0)->assetUUID);
    EXPECT_EQ(h.context().getUIState().timeline.activeShotUuid, scene.shots[0].uuid);
    EXPECT_TRUE(h.context().projectStateChanged());
    EXPECT_EQ(h.context().getPreferences().importDirs.back(), a.parent_path());

    const ProjectState afterImport = project();
    h.context().getCommandHistory()->undo();
    // The one undo takes back the scene with both shots, the asset of b.mov and the change of the
    // active shot. The asset of a.mov stays, since the first import made it.
    EXPECT_EQ(project().timeline.scenes.size(), 1u);
    EXPECT_EQ(project().assets.size(), 1u);
    EXPECT_EQ(h.context().getUIState().timeline.activeShotUuid, firstShot);
    h.context().getCommandHistory()->redo();
    EXPECT_TRUE(project() == afterImport);
    EXPECT_EQ(h.context().getUIState().timeline.activeShotUuid, scene.shots[0].uuid);
}

TEST_F(GenProjectTest, ImportWithAMissingFileChangesNothing) {
    LogCapture log;
    // The good file comes first, so an import that added media one by one would leave a.mov
    // behind. The whole request is refused instead, without an undo step.
    importMedia({clip("a.mov"), tmp / "nothing.mov"});
    EXPECT_TRUE(project().empty());
    EXPECT_FALSE(h.context().getCommandHistory()->canUndo());
    EXPECT_TRUE(log.has("Can't make asset for path " + (tmp / "nothing.mov").string()));
}

TEST_F(GenProjectTest, MissingMediaKeepsTheShotsOffline) {
    const fs::path a = clip("a.mov"), b = clip("b.mov");
    importMedia({a, b});
    const fs::path file = tmp / "Show.vx_ai";
    save(file);
    // The medium goes after the save, so the file on disk still names both clips. The project is
    // unchanged since that save, and the new project and the open therefore ask no question: the
    // check on the box titles below allows exactly one box.
    fs::remove(b);
    send(uievent::MenuFileNewProject{});

    LogCapture log;
    open(file);
    ASSERT_EQ(shots().size(), 2u) << "shots with missing media stay on the timeline";
    EXPECT_FALSE(shots()[0]->offline);
    EXPECT_TRUE(shots()[1]->offline);
    EXPECT_EQ(boxTitles(), std::vector<std::string>{"Project is missing media"});
    EXPECT_TRUE(log.has("Project File Has Missing Media: " + b.string() + "\n"));
    EXPECT_FALSE(h.context().projectStateChanged());

    // A save keeps the offline shot, and the media come back when found again.
    save(file);
    clip("b.mov");
    open(file);
    ASSERT_EQ(shots().size(), 2u);
    EXPECT_FALSE(shots()[1]->offline);
}

TEST_F(GenProjectTest, CorruptOrUnreadableFileLeavesTheOpenProject) {
    importMedia({clip("a.mov")});
    const fs::path good = tmp / "Good.vx_ai";
    save(good);
    // This second import is left unsaved, so the open project differs from Good.vx_ai and a silent
    // reload of that file would fail the comparison with before.
    importMedia({clip("b.mov")});
    const ProjectState before = project();

    const fs::path bad = tmp / "Bad.vx_ai";
    std::ofstream(bad) << "{\"timeline\": [1, 2";
    // The two cases fail at different stages: Bad.vx_ai can be read but ends in the middle of its
    // JSON, and none.vx_ai does not exist.
    struct Case {
        fs::path path;
        std::string title, text;
    };
    for (const Case& c : {Case{bad, "Invalid Project File", "Failed to parse project file: " + bad.string()},
                          Case{tmp / "none.vx_ai", "File Read Error", "Failed to read file: " + (tmp / "none.vx_ai").string()}}) {
        // The unsaved import makes each open ask first, and the answer has to be set before the
        // call because open() returns after the whole exchange. Discard lets the load go ahead,
        // and yet a failed load must leave project, path and undo history as they were.
        h.ui().pressButton("Discard");
        open(c.path);
        ASSERT_FALSE(boxes().empty());
        EXPECT_EQ(boxes().back().title, c.title);
        EXPECT_EQ(boxes().back().text, c.text);
        EXPECT_TRUE(project() == before);
        EXPECT_EQ(h.context().getUIState().projectPath, good.string());
        EXPECT_TRUE(h.context().getCommandHistory()->canUndo());
    }
}

TEST_F(GenProjectTest, PublishedProjectMovesWithItsDataFolder) {
    importMedia({clip("a.mov"), clip("b.mov")});
    const fs::path file = tmp / "Show.vx_ai";
    save(file);
    const fs::path published = tmp / "pub" / "Show.vx_ai";
    fs::create_directories(published.parent_path());
    send(uievent::MenuDebugPublishProject{published});
    // Publishing works in the background and reports through a progress popup, so both the pool
    // and the bus have to run dry before the files are checked.
    DrainThreadPool();
    h.drainBus();
    EXPECT_EQ(channelCalls("spawnLongRunningProcessFn"), 1);
    EXPECT_TRUE(fs::is_regular_file(tmp / "pub" / "Show_data" / "a.mov"));
    EXPECT_EQ(h.context().getUIState().projectPath, file.string()) << "publishing leaves the open project alone";
    EXPECT_FALSE(h.context().projectStateChanged());

    // After the move and the removal of the source media no absolute path from before exists any
    // more, so the clips have to be found relative to the project file.
    fs::rename(tmp / "pub", tmp / "moved");
    fs::remove_all(tmp / "media");
    send(uievent::MenuFileNewProject{});
    LogCapture log;
    open(tmp / "moved" / "Show.vx_ai");
    EXPECT_TRUE(boxes().empty());
    EXPECT_TRUE(log.has("loaded assets from relative path"));
    ASSERT_EQ(shots().size(), 2u);
    for (const Shot* shot : shots()) {
        EXPECT_FALSE(shot->offline);
        // Both sides go through canonical() because the temporary folder may itself be reached
        // through a symbolic link, and the same folder would then compare unequal.
        EXPECT_EQ(fs::canonical(project().findAssetByUUID(*shot->assetUUID)->getPath()).parent_path(),
                  fs::canonical(tmp / "moved" / "Show_data"));
    }
}

TEST_F(GenProjectTest, PublishWithoutAssetsSaysSo) {
    send(uievent::MenuDebugPublishProject{tmp / "P.vx_ai"});
    EXPECT_EQ(boxTitles(), std::vector<std::string>{"Nothing to publish"});
    EXPECT_FALSE(fs::exists(tmp / "P_data"));
}

TEST_F(GenProjectTest, NonAsciiNamesSaveAsValidUtf8Json) {
    // The name mixes characters of two and three UTF-8 bytes, an accented letter and a Greek one
    // against curly quotes. Those quotes are not the ASCII apostrophe, so the shell quoting in
    // clip() and python() still holds.
    const std::string name = "Caf\u00e9 \u2018\u03b2\u2019.mov";
    importMedia({clip(name)});
    const fs::path file = tmp / "Caf\u00e9.vx_ai";
    save(file);
    // The script reads the file as bytes, since a parsed document would look the same whether the
    // name was written raw or as escapes.
    const std::string out = python(R"(import json, sys
raw = open(sys.argv[1], 'rb').read()
doc = json.loads(raw.decode('utf-8'))
name = sys.argv[2]
assert name.encode('utf-8') in raw, 'the name is not written as raw UTF-8'
assert b'\\u' not in raw, 'escaped characters'
assert name in json.dumps(doc, ensure_ascii=False)
print('ok')
)",
                                   {file.string(), name});
    EXPECT_EQ(out, "ok\n");
    EXPECT_EQ(h.context().getUIState().projectPath, file.string());
    EXPECT_FALSE(h.context().projectStateChanged());
}

TEST_F(GenProjectTest, FailedSaveIsReportedAndLosesNothing) {
    importMedia({clip("a.mov")});
    const fs::path file = tmp / "Show.vx_ai";
    save(file);
    const std::string onDisk = python("import sys; print(open(sys.argv[1]).read(), end='')", {file.string()});
    importMedia({clip("b.mov")});

    bool ran = false;
    // A folder under the target name makes the write fail whatever the permissions of the user
    // running the test, even for root.
    const fs::path folderInTheWay = tmp / "Taken.vx_ai";
    fs::create_directories(folderInTheWay);
    send(uievent::MenuFileSaveProject{folderInTheWay, [&] { ran = true; }});
    ASSERT_EQ(boxTitles(), std::vector<std::string>{"File Write Error"});
    // The system's reason on a line of its own.
    EXPECT_EQ(boxes()[0].text, "Failed to write project file: " + folderInTheWay.string() + "\nIs a directory");
    EXPECT_FALSE(ran);
    EXPECT_TRUE(h.context().projectStateChanged());
    EXPECT_EQ(h.context().getUIState().projectPath, file.string());
    EXPECT_EQ(shots().size(), 2u);
    EXPECT_EQ(python("import sys; print(open(sys.argv[1]).read(), end='')", {file.string()}), onDisk);
    EXPECT_EQ(h.context().getPreferences().lastProjects.back(), file);
}

TEST_F(GenProjectTest, RecentProjectListsAreCappedInTheFile) {
    importMedia({clip("a.mov")});
    std::vector<fs::path> files;
    for (int i = 0; i < 12; ++i) {
        files.push_back(tmp / ("p" + std::to_string(i)) / "Show.vx_ai");
        fs::create_directories(files.back().parent_path());
        save(files.back());
    }
    for (const fs::path& f : files) open(f);
    EXPECT_EQ(h.context().getPreferences().lastProjects.back(), files.back());
    const std::string out = python(R"(import json, sys
prefs = json.load(open(sys.argv[1], encoding='utf-8'))
projects, dirs = prefs['last_projects'], prefs['project_open_dirs']
assert len(projects) == 10 and len(dirs) == 10, (len(projects), len(dirs))
assert projects == sys.argv[2:], projects
print('ok')
)",
                                   [&] {
                                       std::vector<std::string> args{Preferences::s_prefPath->string()};
                                       // Twelve projects were opened and ten are kept, so the
                                       // expected list starts at index 2: p0 and p1 have dropped
                                       // out and p11 is last.
                                       for (std::size_t i = 2; i < files.size(); ++i) args.push_back(files[i].string());
                                       return args;
                                   }());
    EXPECT_EQ(out, "ok\n");
    // No temporary file of the preferences write is left behind.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(tmp / "config")) ++entries;
    EXPECT_EQ(entries, 1u);
}

// The replacing project (an FCPXML import) has no file yet: a later save
// asks for one instead of writing over the previous project's.
TEST_F(GenProjectTest, ReplaceCountsAsChangedAndForgetsTheFile) {
    importMedia({clip("a.mov")});
    const fs::path file = tmp / "Show.vx_ai";
    save(file);
    ProjectState other;
    // Replacing a project by an equal one is no change: right after the save the content still
    // matches what was saved.
    send(uievent::ReplaceProject{project()});
    EXPECT_FALSE(h.context().projectStateChanged());
    // Copying the open project and emptying it leaves its other fields equal, so the missing
    // scenes and assets alone make the difference.
    other = project();
    other.timeline.scenes.clear();
    other.assets.clear();
    send(uievent::ReplaceProject{other});
    EXPECT_TRUE(project().empty());
    EXPECT_TRUE(h.context().projectStateChanged());
    EXPECT_TRUE(h.context().getUIState().projectPath.empty());
}

TEST_F(GenProjectTest, NewProjectForgetsTheFile) {
    importMedia({clip("a.mov")});
    save(tmp / "Show.vx_ai");
    send(uievent::MenuFileNewProject{});
    EXPECT_TRUE(project().empty());
    EXPECT_TRUE(h.context().getUIState().projectPath.empty());
    EXPECT_FALSE(h.context().getCommandHistory()->canUndo());
}

}  // namespace
}  // namespace vxai::testing
