#include "Util/ScopedDirInTemp.h"

#include "Util/Assert.h"
#include "Util/Log.h"
#include "Util/System.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <fmt/format.h>
#include <stdlib.h>

namespace fs = std::filesystem;

namespace vxai {

namespace {

std::atomic<int> counter{0};

// $TMPDIR when set and non-empty, else /tmp; made absolute so that the object
// keeps pointing at its folder when the working directory changes.
fs::path SystemTempFolder(std::error_code& ec) {
    const char* env = std::getenv("TMPDIR");
    fs::path folder = env && *env ? fs::path(env) : fs::path("/tmp");
    folder = fs::absolute(folder, ec);
    if (ec) return {};
    if (!fs::is_directory(folder, ec) && !ec) ec = std::make_error_code(std::errc::not_a_directory);
    return folder;
}

}  // namespace

ScopedDirInTemp::ScopedDirInTemp() {
    std::error_code ec;
    const fs::path temp = SystemTempFolder(ec);
    VXAI_ASSERT_MSG(!ec, "fs::temp_directory_path failed");

    // The readable prefix says which process made the folder and when; mkdtemp
    // adds the unguessable part and makes the folder 0700 in one step, so no
    // other user can pre-create or enter it.
    for (int attempt = 0; attempt < 12; ++attempt) {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
        std::string pattern = (temp / fmt::format("vxai_tmp_{}_{}_{}_XXXXXX", GetCurrentProcessId(),
                                                  seconds, ++counter))
                                  .native();
        if (mkdtemp(pattern.data())) {
            _path = pattern;
            return;
        }
    }
    VXAI_ASSERT_MSG(false, "Can't create unique temporary directory in {}", temp.native());
}

ScopedDirInTemp::~ScopedDirInTemp() {
    try {
        std::error_code ec;
        fs::remove_all(_path, ec);
        if (ec)
            Log()->warn("Can't remove temporary directory {}, reason: {}", _path.native(), ec.message());
    } catch (const std::exception& e) {
        try {
            Log()->warn("Can't remove temporary directory {}, reason: {}", _path.native(), e.what());
        } catch (...) {
        }
    } catch (...) {
        try {
            Log()->warn("Can't remove temporary directory {}, reason: unknown exception", _path.native());
        } catch (...) {
        }
    }
}

std::string ScopedDirInTemp::newPathInDir(const fs::path& extension) {
    fs::path file = _path / std::to_string(_nextFileNumber++);
    if (!extension.empty()) file.replace_extension(extension);
    return file.native();
}

}  // namespace vxai
