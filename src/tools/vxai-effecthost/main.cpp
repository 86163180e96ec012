// vxai-effecthost: loads an effect shared object and drives it as a host.
//
//   vxai-effecthost [--plugin PATH] params
//   vxai-effecthost [--plugin PATH] render|smart-render [--width W] [--height H] [--format F] [--bottom-up]
//                   [--premiere] [--set I=V]... [--text I=T]... [--in FILE --out FILE]
//   vxai-effecthost [--plugin PATH] change INDEX [--set I=V]... [--text I=T]...
//   vxai-effecthost [--plugin PATH] arb ID new|print|flatten|scan [TEXT]
//   vxai-effecthost [--plugin PATH] gpu-render [--width W] [--height H] [--half] [--set I=V]... [--text I=T]...
//                   [--in FILE --out FILE]
//   vxai-effecthost vxx-json TEXT | dir-binary JSON | dir-read HEX
//
// Results are one JSON object on standard output; the exit status is 0 when
// the effect answered 0, 1 otherwise, 2 for a usage error. With --in and
// --out the frame rendered is the file's pixels (raw R, G, B, A 32-bit
// floats, rows packed, the top row first; in the frame's format as the host
// stores them), and the whole rendered frame is written to --out the same way.

#include "EffectHost/EffectHost.h"
#include "Util/CommandLine.h"
#include "Util/Log.h"
#include "VXEntry/VXx.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

using namespace vxai::effecthost;
using nlohmann::json;

