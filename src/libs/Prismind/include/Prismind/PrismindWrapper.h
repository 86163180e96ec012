#pragma once
// The look-model framework's public entry: style transfer and automatic white
// balance of images, as images or as 32-level colour cubes.
//
// Calling order for style transfer: initializeModels, prepareTarget (the
// picture to match), setStyle (the look to take on), then transferStyle for
// each image. The LUT operations compute their codes afresh from the images
// given and leave the stored codes alone.
//
// A LUT is 131072 floats: the 32768 entries of the 32-level lattice (red
// fastest, then green, then blue), each as red, green, blue, alpha, every
// value a byte divided by 255.
//
// Not thread-safe: one caller uses a wrapper at a time. Every failure (no
// models, a call before initialisation or before its code exists, a model
// that fails) answers false or an error text; lastError() keeps the reason of
// the latest failed bool call.

#include <Prismind/ImageConversions.h>

#include <tl/expected.hpp>

#include <memory>
#include <string>
#include <vector>

namespace vxai::prismind {

class PrismindV2eInstance;
struct MultiArray;

class PrismindWrapper {
public:
    PrismindWrapper();
    ~PrismindWrapper();
    PrismindWrapper(const PrismindWrapper&) = delete;
    PrismindWrapper& operator=(const PrismindWrapper&) = delete;

    static int GetVersion() { return 2; }

    // Loads every model (from the resource folder "Prismind"), replacing any
    // earlier instance; false with lastError() when a model cannot be loaded.
    bool initializeModels();
    // Back to the initial state: no instance, no codes.
    void deInitialize();
    bool isInitialized() const { return _prismind != nullptr; }

    bool setStyle(const Image8& style);
    bool prepareTarget(const Image8& target);

    [[nodiscard]] tl::expected<Image8, std::string> transferStyle(const Image8& image);
    [[nodiscard]] tl::expected<Image8, std::string> transferAWBStyle(const Image8& image);
    [[nodiscard]] tl::expected<std::vector<float>, std::string> getStyleLUTWithTarget(const Image8& target,
                                                                                      const Image8& style);
    [[nodiscard]] tl::expected<std::vector<float>, std::string> getAWBLUTWithTarget(const Image8& target);

    const std::string& lastError() const { return _lastError; }
    // The stored codes as floats (empty while absent), for inspection.
    std::vector<float> styleCode() const;
    std::vector<float> targetCode() const;

private:
    bool fail(std::string reason);

    std::unique_ptr<PrismindV2eInstance> _prismind;
    std::unique_ptr<MultiArray> _nncm;
    std::unique_ptr<MultiArray> _sncm;
    std::string _lastError;
};

}  // namespace vxai::prismind
