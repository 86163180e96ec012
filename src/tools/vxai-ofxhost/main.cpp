// A headless OpenFX host for tests: loads a plug-in bundle, describes it or
// runs a JSON script of instance steps against it, and prints JSON.
//
//   vxai-ofxhost [options] describe <bundle>
//   vxai-ofxhost [options] run <bundle> <script.json>
// options:
//   --host-name <name> --host-label <label> --host-version <a.b.c> --version-label <text>
//   --omit-suite <suite name>   (repeatable: the host then lacks that suite)
//   --opencl                    (OpenCL renders on buffers, on the first OpenCL device)
//   --no-extensions             (a host that knows none of the vendor extensions: it refuses their
//                                names as it refuses any name the standard does not define)
//   --sparse                    (a host that keeps only what was set, as MLT's OpenFX module does:
//                                every property never set is unknown, the plug-in's file path is not
//                                given, pictures are 16-bit ones handed over as floats with rows
//                                top-down; the output comes back in 16-bit steps; the process ends
//                                without the unload action, the binary still mapped)
//
// A script: {"plugin": 0, "steps": [ ... ]}, each step one of
//   {"op": "create", "instance": "a", "context": "Filter", "project": "saved.json"}
//        (its result also gives the seconds the create action took: "seconds")
//   {"op": "set", "instance": "a", "param": "gain", "value": 2.0, "time": 0}
//   {"op": "set", ..., "value": {"keys": {"0": 1.0, "10": 2.0}}}
//   {"op": "press", "instance": "a", "param": "button"}
//   {"op": "get", "instance": "a", "param": "gain", "props": "gain"}
//   {"op": "render", "instance": "a", "time": 0, "input": {picture}, "thumbnail": false,
//    "abortAfter": -1, "forceRender": false, "pixels": true, "output": "out.exr", "opencl": false,
//    "outputDepth": "OfxBitDepthFloat", "outputComponents": "OfxImageComponentRGBA",
//    "sourceDepth": ..., "sourceComponents": ...,   (declared formats; the pixels stay RGBA floats)
//    "cpus": 0}   (the CPU count the multithread suite reports during the render, 1 to 64; 0: this machine's, at most 8)
//        render layout: "window": [x1, y1, x2, y2] (a part of the picture), "scale": 0.5 (the render
//        scale), "rowPadding": floats of padding after each row, "negativeRows": true (rows top-down,
//        negative row bytes; in an OpenCL render the buffer holds the rows as they lie in memory, so
//        the bounds' first row is its last); then "paddingIntact" says whether the plug-in left the
//        padding alone; "tiles": [columns, rows] renders the window as that grid of render windows,
//        one render action each within one render pass ("tileStatuses" lists their answers)
//   {"op": "regionsOfInterest", "instance": "a", "time": 0, "region": [x1, y1, x2, y2]}
//   {"op": "framesNeeded", "instance": "a", "time": 3}   (the plug-in's answers, or the defaults)
//   {"op": "renders", "renders": [{render step}, ...]}   (each on a thread of its own, at once as far
//        as the plug-in's render thread safety allows; "results" in the order given)
//   {"op": "wait", "seconds": 0.5}
//   {"op": "touch", "file": "reached"}   (makes the file: the run got here)
//   {"op": "waitFile", "file": "go", "seconds": 30}   (until a test makes the file; "found")
//   {"op": "save", "instance": "a", "file": "project.json"}
//   {"op": "action", "action": "OfxActionPurgeCaches", "handle": "instance|descriptor|null|stale"}
//   {"op": "destroy", "instance": "a"}
//   {"op": "reload"}   (destroys the instances, unloads, dlcloses, then maps, loads and describes again)
// Every result carries the plug-in's statuses; values the plug-in sets
// itself come back to it as instance changes of reason OfxChangePluginEdited,
// and values it sets inside a render are listed under "setInRender". A render
// also reports what the plug-in changed of the clip preferences
// ("clipPreferencesSet"), its answer to the GPU-memory question when it says
// it can give one ("vramRequirement"), and the thread count of its last
// multithread call ("threadsAsked", 0 when it made none).
// Exit status: 0 when the run completed (whatever the plug-in answered),
// 1 when the bundle could not be loaded, 2 for a bad command line or script.

#include "Pictures.h"
#include "Session.h"
#include "Util/CommandLine.h"

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr vxai::cli::Usage kUsage{
    "vxai-ofxhost",
    "A headless OpenFX host: describes the plug-in bundle's effects (describe), or runs the actions\n"
    "and renders a JSON script gives (run), printing JSON. --sparse makes it a host that keeps only\n"
    "the properties that were set, gives no plug-in file path, hands 16-bit pictures as floats and\n"
    "ends without unloading the plug-in.",
    "vxai-ofxhost [--host-name N] [--host-label L] [--host-version a.b.c] [--version-label T]\n"
    "             [--omit-suite S]... [--opencl] [--no-extensions] [--sparse] describe BUNDLE\n"
    "vxai-ofxhost [options as above] run BUNDLE SCRIPT.json",
    vxai::cli::Audience::eTesting};

int Usage() { return vxai::cli::UsageError(kUsage); }

bool ParseVersion(const std::string& text, std::vector<int>& out) {
    out.clear();
    std::size_t start = 0;
    while (start <= text.size() && out.size() < 3) {
        const std::size_t dot = text.find('.', start);
        const std::string part = text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (part.empty() || part.size() > 6 || part.find_first_not_of("0123456789") != std::string::npos) return false;
        out.push_back(std::stoi(part));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    while (out.size() < 3) out.push_back(0);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (const auto done = vxai::cli::CheckArguments(argc, argv, kUsage)) return *done;
    vxai::ofxhost::HostSettings settings;
    std::vector<std::string> rest;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (a == "--opencl") {
            settings.openCL = true;
        } else if (a == "--no-extensions") {
            settings.extensions = false;
        } else if (a == "--sparse") {
            settings.sparse = true;
        } else if (a == "--host-name" || a == "--host-label" || a == "--host-version" || a == "--version-label" ||
            a == "--omit-suite") {
            const char* v = next();
            if (!v) return Usage();
            if (a == "--host-name") settings.name = v;
            else if (a == "--host-label") settings.label = v;
            else if (a == "--version-label") settings.versionLabel = v;
            else if (a == "--omit-suite") settings.omittedSuites.insert(v);
            else if (!ParseVersion(v, settings.version)) return Usage();
        } else {
            rest.push_back(a);
        }
    }
    if (rest.size() < 2) return Usage();
    const std::string command = rest[0];
    if (!((command == "describe" && rest.size() == 2) || (command == "run" && rest.size() == 3))) return Usage();

    nlohmann::json script;
    if (command == "run") {
        try {
            script = vxai::ofxhost::ReadJsonFile(rest[2]);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "vxai-ofxhost: %s\n", e.what());
            return 2;
        }
        if (!script.is_object()) {
            std::fprintf(stderr, "vxai-ofxhost: the script must be a JSON object\n");
            return 2;
        }
    }
    try {
        vxai::ofxhost::Session session(rest[1], settings);
        const nlohmann::json out = command == "describe" ? session.describeAll() : session.run(script);
        std::cout << out.dump(1) << std::endl;
    } catch (const std::exception& e) {
        std::cout << nlohmann::json{{"error", e.what()}}.dump() << std::endl;
        std::fprintf(stderr, "vxai-ofxhost: %s\n", e.what());
        return 1;
    }
    return 0;
}
