/*
 * Finds, verifies, loads and runs the ONNX models. A table of specs names each model's input and
 * outputs; loading resolves the file in the resource folder, reads it once, compares its digest
 * with the recorded one and hands the same bytes to OpenCV. Evaluation turns the one input feature
 * into a matrix, runs the network and copies the named outputs into a provider that no longer
 * depends on the network. Weight stores are models too, run once on a placeholder to read out
 * their constants. Errors travel as strings in the returned expected.
 */
#include "models/CompiledModel.h"

#include "models/ModelDigests.h"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <opencv2/dnn.hpp>
#include <openssl/evp.h>

#include <dlfcn.h>

#include <cstdlib>
#include <fstream>
#include <system_error>

namespace vxai::prismind {

namespace fs = std::filesystem;

const std::vector<ModelSpec>& ModelSpecs() {
    using enum FeatureKind;
    // Built on the first call and kept until the program ends. Loaded models hold references into
    // this table, so its entries must not move or be rebuilt. The names must match the graph's
    // input and output names, because evaluate passes them to the network.
    static const std::vector<ModelSpec> specs = {
        {"V2eCoreEncoder", "image", ePixelBuffer, {"feature"}},
        {"V2eCoreNNCMPredictor", "feature", eMultiArray, {"ncm"}},
        {"V2eCoreNNCMPerformerParameter", "placeholder", eMultiArray, {"encoder", "decoder", "projector"}},
        {"V2eCoreSNCMPredictor", "feature", eMultiArray, {"ncm"}},
        {"V2eCoreSNCMPerformerParameter", "placeholder", eMultiArray, {"encoder", "decoder", "projector"}},
        {"V2ePluginLiteSNCMPredictor", "feature", eMultiArray, {"ncm"}},
        {"V2ePluginLiteSNCMPerformerParameter", "placeholder", eMultiArray, {"encoder"}},
        {"V2ePluginSigmaSNCMPredictor", "feature", eMultiArray, {"ncm"}},
        {"V2ePluginSigmaSNCMPerformerParameter", "placeholder", eMultiArray, {"encoder", "decoder", "projector"}},
        {"V2ePluginStandardCube", "placeholder", eMultiArray, {"cube"}},
        {"V2ePluginAWBSNCMPredictor", "feature", eMultiArray, {"ncm"}},
        {"V2ePluginAWBSNCMPerformerParameter", "placeholder", eMultiArray,
         {"encoder", "encoder_bias", "decoder", "projector1", "projector2"}},
    };
    return specs;
}

// The match is exact and case-sensitive; the returned pointer refers to the static table and stays
// valid.
const ModelSpec* FindModelSpec(std::string_view name) {
    for (const ModelSpec& spec : ModelSpecs())
        if (name == spec.name) return &spec;
    return nullptr;
}

std::optional<fs::path> PrismindResourceFolder() {
    std::error_code ec;
    // An override that is set and not blank wins outright: /data gives /data/Prismind, with no
    // check that it exists and no fallback to the library's folder.
    if (const char* dir = std::getenv("VXAI_RESOURCE_DIR"); dir && *dir) return fs::path(dir) / "Prismind";
    // The library's own file says where its resources are, as a bundle does:
    // <prefix>/lib/libvxai_prismind.so beside <prefix>/share/vexmere.
    Dl_info info{};
    // Passing an address inside this very library makes dladdr report the library's file, not the
    // program's.
    if (dladdr(reinterpret_cast<const void*>(&PrismindResourceFolder), &info) && info.dli_fname) {
        // Resolves symbolic links and relative parts first, so that climbing two levels starts
        // from the real location of the library.
        fs::path self = fs::weakly_canonical(info.dli_fname, ec);
        if (!ec) {
            // For /opt/x/lib/libvxai_prismind.so the two parents give /opt/x, and the folder is
            // /opt/x/share/vexmere/Prismind.
            fs::path folder = self.parent_path().parent_path() / "share" / "vexmere" / "Prismind";
            if (fs::is_directory(folder, ec)) return folder;
        }
    }
    return std::nullopt;
}

// Defined here so that the header can hold the network by pointer without including OpenCV.
struct CompiledModel::Net {
    cv::dnn::Net net;
};

CompiledModel::CompiledModel(const ModelSpec& spec, std::unique_ptr<Net> net) : _spec(spec), _net(std::move(net)) {}
// Must be defaulted after Net is complete, since destroying the unique_ptr needs the full type.
CompiledModel::~CompiledModel() = default;

std::set<std::string> ModelOutput::featureNames() const {
    std::set<std::string> names;
    for (const auto& [name, value] : _provider) names.insert(name);
    return names;
}

const FeatureValue* ModelOutput::featureValueForName(std::string_view name) const {
    // The map's transparent comparator allows the lookup by string_view without building a string.
    // The pointer returned below refers to a value owned by this map.
    auto it = _provider.find(name);
    return it == _provider.end() ? nullptr : &it->second;
}

tl::expected<MultiArray, std::string> ModelOutput::multiArray(std::string_view name) const {
    const FeatureValue* value = featureValueForName(name);
    if (!value) return tl::unexpected(fmt::format("the model's result has no feature \"{}\"", name));
    const auto* array = std::get_if<MultiArray>(value);
    if (!array) return tl::unexpected(fmt::format("the feature \"{}\" is not a multi-array", name));
    return *array;
}

std::optional<fs::path> CompiledModel::modelResourceURL(std::string_view name) {
    // A missing folder and a missing file look the same to the caller; Load asks for the folder
    // again to word its error.
    auto folder = PrismindResourceFolder();
    if (!folder) return std::nullopt;
    fs::path file = *folder / (std::string(name) + ".onnx");
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return std::nullopt;
    return file;
}

namespace {

// The file's bytes when its SHA-256 is the one the build recorded for the
// model; otherwise the reason. The importer is handed these very bytes, so
// the file cannot change between the check and the load.
tl::expected<std::vector<uchar>, std::string> ShippedModelBytes(const ModelSpec& spec, const fs::path& file) {
    const auto damaged = [&](std::string_view why) {
        return tl::unexpected(fmt::format("model file {} is damaged ({})", file.string(), why));
    };
    const ModelDigest* recorded = nullptr;
    for (const ModelDigest& d : ShippedModelDigests())
        if (std::string_view(d.name) == spec.name) recorded = &d;
    // A file can sit in the folder and still be refused: without a recorded digest there is
    // nothing to compare it with.
    if (!recorded) return damaged("this build shipped no such model");
    // The shipped models are a few kilobytes to megabytes; anything far
    // larger is not one of them and is not read into memory.
    constexpr std::uintmax_t kMaxModelBytes = std::uintmax_t{256} << 20;
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    if (ec) return damaged(ec.message());
    // Checked before the allocation below, so the size on disk cannot ask for more than 256 MiB
    // (268435456 bytes).
    if (size > kMaxModelBytes) return damaged(fmt::format("{} bytes", size));
    std::vector<uchar> bytes(size);
    std::ifstream in(file, std::ios::binary);
    // The read fails if the file shrank after its size was taken, and the peek finds a further
    // byte if it grew.
    if (!in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size())) || in.peek() != EOF)
        return damaged("it cannot be read whole");
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        return damaged("its digest cannot be computed");
    std::string hex;
    // Two lower-case digits per byte, leading zero included (10 becomes "0a"), to match the form
    // of the recorded text.
    for (unsigned int i = 0; i < length; ++i) hex += fmt::format("{:02x}", digest[i]);
    if (hex != recorded->sha256) return damaged("its SHA-256 is not the one this build shipped");
    return bytes;
}

}  // namespace

