/*
 * Runs a reader over its seed inputs and then over mutations of them, and turns the outcome into
 * an exit status. RunFuzz copies the given Target, appends seeds made from fixture files, and
 * walks one counter from the negative seed positions up to the number of runs. From 0 on, a new
 * Mutator, seeded from the random seed and the counter, changes a picked seed in one to four
 * steps. Each input read is timed; a refused own seed, an exception or a slow answer adds to the
 * failures.
 */
#include "Fuzz.h"

#include "Util/CommandLine.h"
#include "Util/Log.h"
#include "Util/UUID.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string_view>

namespace vxai::fuzz {

namespace {

// Numbers and bytes that readers of text and binary formats often take badly.
const std::vector<std::string> kCommonWords = {
    "0", "-0", "1", "-1", "2", "255", "256", "65535", "65536", "2147483647", "-2147483648", "4294967295",
    "99999999999", "1e39", "-1e39", "1e30", "-1e30", "1e-45", "inf", "-inf", "nan", "0x7f", "\n", "\r\n",
    " ", "\t", "\"", std::string("\0", 1), std::string("\xff\xff\xff\xff", 4), std::string("\x00\x00\x00\x80", 4),
    std::string("\x01\x00\x00\x00", 4),
};

// Makes one mutated input from the seeds. All its randomness comes from _rng, so adding, dropping
// or reordering a draw changes the later choices, and with them the input that a given seed and k
// stand for. It holds the Target by reference, so the Target must outlive it.
class Mutator {
public:
    Mutator(std::uint64_t seed, const Target& target) : _rng(seed), _target(target) {}

    std::string mutate() {
        std::string data = pick(_target.seeds);
        const int steps = 1 + int(below(4));
        for (int i = 0; i < steps; ++i) step(data);
        // The cut comes after all the steps, so data may pass maxSize in between.
        if (data.size() > _target.maxSize) data.resize(_target.maxSize);
        return data;
    }

private:
    // Uniform in 0..n-1; the test for 0 keeps n - 1 from wrapping round to the largest size_t. A
    // result of 0 for n == 0 is no valid index, so pick needs a list that is not empty.
    std::size_t below(std::size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(_rng); }
    const std::string& pick(const std::vector<std::string>& from) { return from[below(from.size())]; }
    // When the target has words, about half the draws use them; without any, all come from
    // kCommonWords.
    const std::string& word() {
        return below(2) == 0 && !_target.words.empty() ? pick(_target.words) : pick(kCommonWords);
    }

    // The start of a number in the text (a digit after a non-digit), or a
    // random position when there is none nearby.
    std::size_t numberAt(const std::string& data) {
        // In "x 12.5 y" a start at 1 finds the "1" at 2, while a start at 3 passes the "2", which
        // follows a digit, and finds the "5" at 5.
        const std::size_t from = below(data.size());
        for (std::size_t i = from; i < data.size() && i < from + 256; ++i)
            if (std::isdigit(static_cast<unsigned char>(data[i])) &&
                (i == 0 || !std::isdigit(static_cast<unsigned char>(data[i - 1]))))
                return i;
        return from;
    }

    void step(std::string& data) {
        const std::size_t size = data.size();
        // An empty text can only have a word inserted, since the other cases need at least one
        // byte to work on.
        switch (below(size == 0 ? 1 : 8)) {
        case 0: data.insert(below(size + 1), word()); break;
        case 1: {
            const std::size_t at = below(size);
            data[at] = char(data[at] ^ (1 << below(8)));
            break;
        }
        case 2: data[below(size)] = char(below(256)); break;
        case 3: {  // a range removed
            // n never reaches past the end: with size 10 and at 8 it is 1 or 2.
            const std::size_t at = below(size), n = 1 + below(std::min<std::size_t>(size - at, 64));
            data.erase(at, n);
            break;
        }
        case 4: {  // a range repeated
            const std::size_t at = below(size), n = 1 + below(std::min<std::size_t>(size - at, 256));
            // Copied out before data changes. One to eight copies go in, so a step adds at most 8
            // * 256 = 2048 bytes.
            const std::string chunk = data.substr(at, n);
            for (std::size_t k = 1 + below(8); k > 0; --k) data.insert(at, chunk);
            break;
        }
        case 5: {  // a number replaced by a word
            const std::size_t at = numberAt(data);
            std::size_t end = at;
            while (end < size && (std::isalnum(static_cast<unsigned char>(data[end])) || data[end] == '.' ||
                                  data[end] == '-' || data[end] == '+'))
                ++end;
            // If the byte at `at` is none of the characters above, end equals at and the word is
            // inserted without replacing anything.
            data.replace(at, end - at, word());
            break;
        }
        // Keeps a random length of the start; a draw equal to size leaves the data whole.
        case 6: data.resize(below(size + 1)); break;
        default: {  // a piece of another seed spliced in
            const std::string& other = pick(_target.seeds);
            if (other.empty()) break;
            const std::size_t at = below(other.size()), n = 1 + below(std::min<std::size_t>(other.size() - at, 512));
            data.insert(below(size + 1), other.substr(at, n));
            break;
        }
        }
    }

