// The plug-in windows. Without a display (an SDL video driver that does not
// exist) every window logs its critical line and returns; the window-open
// flag refuses a second window. On a display (test_vexmereai_windows.py runs
// the OnDisplay cases under xvfb-run) each window is driven by scripted SDL
// events and leaves its last frame as a PNG.

#include "../PluginLogLines.h"
#include "../ReferenceDocuments.h"

#include "ColorSpaceMappings.h"
#include "Image.h"
#include "LUTCache.h"
#include "LUTLoader.h"
#include "PluginLog.h"
#include "files/FileActions.h"
#include "library/LibraryWindow.h"
#include "windows/FilePanelWindow.h"
#include "windows/PluginWindows.h"

#include "Util/Base64.h"
#include "VxaiTesting/TestEnvironment.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

namespace fs = std::filesystem;

namespace {

TEST(PluginWindows, EndTestsAndColumns) {
    std::atomic<double> v{0.5};
    EXPECT_TRUE(ProgressBarDone(nullptr));
    for (const auto& [value, done] : std::vector<std::pair<double, bool>>{
             {0.5, false}, {0.998, false}, {0.999, true}, {1.0, true}, {-0.1, false}, {-0.1001, true}, {-1.0, true}}) {
        v = value;
        EXPECT_EQ(ProgressBarDone(&v), done) << value;
    }
    // The form works in percent: 0.5 becomes 50, and a null pointer gives the fixed value 10.
    EXPECT_EQ(ProgressFormValue(nullptr), 10.0);
    v = 0.5;
    EXPECT_EQ(ProgressFormValue(&v), 50.0);
    // The expected values fit one column for each whole 300 units of width and at least one
    // column: 599 still gives 1, 914 gives 3, and a width of 0 gives 1 rather than none.
    for (const auto& [width, columns] :
         std::vector<std::pair<float, int>>{{0, 1}, {299, 1}, {599, 1}, {600, 2}, {914, 3}, {1200, 4}})
        EXPECT_EQ(PickerColumns(width), columns) << width;
}

TEST(PluginWindows, WithoutADisplayEveryWindowLogsAndReturns) {
    const char* before = std::getenv("SDL_VIDEODRIVER");
    // The value is copied because setenv may invalidate the pointer that getenv returned; from
    // here on the pointer only tells whether the variable was set.
    const std::string saved = before ? before : "";
    setenv("SDL_VIDEODRIVER", "vxai-no-such-driver", 1);
    loadMappings();
    PluginLogLines lines;
    std::atomic<double> progress{0.5};
    showProgressBar(&progress);
    showMatchError();
    // An arbitrary starting value, so that a write by a window that never opened would show.
    int idt = 77;
    showIDTSelection(&idt);
    EXPECT_EQ(idt, 77) << "unchanged when the window does not open";
    std::string result = "kept";
    LibraryWindow library;
    showReferenceSelection(result, library);
    EXPECT_EQ(result, "kept");
    X01Metadata meta;
    EXPECT_FALSE(showExportX01Form(meta));
    // The panel reports that nothing was chosen with an empty string, which is also what a failed
    // start gives.
    EXPECT_EQ(ImGuiFilePanel().choose({false, "/tmp", "", {"cube"}, "Open"}), "");
    // Six openers ran above, so each of the six messages must have been logged exactly once.
    for (const char* line : {"Error initializing progress window: ", "Error initializing error window: ",
                             "Error initializing IDT window: ", "Error initializing reference window: ",
                             "Error initializing export window: ", "Error initializing file panel: "})
        EXPECT_EQ(lines.count(line), 1) << line;
    // A successful try takes the flag, so it has to be released again before showMatchError below,
    // which would otherwise be refused for the flag and not for the missing display.
    EXPECT_TRUE(TryTakeWindowFlag()) << "the flag is clear after every failure";
    ReleaseWindowFlag();
    // No display and no driver named: SDL's fallback drivers show nothing,
    // so the window must not open (it could never be answered).
    unsetenv("SDL_VIDEODRIVER");
    const char* display = std::getenv("DISPLAY");
    const std::string savedDisplay = display ? display : "";
    // Both display variables have to go, or SDL could find a real display on the machine running
    // the tests and open a window that waits for an answer.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    showMatchError();
    // The collected lines still include the one from the first half of the test, so the second
    // failure makes 2.
    EXPECT_EQ(lines.count("Error initializing error window: "), 2);
    // Only variables that were set before are put back; SDL_VIDEODRIVER is already unset
    // otherwise. The OnDisplay tests read DISPLAY in the same process, so it must survive this
    // test.
    if (display) setenv("DISPLAY", savedDisplay.c_str(), 1);
    if (before) setenv("SDL_VIDEODRIVER", saved.c_str(), 1);
}

TEST(PluginWindows, ASecondWindowIsRefused) {
    // The test takes the flag itself and so stands in for an open window; no display is needed,
    // since the refusal comes before any window is made.
    ASSERT_TRUE(TryTakeWindowFlag());
    PluginLogLines lines;
    showMatchError();
    int idt = 5;
    showIDTSelection(&idt);
    std::string result = "kept";
    LibraryWindow library;
    showReferenceSelection(result, library);
    // One line from each of the three openers called above, which all share the one flag.
    EXPECT_EQ(lines.count("A window is already open"), 3);
    EXPECT_EQ(idt, 5);
    EXPECT_EQ(result, "kept");
    // Released first, so that the refusal checked next can only come from library.processing.
    ReleaseWindowFlag();
    // The picker refuses while the library loads.
    library.processing = true;
    showReferenceSelection(result, library);
    EXPECT_EQ(lines.count("Library thumbnails are currently processing"), 1);
    library.processing = false;
}

// ---- On a display ----

class OnDisplay : public ::testing::Test {
protected:
    // Needs both the opt-in variable and a display. GTEST_SKIP returns from here before the hooks
    // are registered; TearDown still runs after a skip and then clears a pointer that was never
    // set.
    void SetUp() override {
        if (!std::getenv("VXAI_WINDOW_TESTS_ON_DISPLAY") || !std::getenv("DISPLAY"))
            GTEST_SKIP() << "run by test_vexmereai_windows.py under xvfb-run";
        const char* out = std::getenv("VXAI_WINDOW_PNG_DIR");
        hooks.pngFolder = out ? out : vxai::testing::MakeTempDir("windows").string();
        g_pluginPath = (vxai::testing::BinDir().parent_path() / "OFX/Plugins/VexmereAiOfx.ofx.bundle").string();
        loadMappings();
        // The tests go on changing hooks after this call, through Script, Into or directly, and
        // rely on the windows seeing those changes through the registered pointer.
        SetWindowTestHooks(&hooks);
    }
    // hooks is a member of the fixture and dies with it, so the pointer must be cleared before the
    // next test.
    void TearDown() override { SetWindowTestHooks(nullptr); }

