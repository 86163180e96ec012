#pragma once
// The five performers: small per-pixel colour networks over 8-bit ARGB
// tensors [H, W, 4] (alpha first), steered by a per-image code. Each step of
// a network is one operation whose result is rounded to 16-bit float, as a
// graph in half precision computes it; the pixels are processed in parallel
// blocks. Weights come from the performer's parameter model (or, for tests,
// from the constructor from weights); the code comes with every run.
//
// A performer "builds" for one image height and width and keeps that build
// while the size stays; buildCount() says how often it built. Not safe for
// concurrent use: perform() moves the size cache.

#include "tensor/TensorData.h"

#include <tl/expected.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vxai::prismind {

// The empty root of the framework's model objects.
class Prismind_V2e_Base {
public:
    virtual ~Prismind_V2e_Base() = default;
};

// The arithmetic a performer graph runs in, and its hidden width.
struct PerformerGraph {
    int paramDim;
    DataType dataType = DataType::eFloat16;
};

// The size a graph was built for.
struct GraphTarget {
    std::int64_t height = 1, width = 1, channels = 4;
};

// Size cache and input checks shared by every performer.
class PerformerBase : public Prismind_V2e_Base {
public:
    int buildCount() const { return _buildCount; }
    std::int64_t cachedImageHeight() const { return _cachedImageHeight; }
    std::int64_t cachedImageWidth() const { return _cachedImageWidth; }

protected:
    explicit PerformerBase(int paramDim) : paramDim(paramDim), _graph{paramDim} {}
    // Checks the image and the code, rebuilds for a new height or width.
    [[nodiscard]] tl::expected<GraphTarget, std::string> prepare(const TensorData& input, const TensorData& code,
                                                                 const std::vector<std::int64_t>& codeShape);

    const int paramDim;
    PerformerGraph _graph;
    GraphTarget _target;
    std::int64_t _cachedImageHeight = 0;
    std::int64_t _cachedImageWidth = 0;
    int _buildCount = 0;
};

// Weights of the sigmoid-headed networks, each [3, d], [d, 3], [3, d].
struct NNCMWeights {
    TensorData encoder, decoder, projector;
};

// The normalisation network (and, with its own weights, the core and the
// sigma stylisation): colour out = sigmoid(tanh(s P C0 + E C1) D) with
// E = tanh(c Wenc), P = c Wproj, s = sum(E * P); the sigma head maps it to
// clamp(1.3679 y - 0.1839, 0, 1). The code is [2, 16, 16].
class NNCMFamilyPerformer : public PerformerBase {
public:
    enum class Head { eSigmoid, eSigma };
    [[nodiscard]] tl::expected<TensorData, std::string> perform(const TensorData& inputTensorData,
                                                                const TensorData& code);

protected:
    NNCMFamilyPerformer(Head head, std::vector<float> encoder, std::vector<float> decoder,
                        std::vector<float> projector);
    [[nodiscard]] static tl::expected<std::vector<std::vector<float>>, std::string> CheckWeights(
        const NNCMWeights& weights);
    [[nodiscard]] static tl::expected<NNCMWeights, std::string> WeightsFromModel(const char* modelName);

private:
    Head _head;
    std::vector<float> _encoderData, _decoderData, _projectorData;  // rounded to half
};

// One performer class per parameter model; the normalisation, the core
// stylisation and the sigma stylisation differ only in it and in the head.
template <NNCMFamilyPerformer::Head kHead>
class NNCMPerformerOf final : public NNCMFamilyPerformer {
public:
    // From the named parameter model's "encoder", "decoder" and "projector".
    [[nodiscard]] static tl::expected<std::unique_ptr<NNCMPerformerOf>, std::string> Create(const char* model) {
        auto weights = WeightsFromModel(model);
        if (!weights) return tl::unexpected(weights.error());
        return Create(*weights);
    }
    [[nodiscard]] static tl::expected<std::unique_ptr<NNCMPerformerOf>, std::string> Create(
        const NNCMWeights& weights) {
        auto w = CheckWeights(weights);
        if (!w) return tl::unexpected(w.error());
        return std::unique_ptr<NNCMPerformerOf>(
            new NNCMPerformerOf(std::move((*w)[0]), std::move((*w)[1]), std::move((*w)[2])));
    }

private:
    NNCMPerformerOf(std::vector<float> e, std::vector<float> d, std::vector<float> p)
        : NNCMFamilyPerformer(kHead, std::move(e), std::move(d), std::move(p)) {}
};

using Prismind_V2e_Core_NNCMPerformer = NNCMPerformerOf<NNCMFamilyPerformer::Head::eSigmoid>;
using Prismind_V2e_Core_SNCMPerformer = NNCMPerformerOf<NNCMFamilyPerformer::Head::eSigmoid>;
using Prismind_V2e_Plugin_SigmaSNCMPerformer = NNCMPerformerOf<NNCMFamilyPerformer::Head::eSigma>;
inline constexpr const char* kCoreNNCMParameters = "V2eCoreNNCMPerformerParameter";
inline constexpr const char* kCoreSNCMParameters = "V2eCoreSNCMPerformerParameter";
inline constexpr const char* kSigmaSNCMParameters = "V2ePluginSigmaSNCMPerformerParameter";

// colour out[j] = sigmoid(sum(tanh(c Wenc) * (c Sj))), code [3, 3, 16].
class Prismind_V2e_Plugin_LiteSNCMPerformer final : public PerformerBase {
public:
    [[nodiscard]] static tl::expected<std::unique_ptr<Prismind_V2e_Plugin_LiteSNCMPerformer>, std::string> Create();
    [[nodiscard]] static tl::expected<std::unique_ptr<Prismind_V2e_Plugin_LiteSNCMPerformer>, std::string> Create(
        const TensorData& encoder);
    [[nodiscard]] tl::expected<TensorData, std::string> perform(const TensorData& inputTensorData,
                                                                const TensorData& sncm);

private:
    explicit Prismind_V2e_Plugin_LiteSNCMPerformer(std::vector<float> encoder);
    std::vector<float> _encoderData;
};

struct AWBWeights {
    TensorData encoder, encoderBias, decoder, projector1, projector2;  // [3,32] [1,32] [32,3] [32,32] [32,32]
};

// colour out = clamp(c + h D, 0, 1) with e = tanh(c E + b), g = e S0,
// s = sum(tanh(g) * tanh(e Q2)), h = tanh(g + s tanh(e Q1) S1^T); code [2, 32, 32].
class Prismind_V2e_Plugin_AWBSNCMPerformer final : public PerformerBase {
public:
    [[nodiscard]] static tl::expected<std::unique_ptr<Prismind_V2e_Plugin_AWBSNCMPerformer>, std::string> Create();
    [[nodiscard]] static tl::expected<std::unique_ptr<Prismind_V2e_Plugin_AWBSNCMPerformer>, std::string> Create(
        const AWBWeights& weights);
    [[nodiscard]] tl::expected<TensorData, std::string> perform(const TensorData& inputTensorData,
                                                                const TensorData& sncm);

private:
    explicit Prismind_V2e_Plugin_AWBSNCMPerformer(std::vector<std::vector<float>> weights);
    std::vector<float> _encoderData, _encoderBiasData, _decoderData, _projector1Data, _projector2Data;
};

}  // namespace vxai::prismind
