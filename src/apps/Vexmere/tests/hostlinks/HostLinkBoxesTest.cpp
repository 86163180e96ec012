/*
 * Checks what the host links say and ask for: argument lists, request bodies, how replies are
 * read, and the message boxes built from them. The Resolve cases run a scripted double through
 * pathTask, choose its behaviour by environment variables, and hand its stdout to the interpreting
 * functions. A fetch reply that names a file then goes on to ReadExchangeFile, which parses that
 * file or gives back a box as its error. The Premiere cases are direct calls that need no process
 * or server. Expected strings are written out, so a change of wording, button order or argument
 * order fails here.
 */
#include "HostLinkTestSupport.h"

#include "app-context/hostlinks/PremiereLink.h"
#include "app-context/hostlinks/ResolveLink.h"

#include <VxaiTesting/TestHelpers.h>
#include <gtest/gtest.h>

namespace vxai {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A box whose button list is unset gives an empty vector, so a comparison with expected labels
// fails in the ordinary way instead of dereferencing an unset list. The order is kept because
// callers compare positions too.
std::vector<std::string> Labels(const MessageBoxPars& box) {
    std::vector<std::string> out;
    if (box.buttons)
        for (const auto& b : *box.buttons) out.push_back(b.label);
    return out;
}

// Runs the Resolve link double with `args`; its reply and its recorded argv.
struct DoubleRun {
    PathTaskResult result;
    std::vector<std::vector<std::string>> recorded;
};

// Every run gets its own folder for argv.jsonl, so `recorded` holds the command lines of this run
// alone. The ScopedEnv objects are locals that outlive the pathTask call, which keeps the
// variables set while the double runs.
DoubleRun RunQuayline(const std::string& mode, const std::vector<std::string>& args, const fs::path& vxx = {}) {
    const auto dir = testing::MakeTempDir("quayline");
    testing::ScopedEnv record("VXAI_QUAYLINE_RECORD", (dir / "argv.jsonl").string());
    testing::ScopedEnv modeEnv("VXAI_QUAYLINE_MODE", mode);
    testing::ScopedEnv source("VXAI_QUAYLINE_VXX", vxx.string());
    DoubleRun run;
    run.result = pathTask((testing::DoublesDir() / "quayline_double.py").string(), args);
    // The record holds one JSON array of strings per line, one line per start of the program. If
    // the double never wrote the file, ReadText gives empty text and `recorded` stays empty, which
    // the callers' size checks catch.
    std::istringstream in(testing::ReadText(dir / "argv.jsonl"));
    for (std::string line; std::getline(in, line);) run.recorded.push_back(json::parse(line));
    return run;
}

TEST(ResolveFetch, RepliesOfTheLinkProgram) {
    const auto tmp = testing::MakeTempDir("exchange");
    const auto source = tmp / "source.json";
    testing::WriteText(source, R"({"Project Name": "Reel 5", "Tracks": []})");

    // Success: the file the program names holds the timeline.
    auto ok = RunQuayline("ok", ResolveFetchArguments(tmp), source);
    // Must stop the test on failure, since the next line indexes the first record.
    ASSERT_EQ(ok.recorded.size(), 1u);
    // The recorded list leaves out the program's own name and must match item by item, order
    // included.
    EXPECT_EQ(ok.recorded[0], (std::vector<std::string>{"-m", "fetch", "-t", tmp.string()}));
    auto reply = InterpretResolveFetchReply(ok.result.stdoutData);
    ASSERT_FALSE(reply.box);
    // An unset box means that exchangeFile can be used. The last argument, false, asks for a file
    // with nothing after its JSON value.
    auto doc = ReadExchangeFile(reply.exchangeFile, kResolveFetchProblemTitle, false);
    ASSERT_TRUE(doc);
    EXPECT_EQ((*doc)["Project Name"], "Reel 5");

    // No output: box A.
    reply = InterpretResolveFetchReply(RunQuayline("silent", ResolveFetchArguments(tmp)).result.stdoutData);
    // With empty stdout there is nothing to parse, so the general text is used, under the title of
    // fetch problems.
    ASSERT_TRUE(reply.box);
    EXPECT_EQ(reply.box->title, kResolveFetchProblemTitle);
    EXPECT_EQ(reply.box->text, "Unknown failure, please contact Vexmere AI!");
    EXPECT_EQ(reply.box->icon, 2);
    EXPECT_EQ(Labels(*reply.box), (std::vector<std::string>{"Continue", "More Info", "Send Report"}));

    // The program's own message: box B.
    reply = InterpretResolveFetchReply(RunQuayline("message", ResolveFetchArguments(tmp)).result.stdoutData);
    ASSERT_TRUE(reply.box);
    EXPECT_EQ(reply.box->text, "Resolve is not running.");

    // Success without a file: box C with empty brackets.
    reply = InterpretResolveFetchReply(RunQuayline("nopath", ResolveFetchArguments(tmp)).result.stdoutData);
    ASSERT_TRUE(reply.box);
    EXPECT_EQ(reply.box->text, "The exported timeline metadata () could not be found!");
    EXPECT_EQ(Labels(*reply.box), (std::vector<std::string>{"Continue", "Help"}));

    // Success in capitals naming a file of invalid JSON: box E naming the path.
    reply = InterpretResolveFetchReply(RunQuayline("badfile", ResolveFetchArguments(tmp)).result.stdoutData);
    // The reply itself counts as a success here. The broken content is found when the file is
    // read, so the box comes from ReadExchangeFile and not from the reply.
    ASSERT_FALSE(reply.box);
    // The capture has to exist before ReadExchangeFile runs, or the warning checked below would be
    // missed.
    testing::LogCapture log(spdlog::level::warn);
    auto bad = ReadExchangeFile(reply.exchangeFile, kResolveFetchProblemTitle, false);
    ASSERT_FALSE(bad);
    // The double learns of `tmp` through the -t argument alone, so this path also shows that it
    // worked in the folder it was given.
    EXPECT_EQ(bad.error().text, "The metadata file (" + (tmp / "bad.json").string() +
                                    ") could not be parsed! Please send it to tintwise.");
    EXPECT_EQ(bad.error().icon, 1);
    EXPECT_TRUE(log.has("json::parse failed"));

    // A named file that is not there: box D.
    reply = InterpretResolveFetchReply(RunQuayline("missing", ResolveFetchArguments(tmp)).result.stdoutData);
    auto missing = ReadExchangeFile(reply.exchangeFile, kResolveFetchProblemTitle, false);
    // The reply is again accepted without a box; a file that is absent shows up on opening, with a
    // different text from one that cannot be parsed.
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().text.find("could not be opened"), std::string::npos);
}

