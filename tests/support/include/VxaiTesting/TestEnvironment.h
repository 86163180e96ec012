#pragma once
// Every test program runs with the system's folders pointed at one temporary
// directory made for that run (removed at exit), so that no test writes
// outside its own folder.

#include <filesystem>
#include <string>

namespace vxai::testing {

// The run's temporary root (HOME, XDG folders and VXAI_SHARED_DIR lie below it).
const std::filesystem::path& TestRoot();

// A fresh, empty folder below TestRoot().
std::filesystem::path MakeTempDir(const std::string& prefix = "t");

// A folder kept after the run for what a reviewer looks at (screenshots,
// rendered pictures): `name` below $VXAI_TEST_OUTPUT_DIR, by default the
// build's "test-output" folder. Made when missing.
std::filesystem::path OutputDir(const std::string& name);

// The build's bin folder (programs and tools), from VXAI_BIN_DIR.
std::filesystem::path BinDir();

// The source tree root, from VXAI_SOURCE_DIR.
std::filesystem::path SourceDir();

// Runs a command through /bin/sh, returning its exit status and standard output.
struct CommandResult {
    int status = -1;
    std::string out;
};
CommandResult RunCommand(const std::string& command);

}  // namespace vxai::testing
