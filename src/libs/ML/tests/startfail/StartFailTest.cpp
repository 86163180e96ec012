// A script package that raises on import: the start is logged and reported,
// Initialize still answers true, and model objects are refused with the
// reason instead of using the missing package. Its own program, because the
// interpreter starts once per process.

#include "ML/MLRuntime.h"
#include "ML/StyleMatcher.h"

#include <VxaiTesting/TestEnvironment.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;
using namespace vxai::ml;

TEST(StartFailure, PackageThatRaisesIsReportedAndModelObjectsAreRefused) {
    fs::path build = std::getenv("VXAI_BUILD_RESOURCE_DIR");
    auto scripts = vxai::testing::MakeTempDir("py");
    fs::copy(build / "Python" / "onnxruntime", scripts / "onnxruntime", fs::copy_options::recursive);
    fs::create_directories(scripts / "Prismind");
    std::ofstream(scripts / "Prismind" / "__init__.py") << "raise ImportError('package is broken')\n";

    EXPECT_TRUE(Initialize(build / "Onnx", scripts));
    EXPECT_FALSE(PythonReady());
    ASSERT_TRUE(PythonStartError());
    EXPECT_NE(PythonStartError()->find("package is broken"), std::string::npos) << *PythonStartError();
    EXPECT_GT(RegisteredModelCount(), 0u);  // the registry was built before the import
    for (int i = 0; i < 2; ++i) {
        EXPECT_THROW((void)StyleMatcher::Create(MatchingModel::kDefault), std::runtime_error);
        EXPECT_THROW((void)AutoWhiteBalance::Create(), std::runtime_error);
        EXPECT_THROW((void)AutoMatcher::Create(), std::runtime_error);
    }
}