    std::mt19937_64 _rng;
    const Target& _target;
};

std::string_view Arg(int argc, char** argv, std::string_view name) {
    // The first match wins, and a name that is the last argument has no value and counts as
    // absent.
    for (int i = 1; i + 1 < argc; ++i)
        if (argv[i] == name) return argv[i + 1];
    return {};
}

bool Flag(int argc, char** argv, std::string_view name) {
    for (int i = 1; i < argc; ++i)
        if (argv[i] == name) return true;
    return false;
}

long Number(int argc, char** argv, std::string_view name, long fallback) {
    // Only a missing or empty value gives the fallback; text that does not begin with a number
    // gives 0.
    const std::string_view text = Arg(argc, argv, name);
    return text.empty() ? fallback : std::strtol(std::string(text).c_str(), nullptr, 10);
}

// The target with the seeds that the files under `folder` give it, in name
// order (so that the mutations repeat); the count of seeds that must be taken.
// `folders` may name several, separated by ':'.
std::size_t AddFixtureSeeds(Target& target, const std::string& folders) {
    // Counted before anything is appended: fixture seeds go behind the target's own, so an index
    // below this count marks an own seed.
    const std::size_t ownSeeds = target.seeds.size();
    if (folders.empty() || !target.fixtureSeed) return ownSeeds;
    std::vector<std::filesystem::path> files;
    // For "a:b" the pieces are 0..1 and 2..3, then from is 4 and the loop ends. Empty pieces are
    // skipped. Subfolders are not entered, and a folder that cannot be opened throws, which
    // RunFuzz reports.
    for (std::size_t from = 0; from <= folders.size();) {
        const std::size_t to = std::min(folders.find(':', from), folders.size());
        if (to > from)
            for (const auto& entry : std::filesystem::directory_iterator(folders.substr(from, to - from)))
                if (entry.is_regular_file()) files.push_back(entry.path());
        from = to + 1;
    }
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (auto seed = target.fixtureSeed(file, bytes)) target.seeds.push_back(std::move(*seed));
    }
    return ownSeeds;
}

}  // namespace

std::optional<int> CheckFuzzArguments(int argc, char** argv) {
    const std::string_view path = argc > 0 && argv[0] ? argv[0] : "vxai-fuzz";
    // Without a '/' find_last_of gives npos, and npos + 1 wraps to 0, which keeps the whole path.
    const std::string_view program = path.substr(path.find_last_of('/') + 1);
    const std::string synopsis = std::string(program) +
                                 " [--runs N] [--seed S] [--seconds T] [--input-seconds T] [--fixtures DIR[:DIR]]\n" +
                                 std::string(program.size() + 1, ' ') + "[--only K] [--verbose]";
    const cli::Usage usage{
        program,
        "Feeds the seed inputs of one of the system's readers (and the files of each DIR), then mutations of\n"
        "them made from a fixed random seed, to that reader; fails when a seed is not taken, the reader\n"
        "throws, or an input takes longer than --input-seconds (1 s by default). --only K runs mutation K\n"
        "alone and writes it to fuzz-input-K; --verbose keeps the reader's log lines.",
        synopsis, cli::Audience::eTesting, 2};
    return cli::CheckArguments(
        argc, argv, usage,
        {"--runs=", "--seed=", "--seconds=", "--input-seconds=", "--fixtures=", "--only=", "--verbose"});
}

ScratchFolder::ScratchFolder(const std::string& name)
    : _path(std::filesystem::temp_directory_path() / ("vxai_" + name + "_" + GenerateUUID())) {
    // The UUID in the name keeps programs running at the same time out of each other's folder.
    std::filesystem::create_directories(_path);
}

ScratchFolder::~ScratchFolder() {
    std::error_code ec;
    // The error_code form reports a failed removal without throwing, as an exception leaving a
    // destructor would end the process.
    std::filesystem::remove_all(_path, ec);
}

