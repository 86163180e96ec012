#pragma once
// A clip of a fetched host timeline as the link program writes it: 25 fps,
// two seconds of source from 00:00:01:00, `extra` members added or replaced.

#include <nlohmann/json.hpp>

#include <string>

namespace vxai::testing {

inline nlohmann::json FetchedClip(const std::string& path, const std::string& tlIn,
                                  nlohmann::json extra = nlohmann::json::object()) {
    nlohmann::json c = {{"File Path", path},    {"Timeline In", tlIn},       {"Timeline Out", tlIn},
                        {"FPS", "25"},          {"In", "00:00:01:00"},       {"Out", "00:00:03:00"},
                        {"In Frame Count", 25}, {"Clip ID", "CID-" + path}};
    c.update(extra);
    return c;
}

}  // namespace vxai::testing