namespace {

// Packs the four characters in order, so "ae32" becomes the code of 'a', 'e', '3', '2'. A name of
// another length gives 0; a four-character name is not checked against the known formats.
std::uint32_t FormatCode(const std::string& name) {
    if (name.size() != 4) return 0;
    return VXAI_FOURCC(name[0], name[1], name[2], name[3]);
}

// The command line after parsing. `args` keeps the plain words in their order: args[0] is the
// command and the rest are its operands. `sets` and `texts` only wait here, since the parameters
// they address exist once the effect has declared them.
struct Options {
    std::string plugin = VXAI_VX_ENGINE_PLUGIN;
    std::vector<std::string> args;
    std::vector<std::pair<int, double>> sets;
    std::vector<std::pair<int, std::string>> texts;
    int width = 64, height = 32;
    std::string format = "ae32";
    bool bottomUp = false, premiere = false, half = false;
    std::string in, out;  // raw RGBA float frames
};

// The raw RGBA float frame of --in: exactly width x height pixels.
std::vector<float> ReadFrame(const std::string& path, int width, int height) {
    // Widened before multiplying: the largest frame main admits, 16384 x 16384, has 1073741824
    // floats, and its 4294967296 bytes no longer fit 32 bits. The default 64 x 32 frame is 8192
    // floats, 32768 bytes.
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    const std::string wrong = path + " is not " + std::to_string(count * 4) + " bytes of RGBA floats";
    std::error_code ec;
    // The size is compared before the buffer is allocated, so a short or an overlong file is
    // refused cheaply. A file that cannot be examined sets `ec` and ends in the same message.
    if (std::filesystem::file_size(path, ec) != count * 4 || ec) throw std::invalid_argument(wrong);
    std::ifstream in(path, std::ios::binary);
    std::vector<float> px(count);
    if (!in || !in.read(reinterpret_cast<char*>(px.data()), static_cast<std::streamsize>(count * 4)))
        throw std::invalid_argument(wrong);
    return px;
}

// Writes beside the target and renames at the end, so a failed write throws with the file at
// `path` still as it was. The ".part" file then stays behind.
void WriteFrame(const std::string& path, const std::vector<float>& px) {
    const std::string temporary = path + ".part";
    {
        // The block closes the stream before the rename below.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(px.data()), static_cast<std::streamsize>(px.size() * 4));
        // Output is buffered, so a full disk may show only at the flush; the stream's destructor
        // would swallow it. A file that could not be opened is caught here too.
        if (!out.flush()) throw std::runtime_error("cannot write " + temporary);
    }
    std::filesystem::rename(temporary, path);
}

// Two digits make one byte: "0aff" gives 0a and ff. A single digit left at the end is ignored, and
// a pair that does not begin as a number makes std::stoi throw, which main turns into status 2.
std::vector<std::byte> FromHex(const std::string& hex) {
    std::vector<std::byte> out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<std::byte>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

// Two lowercase digits per byte in memory order, so a 32-bit 1 on a little-endian machine reads
// "01000000". With n of 0 the pointer is not read and the text is empty.
std::string ToHex(const void* p, std::size_t n) {
    std::string out;
    char b[3];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%02x", static_cast<const unsigned char*>(p)[i]);
        out += b;
    }
    return out;
}

// Must run after paramsSetup, which declares the parameters. Numbers go first and texts second,
// each in command-line order, so a repeated index is set again by the later option.
void Apply(Host& host, const Options& o) {
    for (const auto& [i, v] : o.sets) host.setValue(i, v);
    for (const auto& [i, t] : o.texts) host.setText(i, t);
}

// `d.u` holds a different member for each parameter type, so the type decides which one may be
// read. Types without a case below give only the common fields. Labels and choices come from the
// host's own copies in Param.
json Definition(const Param& p, int index) {
    const PF_ParamDef& d = p.def;
    json j = {{"index", index}, {"id", d.uu_id}, {"type", d.param_type}, {"name", d.name},
              {"ui_flags", d.ui_flags}, {"flags", d.flags}};
    switch (d.param_type) {
        case PF_Param_FLOAT_SLIDER:
            j["min"] = d.u.fs_d.valid_min;
            j["max"] = d.u.fs_d.valid_max;
            j["slider_min"] = d.u.fs_d.slider_min;
            j["slider_max"] = d.u.fs_d.slider_max;
            j["default"] = d.u.fs_d.dephault;
            j["value"] = d.u.fs_d.value;
            j["precision"] = d.u.fs_d.precision;
            j["curve_tolerance"] = d.u.fs_d.curve_tolerance;
            break;
        case PF_Param_SLIDER:
            j["min"] = d.u.sd.valid_min;
            j["max"] = d.u.sd.valid_max;
            j["default"] = d.u.sd.dephault;
            break;
        case PF_Param_CHECKBOX: j["label"] = p.label; j["default"] = static_cast<int>(d.u.bd.dephault); break;
        case PF_Param_BUTTON: j["label"] = p.label; break;
        case PF_Param_POPUP: j["choices"] = p.choices; j["count"] = d.u.pd.num_choices; break;
        case PF_Param_ARBITRARY_DATA: {
            const auto bytes = HandleBytes(d.u.arb_d.value);
            j["default_hex"] = ToHex(bytes.data(), bytes.size());
            break;
        }
        default: break;
    }
    return j;
}

// Runs one command and returns the exit status. The first three commands work on text and bytes
// alone and return before any plug-in is loaded. A missing operand makes args.at throw, which main
// reports as status 2.
int Run(Options& o) {
    const std::string cmd = o.args.at(0);
    json out;
    if (cmd == "vxx-json") {
        VXx::Parameters p;
        // A failed parse shows only in "ok"; the exit status stays 0, and "json" and "hex" then
        // show whatever the parse left in `p`.
        out["ok"] = VXx::from_json(o.args.at(1), p);
        out["json"] = VXx::to_json(p);
        out["hex"] = ToHex(&p, sizeof p);
        std::cout << out.dump() << "\n";
        return 0;
    }
    if (cmd == "dir-binary") {
        VXx::ResourceDirectory dir;
        out["ok"] = VXx::from_json(o.args.at(1), dir);
        // The buffer is sized from the parsed directory, so this has to follow from_json.
        // "written" is what write returned, while "hex" shows the whole buffer.
        std::vector<std::byte> buf(dir.bytes());
        out["written"] = dir.write(buf.data(), buf.size());
        out["hex"] = ToHex(buf.data(), buf.size());
        out["json"] = VXx::to_json(dir);
        std::cout << out.dump() << "\n";
        return 0;
    }
    if (cmd == "dir-read") {
        VXx::ResourceDirectory dir;
        const auto bytes = FromHex(o.args.at(1));
        out["ok"] = dir.read(bytes.data(), bytes.size());
        out["json"] = VXx::to_json(dir);
        std::cout << out.dump() << "\n";
        return 0;
    }

    // Declared before the host, and so destroyed after it: Host keeps a reference to the plug-in.
    Plugin plugin(o.plugin);
    Host host(plugin, o.premiere);
    PF_Err err = host.globalSetup();
    // Parameters are declared only after a successful global setup; an error from either ends the
    // run with status 1 and the effect's message.
    if (!err) err = host.paramsSetup();
    if (err) {
        std::cout << json{{"err", err}, {"message", host.message()}}.dump() << "\n";
        return 1;
    }
    Apply(host, o);
    if (cmd == "params") {
        out = json::array();
        // "index" is the position in the host's list, the number that --set and --text take; "id"
        // is the effect's own.
        for (std::size_t i = 0; i < host.params().size(); ++i) out.push_back(Definition(host.params()[i], static_cast<int>(i)));
        std::cout << out.dump() << "\n";
        return 0;
    }
    if (cmd == "render" || cmd == "smart-render") {
        const std::uint32_t f = FormatCode(o.format);
        // Input and result share size, format and row order.
        World in = World::Make(o.width, o.height, f, o.bottomUp), result = World::Make(o.width, o.height, f, o.bottomUp);
        const std::vector<float> given = o.in.empty() ? std::vector<float>{} : ReadFrame(o.in, o.width, o.height);
        for (int y = 0; y < o.height; ++y) {
            for (int x = 0; x < o.width; ++x) {
                // Four floats per pixel, rows packed: in a 64-wide frame pixel (3, 2) starts at (2
                // * 64 + 3) * 4 = 524.
                const std::size_t i = (static_cast<std::size_t>(y) * o.width + x) * 4;
                // Without --in the picture is a ramp: red grows to the right, green downwards.
                // Pixel (32, 8) of 64 x 32 is 0.5, 0.25, 0.5, 1.
                in.setPixel(x, y, given.empty() ? std::array<float, 4>{static_cast<float>(x) / o.width,
                                                                      static_cast<float>(y) / o.height, 0.5f, 1.0f}
                                                : std::array<float, 4>{given[i], given[i + 1], given[i + 2],
                                                                      given[i + 3]});
            }
        }
        err = cmd == "render" ? host.render(in, result) : host.smartRender(in, result);
        out = {{"err", err}, {"message", host.message()}, {"shown", host.messageShown()}};
        json px = json::array();
        // Samples the middle column about four times: height 32 gives rows 0, 8, 16 and 24. Below
        // height 4 the division gives 0, and without the minimum of 1 the loop would not end.
        for (int y = 0; y < o.height; y += std::max(1, o.height / 4)) {
            const auto p = result.pixel(o.width / 2, y);
            px.push_back({p[0], p[1], p[2], p[3]});
        }
        out["pixels"] = px;
        if (!o.out.empty()) {
            std::vector<float> all;
            all.reserve(static_cast<std::size_t>(o.width) * o.height * 4);
            for (int y = 0; y < o.height; ++y) {
                for (int x = 0; x < o.width; ++x) {
                    // pixel() counts y from the top row, so the file starts with the top row for
                    // bottom-up worlds too.
                    for (float v : result.pixel(x, y)) all.push_back(v);
                }
            }
            WriteFrame(o.out, all);
        }
    } else if (cmd == "change") {
        err = host.userChanged(std::stoi(o.args.at(1)));
        out = {{"err", err}, {"message", host.message()}};
        json changed = json::array();
        for (std::size_t i = 0; i < host.params().size(); ++i) {
            if (host.params()[i].changed) changed.push_back(i);
        }
        out["changed"] = changed;
        // These texts are reported whether or not their parameters were marked as changed.
        for (int i : {49, 50, 51}) out["text" + std::to_string(i)] = host.text(i);
    } else if (cmd == "arb") {
        PF_ArbParamsExtra extra{};
        extra.id = static_cast<int16_t>(std::stoi(o.args.at(1)));
        const std::string fn = o.args.at(2);
        // The same number serves as the id told to the effect and as the index into the host's
        // list; one outside the list throws.
        PF_Handle value = host.param(extra.id).def.u.arb_d.value;
        if (fn == "print") {
            // Printing takes two calls: the first fills `size`, the second writes the text. The
            // buffer has one zeroed byte more than `size`, so the result ends as a C string even
            // if the effect writes no terminator.
            std::uint32_t size = 0;
            extra.which_function = PF_Arbitrary_PRINT_SIZE_FUNC;
            extra.u.print_size_func_params = {nullptr, value, &size};
            err = host.arbitrary(extra);
            std::vector<char> buf(size + 1, '\0');
            extra.which_function = PF_Arbitrary_PRINT_FUNC;
            extra.u.print_func_params = {nullptr, 0, value, size, buf.data()};
            if (!err) err = host.arbitrary(extra);
            out = {{"err", err}, {"print_size", size}, {"text", std::string(buf.data())}};
        } else if (fn == "flatten") {
            // Size first, then the bytes, as for print; the result is binary, so no byte is added
            // for a terminator.
            std::uint32_t size = 0;
            extra.which_function = PF_Arbitrary_FLAT_SIZE_FUNC;
            extra.u.flat_size_func_params = {nullptr, value, &size};
            err = host.arbitrary(extra);
            std::vector<char> buf(size);
            extra.which_function = PF_Arbitrary_FLATTEN_FUNC;
            extra.u.flatten_func_params = {nullptr, value, size, buf.data()};
            if (!err) err = host.arbitrary(extra);
            out = {{"err", err}, {"size", size}, {"hex", ToHex(buf.data(), buf.size())}};
        } else if (fn == "scan") {
            const std::string text = o.args.at(3);
            PF_Handle result = nullptr;
            extra.which_function = PF_Arbitrary_SCAN_FUNC;
            // The length passed counts the terminating zero: "abc" is handed over as 4.
            extra.u.scan_func_params = {nullptr, text.c_str(), static_cast<uint32_t>(text.size() + 1), &result};
            err = host.arbitrary(extra);
            // The bytes are copied out before the handle the effect returned is released below.
            const auto bytes = HandleBytes(result);
            out = {{"err", err}, {"hex", ToHex(bytes.data(), bytes.size())}};
            DisposeHandle(result);
        } else {
            return 2;
        }
    } else if (cmd == "gpu-render") {
        // Takes its parameter values from `host`, so the --set and --text values applied above
        // reach the GPU filter.
        GPUHost gpu(plugin, host);
        err = gpu.registerFilter(0);
        if (!err) err = gpu.createInstance();
        out = {{"err", err}};
        if (!err) {
            GPUFrame frame;
            frame.format = o.half ? PrPixelFormat_GPU_BGRA_4444_16f : PrPixelFormat_GPU_BGRA_4444_32f;
            // Four components of 2 or 4 bytes, without padding: a 64-wide row is 512 bytes in half
            // and 1024 in full precision. The flat texel numbering below relies on rows following
            // each other directly.
            frame.rowBytes = o.width * (o.half ? 8 : 16);
            // Height comes before width here. The 16384 limit in main keeps both within 16 bits.
            frame.bounds = {0, 0, static_cast<int16_t>(o.height), static_cast<int16_t>(o.width)};
            frame.buffer = std::make_shared<vxai::vxengine::MetalBuffer>(
                static_cast<std::size_t>(frame.rowBytes) * static_cast<std::size_t>(o.height), 0);
            // The host's GPU frames hold B, G, R, A texels.
            const std::size_t texels = static_cast<std::size_t>(o.width) * o.height;
            auto* bytes = frame.buffer->contents();
            // Address of component `c` of texel `t`: for t = 2, c = 1 the offset is 2 * 16 + 4 =
            // 36 bytes, or 2 * 8 + 2 = 18 with --half.
            auto texel = [&](std::size_t t, int c) { return bytes + t * (o.half ? 8 : 16) + c * (o.half ? 2 : 4); };
            // Maps file order R, G, B, A to the slot in the texel: red (0) goes to slot 2, blue
            // (2) to slot 0. Reading back uses the same table.
            static constexpr int kSlot[4] = {2, 1, 0, 3};
            if (!o.in.empty()) {
                const std::vector<float> given = ReadFrame(o.in, o.width, o.height);
                for (std::size_t t = 0; t < texels; ++t) {
                    for (int c = 0; c < 4; ++c) {
                        const float v = given[t * 4 + c];
                        if (o.half) {
                            // Half precision rounds: 0.1 is stored as 0.0999755859375, so with
                            // --half even untouched pixels can differ from the input file.
                            const auto h = static_cast<_Float16>(v);
                            std::memcpy(texel(t, kSlot[c]), &h, 2);
                        } else {
                            std::memcpy(texel(t, kSlot[c]), &v, 4);
                        }
                    }
                }
            }
            // The filter works in place: the frame that held the input is read back below as the
            // result.
            err = gpu.render(frame, 0);
            out["err"] = err;
            // After a failed render no file is written.
            if (!o.out.empty() && !err) {
                std::vector<float> all(texels * 4);
                for (std::size_t t = 0; t < texels; ++t) {
                    for (int c = 0; c < 4; ++c) {
                        if (o.half) {
                            _Float16 h;
                            std::memcpy(&h, texel(t, kSlot[c]), 2);
                            all[t * 4 + c] = static_cast<float>(h);
                        } else {
                            std::memcpy(&all[t * 4 + c], texel(t, kSlot[c]), 4);
                        }
                    }
                }
                WriteFrame(o.out, all);
            }
        }
    } else {
        return 2;
    }
    std::cout << out.dump() << "\n";
    return err ? 1 : 0;
}

constexpr vxai::cli::Usage kUsage{
    "vxai-effecthost",
    "Loads the effect plug-in's shared object and drives it as a video host does; the result is one\n"
    "JSON object on standard output (status 0 when the effect answered 0, 1 otherwise).",
    "vxai-effecthost [--plugin PATH] params\n"
    "vxai-effecthost [--plugin PATH] render|smart-render [--width W] [--height H] [--format F] [--bottom-up]\n"
    "                [--premiere] [--set I=V]... [--text I=T]... [--in FILE --out FILE]\n"
    "vxai-effecthost [--plugin PATH] change INDEX [--set I=V]... [--text I=T]...\n"
    "vxai-effecthost [--plugin PATH] arb ID new|print|flatten|scan [TEXT]\n"
    "vxai-effecthost [--plugin PATH] gpu-render [--width W] [--height H] [--half] [--set I=V]... [--text I=T]...\n"
    "                [--in FILE --out FILE]\n"
    "vxai-effecthost vxx-json TEXT | dir-binary JSON | dir-read HEX",
    vxai::cli::Audience::eTesting};

}  // namespace

