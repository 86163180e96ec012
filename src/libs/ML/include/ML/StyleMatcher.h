#pragma once
// Model objects over the script package "Prismind": the style matcher, the
// auto white balance and the reference auto-matcher. Each is a move-only
// handle over a Python object; the interpreter must have been started with
// vxai::ml::Initialize (ML/MLRuntime.h) before any Create.
//
// Errors: every failure reaches the caller as a std::runtime_error (a
// PythonError when the script raised; its what() is the traceback) and the
// interpreter's error indicator is always cleared before the exception
// leaves, so a later call does not trip over a stale error. Results of the
// wrong type or length from a script are errors, never read past their end.
//
// Threads: the objects have no lock of their own; one thread at a time per
// object. Any thread may call; each call takes the interpreter lock.

#include "ML/MLRuntime.h"

#include <CPUImage/CPUImage.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vxai::ml {

// A Python exception, turned into text (the formatted traceback).
class PythonError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class StyleMatcher {
public:
    struct Impl;
    // Throws std::invalid_argument for a model outside the enumeration,
    // std::runtime_error when a model file is missing or the runtime is not
    // ready, PythonError when the script class raises.
    static std::optional<StyleMatcher> Create(MatchingModel model);

    StyleMatcher(StyleMatcher&&) noexcept;
    StyleMatcher& operator=(StyleMatcher&&) noexcept;
    StyleMatcher(const StyleMatcher&) = delete;
    StyleMatcher& operator=(const StyleMatcher&) = delete;
    ~StyleMatcher();

    bool setStyle(const CPUImage& reference);
    bool prepareTarget(const CPUImage& target);
    // The target re-graded toward the style, of the target's size.
    std::unique_ptr<CPUImage> transferStyle(const CPUImage& target) const;
    // The .cube text of the last transfer; empty when there is none or the script failed.
    std::optional<std::string> getLut() const;

    bool hasImpl() const { return _impl != nullptr; }

private:
    explicit StyleMatcher(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> _impl;
};

class AutoWhiteBalance {
public:
    struct Impl;
    static std::optional<AutoWhiteBalance> Create();

    AutoWhiteBalance(AutoWhiteBalance&&) noexcept;
    AutoWhiteBalance& operator=(AutoWhiteBalance&&) noexcept;
    AutoWhiteBalance(const AutoWhiteBalance&) = delete;
    AutoWhiteBalance& operator=(const AutoWhiteBalance&) = delete;
    ~AutoWhiteBalance();

    // Throws std::runtime_error "Failed to execute prismind.py" (PythonError) on a script error.
    std::unique_ptr<CPUImage> transferStyle(const CPUImage& target) const;
    std::optional<std::string> getLut() const;

    bool hasImpl() const { return _impl != nullptr; }

private:
    explicit AutoWhiteBalance(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> _impl;
};

class AutoMatcher {
public:
    struct Impl;
    static std::optional<AutoMatcher> Create();

    AutoMatcher(AutoMatcher&&) noexcept;
    AutoMatcher& operator=(AutoMatcher&&) noexcept;
    AutoMatcher(const AutoMatcher&) = delete;
    AutoMatcher& operator=(const AutoMatcher&) = delete;
    ~AutoMatcher();

    // A JSON text describing the image's colour layout.
    std::optional<std::string> encodeImage(const CPUImage& image) const;
    // a: one encoding; b: one encoding or a JSON array of encodings. A JSON
    // text with "best", "distances" and "similarities".
    std::optional<std::string> similarityMatch(const std::string& a, const std::string& b) const;

    bool hasImpl() const { return _impl != nullptr; }

private:
    explicit AutoMatcher(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> _impl;
};

// Packed 8-bit RGB, rows from the top: trunc(clamp(v * 255, 0, 255)).
std::vector<uint8_t> CpuImageToRGBU8(const CPUImage& image);
// The inverse direction: width x height x 3 bytes (at least) -> float image
// (byte / 255); null when the bytes are too few or the size is not acceptable.
std::unique_ptr<CPUImage> RGBU8ToCpuImage(const uint8_t* bytes, std::size_t count, int width, int height);
std::unique_ptr<CPUImage> TestRoundTrip(const CPUImage& image);

}  // namespace vxai::ml
