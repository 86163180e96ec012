// vxai-fxplughost: loads the Final Cut Pro effect's shared object and drives
// it as a host would. The plug-in's log goes to standard error (SPDLOG_LEVEL
// sets its level).
//
//   state  [common] (--defaults | --values FILE [--clip N]) [--time T]
//          the 400-byte plug-in state, raw, on standard output
//   params [common]  the declared parameters as JSON
//   render [common] (--defaults | --values FILE [--clip N]) [--time T]
//          --width W --height H --in FILE --out FILE
//          renders raw RGBA 32-bit float pixels (rows packed)
// common: --plugin PATH (the build's plug-in by default)
// FILE of --values: `hostfmt_tool fcp-read` output or {"params": {...}}.

#include "FxPlugHost.h"
#include "Util/CommandLine.h"
#include "Util/Log.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <string>

#include <unistd.h>

using namespace vxai::fxplughost;

namespace {

// Returns the exit status, so that a caller in main can report and leave in one statement. The
// message goes to std::cerr and never mixes with the result.
int Fail(const std::string& message) {
    std::cerr << "vxai-fxplughost: " << message << "\n";
    return 1;
}

// The default branch answers "none" for FcpParamKind::None and for a kind that has no case here,
// so a new kind shows up as "none" in the JSON until it is added.
const char* KindName(vxai::FcpParamKind k) {
    switch (k) {
    case vxai::FcpParamKind::Float: return "float";
    case vxai::FcpParamKind::Int: return "int";
    case vxai::FcpParamKind::Toggle: return "toggle";
    case vxai::FcpParamKind::UUID: return "uuid";
    default: return "none";
    }
}

// Whole files only, and no larger than a frame of the largest size we take.
constexpr std::uintmax_t kMaxInputBytes = std::uintmax_t{16384} * 16384 * 16;

// Writes all of `data` to the descriptor.
bool WriteAll(int fd, const void* data, std::size_t size) {
    // A single write may take only part of the data. If 300 of 400 bytes go out, p moves on by 300
    // and the loop runs again for the last 100.
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        // A signal arrived before anything was written: the same range is tried again.
        if (n < 0 && errno == EINTR) continue;
        // Zero counts as a failure too, since going on without progress could loop forever.
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

constexpr vxai::cli::Usage kUsage{
    "vxai-fxplughost",
    "Loads the Final Cut Pro effect's shared object and drives it as its host does: the plug-in state\n"
    "(raw, on standard output), the declared parameters (JSON), or a render of raw RGBA float pixels.",
    "vxai-fxplughost state [--plugin PATH] (--defaults | --values FILE [--clip N]) [--time T]\n"
    "vxai-fxplughost params [--plugin PATH]\n"
    "vxai-fxplughost render [--plugin PATH] (--defaults | --values FILE [--clip N]) [--time T]\n"
    "                --width W --height H --in FILE --out FILE",
    vxai::cli::Audience::eTesting, 1};

}  // namespace

// The order matters: output is redirected before the plug-in is loaded, parameters are declared
// before values are loaded by name, and values are in place before the state is taken. The render
// then works from that state.
int main(int argc, char** argv) {
    if (const auto done = vxai::cli::CheckArguments(
            argc, argv, kUsage,
            {"--plugin=", "--values=", "--clip=", "--time=", "--width=", "--height=", "--in=", "--out=",
             "--defaults"}))
        return *done;
    // What the plug-in logs goes to standard error; standard output carries
    // only the command's result.
    std::cout.flush();
    // Keeps the real standard output under a new descriptor before descriptor 1 is pointed at
    // standard error. From here on a result must go through resultFd; text sent to std::cout would
    // land among the log lines.
    const int resultFd = ::dup(STDOUT_FILENO);
    if (resultFd < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) return Fail("cannot set up the output");
    // The plug-in logs through the system's logger: set up as every program
    // sets it up, so that SPDLOG_LEVEL sets its level here too.
    vxai::LogSettings log;
    log.consoleToStderr = true;
    vxai::InitializeLogging(log);
    if (argc < 2) return vxai::cli::UsageError(kUsage);
    const std::string command = argv[1];
    std::map<std::string, std::string> options;
    bool defaults = false;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--defaults") {
            defaults = true;
        } else if (a.rfind("--", 0) == 0 && i + 1 < argc) {
            // The next argument is taken as the value whatever it looks like, so `--time -1`
            // works. An option given twice keeps its last value.
            options[a.substr(2)] = argv[++i];
        } else {
            // Also reached by an option that stands last and so has no value.
            return Fail("unexpected argument " + a);
        }
    }
    auto option = [&](const std::string& name) -> std::optional<std::string> {
        const auto it = options.find(name);
        if (it == options.end()) return std::nullopt;
        return it->second;
    };
    // Keeps two cases apart: a missing option gives the fallback, while text that is not wholly a
    // number gives nullopt. For "12x" stod uses 2 of 3 characters, so the text is refused; for an
    // empty text it throws.
    auto number = [&](const std::string& name, double fallback) -> std::optional<double> {
        const auto text = option(name);
        if (!text) return fallback;
        try {
            std::size_t used = 0;
            const double v = std::stod(*text, &used);
            if (used != text->size()) return std::nullopt;
            return v;
        } catch (const std::exception&) {
            return std::nullopt;
        }
    };

    std::string error;
    // Declared before the host and the effect, and so destroyed after them: the effect's deleter
    // is a function inside the shared object, and the effect is given a pointer to the host.
    auto plugin = LoadedFxPlug::load(option("plugin").value_or(DefaultPluginPath().string()), &error);
    if (!plugin) return Fail("cannot load the plug-in: " + error);
    FxPlugHost host;
    auto effect = plugin->createEffect(&host);
    if (!effect) return Fail("the plug-in made no effect");
    FxError fxError;
    // The effect declares its parameters to the host here. Until then the host has no names to
    // match the values of a file against.
    if (!effect->addParameters(&fxError)) return Fail("addParameters: " + fxError.localizedDescription);

    if (command == "params") {
        nlohmann::json list = nlohmann::json::array();
        // Listed by rising id, the map's order, which need not be the order of creation.
        for (const auto& [id, p] : host.parameters()) {
            nlohmann::json j = {{"id", id}, {"name", p.name}, {"kind", KindName(p.kind)}, {"flags", p.flags}};
            if (p.kind == vxai::FcpParamKind::UUID)
                j["default"] = p.text.value_or("");
            else
                j["default"] = p.defaultValue;
            // Only the two slider kinds have a range; toggles and UUIDs are listed without these
            // keys.
            if (p.kind == vxai::FcpParamKind::Float || p.kind == vxai::FcpParamKind::Int) {
                j["min"] = p.minimum;
                j["max"] = p.maximum;
                j["delta"] = p.delta;
            }
            list.push_back(j);
        }
        const std::string text = list.dump(1) + "\n";
        return WriteAll(resultFd, text.data(), text.size()) ? 0 : 1;
    }
    if (command != "state" && command != "render") return Fail("unknown command " + command);

    // With --defaults a --values file is not even opened.
    if (!defaults) {
        const auto file = option("values");
        if (!file) return Fail("--defaults or --values FILE");
        std::ifstream in(*file);
        // Parsing without exceptions yields a discarded value on bad input. A file that cannot be
        // opened reads as empty and ends in the same message.
        const auto document = nlohmann::json::parse(in, nullptr, false);
        if (document.is_discarded()) return Fail(*file + ": not a JSON document");
        const auto clip = number("clip", 0);
        if (!clip || *clip < 0) return Fail("--clip: not a clip number");
        // The cast drops a fraction: 1.9 selects clip 1.
        if (auto bad = host.loadValues(document, static_cast<std::size_t>(*clip))) return Fail(*bad);
    }
    const auto time = number("time", 0.0);
    if (!time) return Fail("--time: not a number");
    std::vector<std::byte> state;
    // Both commands need the state: `state` prints it as it is, `render` hands it back to the
    // effect with the same time.
    if (!effect->pluginState(&state, FxTime{*time}, 0, &fxError)) return Fail("pluginState: " + fxError.localizedDescription);

    if (command == "state") {
        return WriteAll(resultFd, state.data(), state.size()) ? 0 : 1;
    }

    // The fallback of 0 lets a missing size fail the lower bound below, with the same message as a
    // bad one.
    const auto width = number("width", 0), height = number("height", 0);
    const auto input = option("in"), output = option("out");
    if (!width || !height || *width < 1 || *height < 1 || *width > 16384 || *height > 16384)
        return Fail("--width and --height from 1 to 16384");
    if (!input || !output) return Fail("--in FILE and --out FILE");
    auto surface = [&] {
        auto s = std::make_shared<FxPixelSurface>();
        s->width = static_cast<std::uint32_t>(*width);
        s->height = static_cast<std::uint32_t>(*height);
        // Four channels of 4 bytes make 16 bytes a pixel, with no padding between rows: 1920
        // pixels give 30720 bytes.
        s->bytesPerRow = static_cast<std::size_t>(s->width) * 16;
        s->format = FxPixelFormat::RGBA32Float;
        // The trailing parentheses zero the pixels, so the destination starts as transparent
        // black.
        s->pixels = std::shared_ptr<std::byte[]>(new std::byte[s->bytesPerRow * s->height]());
        return s;
    };
    FxImageTile source{{0, 0, static_cast<std::int32_t>(*width), static_cast<std::int32_t>(*height)}, 0, surface()};
    FxImageTile destination = source;
    // The copied tile still shares the source's surface; it needs pixels of its own, or the render
    // would write over its input.
    destination.ioSurface = surface();
    const std::size_t bytes = source.ioSurface->bytesPerRow * source.ioSurface->height;
    std::error_code ec;
    // The size must match exactly, because raw pixels carry no dimensions: 1920 x 1080 needs
    // 33177600 bytes.
    const auto size = std::filesystem::file_size(*input, ec);
    if (ec || size != bytes || size > kMaxInputBytes) return Fail(*input + ": not " + std::to_string(bytes) + " bytes");
    {
        std::ifstream in(*input, std::ios::binary);
        in.read(reinterpret_cast<char*>(source.ioSurface->pixels.get()), static_cast<std::streamsize>(bytes));
        // A read that comes up short sets the stream's fail state, which catches a file that
        // shrank after its size was taken.
        if (!in) return Fail(*input + ": cannot read");
    }
    // The machine's first GPU.
    const auto devices = plugin->deviceRegistryIDs();
    if (devices.empty()) return Fail("no GPU");
    // Source and destination name the same device.
    source.deviceRegistryID = destination.deviceRegistryID = devices.front();
    if (!effect->renderDestinationImage(destination, {source}, &state, FxTime{*time}, &fxError))
        return Fail("render failed: " + fxError.localizedDescription);
    const std::string temporary = *output + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(destination.ioSurface->pixels.get()), static_cast<std::streamsize>(bytes));
        if (!out) return Fail(temporary + ": cannot write");
    }
    // The stream was closed at the end of the block above, so its buffer is written out before the
    // file takes its final name. A write error seen there returns earlier and leaves an existing
    // output file alone.
    std::filesystem::rename(temporary, *output, ec);
    if (ec) return Fail(*output + ": " + ec.message());
    return 0;
}
