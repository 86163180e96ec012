#pragma once
// The effect plug-ins' .cube reader: a thin value over ReadCubeLUTText (the
// system's one .cube reader and its rules) keeping what the plug-ins ask of a
// cube: its type (1 one-dimensional, 2 three-dimensional, 0 unknown), its size,
// its RGBA float entries (alpha 1, red fastest), the domain and its texts.
//
// A table that does not read keeps no entries, logs one line, and keeps the
// type and size its size line declared. A plain copyable value.

#include "Shared/X01LUT.h"

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vxai {

class VVCubeLUT {
public:
    enum Type : std::int32_t { eUnknown = 0, e1D = 1, e3D = 2 };

    std::optional<std::string> uid;
    std::optional<std::string> title;
    std::optional<std::string> path;
    std::optional<std::vector<std::byte>> fileData;  // the bytes the table was read from
    std::int32_t type = eUnknown;
    std::int32_t size = 0;
    glm::vec3 mins{0.0f};  // the file's DOMAIN_MIN (or input range)
    glm::vec3 maxs{1.0f};

    VVCubeLUT() = default;

    // No value without bytes. Otherwise the table as read (possibly empty): with
    // no title but a path, the title is the path's file name without extension.
    // Bytes that are not UTF-8 leave the table empty, without a message.
    [[nodiscard]] static std::optional<VVCubeLUT> initCubeLUTFromData(
        const std::optional<std::vector<std::byte>>& bytes, std::optional<std::string> uid,
        std::optional<std::string> title, std::optional<std::string> path);
    // A 3D table of size 3 titled "Identity": entry (k/2, j/2, i/2, 1) at red k, green j, blue i.
    [[nodiscard]] static VVCubeLUT initIdentityLUT();

    // Reads the file into fileData and parses it; "Err: Could not load <path>"
    // (nothing else changes) when it cannot be read or is not UTF-8.
    bool loadDataFromPath(const std::string& file);
    // Parses .cube text, replacing the entries only when the whole table reads.
    void loadDataFromString(const std::string& text);

    // "<VVCubeLUT 1D: title (size)>", "<VVCubeLUT 3D: ...>", "<VVCubeLUT: ...>".
    [[nodiscard]] std::string description() const;
    [[nodiscard]] const std::vector<glm::vec4>& entries() const { return _entries; }
    // A copy of the entries' bytes (16 per entry; empty when there are none).
    [[nodiscard]] std::vector<std::byte> lutData() const;
    // The GPU texture of the table, labelled "LUT '<title>'"; nothing for type 0
    // ("ERR: lut type undefined, returning nil, ...") or a table without entries.
    [[nodiscard]] std::optional<LUTTextureUpload> textureUpload() const;

private:
    std::vector<glm::vec4> _entries;
};

}  // namespace vxai
