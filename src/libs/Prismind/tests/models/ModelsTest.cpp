// The twelve models of the resource folder: they load, their outputs have the
// shapes the performers feed, the typed inputs answer only their own feature,
// a missing model is the loader's error, and the script writes identical
// files when run twice.

#include "models/CompiledModel.h"
#include "models/TypedModels.h"

#include <VxaiTesting/TestEnvironment.h>
#include <VxaiTesting/TestHelpers.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <fstream>
#include <map>

namespace vxai::prismind {
namespace {

namespace fs = std::filesystem;

using Shape = std::vector<std::int64_t>;

TEST(ModelsTest, AllTwelveLoadWithTheShapesTheirConsumersFeed) {
    const std::map<std::string, std::map<std::string, Shape>> weightShapes = {
        {"V2eCoreNNCMPerformerParameter", {{"encoder", {3, 16}}, {"decoder", {16, 3}}, {"projector", {3, 16}}}},
        {"V2eCoreSNCMPerformerParameter", {{"encoder", {3, 16}}, {"decoder", {16, 3}}, {"projector", {3, 16}}}},
        {"V2ePluginSigmaSNCMPerformerParameter",
         {{"encoder", {3, 16}}, {"decoder", {16, 3}}, {"projector", {3, 16}}}},
        {"V2ePluginLiteSNCMPerformerParameter", {{"encoder", {3, 16}}}},
        {"V2ePluginAWBSNCMPerformerParameter",
         {{"encoder", {3, 32}}, {"encoder_bias", {1, 32}}, {"decoder", {32, 3}}, {"projector1", {32, 32}},
          {"projector2", {32, 32}}}},
        {"V2ePluginStandardCube", {{"cube", {32768, 3}}}},
    };
    const std::map<std::string, Shape> ncmShapes = {
        {"V2eCoreNNCMPredictor", {2, 16, 16}},       {"V2eCoreSNCMPredictor", {2, 16, 16}},
        {"V2ePluginSigmaSNCMPredictor", {2, 16, 16}}, {"V2ePluginLiteSNCMPredictor", {3, 3, 16}},
        {"V2ePluginAWBSNCMPredictor", {2, 32, 32}},
    };
    ASSERT_EQ(ModelSpecs().size(), 12u);

    // The encoder's feature feeds every predictor.
    auto encoder = CompiledModel::Load(*FindModelSpec("V2eCoreEncoder"), {});
    ASSERT_TRUE(encoder) << encoder.error();
    auto buffer = PixelBufferARGB::Create(256, 256, 256 * 4 + 64);
    ASSERT_TRUE(buffer);
    for (std::size_t i = 0; i < buffer->data.size(); ++i) buffer->data[i] = std::uint8_t(i * 7 % 251);
    auto encoded = (*encoder)->evaluate(ModelInput("image", *buffer));
    ASSERT_TRUE(encoded) << encoded.error();
    auto feature = encoded->multiArray("feature");
    ASSERT_TRUE(feature) << feature.error();

    for (const auto& [name, shape] : ncmShapes) {
        auto model = CompiledModel::Load(*FindModelSpec(name), {});
        ASSERT_TRUE(model) << model.error();
        auto out = (*model)->evaluate(ModelInput("feature", *feature));
        ASSERT_TRUE(out) << out.error();
        EXPECT_EQ(out->featureNames(), std::set<std::string>{"ncm"}) << name;
        auto ncm = out->multiArray("ncm");
        ASSERT_TRUE(ncm) << name;
        EXPECT_EQ(ncm->shape, shape) << name;
        EXPECT_FALSE(out->multiArray("feature")) << name;
    }
    for (const auto& [name, outputs] : weightShapes) {
        auto arrays = ReadWeightStore(name);
        ASSERT_TRUE(arrays) << arrays.error();
        std::size_t i = 0;
        for (const char* output : FindModelSpec(name)->outputs) {
            EXPECT_EQ((*arrays)[i].shape, outputs.at(output)) << name << " " << output;
            ++i;
        }
    }
}

TEST(ModelsTest, AnInputAnswersOnlyItsOwnFeatureName) {
    ModelInput input("feature", MultiArray::Float32({1}));
    EXPECT_EQ(input.featureNames(), std::set<std::string>{"feature"});
    for (const char* other : {"Feature", "ncm", "", "image", "placeholder"})
        EXPECT_EQ(input.featureValueForName(other), nullptr) << other;
    EXPECT_NE(input.featureValueForName("feature"), nullptr);
}

TEST(ModelsTest, TypedClassesCarryTheirModelsNames) {
    EXPECT_EQ(V2eCoreEncoderInput(PixelBufferARGB{}).featureNames(), std::set<std::string>{"image"});
    EXPECT_EQ(V2ePluginStandardCubeInput(MultiArray::Float32({1})).featureNames(),
              std::set<std::string>{"placeholder"});
    EXPECT_EQ(V2eCoreSNCMPredictorInput(MultiArray::Float32({1})).featureNames(), std::set<std::string>{"feature"});
    EXPECT_EQ(std::string(SpecOf<ModelId::eV2ePluginAWBSNCMPerformerParameter>().name),
              "V2ePluginAWBSNCMPerformerParameter");
    EXPECT_EQ(std::string(SpecOf<ModelId::eV2ePluginStandardCube>().name), "V2ePluginStandardCube");
    auto url = V2eCoreSNCMPredictor::modelResourceURL();
    ASSERT_TRUE(url);
    EXPECT_EQ(url->filename(), "V2eCoreSNCMPredictor.onnx");
    auto model = V2ePluginStandardCube::Create({});
    ASSERT_TRUE(model) << model.error();
    auto out = (*model)->evaluate(V2ePluginStandardCubeInput(MultiArray::Float32({1})));
    ASSERT_TRUE(out) << out.error();
    EXPECT_EQ(out->featureNames(), std::set<std::string>{"cube"});
    EXPECT_EQ(out->featureValueForName("ncm"), nullptr);
}

TEST(ModelsTest, AMissingModelIsTheLoadersError) {
    const fs::path empty = vxai::testing::MakeTempDir("prismind-empty");
    vxai::testing::ScopedEnv env("VXAI_RESOURCE_DIR", empty.string());
    auto model = CompiledModel::Load(*FindModelSpec("V2eCoreEncoder"), {});
    ASSERT_FALSE(model);
    EXPECT_NE(model.error().find("V2eCoreEncoder"), std::string::npos) << model.error();
    EXPECT_FALSE(ReadWeightStore("V2ePluginStandardCube"));
}

TEST(ModelsTest, TheScriptWritesIdenticalFilesTwice) {
    const fs::path a = vxai::testing::MakeTempDir("prismind-a"), b = vxai::testing::MakeTempDir("prismind-b");
    const std::string script = vxai::testing::SourceDir().string() + "/src/libs/Prismind/models/make_models.py";
    // A shorter fit keeps the test quick; the written files depend on the
    // steps only through the weights.
    for (const fs::path& dir : {a, b}) {
        auto run = vxai::testing::RunCommand("/usr/bin/python3 '" + script + "' '" + dir.string() + "' 10 2>&1");
        ASSERT_EQ(run.status, 0) << run.out;
    }
    const std::string py = "import hashlib, os, sys\n"
                           "for n in sorted(os.listdir(sys.argv[1])): print(n, hashlib.sha256(open(os.path.join(sys.argv[1], n), 'rb').read()).hexdigest())\n";
    const fs::path hashScript = a.parent_path() / "prismind_hash.py";
    { std::ofstream(hashScript) << py; }
    auto ha = vxai::testing::RunCommand("/usr/bin/python3 '" + hashScript.string() + "' '" + a.string() + "'");
    auto hb = vxai::testing::RunCommand("/usr/bin/python3 '" + hashScript.string() + "' '" + b.string() + "'");
    ASSERT_EQ(ha.status, 0);
    EXPECT_EQ(std::count(ha.out.begin(), ha.out.end(), '\n'), 12) << ha.out;
    EXPECT_EQ(ha.out, hb.out);
}

}  // namespace
}  // namespace vxai::prismind
