/*
 * Turns one path into the ordered list of files that make up its clip. The name is split around
 * its last run of digits, the folder is scanned for names that differ only in those digits, and
 * the unbroken run of numbers around the given file is returned. When the name, the extension or
 * the scan gives no sequence to build on, the result is the given file alone.
 */
#include "SourceFiles.h"

#include <cctype>
#include <map>
#include <system_error>

namespace vxai::rawplugin {

namespace {

// Folders with more entries than this are not scanned further; a sequence
// longer than that is cut where the scan stopped.
constexpr size_t kMaxScannedEntries = 1'000'000;

struct NameParts {
    std::string prefix;
    std::string digits;
    std::string suffix;
};

// Uses the last digit run before the extension: "take2.0007_v.dng" gives "take2.", "0007" and
// "_v.dng". The three parts joined always give back the name.
std::optional<NameParts> SplitNumbered(const std::string& name) {
    const size_t dot = name.rfind('.');
    // A dot at position 0 marks a hidden file, not an extension, so the whole name is searched.
    const size_t stemEnd = dot == std::string::npos || dot == 0 ? name.size() : dot;
    size_t end = stemEnd;
    while (end > 0 && !std::isdigit(static_cast<unsigned char>(name[end - 1]))) --end;
    if (end == 0) return std::nullopt;
    size_t begin = end;
    while (begin > 0 && std::isdigit(static_cast<unsigned char>(name[begin - 1]))) --begin;
    // Nine digits reach at most 999999999, which fits a 32-bit long, so the std::stol calls below
    // cannot overflow.
    if (end - begin > 9) return std::nullopt;
    return NameParts{name.substr(0, begin), name.substr(begin, end - begin), name.substr(end)};
}

}  // namespace

std::optional<FrameSequence> FindSequence(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    FrameSequence single{{path.string()}};
    std::string ext = path.extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext != ".exr" && ext != ".dpx" && ext != ".dng" && ext != ".ari") return single;
    const auto parts = SplitNumbered(path.filename().string());
    if (!parts) return single;
    const long own = std::stol(parts->digits);

    std::map<long, std::string> numbered;
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    // Errors go to ec instead of being thrown; they end the loop, and the names gathered so far
    // are still used.
    std::filesystem::directory_iterator it(folder, ec);
    size_t scanned = 0;
    for (; !ec && it != std::filesystem::directory_iterator() && scanned < kMaxScannedEntries;
         it.increment(ec), ++scanned) {
        const std::string name = it->path().filename().string();
        // Equal length keeps the digit width fixed, so "s.10.exr" does not join "s.9.exr", and it
        // keeps the offsets below inside the name. It also means that no two names share a number.
        if (name.size() != parts->prefix.size() + parts->digits.size() + parts->suffix.size()) continue;
        if (name.compare(0, parts->prefix.size(), parts->prefix) != 0) continue;
        if (name.compare(name.size() - parts->suffix.size(), parts->suffix.size(), parts->suffix) != 0) continue;
        const std::string digits = name.substr(parts->prefix.size(), parts->digits.size());
        bool allDigits = true;
        for (char c : digits) allDigits = allDigits && std::isdigit(static_cast<unsigned char>(c));
        if (!allDigits) continue;
        std::error_code fec;
        if (!it->is_regular_file(fec)) continue;
        numbered.emplace(std::stol(digits), (folder / name).string());
    }
    // The given file itself can be missing from the map if the scan stopped early.
    if (numbered.find(own) == numbered.end()) return single;

    // With 5, 6, 7 and 9 present and 7 given, this steps back to 5 and the loop below stops at 8,
    // giving 5, 6, 7.
    long first = own;
    while (numbered.count(first - 1)) --first;
    FrameSequence sequence;
    for (long n = first; numbered.count(n); ++n) sequence.files.push_back(numbered[n]);
    return sequence;
}

}  // namespace vxai::rawplugin