tl::expected<std::unique_ptr<CompiledModel>, std::string> CompiledModel::Load(const ModelSpec& spec,
                                                                              const MLModelConfiguration&) {
    // The configuration is ignored. The model keeps a reference to the spec, not a copy, so the
    // spec must outlive it, as the entries of ModelSpecs do.
    auto url = modelResourceURL(spec.name);
    if (!url) {
        auto folder = PrismindResourceFolder();
        return tl::unexpected(fmt::format("model {} not found in {}", spec.name,
                                          folder ? folder->string() : std::string("any resource folder")));
    }
    auto bytes = ShippedModelBytes(spec, *url);
    if (!bytes) return tl::unexpected(bytes.error());
    // The importer throws more than its own exception type (allocation
    // failures, the standard library's): none of them leaves the load.
    try {
        cv::dnn::Net net = cv::dnn::readNetFromONNX(*bytes);
        if (net.empty()) return tl::unexpected(fmt::format("model {} ({}) has no layers", spec.name, url->string()));
        return std::unique_ptr<CompiledModel>(new CompiledModel(spec, std::make_unique<Net>(Net{std::move(net)})));
    } catch (const std::exception& e) {
        return tl::unexpected(fmt::format("model {} ({}) cannot be read: {}", spec.name, url->string(), e.what()));
    } catch (...) {
        return tl::unexpected(fmt::format("model {} ({}) cannot be read", spec.name, url->string()));
    }
}

namespace {

// An ARGB buffer as the planar [1, 3, H, W] RGB blob in 0..1 the encoder
// takes; the first byte of every pixel is skipped.
cv::Mat BlobOfPixelBuffer(const PixelBufferARGB& buffer) {
    const int h = buffer.height, w = buffer.width;
    cv::Mat blob(std::vector<int>{1, 3, h, w}, CV_32F);
    float* planes = blob.ptr<float>();
    // Elements per colour plane. In a 4x2 image it is 8, so the green of pixel x = 1, y = 1 comes
    // from row byte 1 * 4 + 1 + 1 = 6 and lands at 1 * 8 + 1 * 4 + 1 = 13.
    const std::size_t plane = std::size_t(h) * w;
    for (int y = 0; y < h; ++y) {
        // Rows are found by the buffer's stride, which may exceed w * 4, so the padding never
        // enters the blob.
        const std::uint8_t* row = buffer.data.data() + std::size_t(y) * buffer.bytesPerRow;
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                planes[c * plane + std::size_t(y) * w + x] = float(row[x * 4 + 1 + c]) / 255.0f;
    }
    return blob;
}

}  // namespace

