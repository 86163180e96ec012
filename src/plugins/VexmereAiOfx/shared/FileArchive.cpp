/*
 * Reads and writes a single-file archive through POSIX descriptors. openArchive checks the table,
 * unscrambles it into m_table and keeps the descriptor open; readFile then fetches one entry at a
 * time through it. Building is separate: addFile gathers scrambled contents in m_pending, and
 * writeArchive turns them into a file without touching the state of the open archive. m_mutex is
 * not recursive, so code that already holds it must call closeLocked and not closeArchive.
 */
#include "FileArchive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string_view>

FileArchive* FileArchive::m_lutArchive = nullptr;

namespace {

// Records are read and written by byte position (name at 0, offset at 256, size at 260), so this
// size and the name field's are part of the file format.
constexpr std::size_t kDescSize = sizeof(FileArchive::FILE_DESC);
constexpr std::size_t kNameField = sizeof(FileArchive::FILE_DESC::name);

std::uint32_t ReadLE32(const unsigned char* p) {
    // Each byte is widened to unsigned before its shift, since 128 or more shifted by 24 would not
    // fit a signed int. The bytes 08 01 00 00 give 264 on a host of either byte order.
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

void WriteLE32(unsigned char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// Reads exactly size bytes at offset, retrying short reads; false when the
// file ends first or a read fails.
bool ReadAt(int fd, char* out, std::size_t size, std::uint64_t offset) {
    while (size > 0) {
        const ssize_t got = ::pread(fd, out, size, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        out += got;
        size -= static_cast<std::size_t>(got);
        offset += static_cast<std::uint64_t>(got);
    }
    return true;
}

// Advances the descriptor's own position, unlike ReadAt, so writeArchive has to seek wherever it
// leaves file order. A short write continues with the rest.
bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t put = ::write(fd, data, size);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        data += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

}  // namespace

// XOR undoes itself, so the same call scrambles and restores. The key starts again at its first
// byte in each call, so a block must be passed from its beginning; with the 144-byte key, byte 144
// of a block meets key byte 0 again.
void dobuf(std::vector<char>& buf, const std::vector<char>& key) {
    if (key.empty()) return;
    for (std::size_t i = 0; i < buf.size(); ++i) buf[i] = static_cast<char>(buf[i] ^ key[i % key.size()]);
}

FileArchive::FileArchive() {
    // 144 printable characters, put together from three phrases of 48.
    static constexpr std::string_view parts[] = {"Vexmere grades film: light, shadow and colour 01",
                                                 "The archive key only keeps casual eyes away. 234",
                                                 "Nothing secret lives here; LUTs and pictures 456"};
    static_assert(parts[0].size() == 48 && parts[1].size() == 48 && parts[2].size() == 48);
    // The phrases and their order belong to the file format: an archive reads back only with the
    // key it was written with.
    for (std::string_view p : parts) m_key.insert(m_key.end(), p.begin(), p.end());
}

FileArchive::~FileArchive() { closeLocked(); }

FileArchive& FileArchive::getInstance() {
    // Function-local statics: concurrent first calls get the one object, and
    // m_lutArchive is written once, during that initialisation.
    static FileArchive* const archive = [] {
        static FileArchive instance;
        m_lutArchive = &instance;
        return &instance;
    }();
    return *archive;
}

// The public methods call this with m_mutex held. It works with nothing open, and it leaves
// m_pending alone, so closing does not disturb an archive being built.
void FileArchive::closeLocked() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_path.clear();
    m_table.clear();
    m_fileSize = 0;
}

bool FileArchive::openArchive(const std::string& path) {
    std::lock_guard lock(m_mutex);
    if (m_fd >= 0 && m_path == path) return true;
    // The current archive is let go before the new one is tried, so a failed open leaves none
    // open.
    closeLocked();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::cerr << "Cannot open archive - " << path << ", error: " << errno << std::endl;
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        std::cerr << "Cannot open archive - " << path << ", error: " << (errno ? errno : EISDIR) << std::endl;
        ::close(fd);
        return false;
    }
    const std::uint64_t fileSize = static_cast<std::uint64_t>(st.st_size);
    // The failures below leave through here: fd is not in m_fd yet, so nothing else would close
    // it, and records already entered in m_table have to go.
    auto corrupted = [&] {
        std::cerr << "Archive is corrupted" << std::endl;
        ::close(fd);
        m_table.clear();
        return false;
    };
    std::uint32_t tableLength = 0;
    if (fileSize >= 4) {
        unsigned char head[4];
        if (!ReadAt(fd, reinterpret_cast<char*>(head), 4, 0)) return corrupted();
        tableLength = ReadLE32(head);
    }
    // Less than one entry: an empty archive.
    if (tableLength < kDescSize) {
        m_fd = fd;
        m_path = path;
        m_fileSize = fileSize;
        return true;
    }
    // The table is bounded by the file itself before anything is allocated.
    if (std::uint64_t(tableLength) + 4 > fileSize) return corrupted();
    std::vector<char> table(tableLength);
    if (!ReadAt(fd, table.data(), tableLength, 4)) return corrupted();
    dobuf(table, m_key);
    // A remainder is ignored: a table of 600 bytes gives 2 entries and 72 unused bytes.
    const std::size_t count = tableLength / kDescSize;
    for (std::size_t i = 0; i < count; ++i) {
        const char* record = table.data() + i * kDescSize;
        // The terminator must lie within the name field, or building the string from desc.name
        // would read on into the offset.
        const void* end = std::memchr(record, 0, kNameField);
        if (!end) return corrupted();
        FILE_DESC desc{};
        std::memcpy(desc.name, record, kNameField);
        desc.offset = ReadLE32(reinterpret_cast<const unsigned char*>(record) + kNameField);
        desc.size = ReadLE32(reinterpret_cast<const unsigned char*>(record) + kNameField + 4);
        // Summed in 64 bits, because in 32 bits an offset of 4294967295 and a size of 2 would wrap
        // to 1 and pass.
        if (std::uint64_t(desc.offset) + desc.size > fileSize) return corrupted();
        m_table[std::string(desc.name)] = desc;
    }
    m_fd = fd;
    m_path = path;
    m_fileSize = fileSize;
    return true;
}

bool FileArchive::isOpened() {
    std::lock_guard lock(m_mutex);
    return m_fd >= 0;
}

std::vector<std::string> FileArchive::files() {
    std::lock_guard lock(m_mutex);
    std::vector<std::string> names;
    names.reserve(m_table.size());
    for (const auto& [name, desc] : m_table) names.push_back(name);
    return names;
}

bool FileArchive::readFile(const std::string& name, std::vector<char>& out) {
    std::lock_guard lock(m_mutex);
    if (m_fd < 0) {
        std::cerr << "Archive is not opened yet" << std::endl;
        return false;
    }
    const auto it = m_table.find(name);
    if (it == m_table.end()) {
        std::cerr << "fileName not found " << name << std::endl;
        return false;
    }
    const FILE_DESC& desc = it->second;
    std::vector<char> bytes(std::size_t(desc.size) + 1);
    if (desc.size > 0 && !ReadAt(m_fd, bytes.data(), desc.size, desc.offset)) {
        std::cerr << "Archive is corrupted" << std::endl;
        return false;
    }
    dobuf(bytes, m_key);
    // dobuf has run over the extra byte as well, so the zero can only be set now.
    bytes.back() = 0;
    out = std::move(bytes);
    return true;
}

void FileArchive::closeArchive() {
    std::lock_guard lock(m_mutex);
    closeLocked();
}

bool FileArchive::addFile(const std::string& source, const std::string& name) {
    std::lock_guard lock(m_mutex);
    std::ifstream in(source, std::ios::binary);
    if (!in) return false;
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad() || bytes.empty()) return false;
    if (bytes.size() > 0xffffffffu) return false;  // sizes are 32-bit
    dobuf(bytes, m_key);
    // Stored already scrambled, so writeArchive copies the bytes as they are. Adding the same name
    // again replaces the earlier content.
    m_pending[name] = std::move(bytes);
    return true;
}

