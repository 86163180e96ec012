// A model folder that lacks one file of the default and FujiNC lists: those
// matchers are refused with the file's name, the others still work. Its own
// program, because the registry is built once per process.

#include "ML/MLRuntime.h"
#include "ML/StyleMatcher.h"

#include <VxaiTesting/TestEnvironment.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace fs = std::filesystem;
using namespace vxai::ml;

TEST(MissingModel, OnlyTheListsThatNeedItAreRefused) {
    fs::path build = std::getenv("VXAI_BUILD_RESOURCE_DIR");
    auto models = vxai::testing::MakeTempDir("onnx");
    for (const auto& e : fs::directory_iterator(build / "Onnx"))
        if (e.path().filename() != "V2eCoreSNCMPerformer.onnx")
            fs::copy_file(e.path(), models / e.path().filename());
    ASSERT_TRUE(Initialize(models, build / "Python"));
    ASSERT_TRUE(PythonReady()) << PythonStartError().value_or("");
    EXPECT_FALSE(VerifyModels(kDefaultOnnxModels));
    for (auto m : {MatchingModel::kDefault, MatchingModel::kFujiNC}) {
        try {
            (void)StyleMatcher::Create(m);
            ADD_FAILURE() << "created without its model file";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("V2eCoreSNCMPerformer.onnx"), std::string::npos) << e.what();
        }
    }
    EXPECT_TRUE(StyleMatcher::Create(MatchingModel::kApLog1X));
    EXPECT_TRUE(AutoWhiteBalance::Create());
}
