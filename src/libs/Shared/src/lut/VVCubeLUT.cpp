/*
 * Turns .cube text, taken from memory or from a path, into RGBA entries and hands them out as raw
 * bytes or as a texture upload. Both ways in keep the raw bytes in fileData and pass valid UTF-8
 * on to loadDataFromString. That step logs a parse failure instead of returning it, so an object
 * can hold file bytes without entries from them.
 */
#include "Shared/VVCubeLUT.h"

#include "Util/FileUtils.h"
#include "Util/Log.h"
#include "Util/StringUtils.h"

#include <fmt/format.h>

#include <cstring>
#include <filesystem>

namespace vxai {
namespace {

// Compared with the reader's error in loadDataFromString to choose the log line; X01LUT.cpp holds
// the same wording.
constexpr const char* kBadCount = "Number of components does not match LUT size.";

bool IsUtf8(const std::string& text) { return ToValidUtf8(text) == text; }

}  // namespace

std::optional<VVCubeLUT> VVCubeLUT::initCubeLUTFromData(const std::optional<std::vector<std::byte>>& bytes,
                                                        std::optional<std::string> uid,
                                                        std::optional<std::string> title,
                                                        std::optional<std::string> path) {
    // Only absent bytes give an empty result; an empty or unreadable buffer still gives an object.
    if (!bytes)
        return std::nullopt;
    VVCubeLUT lut;
    lut.uid = std::move(uid);
    lut.path = std::move(path);
    lut.title = std::move(title);
    // A title passed in wins; otherwise "looks/Warm.cube" gives "Warm".
    if (!lut.title && lut.path)
        lut.title = std::filesystem::path(*lut.path).stem().string();
    lut.fileData = bytes;
    const std::string text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    if (IsUtf8(text))
        lut.loadDataFromString(text);
    return lut;
}

VVCubeLUT VVCubeLUT::initIdentityLUT() {
    VVCubeLUT lut;
    lut.title = "Identity";
    lut.type = e3D;
    lut.size = 3;
    lut._entries.reserve(27);
    // Red (k) runs fastest: entry 1 is (0.5, 0, 0), entry 3 is (0, 0.5, 0) and entry 9 is (0, 0,
    // 0.5).
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                lut._entries.emplace_back(float(k / 2.0), float(j / 2.0), float(i / 2.0), 1.0f);
    return lut;
}

bool VVCubeLUT::loadDataFromPath(const std::string& file) {
    auto text = ReadFileIntoString(file, true);
    // Tested before any member is written, so a failed load leaves the object as it was.
    if (!text || !IsUtf8(*text)) {
        Log()->error("Err: Could not load {}", file);
        return false;
    }
    fileData = std::vector<std::byte>(text->size());
    if (!text->empty())
        std::memcpy(fileData->data(), text->data(), text->size());
    loadDataFromString(*text);
    // True means the file was read as UTF-8; it says nothing about whether the table parsed.
    return true;
}

void VVCubeLUT::loadDataFromString(const std::string& text) {
    CubeHeader header;
    auto cube = ReadCubeLUTText(text, &header);
    if (header.dims == 0 || header.size == 0) {
        Log()->error("Err: .cube did not specify 1D or 3D or size was 0");
        return;
    }
    type = header.dims == 1 ? e1D : e3D;
    size = header.size;
    if (!cube) {
        // The declared type and size stay; the entries are not replaced.
        if (cube.error() == kBadCount)
            Log()->error("\t\tERR: size verification failed, {}- {}", "loadDataFromString", title.value_or(""));
        else
            Log()->error("\t\tERR: .cube text does not read, {}- {}: {}", "loadDataFromString", title.value_or(""),
                         cube.error());
        return;
    }
    // Domain and entries are replaced together, and only after a full read.
    mins = cube->domainMin;
    maxs = cube->domainMax;
    _entries = cube->table.entries;
}

std::string VVCubeLUT::description() const {
    const char* kind = type == e1D ? " 1D" : type == e3D ? " 3D" : "";
    return fmt::format("<VVCubeLUT{}: {} ({})>", kind, title.value_or("(null)"), size);
}

std::vector<std::byte> VVCubeLUT::lutData() const {
    const auto bytes = std::as_bytes(std::span(_entries));
    return {bytes.begin(), bytes.end()};
}

std::optional<LUTTextureUpload> VVCubeLUT::textureUpload() const {
    if (type != e1D && type != e3D) {
        Log()->error("ERR: lut type undefined, returning nil, {}", "textureUpload");
        return std::nullopt;
    }
    // The upload refers to _entries without copying them, so this object must outlive it
    // unchanged.
    return LUTTextureUploadFor(title.value_or(""), type == e1D ? 1 : 3, size, _entries);
}

}  // namespace vxai