// The pending entries stay after writing, so a later call writes them again together with those
// added since.
bool FileArchive::writeArchive(const std::string& path) {
    std::lock_guard lock(m_mutex);
    if (m_pending.empty()) return false;
    // Entries keyed by their stored (cut) names, so that table order and data
    // order agree even for names longer than the field.
    std::map<std::string, const std::vector<char>*> entries;
    // The values point into m_pending, which the held mutex keeps unchanged until the file is
    // written. Names alike in their first 255 bytes become one entry.
    for (const auto& [name, bytes] : m_pending) entries[name.substr(0, kNameField - 1)] = &bytes;
    const std::uint64_t tableLength = std::uint64_t(kDescSize) * entries.size();
    std::uint64_t total = 4 + tableLength;
    for (const auto& [name, bytes] : entries) total += bytes->size();
    if (total > 0xffffffffu) return false;  // offsets are 32-bit

    const std::string temp = path + ".tmp-" + std::to_string(::getpid());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = true;
    unsigned char head[4];
    WriteLE32(head, static_cast<std::uint32_t>(tableLength));
    ok = WriteAll(fd, reinterpret_cast<const char*>(head), 4);
    std::vector<char> table(tableLength, 0);
    // Two entries of 10 and 20 bytes make a table of 528 bytes, so their data starts at 532 and
    // 542 and the file ends at 562. The limit on total keeps these 32-bit sums from wrapping.
    std::uint32_t offset = static_cast<std::uint32_t>(4 + tableLength);
    std::size_t i = 0;
    // The data goes first, past a gap left for the table, whose records are filled in by the loop
    // below.
    if (ok && ::lseek(fd, static_cast<off_t>(4 + tableLength), SEEK_SET) < 0) ok = false;
    for (const auto& [name, bytes] : entries) {
        if (!ok) break;
        char* record = table.data() + i * kDescSize;
        // The name has at most 255 bytes and the table starts zeroed, so a terminator follows it.
        std::memcpy(record, name.data(), name.size());
        WriteLE32(reinterpret_cast<unsigned char*>(record) + kNameField, offset);
        WriteLE32(reinterpret_cast<unsigned char*>(record) + kNameField + 4, static_cast<std::uint32_t>(bytes->size()));
        ok = WriteAll(fd, bytes->data(), bytes->size());
        offset += static_cast<std::uint32_t>(bytes->size());
        ++i;
    }
    dobuf(table, m_key);
    if (ok) ok = ::lseek(fd, 4, SEEK_SET) == 4 && WriteAll(fd, table.data(), table.size());
    // Forces the content out before the rename, so that path is not pointed at data still held
    // only in memory. A failing close counts as a failed write too.
    if (ok) ok = ::fsync(fd) == 0;
    if (::close(fd) != 0) ok = false;
    if (ok) ok = std::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}