    // Events by frame number, pushed before that frame. The picker's clock
    // runs 10 ms a frame, whatever the machine's load.
    void Script(std::map<int, std::vector<SDL_Event>> events, int quitAt = 400) {
        // Time follows frameNow alone: frames 5 and 7 are 20 ms apart, frames 5 and 65 are 600 ms
        // apart.
        hooks.now = [this] { return std::chrono::steady_clock::time_point(std::chrono::milliseconds(10 * frameNow)); };
        // The map was passed by value and is moved into the hook, so a test may clear and refill
        // its own map for the next window. This replaces any earlier beforeFrame: a test that
        // wraps the hook must call Script first and then save it.
        hooks.beforeFrame = [this, events = std::move(events), quitAt](const std::string&, int frame) {
            // Set before the events are pushed, so that a click handled in this frame is timed
            // with this frame's clock.
            frameNow = frame;
            if (auto it = events.find(frame); it != events.end())
                for (SDL_Event e : it->second) SDL_PushEvent(&e);
            // A bound on the run: a window that none of the scripted events closes gets SDL_QUIT
            // here instead of hanging the test.
            if (frame == quitAt) {
                SDL_Event quit{};
                quit.type = SDL_QUIT;
                SDL_PushEvent(&quit);
            }
        };
    }
    // Only the scancode is filled in and keysym.sym stays zero, so a scripted key is recognised by
    // its scancode alone.
    static SDL_Event Key(SDL_Scancode code, bool down = true) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.keysym.scancode = code;
        e.key.windowID = SDL_GetWindowID(SDL_GetWindowFromID(1));
        return e;
    }
    static SDL_Event Mouse(int x, int y, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = x;
        e.button.y = y;
        return e;
    }
    // A click: down before frame `frame`, up before the next.
    static void Click(std::map<int, std::vector<SDL_Event>>& events, int frame, int x, int y) {
        events[frame].push_back(Mouse(x, y, true));
        events[frame + 1].push_back(Mouse(x, y, false));
    }
    // The key goes up one frame after it went down. If the press already closes the window, the
    // release is never pushed, because events are sent only before a frame that runs.
    static void Press(std::map<int, std::vector<SDL_Event>>& events, int frame, SDL_Scancode code) {
        events[frame].push_back(Key(code));
        events[frame + 1].push_back(Key(code, false));
    }
    // A window's picture is named after its window id, so two windows of one kind in the same
    // folder share one file name.
    bool Png(const std::string& id) const { return fs::exists(fs::path(hooks.pngFolder) / (id + ".png")); }
    // Later pictures go to a subfolder, which keeps an earlier PNG of the same window id and stops
    // it from satisfying the next check. Calls nest, since each starts from the current folder.
    void Into(const std::string& sub) {
        hooks.pngFolder = (fs::path(hooks.pngFolder) / sub).string();
        fs::create_directories(hooks.pngFolder);
    }