TEST(ResolveFetch, ReplyShapes) {
    // Four shapes that carry no usable message: valid JSON that is not an object, an object
    // without keys, a Message that is not a string, and text that is not JSON. All must end in the
    // general box, without an exception reaching the caller.
    for (const char* output : {"[1, 2]", "{}", R"({"Message": 3})", "not json"}) {
        const auto reply = InterpretResolveFetchReply(output);
        ASSERT_TRUE(reply.box) << output;
        EXPECT_EQ(reply.box->text, "Unknown failure, please contact Vexmere AI!") << output;
    }
}

TEST(ExchangeFile, TrailingTextAndEmptyFile) {
    const auto dir = testing::MakeTempDir("vxx");
    testing::WriteText(dir / "trailing.vxx", R"({"a": 1} trailing words)");
    testing::WriteText(dir / "empty.vxx", "");
    // The last argument decides about text after the first JSON value. With true, {"a": 1} is
    // taken and " trailing words" is ignored; with false, the same file is an error.
    auto value = ReadExchangeFile(dir / "trailing.vxx", kPremiereFetchProblemTitle, true);
    ASSERT_TRUE(value);
    // The json constructor turns a list of pairs whose first items are strings into an object, so
    // this is {"a": 1}.
    EXPECT_EQ(*value, json({{"a", 1}}));
    EXPECT_FALSE(ReadExchangeFile(dir / "trailing.vxx", kPremiereFetchProblemTitle, false));
    // Leniency about trailing text does not help an empty file, because there is no first value to
    // accept.
    auto empty = ReadExchangeFile(dir / "empty.vxx", kPremiereFetchProblemTitle, true);
    ASSERT_FALSE(empty);
    EXPECT_NE(empty.error().text.find("could not be parsed"), std::string::npos);
}

