#pragma once
// A private, uniquely named temporary folder that disappears with its content
// when its owner is destroyed. Used to pass data through files (images to and
// from codecs that only read and write files).
//
// The folder is made with mkdtemp (mode 0700, an unguessable suffix) under
// $TMPDIR, or /tmp when that is unset; its name starts with
// "vxai_tmp_<pid>_<seconds since epoch>_<process-wide counter>_". A temporary
// folder that cannot be made at all ends the process (fatal assertion).
//
// One object is used by one thread at a time; separate objects may be made and
// used on any threads.

#include <filesystem>
#include <string>

namespace vxai {

class ScopedDirInTemp {
public:
    ScopedDirInTemp();
    // Removes the folder and everything in it; a failure is logged as a
    // warning and never leaves the destructor.
    ~ScopedDirInTemp();

    ScopedDirInTemp(const ScopedDirInTemp&) = delete;
    ScopedDirInTemp& operator=(const ScopedDirInTemp&) = delete;

    // The folder's absolute path.
    const std::filesystem::path& path() const { return _path; }

    // The next file name in the folder: "<folder>/1", "<folder>/2", ... with
    // `extension` set when it is not empty (a leading "." is added when
    // missing: "png" gives "<folder>/1.png"). Nothing is created on disk.
    std::string newPathInDir(const std::filesystem::path& extension);

private:
    std::filesystem::path _path;
    int _nextFileNumber = 1;
};

}  // namespace vxai
