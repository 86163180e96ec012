#pragma once
// The mutation fuzzing of the system's readers: each reader has a small
// program (fuzz_<reader>.cpp) that hands RunFuzz its seed inputs and the
// reader; RunFuzz makes a fixed number of mutations of the seeds from a fixed
// random seed, so a failure repeats exactly, and feeds each to the reader.
//
// A reader must answer every input, and soon: an exception that leaves it
// fails the run, a memory error ends it under the sanitisers, and an input
// that takes longer than the limit per input fails the run too (a reader
// that spends seconds on a small file hangs whoever opens it). The run as a
// whole stops at its time limit, so that a slow machine never fails it.
//
// The run fails when a seed is not taken, when a reader throws, or when one
// input takes longer than its limit.
//
// Arguments: --runs N (mutations), --seed S (random seed), --seconds T (time
// limit of the run), --input-seconds T (limit per input, 1 unless given),
// --fixtures DIR[:DIR...] (the files of each DIR become seeds too, as
// Target::fixtureSeed says), --only K (run mutation K alone and
// write its input to fuzz-input-K beside the program's working folder),
// --verbose (keep the readers' log lines).

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vxai::fuzz {

struct Target {
    const char* name;
    std::vector<std::string> seeds;
    // Words the mutations splice in beside random bytes: keywords and numbers
    // the format gives meaning to.
    std::vector<std::string> words;
    // Largest input handed to the reader, in bytes.
    std::size_t maxSize = 1 << 20;
    // True when the reader took the input (a seed must be taken: one that is
    // not tests nothing).
    std::function<bool(const std::string&)> read;
    // The seed that a file under --fixtures gives this reader (its bytes, or
    // a form of them), or nothing for a file of another format. Such files
    // are found inputs that readers once took badly, so they need not be
    // taken: only answered, in time.
    std::function<std::optional<std::string>(const std::filesystem::path&, const std::string&)> fixtureSeed;
};

// The process's exit status: 0 when every input was answered.
int RunFuzz(int argc, char** argv, const Target& target);

// A folder of its own under the temporary folder, for the files a reader
// reads from; removed with everything in it when the object goes.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& name);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& path() const { return _path; }

private:
    std::filesystem::path _path;
};

// The answer to -h / --help or to an unknown option, before a program sets its
// reader up; nullopt: the program goes on.
std::optional<int> CheckFuzzArguments(int argc, char** argv);

}  // namespace vxai::fuzz