    WindowTestHooks hooks;
    // Written by beforeFrame and read by hooks.now; this is the link between the frame count and
    // the scripted clock.
    int frameNow = 0;
};

TEST_F(OnDisplay, ProgressBarAtHalfAndItsEnd) {
    std::atomic<double> progress{0.5};
    // At 0.5 the bar does not end by itself, so the script closes it at frame 20.
    Script({}, 20);
    showProgressBar(&progress);
    EXPECT_TRUE(Png(window_ids::kProgress));
    // It ends by itself at 0.999.
    Into("progress-end");
    // This takes the place of the scripted hook, so no SDL_QUIT comes any more and the window can
    // end only through the progress value.
    hooks.beforeFrame = [&](const std::string&, int frame) {
        if (frame == 10) progress = 0.999;
        if (frame == 300) progress = -1;  // a bound should the first not end it
    };
    showProgressBar(&progress);
    // Still 0.999 means that the bar closed before frame 300, where the fallback would have
    // written -1.
    EXPECT_EQ(progress.load(), 0.999);
    // The progress form: 50 %, then past 99 %.
    progress = 0.5;
    hooks.beforeFrame = [&](const std::string&, int frame) {
        // 0.995 is 99.5 on the form's percent scale and ends the form, although the bar's own test
        // would still call 0.995 running.
        if (frame == 20) progress = 0.995;
    };
    showPopupWithProgressPointer(&progress);
    EXPECT_TRUE(Png(window_ids::kProgressForm));
}

TEST_F(OnDisplay, ErrorWindowClosesOnEnterAndOnOK) {
    PluginLogLines lines;
    std::map<int, std::vector<SDL_Event>> events;
    Press(events, 10, SDL_SCANCODE_RETURN);
    Script(events);
    int frames = 0;
    // Copied after Script has installed it, so that the wrapper below can add its checks and still
    // push the scripted events.
    auto script = hooks.beforeFrame;
    hooks.beforeFrame = [&](const std::string& id, int frame) {
        frames = frame;
        if (frame == 3) showProgressBar(nullptr);  // a second window while this one is open
        script(id, frame);
    };
    showMatchError();
    // frames holds the number of the last frame begun. The key went down before frame 10, so the
    // window closed in that same frame.
    EXPECT_EQ(frames, 10) << "Enter closes it";
    EXPECT_EQ(lines.count("A window is already open"), 1);
    EXPECT_TRUE(Png(window_ids::kError));
    Into("error-ok");
    std::map<int, std::vector<SDL_Event>> click;
    Click(click, 5, 135, 55);  // the OK button at (120, 44)
    Script(click);
    script = hooks.beforeFrame;
    hooks.beforeFrame = [&](const std::string& id, int frame) {
        frames = frame;
        script(id, frame);
    };
    showMatchError();
    // The button acts on release: down before frame 5, up before frame 6.
    EXPECT_EQ(frames, 6) << "OK closes it";
}

TEST_F(OnDisplay, ProfileWindowUntouchedGivesRec709) {
    // The combo is filled from the mapping table, so its size is checked before the window result
    // means anything.
    ASSERT_EQ(input_localMapping.size(), 30u);
    std::map<int, std::vector<SDL_Event>> events;
    Click(events, 5, 200, 25);  // open the combo to show its names
    Script(events, 30);
    int idt = 1250;
    showIDTSelection(&idt);
    // The window writes its own initial choice even though nothing was picked: 1250 went in and
    // 1220 comes out. Without a display the value is left as it was.
    EXPECT_EQ(idt, 1220);
    EXPECT_TRUE(Png(window_ids::kIDT));
}