// The folder and the DRX file have spaces in their names on purpose: an argument that was split or
// quoted on its way to the program would change the recorded list.
TEST(ResolvePush, CommandLinesReachTheProgramExactly) {
    const auto tmp = testing::MakeTempDir("push folder");
    const auto pushFile = tmp / "ABC.json";
    testing::WriteText(pushFile, "{}");
    const auto drx = tmp / "My Grade.drx";
    testing::WriteText(drx, "drx");

    ProjectSettings::DavinciResolve plain;
    // Sets nothing but the path, so the index values expected in the third case come from defaults
    // and not from this test.
    ProjectSettings::DavinciResolve custom;
    custom.selectedDRXPath = drx;
    struct Case {
        const char* name;
        bool resolveSync;
        const ProjectSettings::DavinciResolve* settings;
        std::vector<std::string> argv;
    };
    // The push file is split in two: its folder follows -t and its bare name follows -c, so
    // tmp/ABC.json becomes "-t", tmp, "-c", "ABC.json". Passing false for resolveSync adds "-f -x
    // 2", and a chosen DRX adds --drx and --indices before -t.
    const Case cases[] = {
        {"fetched from Resolve", true, &plain, {"-m", "push", "-v", "-t", tmp.string(), "-c", "ABC.json"}},
        {"from Final Cut Pro", false, &plain,
         {"-m", "push", "-v", "-f", "-x", "2", "-t", tmp.string(), "-c", "ABC.json"}},
        {"custom DRX", true, &custom,
         {"-m", "push", "-v", "--drx", drx.string(), "--indices", "2", "3", "1", "14", "-t", tmp.string(), "-c",
          "ABC.json"}},
    };
    for (const auto& c : cases) {
        const auto args = ResolvePushArguments(c.resolveSync, *c.settings, pushFile);
        // The list is compared twice, first as built and then as the program received it, which
        // tells a wrong list from one damaged when the process was started.
        EXPECT_EQ(args, c.argv) << c.name;
        const auto run = RunQuayline("ok", args);
        ASSERT_EQ(run.recorded.size(), 1u) << c.name;
        EXPECT_EQ(run.recorded[0], c.argv) << c.name;
        const auto box = ResolvePushOutcomeBox(run.result.stdoutData);
        EXPECT_EQ(box.title, "Finished") << c.name;
    }
}

TEST(ResolvePush, Outcomes) {
    const auto tmp = testing::MakeTempDir("push");
    const auto pushFile = tmp / "P.json";
    testing::WriteText(pushFile, "{}");
    const auto args = ResolvePushArguments(true, {}, pushFile);
    struct Case {
        const char* mode;
        const char* title;
        const char* text;
    };
    // Just the "message" mode supplies its own text. A plain failure, unreadable output and no
    // output share one fallback, and all four failures share a title.
    const Case cases[] = {
        {"ok", "Finished", "Vexmere Ai has finished syncing with Resolve!"},
        {"fail", "There was a problem syncing with Resolve!", "(Unknown problem- please contact tintwise!)"},
        {"message", "There was a problem syncing with Resolve!", "No timeline open."},
        {"garbage", "There was a problem syncing with Resolve!", "(Unknown problem- please contact tintwise!)"},
        {"silent", "There was a problem syncing with Resolve!", "(Unknown problem- please contact tintwise!)"},
    };
    for (const auto& c : cases) {
        // The box is made from stdout alone, so the way the process ended has no part in the
        // outcome.
        const auto box = ResolvePushOutcomeBox(RunQuayline(c.mode, args).result.stdoutData);
        EXPECT_EQ(box.title, c.title) << c.mode;
        EXPECT_EQ(box.text, c.text) << c.mode;
    }
    // The path goes into the text as given, between quotation marks, and its space needs no
    // escaping there.
    const auto drxBox = MissingDrxBox("/gone/a b.drx", [] {});
    EXPECT_EQ(drxBox.text,
              "The custom DRX file you specified for this project (\"/gone/a b.drx\") has been moved or deleted, so "
              "the push was canceled.  Please replace it, choose a new DRX file, or use the default DRX file.");
    EXPECT_EQ(Labels(ConformQuestionBox([] {})), (std::vector<std::string>{"Manual", "Cancel"}));
}

