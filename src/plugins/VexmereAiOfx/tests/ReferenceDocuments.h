/*
 * Builds the picture in memory, lets LUTLoader::exportX02 write the document into the user's
 * reference folder, then moves it to the caller's folder.
 */
#pragma once
// Reference documents for tests: an X02 whose w x h picture ramps from
// `level` to the right, written into `folder` as "<name>.x02".

#include "Image.h"
#include "LUTLoader.h"
#include "PluginLog.h"
#include "PluginParams.h"

#include "Util/Base64.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

inline std::string MakeReferenceX02(uint32_t w, uint32_t h, uint16_t level, const std::string& name,
                                    const std::string& folder) {
    std::vector<uint16_t> samples(std::size_t(w) * h * 4);
    // i / 4 is the pixel and % w its column, so all four channels, alpha too, rise by 40 a column:
    // level 1000 gives 1120 in column 3.
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = uint16_t(std::min<std::size_t>(65535, level + (i / 4 % w) * 40));
    const std::vector<uint8_t> png = Image(w, h, samples.data()).encodePNG();
    std::vector<std::byte> bytes(png.size());
    std::memcpy(bytes.data(), png.data(), png.size());
    PluginParams p;
    p.refName = name;
    EXPECT_TRUE(LUTLoader::exportX02(p, vxai::base64encode(bytes)));
    const std::filesystem::path target = std::filesystem::path(folder) / (name + ".x02");
    // The exported file is named after p.refUid, known only after the export.
    std::filesystem::rename(std::filesystem::path(getX02Path(UserReferences)) / (p.refUid + ".x02"), target);
    return target.string();
}
