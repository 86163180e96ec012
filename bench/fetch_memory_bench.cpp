// Memory and file size of a fetched host timeline. A generated ".vxx" goes
// the application's way: a stand-in link program hands it over, the real
// general controller turns it into the project as one undoable step, and the
// project is saved with the save command.
//   FetchTimeline: a realistic timeline of 20,000 clips (about 4.5 MB) on 100
//             media files (one small clip made with ffmpeg, hard-linked),
//             a scene marker every 10 clips.
//   FetchDeep: 0.5 MB whose clips each hold one value nested 400 deep.
// Counters: document_bytes (the .vxx), rss_growth and heap_growth (resident
// size and heap in use, mallinfo2, after the fetch less before it; of the
// resident size rss_anon_growth is the anonymous part, the rest is mostly
// library code paged in by the first media probe),
// rss_per_document (rss_growth / document_bytes), second_fetch_rss (a second
// fetch of the same document, one more undo item), saved_bytes (the project
// file), save_peak_rss (the resident peak of the save above the resident
// size before it) and save_kept_rss (the resident size after the save above
// the one before it: the last-saved state and what the save did not give back). Run one row per process for figures unaffected by the
// other row (--benchmark_filter=FetchTimeline).
#include "AppHarness.h"
#include "app-context/commands/CommandHistory.h"
#include "app-context/events/ProjectEvents.h"
#include "app-context/hostlinks/HostLinks.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <malloc.h>
#include <stdlib.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

using namespace vxai;

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A field of /proc/self/status, in bytes.
double StatusBytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0) return std::stod(line.substr(prefix.size())) * 1024.0;
    return 0.0;
}
double Rss() { return StatusBytes("VmRSS"); }
double HeapInUse() {
    const auto info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
}
// From here on VmHWM counts from the resident size now.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

std::string Timecode(int frame, int rate) {
    return fmt::format("{:02}:{:02}:{:02}:{:02}", frame / (3600 * rate), frame / (60 * rate) % 60, frame / rate % 60,
                       frame % rate);
}

// The clips of one track, `clips` of them, over `media` files, each as a host
// names them; `deep` nests one value of every clip that many levels.
json MakeVxx(const std::vector<fs::path>& media, int clips, int deep) {
    json track = json::object();
    constexpr int kRate = 25;
    int start = 3600 * kRate;
    for (int i = 0; i < clips; ++i) {
        const int in = i % 7, length = 10 + i % 13;
        const fs::path& file = media[static_cast<std::size_t>(i) % media.size()];
        json clip = {{"Clip Name", file.filename().string()},
                     {"Clip ID", fmt::format("{:x}", 0x5a17u + static_cast<unsigned>(i))},
                     {"File Path", file.string()},
                     {"FPS", "25"},
                     {"In", Timecode(in, kRate)},
                     {"Out", Timecode(in + length, kRate)},
                     {"In Frame Count", in},
                     {"Timeline In", Timecode(start, kRate)},
                     {"Timeline Out", Timecode(start + length, kRate)},
                     {"Tag", i % 3}};
        if (deep > 0) {
            json value = json::array({1, 2, 3});
            for (int level = 1; level < deep; ++level) value = json::array({level % 10, std::move(value)});
            clip["Deep"] = std::move(value);
        }
        start += length;
        track[fmt::format("{:05}", i + 1)] = std::move(clip);
    }
    json markers = json::object();
    for (int i = 0; i < clips; i += 10) markers[track[fmt::format("{:05}", i + 1)]["Timeline In"].get<std::string>()] =
        "Scene " + std::to_string(i / 10 + 1);
    return {{"Project Global", {{"Created By", "Resolve"}, {"Project FPS", "25"}, {"Project Name", "Feature"}}},
            {"Timeline", {{"V1", std::move(track)}}},
            {"Scene Markers", std::move(markers)}};
}

struct Run {
    fs::path dir = MakeDir();
    std::vector<fs::path> media;
    fs::path vxx;
    HostLinkSetup setup;

    static fs::path MakeDir() {
        std::string pattern = (fs::temp_directory_path() / "vxai_fetch_XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed for " + pattern);
        return pattern;
    }