// Adds a library on disk with four documents in the user folder and four in the shipped one, so
// that tests can address thumbnails by index.
class Picker : public OnDisplay {
protected:
    void SetUp() override {
        OnDisplay::SetUp();
        // A skip in the base SetUp returns only from that function. Without this check the folders
        // below would be emptied and refilled even in a skipped run.
        if (IsSkipped()) return;
        const std::string user = getX02Path(UserReferences), vxai = getX02Path(VxaiReferences);
        // Both folders are emptied first, because the tests count exactly four entries in each and
        // documents left by an earlier test would shift the indices.
        for (const std::string& dir : {user, vxai})
            for (const auto& entry : fs::directory_iterator(dir)) fs::remove_all(entry.path());
        // The 16-bit values stay in range, up to 44000 for the user set and 47000 for the shipped
        // one, and differ between documents.
        for (int i = 0; i < 4; ++i) {
            MakeReferenceX02(640, 360, uint16_t(8000 + i * 12000), "user" + std::to_string(i), user);
            MakeReferenceX02(640, 360, uint16_t(20000 + i * 9000), "shipped" + std::to_string(i), vxai);
        }
    }
    // The centre of thumbnail i in a 3-column grid.
    static std::pair<int, int> Thumb(int i) { return {8 + 148 + (i % 3) * 296, 40 + 85 + (i / 3) * 170}; }
    LibraryWindow library;
};

TEST_F(Picker, DoubleClickOpensASecondEntryOnlySelects) {
    std::map<int, std::vector<SDL_Event>> events;
    auto [x1, y1] = Thumb(1);
    // The second press comes two frames after the first, 20 ms on the scripted clock.
    Click(events, 5, x1, y1);
    Click(events, 7, x1, y1);
    Script(events, 100);
    std::string result;
    showReferenceSelection(result, library);
    ASSERT_EQ(library.vxaiImages.size(), 4u);
    EXPECT_EQ(result, library.vxaiImages[1].path) << "a second click within 0.5 s opens";
    for (const refImage& e : library.vxaiImages) EXPECT_FALSE(e.selected);

    // A second click 0.6 s later only selects again.
    events.clear();
    Click(events, 5, x1, y1);
    // Frame 65 is 60 frames after the first press, which makes 600 ms.
    Click(events, 65, x1, y1);
    Press(events, 90, SDL_SCANCODE_ESCAPE);
    Script(events, 200);
    // A placeholder that shows whether Escape really writes an empty result or merely leaves the
    // old one.
    result = "x";
    showReferenceSelection(result, library);
    EXPECT_EQ(result, "") << "too slow for a double click";

    // Another thumbnail within 0.5 s only selects; Escape then gives empty.
    events.clear();
    auto [x0, y0] = Thumb(0);
    // Index 3 starts the second row of the grid: x = 156, y = 40 + 85 + 170 = 295.
    auto [x3, y3] = Thumb(3);
    Click(events, 5, x0, y0);
    Click(events, 7, x3, y3);
    Press(events, 30, SDL_SCANCODE_ESCAPE);
    Script(events, 100);
    int last = 0;
    auto script = hooks.beforeFrame;
    hooks.beforeFrame = [&](const std::string& id, int frame) {
        last = frame;
        script(id, frame);
    };
    result = "x";
    showReferenceSelection(result, library);
    EXPECT_EQ(result, "");
    // Had the second click opened the entry, the last frame would have been 7 or 8.
    EXPECT_EQ(last, 30) << "open until Escape";

    // N: "newRef".
    events.clear();
    Press(events, 5, SDL_SCANCODE_N);
    Script(events, 100);
    showReferenceSelection(result, library);
    EXPECT_EQ(result, "newRef");
}

TEST_F(Picker, SelectedThumbnailIsDarkenedInBothTabs) {
    std::map<int, std::vector<SDL_Event>> events;
    auto [x3, y3] = Thumb(3);
    Click(events, 5, x3, y3);
    // No key ends this run, only the SDL_QUIT at frame 20, which unlike Escape leaves the caller's
    // string alone.
    Script(events, 20);
    std::string result = "unchanged";
    showReferenceSelection(result, library);
    EXPECT_EQ(result, "unchanged") << "closing keeps the result";
    EXPECT_TRUE(Png(window_ids::kReference));
    Into("user-tab");
    events.clear();
    // The tab is clicked six frames before the thumbnail, so the user grid is already showing when
    // the second click lands.
    Click(events, 4, 130, 22);  // the "User" tab
    auto [x2, y2] = Thumb(2);
    Click(events, 10, x2, y2);
    Press(events, 20, SDL_SCANCODE_RETURN);
    Script(events, 100);
    showReferenceSelection(result, library);
    ASSERT_EQ(library.userImages.size(), 4u);
    EXPECT_EQ(result, library.userImages[2].path) << "Enter opens the chosen entry";
}

