// A headless OpenFX host for tests: loads a plug-in bundle, describes it or
// runs a JSON script of instance steps against it, and prints JSON. Its
// options and the script's steps are described in kUsage below, the text
// that --help prints.

#include "Pictures.h"
#include "Session.h"
#include "Util/CommandLine.h"

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

namespace {

// The neighbouring literals join into one string, so each line carries its own \n and only the
// commas separate the members: the program's name, the description, the command forms and the
// audience. The option names are spelt here and again in main's comparisons, so a new or renamed
// option needs both changed. The exit statuses promised at the end are the values main returns.
constexpr vxai::cli::Usage kUsage{
    "vxai-ofxhost",
    "A headless OpenFX host: describes the plug-in bundle's effects (describe), or runs the actions\n"
    "and renders a JSON script gives (run), printing JSON.\n"
    "\n"
    "Options:\n"
    "  --host-name N, --host-label L, --host-version a.b.c, --version-label T   the host's description\n"
    "  --omit-suite S     the host lacks that suite (repeatable)\n"
    "  --opencl           OpenCL renders on buffers, on the first OpenCL device\n"
    "  --no-extensions    a host that knows none of the vendor extensions: it refuses their names as it\n"
    "                     refuses any name the standard does not define\n"
    "  --sparse           a host that keeps only what was set, as MLT's OpenFX module does: every\n"
    "                     property never set is unknown, the plug-in's file path is not given, pictures\n"
    "                     are 16-bit ones handed over as floats with rows top-down, the output comes\n"
    "                     back in 16-bit steps, renders are on the CPU only; the process ends without\n"
    "                     the unload action, the binary still mapped\n"
    "\n"
    "A script: {\"plugin\": 0, \"steps\": [ ... ]}, each step one of\n"
    "  {\"op\": \"create\", \"instance\": \"a\", \"context\": \"Filter\", \"project\": \"saved.json\"}\n"
    "       (its result also gives the seconds the create action took: \"seconds\")\n"
    "  {\"op\": \"set\", \"instance\": \"a\", \"param\": \"gain\", \"value\": 2.0, \"time\": 0}\n"
    "  {\"op\": \"set\", ..., \"value\": {\"keys\": {\"0\": 1.0, \"10\": 2.0}}}\n"
    "  {\"op\": \"press\", \"instance\": \"a\", \"param\": \"button\"}\n"
    "  {\"op\": \"get\", \"instance\": \"a\", \"param\": \"gain\", \"props\": \"gain\"}\n"
    "  {\"op\": \"render\", \"instance\": \"a\", \"time\": 0, \"input\": {picture}, \"thumbnail\": false,\n"
    "   \"abortAfter\": -1, \"forceRender\": false, \"pixels\": true, \"output\": \"out.exr\", \"opencl\": false,\n"
    "   \"outputDepth\": \"OfxBitDepthFloat\", \"outputComponents\": \"OfxImageComponentRGBA\",\n"
    "   \"sourceDepth\": ..., \"sourceComponents\": ...,   (declared formats; the pixels stay RGBA floats)\n"
    "   \"cpus\": 0}   (the CPU count the multithread suite reports during the render, 1 to 64; 0: this\n"
    "                machine's, at most 8)\n"
    "       a picture: {\"width\": W, \"height\": H, \"origin\": [x, y], \"pixels\": [[r, g, b, a], ...]}\n"
    "       (rows from the bottom), or \"ramp\": true (red across, green up, blue 0.5), or \"fill\": [r, g,\n"
    "       b, a] (grey 0.18 when none is given), or {\"file\": \"in.exr\", \"origin\": [x, y]}\n"
    "       render layout: \"window\": [x1, y1, x2, y2] (a part of the picture), \"scale\": 0.5 (the render\n"
    "       scale), \"rowPadding\": floats of padding after each row, \"negativeRows\": true (rows top-down,\n"
    "       negative row bytes; in an OpenCL render the buffer holds the rows as they lie in memory, so\n"
    "       the bounds' first row is its last); then \"paddingIntact\" says whether the plug-in left the\n"
    "       padding alone; \"tiles\": [columns, rows] renders the window as that grid of render windows,\n"
    "       one render action each within one render pass (\"tileStatuses\" lists their answers)\n"
    "  {\"op\": \"regionsOfInterest\", \"instance\": \"a\", \"time\": 0, \"region\": [x1, y1, x2, y2]}\n"
    "  {\"op\": \"framesNeeded\", \"instance\": \"a\", \"time\": 3}   (the plug-in's answers, or the defaults)\n"
    "  {\"op\": \"renders\", \"renders\": [{render step}, ...]}   (each on a thread of its own, at once as far\n"
    "       as the plug-in's render thread safety allows; \"results\" in the order given)\n"
    "  {\"op\": \"wait\", \"seconds\": 0.5}\n"
    "  {\"op\": \"touch\", \"file\": \"reached\"}   (makes the file: the run got here)\n"
    "  {\"op\": \"waitFile\", \"file\": \"go\", \"seconds\": 30}   (until a test makes the file; \"found\")\n"
    "  {\"op\": \"save\", \"instance\": \"a\", \"file\": \"project.json\"}\n"
    "  {\"op\": \"action\", \"action\": \"OfxActionPurgeCaches\", \"handle\": \"instance|descriptor|null|stale\"}\n"
    "  {\"op\": \"destroy\", \"instance\": \"a\"}\n"
    "  {\"op\": \"reload\"}   (destroys the instances, unloads, dlcloses, then maps, loads and describes\n"
    "       again)\n"
    "Every result carries the plug-in's statuses; values the plug-in sets itself come back to it as\n"
    "instance changes of reason OfxChangePluginEdited, and values it sets inside a render are listed\n"
    "under \"setInRender\". A render also reports what the plug-in changed of the clip preferences\n"
    "(\"clipPreferencesSet\"), its answer to the GPU-memory question when it says it can give one\n"
    "(\"vramRequirement\"), and the thread count of its last multithread call (\"threadsAsked\", 0 when\n"
    "it made none). A step the host cannot carry out answers {\"error\": reason}.\n"
    "Exit status: 0 when the run completed (whatever the plug-in answered), 1 when the bundle could\n"
    "not be loaded, 2 for a bad command line or script.",
    "vxai-ofxhost [--host-name N] [--host-label L] [--host-version a.b.c] [--version-label T]\n"
    "             [--omit-suite S]... [--opencl] [--no-extensions] [--sparse] describe BUNDLE\n"
    "vxai-ofxhost [options as above] run BUNDLE SCRIPT.json",
    vxai::cli::Audience::eTesting};

// The refusals of a bad command line in main all return through here, so they share one text and
// one exit status. A script that cannot be used is reported separately, with its own message.
int Usage() { return vxai::cli::UsageError(kUsage); }

// Reads up to three dot-separated numbers and fills the missing ones with 0, so "2.1" gives {2, 1,
// 0} and "7" gives {7, 0, 0}. On false, out may already hold the parts read before the bad one, so
// a caller must not use it then; main leaves with the usage error.
bool ParseVersion(const std::string& text, std::vector<int>& out) {
    out.clear();
    std::size_t start = 0;
    // The test is <= so that a trailing dot is caught: for "2." the second pass starts at 2, which
    // equals the length, finds an empty part and refuses it. With < the text would pass as 2.0.0,
    // and an empty text as 0.0.0.
    while (start <= text.size() && out.size() < 3) {
        const std::size_t dot = text.find('.', start);
        const std::string part = text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        // These checks keep std::stoi from throwing: a part has one to six digits, at most 999999,
        // which fits an int. The digit test also refuses signs and spaces, which std::stoi would
        // accept in front of a number.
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
    // A value coming back means the run is already settled, and it becomes the exit status before
    // any option is read.
    if (const auto done = vxai::cli::CheckArguments(argc, argv, kUsage)) return *done;
    vxai::ofxhost::HostSettings settings;
    std::vector<std::string> rest;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Moves the loop's own index on, so the value is not looked at again as an argument. It
        // takes whatever comes next, even a text starting with dashes: "--host-name --opencl"
        // names the host "--opencl" and leaves OpenCL off. Null means the option was the last
        // argument.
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
            // Has to come before the assignments below, since building a std::string from a null
            // pointer is undefined.
            if (!v) return Usage();
            if (a == "--host-name") settings.name = v;
            else if (a == "--host-label") settings.label = v;
            else if (a == "--version-label") settings.versionLabel = v;
            else if (a == "--omit-suite") settings.omittedSuites.insert(v);
            else if (!ParseVersion(v, settings.version)) return Usage();
        } else {
            // Anything not matched above is kept in order, so options may stand before, between or
            // after the command, the bundle and the script.
            rest.push_back(a);
        }
    }
    // Guards the reads of rest[0] and rest[1] that follow.
    if (rest.size() < 2) return Usage();
    const std::string command = rest[0];
    // The counts are exact: describe takes the bundle alone, run the bundle and a script, and one
    // argument too many is refused like one too few.
    if (!((command == "describe" && rest.size() == 2) || (command == "run" && rest.size() == 3))) return Usage();

    // Read before the session exists, so an unusable script ends with status 2 without the bundle
    // being loaded. For describe it stays null and is not used.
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
        // Lives inside the try block, so its destructor runs after the result has been printed and
        // flushed, or, when something throws, before the handler below is entered.
        vxai::ofxhost::Session session(rest[1], settings);
        const nlohmann::json out = command == "describe" ? session.describeAll() : session.run(script);
        std::cout << out.dump(1) << std::endl;
    } catch (const std::exception& e) {
        // The reason goes to standard output as JSON, for a program reading the results, and to
        // standard error as plain text. This covers any std::exception from the constructor, the
        // describe or run call, or the printing, and each ends with status 1.
        std::cout << nlohmann::json{{"error", e.what()}}.dump() << std::endl;
        std::fprintf(stderr, "vxai-ofxhost: %s\n", e.what());
        return 1;
    }
    return 0;
}
