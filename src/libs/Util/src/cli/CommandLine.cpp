#include "Util/CommandLine.h"

#include <cstdio>
#include <span>

namespace vxai::cli {
namespace {

bool IsHelp(std::string_view a) { return a == "-h" || a == "--help"; }

void Print(std::FILE* to, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), to);
    std::fflush(to);
}

// Qt's own options (QApplication takes each with one dash or two), with a
// trailing '=' where a value follows, as in `options`.
constexpr std::string_view kQtOptions[] = {
    "--platform=",  "--platformpluginpath=", "--platformtheme=", "--plugin=",   "--qwindowgeometry=",
    "--qwindowicon=", "--qwindowtitle=",     "--session=",       "--display=",  "--geometry=",
    "--style=",     "--stylesheet=",         "--qmljsdebugger=", "--dialogs=",  "--fontengine=",
    "--widgetcount", "--reverse",            "--nograb",         "--dograb",    "--sync"};

// Whether `a` is one of `options`; `takesValue` says whether the next argument is its value.
bool Known(std::string_view a, std::span<const std::string_view> options, bool allowJoinedValue,
           bool& takesValue) {
    for (std::string_view o : options) {
        takesValue = o.ends_with('=');
        if (takesValue) o.remove_suffix(1);
        if (a == o) return true;
        // Qt's form with the value in the same word ("--style=fusion").
        if (allowJoinedValue && takesValue && a.size() > o.size() && a.starts_with(o) && a[o.size()] == '=') {
            takesValue = false;
            return true;
        }
    }
    return false;
}

std::optional<int> Check(int argc, const char* const* argv, const Usage& usage,
                         const std::span<const std::string_view>* options, bool qt = false) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i] ? argv[i] : "";
        if (a == "--") break;
        if (IsHelp(a)) {
            Print(stdout, UsageText(usage));
            return 0;
        }
    }
    if (!options) return std::nullopt;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i] ? argv[i] : "";
        if (a == "--") break;
        if (!a.starts_with("--")) continue;
        bool takesValue = false;
        if (!Known(a, *options, qt, takesValue)) return UsageError(usage, "unknown option " + std::string(a));
        if (takesValue) ++i;
    }
    return std::nullopt;
}

}  // namespace

std::string UsageText(const Usage& usage) {
    std::string text = "usage: ";
    std::string_view forms = usage.synopsis;
    bool first = true;
    while (!forms.empty()) {
        const auto end = forms.find('\n');
        const std::string_view line = forms.substr(0, end);
        if (!first) text += "       ";
        text.append(line).push_back('\n');
        first = false;
        if (end == std::string_view::npos) break;
        forms.remove_prefix(end + 1);
    }
    if (first) text.append(usage.program).push_back('\n');
    if (!usage.purpose.empty()) text.append("\n").append(usage.purpose).push_back('\n');
    if (usage.audience == Audience::eTesting)
        text += "This program is a helper of the project's tests and builds, not a tool for users.\n";
    text += "Options -h and --help print this text.\n";
    return text;
}

std::optional<int> CheckArguments(int argc, const char* const* argv, const Usage& usage) {
    return Check(argc, argv, usage, nullptr);
}

std::optional<int> CheckArguments(int argc, const char* const* argv, const Usage& usage,
                                  std::initializer_list<std::string_view> options) {
    const std::span<const std::string_view> list(options.begin(), options.size());
    return Check(argc, argv, usage, &list);
}

std::optional<int> CheckQtArguments(int argc, const char* const* argv, const Usage& usage) {
    const std::span<const std::string_view> list(kQtOptions);
    return Check(argc, argv, usage, &list, true);
}

int UsageError(const Usage& usage, std::string_view why) {
    std::string text;
    if (!why.empty()) text.append(usage.program).append(": ").append(why).push_back('\n');
    Print(stderr, text + UsageText(usage));
    return usage.errorStatus;
}

}  // namespace vxai::cli
