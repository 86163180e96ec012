#pragma once
// The plug-in's resource archive "data.bin": a table of contents followed by
// the entries' bytes, each block scrambled with a fixed key (obfuscation
// only: nothing in the archive is secret).
//
// File layout (unsigned 32-bit little-endian integers):
//   0        table length T = 264 x entries
//   4        T bytes of table, scrambled as one block: per entry a 256-byte
//            zero-terminated name, the absolute offset and the size of its data
//   4 + T    the entries' data in ascending byte-wise name order, each
//            scrambled as a block of its own
//
// One process-wide instance (getInstance) serves the whole plug-in; every
// operation holds the object's mutex. The same class builds archives
// (addFile, writeArchive) for the archive tool.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class FileArchive {
public:
    struct FILE_DESC {
        char name[256];
        std::uint32_t offset;
        std::uint32_t size;
    };
    static_assert(sizeof(FILE_DESC) == 264);

    FileArchive();
    ~FileArchive();
    FileArchive(const FileArchive&) = delete;
    FileArchive& operator=(const FileArchive&) = delete;

    static FileArchive& getInstance();

    // True once the archive at path is open (at once when it is open
    // already). Reports to standard output and returns false when the file
    // cannot be opened or its table does not hold a consistent archive.
    bool openArchive(const std::string& path);
    bool isOpened();
    std::vector<std::string> files();
    // The entry's bytes followed by one zero byte; out is unchanged on failure.
    bool readFile(const std::string& name, std::vector<char>& out);
    void closeArchive();

    bool addFile(const std::string& source, const std::string& name);
    // Writes the pending files to a temporary file beside path and renames it
    // over path; false (and path untouched) on any failure.
    bool writeArchive(const std::string& path);

private:
    void closeLocked();

    int m_fd = -1;
    std::string m_path;
    std::map<std::string, std::vector<char>> m_pending;
    std::map<std::string, FILE_DESC> m_table;
    std::vector<char> m_key;
    std::mutex m_mutex;
    std::uint64_t m_fileSize = 0;

    static FileArchive* m_lutArchive;
};

// XORs every byte i of buf with key[i mod key length].
void dobuf(std::vector<char>& buf, const std::vector<char>& key);
