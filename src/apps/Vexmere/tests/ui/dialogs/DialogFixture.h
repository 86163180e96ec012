#pragma once
// The dialogs' tests: a main window over a GPU context (the CPU backend) and
// a LUT cache whose look folder holds the transforms the tests name, each
// with a LUT of the test's own making.

#include "UiHarness.h"
#include "LookFolderFixture.h"

#include "app-context/prefs/Preferences.h"

#include "Shared/X01Doc.h"
#include "Shared/X01LUT.h"
#include "VxaiTesting/TestEnvironment.h"
#include "VxaiTesting/TestHelpers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace vxai::testing {

// A 3D table of edge n made by `f` over the grid 0..1.
inline X01LUT TableOf(int n, const std::function<glm::vec3(glm::vec3)>& f) {
    std::vector<glm::vec3> rgb;
    rgb.reserve(static_cast<size_t>(n) * n * n);
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r)
                rgb.push_back(f(glm::vec3(r, g, b) / float(n - 1)));
    return X01LUT(rgb, 3, n);
}

struct FolderTransform {
    std::string sub;  // "IDT" or "ODT"
    std::string uid;
    std::string name;
    X01LUT lut;
};

// A shared look folder with the built-in documents and `transforms`, listed in the order given.
inline std::filesystem::path MakeLookFolder(const std::vector<FolderTransform>& transforms) {
    const LookFolder folder;
    int order = 0;
    for (const FolderTransform& t : transforms) {
        char prefix[16];
        std::snprintf(prefix, sizeof prefix, "%03d_", order++);
        const X01DocIntent intent = t.sub == "IDT" ? X01DocIntent::eInputTransform : X01DocIntent::eOutputTransform;
        folder.write(t.sub, MakeLUTDoc(t.uid, t.name, &t.lut, nullptr, intent), prefix + t.uid);
    }
    return folder.base();
}

inline AppHarness::Options WithGpu(std::filesystem::path lookFolder) {
    AppHarness::Options o;
    o.gpu = true;
    o.lookFolder = std::move(lookFolder);
    return o;
}

// The same over the real general system, which writes the preferences file.
inline AppHarness::Options WithGpuAndRealGeneral(std::filesystem::path lookFolder) {
    AppHarness::Options o = WithGpu(std::move(lookFolder));
    o.realGeneral = true;
    return o;
}

// The preferences file the program last wrote, parsed as it is stored (JSON);
// a discarded value when it is missing or no JSON.
inline nlohmann::json SavedPreferencesFile() {
    if (!Preferences::s_prefPath) return nlohmann::json::value_t::discarded;
    std::ifstream in(*Preferences::s_prefPath);
    if (!in) return nlohmann::json::value_t::discarded;
    return nlohmann::json::parse(in, nullptr, false);
}

}  // namespace vxai::testing
