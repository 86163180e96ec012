// vxai-probe: prints what the media engine knows of a file's streams as JSON.
//
//   vxai-probe FILE            every decodable video stream and the best audio
//                              stream from the container, plus the best video
//                              stream probed by decoding its first frame
//   vxai-probe --facade FILE   the facade's view (MediaIO::create): fallback flag
//                              and the probed stream data
//
// Exit status: 0 on success, 1 when the file cannot be opened, 2 on bad usage.
// Log lines go to standard error; standard output holds only the JSON. Text
// from the file (names, metadata) is made valid UTF-8 before it reaches JSON.

#include <MediaEngine/media-engine.h>

#include <Shared/Json.h>
#include <Util/CatchAll.h>
#include <Util/CommandLine.h>
#include <Util/Log.h>
#include <Util/StringUtils.h>

#include <nlohmann/json.hpp>

#include <iostream>
#include <string>

namespace {

constexpr vxai::cli::Usage kUsage{
    "vxai-probe",
    "Prints what the media reader finds in FILE (streams, frame rate, duration, metadata) as JSON; with\n"
    "--facade, what the application's media layer makes of it. A FILE that starts with \"-\" follows \"--\".",
    "vxai-probe [--facade] [--] FILE"};

using vxai::Rational;
using vxai::MediaEngine::StreamData;
using nlohmann::json;

using vxai::ToValidUtf8;

json RationalJson(const Rational& r) { return json(r); }

json MetadataJson(const vxai::MediaEngine::Metadata& m) {
    json meta = json::object();
    for (const auto& [k, v] : m) meta[ToValidUtf8(k)] = ToValidUtf8(v);
    return meta;
}

json StreamJson(const StreamData& d) {
    json j;
    j["time_base"] = RationalJson(d.time_base);
    j["start_time"] = d.start_time ? RationalJson(*d.start_time) : json(nullptr);
    j["duration"] = d.duration ? RationalJson(*d.duration) : json(nullptr);
    j["sample_aspect_ratio"] = d.sample_aspect_ratio ? RationalJson(*d.sample_aspect_ratio) : json(nullptr);
    j["frame_rate"] = RationalJson(d.frame_rate);
    j["codec_name"] = ToValidUtf8(d.codec_name);
    j["codec_long_name"] = ToValidUtf8(d.codec_long_name);
    j["width"] = d.size.x;
    j["height"] = d.size.y;
    j["pix_fmt"] = ToValidUtf8(d.pix_fmt_name);
    j["color_primaries"] = ToValidUtf8(d.color_primaries_name);
    j["color_transfer"] = ToValidUtf8(d.color_trc_name);
    j["color_space"] = ToValidUtf8(d.color_space_name);
    j["color_range"] = ToValidUtf8(d.color_range_name);
    j["chroma_location"] = ToValidUtf8(d.chroma_location_name);
    j["sample_rate"] = d.sample_rate;
    j["channels"] = d.channels;
    j["nb_frames"] = d.nb_frames;
    j["hw_decoded"] = d.hw_decoded;
    j["sw_pix_fmt"] = d.sw_pix_fmt;
    j["hw_pix_fmt"] = d.hw_pix_fmt;
    j["metadata"] = MetadataJson(d.metadata);
    return j;
}

int Run(int argc, char** argv) {
    bool facade = false;
    std::string file;
    bool optionsEnd = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!optionsEnd && arg == "--") {
            optionsEnd = true;
        } else if (!optionsEnd && arg == "--facade") {
            facade = true;
        } else if (file.empty()) {
            file = arg;
        } else {
            return vxai::cli::UsageError(kUsage);
        }
    }
    if (file.empty()) return vxai::cli::UsageError(kUsage);

    json out;
    if (facade) {
        vxai::MediaEngine::MediaIO::RegisterExtensions();
        auto io = vxai::MediaEngine::MediaIO::create(file, std::nullopt);
        if (!io) {
            out["error"] = ToValidUtf8(io.error());
            std::cout << out.dump(2) << "\n";
            return 1;
        }
        out["fallback"] = io->isFallback();
        out["metadata"] = MetadataJson(io->get_meta_data());
        const auto data = io->last_queried_stream_data();
        out["probed"] = data ? StreamJson(*data) : json(nullptr);
        std::cout << out.dump(2) << "\n";
        return 0;
    }

    auto engine = vxai::MediaEngine::CreateFFmpegEngine();
    vxai::MediaEngine::MediaEngineDescriptor descriptor;
    descriptor.path = file;
    if (!engine->open(descriptor)) {
        out["error"] = ToValidUtf8("cannot open " + file);
        std::cout << out.dump(2) << "\n";
        return 1;
    }
    out["metadata"] = MetadataJson(engine->metadata());
    json streams = json::array();
    for (int index : engine->video_streams()) {
        json s = StreamJson(engine->stream_data(index));
        s["index"] = index;
        s["codec_type"] = "video";
        streams.push_back(s);
    }
    const auto best = engine->find_best_video_stream();
    const auto audio = engine->find_best_audio_stream(best);
    if (audio) {
        json s = StreamJson(engine->stream_data(*audio));
        s["index"] = *audio;
        s["codec_type"] = "audio";
        streams.push_back(s);
    }
    out["streams"] = streams;
    out["best_video_stream"] = best ? json(*best) : json(nullptr);
    out["best_audio_stream"] = audio ? json(*audio) : json(nullptr);
    if (best) {
        const auto probed = engine->stream_data_with_probing(*best, nullptr);
        out["probed"] = probed ? StreamJson(*probed) : json(nullptr);
    } else {
        out["probed"] = nullptr;
    }
    std::cout << out.dump(2) << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (const auto done = vxai::cli::CheckArguments(argc, argv, kUsage, {"--facade"})) return *done;
    vxai::LogSettings settings;
    settings.consoleToStderr = true;
    // Without a log file the console sink cannot fail; logging stays on
    // spdlog's default logger if it does.
    (void)vxai::CallCatchingAll("log set-up", [&] { vxai::InitializeLogging(settings); });
    return vxai::CallCatchingAll("vxai-probe", 1, [&] { return Run(argc, argv); });
}