// Parses the options, then hands over to Run. Exceptions from the parsing, the frame files or
// loading the plug-in end in the handler below as a message on standard error and status 2.
int main(int argc, char** argv) {
    if (const auto done = vxai::cli::CheckArguments(
            argc, argv, kUsage,
            {"--plugin=", "--width=", "--height=", "--format=", "--bottom-up", "--premiere", "--half", "--set=",
             "--text=", "--in=", "--out="}))
        return *done;
    Options o;
    try {
        // Standard output is the result; the plug-in's log lines go to standard error.
        vxai::LogSettings log;
        log.consoleToStderr = true;
        vxai::InitializeLogging(log);
        for (int i = 1; i < argc; ++i) {
            const std::string a = argv[i];
            // Takes the following argument and moves `i` past it, so the loop does not see the
            // value again as a word of its own.
            auto next = [&]() -> std::string {
                if (i + 1 >= argc) throw std::invalid_argument(a + " needs a value");
                return argv[++i];
            };
            auto pair = [&](const std::string& v) {
                // Splits at the first '=', so a text may contain more of them: "49=a=b" is index
                // 49 with "a=b".
                const auto eq = v.find('=');
                if (eq == std::string::npos) throw std::invalid_argument(a + " needs I=V");
                return std::pair{std::stoi(v.substr(0, eq)), v.substr(eq + 1)};
            };
            if (a == "--plugin") o.plugin = next();
            else if (a == "--width") o.width = std::stoi(next());
            else if (a == "--height") o.height = std::stoi(next());
            else if (a == "--format") o.format = next();
            else if (a == "--bottom-up") o.bottomUp = true;
            else if (a == "--premiere") o.premiere = true;
            else if (a == "--half") o.half = true;
            else if (a == "--in") o.in = next();
            else if (a == "--out") o.out = next();
            else if (a == "--set") {
                auto [i2, v] = pair(next());
                o.sets.emplace_back(i2, std::stod(v));
            } else if (a == "--text") {
                o.texts.push_back(pair(next()));
            } else {
                // Anything unmatched is a plain word, so the command and its operands may stand
                // before, between or after the options.
                o.args.push_back(a);
            }
        }
        // --in and --out go together: giving just one is a usage error. The size limits are
        // checked before any frame is allocated.
        if (o.args.empty() || o.width <= 0 || o.height <= 0 || o.width > 16384 || o.height > 16384 ||
            o.in.empty() != o.out.empty())
            return vxai::cli::UsageError(kUsage);
        return Run(o);
    } catch (const std::exception& e) {
        std::cerr << "vxai-effecthost: " << e.what() << "\n";
        return 2;
    }
}
