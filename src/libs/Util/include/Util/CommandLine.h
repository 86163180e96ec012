#pragma once
// The usage of a command-line program of the system, and the answers every one
// of them gives to -h / --help and to an option it does not know: the usage on
// standard output with status 0 for the first, on standard error with the
// program's usage status for the second.

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace vxai::cli {

enum class Audience {
    eUsers,    // a tool a user runs
    eTesting,  // a helper of the project's tests, builds and benchmarks
};

struct Usage {
    std::string_view program;   // the program's name, "vxai-x01"
    std::string_view purpose;   // one line: what the program is for
    std::string_view synopsis;  // the forms of the command line, one a line, without "usage:"
    Audience audience = Audience::eUsers;
    int errorStatus = 2;        // the status of a usage error
};

// The usage as the program prints it: "usage: <first form>", the further forms
// indented below it, then the purpose, and for a testing helper a line saying
// that it is not meant for users.
std::string UsageText(const Usage& usage);

// Looks at the arguments before anything else: -h or --help anywhere (before a
// lone "--") prints the usage to standard output and answers 0; an argument
// that starts with "--" and is not among `options` prints it to standard error
// after naming the argument, and answers the usage status. An option written
// with a trailing '=' ("--port=") takes the next argument as its value, which
// is then never taken for an option. Without `options` only the help options
// are looked at (for programs that read their options themselves). nullopt:
// the program goes on.
std::optional<int> CheckArguments(int argc, const char* const* argv, const Usage& usage);
std::optional<int> CheckArguments(int argc, const char* const* argv, const Usage& usage,
                                  std::initializer_list<std::string_view> options);

// For a program built on QApplication: the help options as above, and an
// argument that starts with "--" must be one of Qt's own options written with
// two dashes ("--platform offscreen", "--style=fusion"); Qt's one-dash forms
// ("-platform offscreen") are never looked at. Qt reads them later.
std::optional<int> CheckQtArguments(int argc, const char* const* argv, const Usage& usage);

// The usage on standard error, after `why` when there is one; answers the
// usage status.
int UsageError(const Usage& usage, std::string_view why = {});

}  // namespace vxai::cli