TEST_F(Picker, ALoadStartedWhileThePickerIsOpenLeavesItsEntriesAlone) {
    std::map<int, std::vector<SDL_Event>> events;
    Press(events, 20, SDL_SCANCODE_ESCAPE);
    Script(events, 100);
    // While the window is open another instance's load starts (on a thread
    // of its own, joined here so that the interleaving is always this one),
    // with a new document in the shipped folder for it to find.
    bool held = false, ran = true;
    // held, ran and this count start with values that fail the checks below, so the test cannot
    // pass if frame 3 is never reached.
    std::size_t entriesAfterIt = 0;
    auto script = hooks.beforeFrame;
    hooks.beforeFrame = [&](const std::string& id, int frame) {
        // The flag is read before the competing load starts, so held describes the picker's own
        // hold and not the load's.
        if (frame == 3) {
            held = library.processing;
            MakeReferenceX02(640, 360, 30000, "late", getX02Path(VxaiReferences));
            std::thread([&] { ran = library.loadThumbnails(false); }).join();
            entriesAfterIt = library.vxaiImages.size();
        }
        script(id, frame);
    };
    std::string result = "x";
    showReferenceSelection(result, library);
    EXPECT_EQ(result, "");
    EXPECT_TRUE(held) << "the picker holds the library while its window is open";
    EXPECT_FALSE(ran);
    EXPECT_EQ(entriesAfterIt, 4u) << "the competing load rewrote the entries the window was drawing";
    EXPECT_FALSE(library.processing) << "released when the window closed";
    // The next load finds the new document.
    EXPECT_TRUE(library.loadThumbnails(false));
    // The four shipped documents and the late one written at frame 3.
    EXPECT_EQ(library.vxaiImages.size(), 5u);
}

TEST_F(OnDisplay, ExportFormTakesItsFields) {
    std::map<int, std::vector<SDL_Event>> events;
    Click(events, 5, 150, 18);  // the name field
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    std::strcpy(text.text.text, "Dusk look");
    // Sent three frames after the click, when the name field has the focus and takes text input.
    events[8].push_back(text);
    events[20].push_back(Key(SDL_SCANCODE_TAB, true));
    events[21].push_back(Key(SDL_SCANCODE_TAB, false));
    Click(events, 30, 325, 190);  // OK
    Script(events, 200);
    X01Metadata meta;
    ASSERT_TRUE(showExportX01Form(meta));
    EXPECT_EQ(meta.name, "Dusk look");
    EXPECT_TRUE(Png(window_ids::kExportX01));
    // Escape cancels.
    Into("export-cancel");
    events.clear();
    Press(events, 5, SDL_SCANCODE_ESCAPE);
    Script(events, 200);
    X01Metadata untouched;
    EXPECT_FALSE(showExportX01Form(untouched));
}

TEST_F(OnDisplay, FilePanelListsAndSaves) {
    const fs::path dir = vxai::testing::MakeTempDir("panel");
    fs::create_directories(dir / "Looks");
    std::ofstream(dir / "a.cube") << "x";
    std::ofstream(dir / "B.CUBE") << "x";
    std::ofstream(dir / "notes.txt") << "x";
    const FilePanelListing listing = ListFolder(dir, {"cube"});
    EXPECT_EQ(listing.folders, std::vector<std::string>{"Looks"});
    // The extension matches whatever its case, and names sort by byte value, so the capital B
    // comes before a. notes.txt is left out.
    EXPECT_EQ(listing.files, (std::vector<std::string>{"B.CUBE", "a.cube"}));
    std::map<int, std::vector<SDL_Event>> events;
    Press(events, 15, SDL_SCANCODE_RETURN);
    Script(events, 200);
    const std::string chosen =
        ImGuiFilePanel().choose({true, dir.string(), "Untitled-33", {"cube"}, "Specify a .cube file"});
    // The save panel starts with the suggested name, and Enter accepts it; the name had no
    // extension, so .cube is added.
    EXPECT_EQ(chosen, (dir / "Untitled-33.cube").string());
    EXPECT_TRUE(Png(window_ids::kFilePanel));
    Into("panel-open");
    events.clear();
    Press(events, 5, SDL_SCANCODE_ESCAPE);
    Script(events, 200);
    EXPECT_EQ(ImGuiFilePanel().choose({false, dir.string(), "", {"cube"}, "Open"}), "");
}

}  // namespace