    Run() {
        fs::create_directories(dir / "media");
        fs::create_directories(dir / "exchange");
        const fs::path clip = dir / "media" / "clip.mov";
        const std::string cmd = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=64x36:rate=25:duration=1 "
                                "-c:v mpeg4 '" + clip.string() + "' >/dev/null 2>&1";
        if (std::system(cmd.c_str()) != 0) return;
        for (int i = 0; i < 100; ++i) {
            const fs::path name = dir / "media" / fmt::format("A{:03}_C{:03}_0612XY.mov", i / 10 + 1, i % 10 + 1);
            fs::create_hard_link(clip, name);
            media.push_back(name);
        }
        // The link program's reply to "-m fetch -t FOLDER": the document is in FOLDER.
        vxx = dir / "timeline.vxx";
        setup.linkProgram = dir / "link.sh";
        setup.tmpFolder = dir / "exchange";
        std::ofstream(setup.linkProgram) << "#!/bin/sh\nwhile [ $# -gt 0 ]; do [ \"$1\" = -t ] && to=\"$2\"; shift; "
                                            "done\ncp '" << vxx.string() << "' \"$to/timeline.json\"\nprintf "
                                            "'{\"Message\": \"Timeline fetch was successful.\", \"JSON path\": "
                                            "\"%s\"}' \"$to/timeline.json\"\n";
        fs::permissions(setup.linkProgram, fs::perms::owner_all);
    }
    ~Run() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

void FetchAndSave(benchmark::State& state, int clips, int deep) {
    for (auto _ : state) {
        Run run;
        if (run.media.empty()) {
            state.SkipWithError("ffmpeg could not make the media");
            return;
        }
        {
            const std::string text = MakeVxx(run.media, clips, deep).dump();
            std::ofstream(run.vxx, std::ios::binary) << text;
            state.counters["document_bytes"] = static_cast<double>(text.size());
        }
        testing::AppHarness::Options options;
        options.realGeneral = true;
        testing::AppHarness h(options);
        h.recorder().bindDefaults(h.facade());
        h.system(Target_ImportExport).onMessage([&](const Message& m) {
            if (m.payload.type() == typeid(uievent::FetchFromResolve)) FetchFromResolve(run.setup);
        });
        const auto fetch = [&] {
            h.ui().pressButton("Discard");
            SendToAppAsync(Message{Target_App, uievent::FetchFromResolve{}}, 0);
            h.drainBus();
        };
        malloc_trim(0);
        const double rssBefore = Rss(), heapBefore = HeapInUse(), anonBefore = StatusBytes("RssAnon");
        fetch();
        const double rss = Rss() - rssBefore;
        state.counters["rss_growth"] = rss;
        state.counters["rss_anon_growth"] = StatusBytes("RssAnon") - anonBefore;
        state.counters["heap_growth"] = HeapInUse() - heapBefore;
        state.counters["rss_per_document"] = rss / state.counters["document_bytes"];
        state.counters["shots"] = static_cast<double>(GetAllShotUuids(h.context().getProjectState().timeline).size());

        const double rssSecond = Rss();
        fetch();
        state.counters["second_fetch_rss"] = Rss() - rssSecond;

        const fs::path saved = run.dir / "Feature.vx_ai";
        const double rssSave = Rss();
        ResetPeak();
        SendToAppAsync(Message{Target_App, uievent::MenuFileSaveProject{saved, {}}}, 0);
        h.drainBus();
        state.counters["save_peak_rss"] = StatusBytes("VmHWM") - rssSave;
        state.counters["save_kept_rss"] = Rss() - rssSave;
        std::error_code ec;
        state.counters["saved_bytes"] = static_cast<double>(fs::file_size(saved, ec));
        if (ec) state.SkipWithError("the project was not saved");
    }
}

void FetchTimeline(benchmark::State& state) { FetchAndSave(state, 20000, 0); }
BENCHMARK(FetchTimeline)->Iterations(1)->Unit(benchmark::kMillisecond);

void FetchDeep(benchmark::State& state) { FetchAndSave(state, 250, 400); }
BENCHMARK(FetchDeep)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