TEST(PremiereBoxes, ErrorBoxTable) {
    struct Case {
        PremiereRemoteError kind;
        json reply;
        const char* title;
        const char* text;
    };
    // For the first three kinds the title and text are fixed and msg is ignored. For ApiError, msg
    // becomes the title: "Bad sequence". A null reply, or a msg that is the number 42, falls back
    // to "An unknown error occurred". None of these replies holds a code, hence "unknown code" in
    // the last three texts.
    const Case cases[] = {
        {PremiereRemoteError::PremiereNotRunning, json{{"msg", "Failed with connection error: x"}},
         "Premiere Not Running",
         "Make sure that the Vexmere Ai extension is installed and open in Premiere Pro.\rIf this problem persists "
         "please contact tintwise."},
        {PremiereRemoteError::NoResponse, json{{"msg", "Failed with http error: 404"}},
         "The Vexmere Ai extension did not respond",
         "Make sure that the Vexmere Ai extension is installed and open in Premiere Pro.\rIf this problem persists "
         "please contact tintwise."},
        {PremiereRemoteError::NoDataReceived, json{{"msg", "x"}}, "No data received",
         "Extension responded with no data.\rMake sure that a sequence is open and selected in Premiere.\rIf this "
         "problem persists please contact tintwise."},
        {PremiereRemoteError::RequestSetupFailed, nullptr, "An unknown error occurred",
         "unknown code\rUnknown Error\rIf this problem persists please contact tintwise."},
        {PremiereRemoteError::ApiError, json{{"msg", "Bad sequence"}}, "Bad sequence",
         "unknown code\rAPI Error\rIf this problem persists please contact tintwise."},
        {PremiereRemoteError::ApiBadParams, json{{"msg", 42}}, "An unknown error occurred",
         "unknown code\rAPI Bad Params\rIf this problem persists please contact tintwise."},
    };
    for (const auto& c : cases) {
        // Counts per case. Pressing the first button must run the callback that was passed in
        // exactly once, which ties the label "Try Again" to its action.
        int retried = 0;
        const auto box = PremiereErrorBox(c.kind, c.reply, [&] { ++retried; });
        ASSERT_TRUE(box);
        EXPECT_EQ(box->title, c.title);
        EXPECT_EQ(box->text, c.text);
        EXPECT_EQ(Labels(*box), (std::vector<std::string>{"Try Again", "Report Bug", "Cancel"}));
        (*box->buttons)[0].callback();
        EXPECT_EQ(retried, 1);
    }
    // These kinds give no box, so a caller has to test the result before using it. The cast value
    // 99 checks that a number outside the kinds above is handled the same way.
    for (auto kind : {PremiereRemoteError::NoError, PremiereRemoteError::ExtensionNotInstalled,
                      PremiereRemoteError::PluginNotInstalled, static_cast<PremiereRemoteError>(99)})
        EXPECT_FALSE(PremiereErrorBox(kind, nullptr, [] {}));
}

TEST(PremiereBoxes, RequestBodiesKeepThePathOneField) {
    // Inside a form body a bare & would start a new field and a bare + would be read as a space,
    // cutting or altering the path. So & becomes %26, = becomes %3D, + becomes %2B, % becomes %25,
    // a space %20 and a slash %2F.
    EXPECT_EQ(PremiereFetchBody("/tmp/a b&c=d+e%f.vxx"),
              "Action=getVxx&Return=File&Path=%2Ftmp%2Fa%20b%26c%3Dd%2Be%25f.vxx");
    EXPECT_EQ(PremierePushBody("/tmp/x.json"), "Action=setVxx&FilePath=%2Ftmp%2Fx.json");
    // The flag picks the middle button: true offers to go on with the fetch, false with the push.
    EXPECT_EQ(Labels(PremiereMissingInstallBox(true, [] {})),
              (std::vector<std::string>{"Run Installer", "Fetch", "Cancel"}));
    EXPECT_EQ(Labels(PremiereMissingInstallBox(false, [] {})),
              (std::vector<std::string>{"Run Installer", "Push", "Cancel"}));
}

}  // namespace
}  // namespace vxai
