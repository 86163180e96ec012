#pragma once
// Pictures and files of a scripted run: input pictures from a script (a
// colour, a ramp, listed pixels or an EXR/TIFF file), output pictures as JSON
// or an EXR file, and the JSON files of projects.

#include "HostObjects.h"

#include <nlohmann/json.hpp>

#include <string>

namespace vxai::ofxhost {

// {"width", "height", "origin": [x, y]} with one of "fill": [r, g, b, a],
// "ramp": true, "pixels": [[r, g, b, a], ...] (rows from the bottom) or
// "file": path. Throws std::runtime_error for a malformed or oversized picture.
Picture ReadPicture(const nlohmann::json& spec);
nlohmann::json PixelsJson(const Picture& picture);  // rows from the bottom
// Writes an EXR (or any format the extension names) through a temporary file; the path.
std::string WritePicture(const Picture& picture, const std::string& path);

nlohmann::json ReadJsonFile(const std::string& path);
void WriteJsonFile(const std::string& path, const nlohmann::json& value);

}  // namespace vxai::ofxhost
