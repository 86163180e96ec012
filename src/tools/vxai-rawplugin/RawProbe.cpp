// vxai-rawprobe: opens one file through the media facade with the RAW plug-in
// folder set and prints what it found as JSON; with --dump, also writes every
// frame's pixels as packed little-endian RGB48 to a file.
//
//   vxai-rawprobe --plugin-dir DIR [--fallback MEDIA] [--dump OUT] FILE
//
// Exit status: 0 when the facade answered (fallback or not), 1 when it gave an
// error, 2 for bad arguments.

#include <MediaEngine/media-engine.h>
#include <Util/CommandLine.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

using namespace vxai::MediaEngine;

namespace {

constexpr vxai::cli::Usage kUsage{
    "vxai-rawprobe",
    "Opens FILE through the RAW import plug-ins in DIR as the application does and prints the engine,\n"
    "size and frames as JSON; --dump writes every frame's pixels to OUT as packed RGB48.",
    "vxai-rawprobe --plugin-dir DIR [--fallback MEDIA] [--dump OUT] FILE", vxai::cli::Audience::eTesting};

}  // namespace

int main(int argc, char** argv) {
    // A value here ends the run at once with that status, before any media call is made.
    if (const auto done = vxai::cli::CheckArguments(argc, argv, kUsage, {"--plugin-dir=", "--fallback=", "--dump="}))
        return *done;
    std::optional<std::filesystem::path> pluginDir, fallback, dump, file;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--plugin-dir" && i + 1 < argc) pluginDir = argv[++i];
        else if (a == "--fallback" && i + 1 < argc) fallback = argv[++i];
        else if (a == "--dump" && i + 1 < argc) dump = argv[++i];
        else if (!file && a.rfind("--", 0) != 0) file = a;
        else return vxai::cli::UsageError(kUsage);
    }
    if (!file) return vxai::cli::UsageError(kUsage);
    // Global setup comes before create so that the open below works with the given folder and
    // fallback; an option left out is passed on as an empty optional.
    MediaIO::RegisterExtensions();
    MediaIO::SetPluginPath(pluginDir);
    MediaIO::SetFallBackMedia(fallback);

    auto io = MediaIO::create(*file, std::nullopt, false);
    if (!io) {
        std::cout << nlohmann::json{{"error", io.error()}}.dump() << std::endl;
        MediaIO::ShutDown();
        return 1;
    }
    nlohmann::json out;
    out["fallback"] = io->isFallback();
    out["engine"] = io->engine().getTypeName();
    const auto data = io->last_queried_stream_data();
    // Without stream data the size, frames and rate keys are simply missing from the JSON.
    if (data) {
        out["width"] = data->size.x;
        out["height"] = data->size.y;
        out["frames"] = data->nb_frames;
        out["rate"] = {data->frame_rate.num, data->frame_rate.den};
    }
    // The fallback's pixels are not dumped, so "dumped_frames" is then absent; it is 0 when
    // reading could not start.
    if (dump && !io->isFallback()) {
        std::ofstream o(*dump, std::ios::binary | std::ios::trunc);
        int frames = 0;
        if (io->start_reading(0, nullptr, vxai::TexelFormat::RGBA16UB)) {
            while (auto frame = io->read_next_frame()) {
                if (!frame->image) break;
                const auto px = frame->image->readToRGBPixels();
                for (const auto& p : px) {
                    for (float v : {p.x, p.y, p.z}) {
                        // Clamping first keeps q within 0 to 65535, so q >> 8 fits one byte. For
                        // example 0.5 gives 32767.5, which rounds to 32768 and is written as the
                        // bytes 00 80.
                        const long q = std::lround(std::clamp(v, 0.0f, 1.0f) * 65535.0f);
                        const unsigned char b[2] = {static_cast<unsigned char>(q & 0xff),
                                                    static_cast<unsigned char>(q >> 8)};
                        o.write(reinterpret_cast<const char*>(b), 2);
                    }
                }
                ++frames;
            }
        }
        out["dumped_frames"] = frames;
    }
    std::cout << out.dump() << std::endl;
    // Overwriting io lets go of the opened media before ShutDown; otherwise it would be held until
    // main returns. The error path above needs no such step, as io holds only a message there.
    io = tl::unexpected(std::string("closed"));
    MediaIO::ShutDown();
    return 0;
}
