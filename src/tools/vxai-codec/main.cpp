// vxai-codec: runs the system's codecs over standard input, writing the result
// to standard output. Used to cross-check our formats against other decoders.
//
//   vxai-codec compress|decompress lz4|xz|deflate|lz4safe
//   vxai-codec compress lz4safe LEVEL     (0 default, 1-12 high compression)
//   vxai-codec decodeto ALGORITHM CAPACITY
//              one-shot decode into a buffer of CAPACITY bytes; ALGORITHM is
//              the plug-ins' number (0 LZFSE, 1 LZ4 frame, 2 xz, 3 deflate)
//   vxai-codec framesize                 decoded size an LZ4 frame announces
//   vxai-codec scramble check|doubleCheck
//   vxai-codec base64encode|base64decode
//   vxai-codec uuid [count]

#include "Util/Base64.h"
#include "Util/CommandLine.h"
#include "Util/Compression.h"
#include "Util/Scrambler.h"
#include "Util/UUID.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

std::vector<std::byte> ReadStdin() {
    std::vector<std::byte> data;
    std::byte buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, stdin)) > 0) data.insert(data.end(), buf, buf + n);
    return data;
}

bool WriteStdout(const void* data, std::size_t size) {
    // An empty result may have no buffer at all: fwrite must not see its null pointer.
    if (size > 0 && std::fwrite(data, 1, size, stdout) != size) return false;
    return std::fflush(stdout) == 0;
}

constexpr vxai::cli::Usage kUsage{
    "vxai-codec",
    "Runs the system's codecs over standard input and writes the result to standard output.",
    "vxai-codec compress|decompress lz4|xz|deflate|lz4safe\n"
    "vxai-codec compress lz4safe LEVEL\n"
    "vxai-codec decodeto 0|1|2|3 CAPACITY\n"
    "vxai-codec framesize\n"
    "vxai-codec scramble check|doubleCheck\n"
    "vxai-codec base64encode|base64decode\n"
    "vxai-codec uuid [count]",
    vxai::cli::Audience::eTesting};

int Usage() { return vxai::cli::UsageError(kUsage); }

// A whole decimal number within [0, max], else nothing.
std::optional<unsigned long long> ParseCount(const char* text, unsigned long long max) {
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || text[0] == '-' || v > max) return std::nullopt;
    return v;
}

int RunCodec(bool pack, const std::string& codec, unsigned level) {
    const auto input = ReadStdin();
    std::optional<std::vector<std::byte>> out;
    if (codec == "lz4safe") {
        out = pack ? vxai::CompressLZ4Safe(input, level) : vxai::DecompressLZ4Safe(input);
    } else {
        vxai::CompressionAlgorithm algorithm;
        if (codec == "lz4") algorithm = vxai::CompressionAlgorithm::LZ4;
        else if (codec == "xz") algorithm = vxai::CompressionAlgorithm::LZMA;
        else if (codec == "deflate") algorithm = vxai::CompressionAlgorithm::Deflate;
        else return Usage();
        out = pack ? vxai::compress(algorithm, input) : vxai::decompress(algorithm, input);
    }
    if (!out) {
        std::fprintf(stderr, "vxai-codec: unable to %s %zu bytes with %s\n",
                     pack ? "compress" : "decompress", input.size(), codec.c_str());
        return 1;
    }
    return WriteStdout(out->data(), out->size()) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (const auto done = vxai::cli::CheckArguments(argc, argv, kUsage, {})) return *done;
    if (argc < 2) return Usage();
    const std::string command = argv[1];
    if ((command == "compress" || command == "decompress") && argc == 3) {
        return RunCodec(command == "compress", argv[2], 0);
    }
    if (command == "compress" && argc == 4 && std::string(argv[2]) == "lz4safe") {
        const auto level = ParseCount(argv[3], 1000);
        if (!level) return Usage();
        return RunCodec(true, argv[2], unsigned(*level));
    }
    if (command == "decodeto" && argc == 4) {
        const auto algorithm = ParseCount(argv[2], 1000);
        // The buffer is the caller's memory in the plug-ins; here it is ours,
        // so its size is bounded like every other decoder's output.
        const auto capacity = ParseCount(argv[3], vxai::kMaxDecompressedSize);
        if (!algorithm || !capacity) return Usage();
        const auto input = ReadStdin();
        std::vector<std::byte> buffer(*capacity);
        const std::size_t n = vxai::vx_decompressTo(input, buffer.data(), buffer.size(), int(*algorithm));
        if (n == 0) {
            std::fprintf(stderr, "vxai-codec: unable to decode %zu bytes into %llu bytes with algorithm %llu\n",
                         input.size(), *capacity, *algorithm);
            return 1;
        }
        return WriteStdout(buffer.data(), n) ? 0 : 1;
    }
    if (command == "framesize" && argc == 2) {
        std::cout << vxai::vx_decompressedLZ4Size(ReadStdin()) << '\n';
        return std::cout.flush() ? 0 : 1;
    }
    if (command == "scramble" && argc == 3) {
        const std::string direction = argv[2];
        if (direction != "check" && direction != "doubleCheck") return Usage();
        auto data = ReadStdin();
        if (direction == "check") vxai::scrambler::check(data);
        else vxai::scrambler::doubleCheck(data);
        return WriteStdout(data.data(), data.size()) ? 0 : 1;
    }
    if (command == "base64encode" && argc == 2) {
        const std::string text = vxai::base64encode(ReadStdin());
        return WriteStdout(text.data(), text.size()) ? 0 : 1;
    }
    if (command == "base64decode" && argc == 2) {
        const auto input = ReadStdin();
        const auto bytes = vxai::base64decode(std::string(reinterpret_cast<const char*>(input.data()), input.size()));
        return WriteStdout(bytes.data(), bytes.size()) ? 0 : 1;
    }
    if (command == "uuid" && argc <= 3) {
        const long count = argc == 3 ? std::strtol(argv[2], nullptr, 10) : 1;
        if (count < 1 || count > 100000) return Usage();
        for (long i = 0; i < count; ++i) std::cout << vxai::GenerateUUID() << '\n';
        return std::cout.flush() ? 0 : 1;
    }
    return Usage();
}