tl::expected<ModelOutput, std::string> CompiledModel::evaluate(const FeatureProvider& input) {
    // The input is looked up by the spec's name, so a provider holding the right value under
    // another name is rejected.
    const FeatureValue* value = input.featureValueForName(_spec.inputName);
    if (!value) return tl::unexpected(fmt::format("model {}: the input has no feature \"{}\"", _spec.name, _spec.inputName));
    cv::Mat blob;
    if (const auto* buffer = std::get_if<PixelBufferARGB>(value)) {
        if (_spec.inputKind != FeatureKind::ePixelBuffer)
            return tl::unexpected(fmt::format("model {} takes a multi-array", _spec.name));
        // BlobOfPixelBuffer indexes by these fields without checks, so an inconsistent buffer has
        // to stop here.
        if (buffer->width <= 0 || buffer->height <= 0 || buffer->bytesPerRow < std::size_t(buffer->width) * 4 ||
            buffer->data.size() < buffer->bytesPerRow * std::size_t(buffer->height))
            return tl::unexpected(fmt::format("model {}: the pixel buffer is inconsistent", _spec.name));
        blob = BlobOfPixelBuffer(*buffer);
    } else {
        // FeatureValue has just two alternatives, so this get cannot throw once the buffer case is
        // excluded.
        const auto& array = std::get<MultiArray>(*value);
        if (_spec.inputKind != FeatureKind::eMultiArray)
            return tl::unexpected(fmt::format("model {} takes a pixel buffer", _spec.name));
        std::vector<float> values = array.floats();
        // The values are copied as one run below, which is right only when the strides are those
        // of a dense array of that shape.
        if (values.empty() || array.strides != MultiArray::DenseStrides(array.shape))
            return tl::unexpected(fmt::format("model {}: the input is not a dense float array", _spec.name));
        std::vector<int> dims;
        for (std::int64_t d : array.shape) dims.push_back(int(d));
        // The placeholder of shape [1] therefore reaches the network as [1, 1].
        if (dims.size() == 1) dims.insert(dims.begin(), 1);  // OpenCV matrices have two dimensions at least
        blob = cv::Mat(dims, CV_32F);
        std::memcpy(blob.ptr<float>(), values.data(), values.size() * sizeof(float));
    }
    try {
        _net->net.setInput(blob, _spec.inputName);
        std::vector<cv::String> names(_spec.outputs.begin(), _spec.outputs.end());
        std::vector<cv::Mat> outs;
        // OpenCV fills the outputs in the order of the requested names, which lets the loop below
        // pair them by index.
        _net->net.forward(outs, names);
        std::map<std::string, FeatureValue, std::less<>> provider;
        for (std::size_t i = 0; i < names.size() && i < outs.size(); ++i) {
            // The values are read as one run through a single pointer, so a matrix with gaps
            // between its rows is packed first.
            cv::Mat m = outs[i].isContinuous() ? outs[i] : outs[i].clone();
            if (m.depth() != CV_32F) m.convertTo(m, CV_32F);
            std::vector<std::int64_t> shape;
            for (int d = 0; d < m.dims; ++d) shape.push_back(m.size[d]);
            // Copies the numbers out of the matrix, because the network reuses its buffers on the
            // next run.
            std::vector<float> values(m.ptr<float>(), m.ptr<float>() + m.total());
            provider.emplace(names[i], MultiArray::Float32(std::move(shape), values));
        }
        return ModelOutput(std::move(provider));
    } catch (const std::exception& e) {
        return tl::unexpected(fmt::format("model {} failed: {}", _spec.name, e.what()));
    }
}

tl::expected<std::vector<MultiArray>, std::string> ReadWeightStore(std::string_view modelName) {
    const ModelSpec* spec = FindModelSpec(modelName);
    if (!spec) return tl::unexpected(fmt::format("no model named {}", modelName));
    // The model lives only for this call; it is released on return, once its outputs have been
    // read.
    auto model = CompiledModel::Load(*spec, MLModelConfiguration{});
    if (!model) return tl::unexpected(model.error());
    // The store ignores its input's value; a zero keeps it defined.
    auto output = (*model)->evaluate(ModelInput(spec->inputName, MultiArray::Float32({1})));
    if (!output) return tl::unexpected(output.error());
    std::vector<MultiArray> arrays;
    // Follows the spec's order, not the alphabetical order of the output map: a store with
    // encoder, decoder and projector returns them in just that order, and callers can rely on the
    // positions.
    for (const char* name : spec->outputs) {
        auto array = output->multiArray(name);
        if (!array) return tl::unexpected(fmt::format("model {}: {}", modelName, array.error()));
        arrays.push_back(std::move(*array));
    }
    return arrays;
}

}  // namespace vxai::prismind
