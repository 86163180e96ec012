#pragma once
// The resource lookups with the source tree passed in, so that tests can
// stand a temporary folder in for it. `sourceDir` empty = a build without the
// source-tree fallback.

#include <filesystem>
#include <optional>
#include <string>

namespace vxai::env {

using OptionalPath = std::optional<std::filesystem::path>;

// The source tree of a developer build, else empty.
OptionalPath ProjectSourceDir();

OptionalPath GetResourceSubDirIn(const std::string& executable, bool checkExistence, const std::string& subDir,
                                 const OptionalPath& sourceDir);
OptionalPath GetSharedVersionPathIn(const std::string& executable, bool checkExistence,
                                    const OptionalPath& sourceDir);
OptionalPath GetQuaylinePathIn(const std::string& executable, bool checkExistence, const OptionalPath& sourceDir);

}  // namespace vxai::env
