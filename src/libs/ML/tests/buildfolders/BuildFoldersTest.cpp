// The runtime as a program starts it: the resource folders "Onnx" and
// "Python" found through the application environment.

#include "ML/MLRuntime.h"
#include "ML/StyleMatcher.h"

#include <Core/AppEnvironment.h>

#include <gtest/gtest.h>

using namespace vxai::ml;

TEST(BuildFolders, RuntimeStartsWithTheResourceFolders) {
    auto onnx = vxai::GetResourcePath("Onnx");
    auto python = vxai::GetResourcePath("Python");
    ASSERT_TRUE(onnx && python);
    ASSERT_TRUE(Initialize(*onnx, *python));
    ASSERT_TRUE(PythonReady()) << PythonStartError().value_or("");
    EXPECT_EQ(RegisteredModelCount(), 17u);
    for (const auto* list : {&kDefaultOnnxModels, &kAWBOnnxModels, &kApFuijiNCOnnxModels, &kApLog1XOnnxModels,
                             &kDefaultAvmModelsNames})
        EXPECT_TRUE(VerifyModels(*list));
    EXPECT_TRUE(StyleMatcher::Create(MatchingModel::kDefault));
    EXPECT_TRUE(AutoWhiteBalance::Create());
    EXPECT_TRUE(AutoMatcher::Create());
}
