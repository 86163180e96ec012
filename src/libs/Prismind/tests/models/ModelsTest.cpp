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

// One-field changes to a shipped model (the kinds that once made OpenCV's
// importer read wild memory or ask for terabytes) and plain damage: each is
// refused before the importer sees it; the intact copy still loads.
TEST(ModelsTest, DamagedModelFilesAreRefused) {
    const char* kModel = "V2eCoreSNCMPredictor";
    const auto shipped = CompiledModel::modelResourceURL(kModel);
    ASSERT_TRUE(shipped);
    const fs::path root = vxai::testing::MakeTempDir("prismind-damaged");
    const fs::path folder = root / "Prismind";
    fs::copy(shipped->parent_path(), folder, fs::copy_options::recursive);
    const fs::path file = folder / (std::string(kModel) + ".onnx");
    vxai::testing::ScopedEnv env("VXAI_RESOURCE_DIR", root.string());
    ASSERT_TRUE(CompiledModel::Load(*FindModelSpec(kModel), {})) << "the intact copy loads";

    // Each damage written with the onnx package into its own file.
    const std::string py = R"(import onnx, sys
src, kind, out = sys.argv[1:]
m = onnx.load(src)
t = next(i for i in m.graph.initializer if len(i.dims) >= 1)
if kind == "first dim": t.dims[0] += 7
elif kind == "huge dims": t.dims[:] = [1 << 20] * max(2, len(t.dims))
elif kind == "name": t.name = t.name + "garbled"
elif kind == "no data": t.ClearField("raw_data"); t.ClearField("float_data")
elif kind == "gemm":
    node = next(n for n in m.graph.node if n.op_type == "Gemm")
    node.attribute.append(onnx.helper.make_attribute("transA", 1))
    node.attribute.append(onnx.helper.make_attribute("alpha", 0.0))
onnx.save(m, out)
)";
    const fs::path script = root / "damage.py";
    { std::ofstream(script) << py; }
    std::string intact;
    {
        std::ifstream in(file, std::ios::binary);
        intact.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_GT(intact.size(), 64u);
    struct Damage {
        const char* name;
        std::string bytes;  // empty: made by the script
    };
    std::string flipped = intact;
    flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x10);
    const Damage damages[] = {
        {"first dim", ""},  {"huge dims", ""}, {"name", ""}, {"no data", ""}, {"gemm", ""},
        {"truncated", intact.substr(0, intact.size() / 2)}, {"one byte changed", flipped},
        {"one byte more", intact + '\0'},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        if (d.bytes.empty()) {
            const fs::path made = root / "made.onnx";
            auto run = vxai::testing::RunCommand("/usr/bin/python3 '" + script.string() + "' '" + shipped->string() +
                                                 "' '" + d.name + "' '" + made.string() + "' 2>&1");
            ASSERT_EQ(run.status, 0) << run.out;
            fs::copy_file(made, file, fs::copy_options::overwrite_existing);
        } else {
            std::ofstream(file, std::ios::binary | std::ios::trunc) << d.bytes;
        }
        auto model = CompiledModel::Load(*FindModelSpec(kModel), {});
        ASSERT_FALSE(model);
        EXPECT_NE(model.error().find("model file " + file.string() + " is damaged"), std::string::npos)
            << model.error();
        EXPECT_FALSE(ReadWeightStore(kModel));
    }
    std::ofstream(file, std::ios::binary | std::ios::trunc) << intact;
    EXPECT_TRUE(CompiledModel::Load(*FindModelSpec(kModel), {}));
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