int RunFuzz(int argc, char** argv, const Target& given) {
    const long runs = Number(argc, argv, "--runs", 300);
    const long seed = Number(argc, argv, "--seed", 1);
    const long seconds = Number(argc, argv, "--seconds", 60);
    // A missing or unreadable value gives 0 here, and 0 or less becomes the default of 1 s.
    const double inputSeconds = std::strtod(std::string(Arg(argc, argv, "--input-seconds")).c_str(), nullptr);
    const auto inputLimit = std::chrono::duration<double>(inputSeconds > 0 ? inputSeconds : 1.0);
    const long only = Number(argc, argv, "--only", -1);
    if (!Flag(argc, argv, "--verbose")) Log()->set_level(spdlog::level::off);
    // A copy, because fixture seeds are added to it and the caller's target is const.
    Target target = given;
    std::size_t mustBeTaken = 0;
    try {
        mustBeTaken = AddFixtureSeeds(target, std::string(Arg(argc, argv, "--fixtures")));
    } catch (const std::exception& e) {
        fmt::print(stderr, "{}: fixtures not read: {}\n", target.name, e.what());
        return 1;
    }
    if (target.seeds.empty()) {
        fmt::print(stderr, "{}: no seeds\n", target.name);
        return 1;
    }
    // Set after the fixtures are loaded, so loading them uses up none of the time. The deadline is
    // looked at between inputs only, and reaching it is not a failure.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    long done = 0, failed = 0, accepted = 0;
    double slowest = 0;
    // The seeds themselves first, then the mutations; mutation k depends on
    // the seed and k alone, so that --only k repeats it.
    for (long k = -long(target.seeds.size()); k < runs; ++k) {
        // This passes over the seeds too, as their k is negative. K must be below --runs to be
        // reached.
        if (only >= 0 && k != only) continue;
        if (only < 0 && std::chrono::steady_clock::now() > deadline) {
            fmt::print("{}: time limit reached after {} inputs\n", target.name, done);
            break;
        }
        std::string input;
        const long seedIndex = k + long(target.seeds.size());
        if (k < 0) {
            input = target.seeds[std::size_t(seedIndex)];
        } else {
            // The factor keeps neighbouring seeds apart: seed 1 starts at 1000003 and seed 2 at
            // 2000006, so they share no mutation below k = 1000003. Repeating one also needs the
            // same --fixtures, because the Mutator picks from the whole seed list.
            Mutator mutator(std::uint64_t(seed) * 1000003u + std::uint64_t(k), target);
            input = mutator.mutate();
        }
        // Written before the reader runs, so the file exists even if the reader ends the process.
        if (only >= 0) std::ofstream(fmt::format("fuzz-input-{}", k), std::ios::binary) << input;
        const auto started = std::chrono::steady_clock::now();
        const std::clock_t startedCpu = std::clock();
        try {
            const bool taken = target.read(input);
            accepted += taken ? 1 : 0;
            // With 3 own seeds and 2 from fixtures, indices 0 to 2 must be taken, while 3 and 4
            // may be refused.
            if (k < 0 && std::size_t(seedIndex) < mustBeTaken && !taken) {
                ++failed;
                fmt::print(stderr, "{}: seed {} is not taken by the reader\n", target.name, seedIndex);
            }
        } catch (const std::exception& e) {
            ++failed;
            fmt::print(stderr, "{}: input {} (seed {}): the reader threw: {}\n", target.name, k, seed, e.what());
        } catch (...) {
            ++failed;
            fmt::print(stderr, "{}: input {} (seed {}): the reader threw\n", target.name, k, seed);
        }
        // Read after the handlers, so an input whose reader threw is timed as well.
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
        const std::chrono::duration<double> cpu(double(std::clock() - startedCpu) / CLOCKS_PER_SEC);
        slowest = std::max(slowest, took.count());
        // An input is too slow when it took the limit both on the clock and in
        // the processor time of every thread, so that a machine busy with
        // other work does not fail a reader that waited its turn; a reader
        // that waits without working (a stall) fails at ten times the limit.
        if ((took > inputLimit && cpu > inputLimit) || took > 10 * inputLimit) {
            // With a limit of 1 s, 3 s on the clock with 0.2 s of processor time passes, 3 s with
            // 2.5 s fails, and 11 s fails whatever the processor time. An input that already
            // failed above is counted a second time here.
            ++failed;
            fmt::print(stderr,
                       "{}: input {} (seed {}) took {:.2f} s ({:.2f} s of processor time), more than the {:g} s an "
                       "input may take\n",
                       target.name, k, seed, took.count(), cpu.count(), inputLimit.count());
        }
        ++done;
    }
    fmt::print("{}: {} inputs read, {} of them taken, {} failed, the slowest in {:.3f} s (seed {})\n", target.name,
               done, accepted, failed, slowest, seed);
    return failed == 0 ? 0 : 1;
}

}  // namespace vxai::fuzz
