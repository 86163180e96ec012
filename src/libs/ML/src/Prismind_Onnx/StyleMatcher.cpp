/*
 * Runs the script package's image models from C++: each model object owns one Python object, and
 * its methods pass images as packed RGB bytes or text to a script method and convert what comes
 * back. The Create functions first wait for a ready runtime, two of them also check the model
 * files, and only then take the interpreter lock and build the script object. Later calls reject a
 * moved-from object, take the lock and translate Python errors while still holding it. State
 * between calls lives in the script object, as the C++ side stores nothing but the reference.
 */
#include "ML/StyleMatcher.h"

#include "PythonRuntime.h"

#include <Util/Log.h>

#include <fmt/format.h>

#include <CPUImage/ImageBufUtils.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>

namespace bp = boost::python;

namespace vxai::ml {

namespace {

// One owned reference to a script object. Released under the interpreter
// lock; never touches Python when it holds nothing.
struct PyRef {
    // Owned, set once by a Create function; stays null when building the script object throws, so
    // the destructor then has nothing to release.
    PyObject* obj = nullptr;
    PyRef() = default;
    PyRef(const PyRef&) = delete;
    PyRef& operator=(const PyRef&) = delete;
    ~PyRef() {
        if (obj) {
            GilLock gil;
            Py_DECREF(obj);
        }
    }
    // Adds a reference of its own for the returned object, so the caller must hold the interpreter
    // lock until that object is gone.
    bp::object get() const { return bp::object(bp::handle<>(bp::borrowed(obj))); }
};

// The pending Python error as text, the indicator cleared; never throws.
std::string TakePythonError() {
    // python_error_string throws when no error is pending; its message then stands in for the
    // traceback.
    try {
        return python_error_string();
    } catch (const std::exception& e) {
        PyErr_Clear();
        return e.what();
    }
}

// Call with the lock held, from a handler of error_already_set: that exception carries no text,
// the details are still in the interpreter's indicator. The traceback goes to the log in either
// case; a non-null what replaces it only in the exception the caller sees.
[[noreturn]] void ThrowPythonError(const char* what) {
    std::string traceback = TakePythonError();
    Log()->error("{}", traceback);
    throw PythonError(what ? std::string(what) : traceback);
}

// Waits for a background start to end. Must come before GilLock, because PyGILState_Ensure needs
// an initialised interpreter.
void EnsureRuntimeReady() {
    if (!PythonReady())
        throw std::runtime_error("The machine-learning runtime is not ready: " +
                                 PythonStartError().value_or("vxai::ml::Initialize has not started it"));
}

void EnsureModels(const std::vector<std::string>& models) {
    auto missing = MissingModels(models);
    if (!missing.empty())
        throw std::runtime_error(
            fmt::format("Model files missing from the model folder: {}", fmt::join(missing, ", ")));
}

// A new script object of the package's class `name`, called with `args`.
template <class... Args>
PyObject* NewScriptObject(const char* name, Args&&... args) {
    // The caller holds the lock. The local object drops its reference on return, so incref leaves
    // one for the caller, which PyRef later releases.
    try {
        auto package = PrismindPackage();
        if (!package)
            throw std::runtime_error("The machine-learning runtime is not ready");
        bp::object cls = package->attr(name);
        bp::object obj = cls(std::forward<Args>(args)...);
        return bp::incref(obj.ptr());
    } catch (const bp::error_already_set&) {
        ThrowPythonError(nullptr);
    }
}

// Packed 8-bit RGB of the image's first `count` pixels into `out` (3 x count
// bytes); pixels the image lacks are 0. The program's working
// images hold packed float RGB, read in place; others are read as float first.
void WriteRGBU8(const CPUImage& image, uint8_t* out, std::size_t count) {
    // Declared before the span because the span may point into it and must not outlive it.
    std::vector<glm::vec3> read;
    std::span<const glm::vec3> pixels;
    if (DoesImageBufHaveContiguousRgbFloatLocalpixels(image.imageBuf())) {
        pixels = ViewImageBufContiguousRgbFloatLocalpixels(image.imageBuf());
    } else {
        read = image.readToRGBPixels();
        pixels = read;
    }
    // Counts floats, not pixels: with count 4 and 3 pixels available, 9 values are converted and
    // the last 3 bytes are zeroed below.
    const std::size_t values = std::min(count, pixels.size()) * 3;
    const float* in = pixels.empty() ? nullptr : &pixels[0].x;
    for (std::size_t i = 0; i < values; ++i) {
        // Truncates rather than rounds: 0.5 gives 127.5 and is stored as 127. The range is tested
        // before the cast, since casting NaN or an out-of-range float to uint8_t is undefined.
        const float s = in[i] * 255.0f;
        // negative and NaN give 0
        out[i] = !(s > 0.0f) ? 0 : s >= 255.0f ? 255 : static_cast<uint8_t>(s);
    }
    std::memset(out + values, 0, count * 3 - values);
}

// Negative sides count as 0, and the sides are widened before the product so that a large image
// does not overflow int.
std::size_t PixelCount(const CPUImage& image) {
    const auto size = image.size();
    return static_cast<std::size_t>(std::max(size.x, 0)) * static_cast<std::size_t>(std::max(size.y, 0));
}

// Calls method(bytes, width, height) of the object with the image, its bytes
// written straight into the Python bytes object.
bp::object CallWithImage(const PyRef& ref, const char* method, const CPUImage& image) {
    // The caller holds the lock, handles error_already_set and uses the result before letting the
    // lock go.
    const std::size_t count = PixelCount(image);
    // With a null source the bytes object starts uninitialised. It may be written only while
    // nobody else refers to it, so it is filled completely, padding included, before the script
    // gets it.
    PyObject* b = PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(count * 3));
    if (!b)
        bp::throw_error_already_set();
    bp::object bytes{bp::handle<>(b)};
    auto* out = reinterpret_cast<uint8_t*>(PyBytes_AS_STRING(b));
    WriteRGBU8(image, out, count);
    auto size = image.size();
    return ref.get().attr(method)(bytes, size.x, size.y);
}

// Failures here are plain runtime_errors, not Python errors, so they pass through TransferStyle's
// handler without being relabelled.
std::unique_ptr<CPUImage> ImageFromResult(const bp::object& result, int width, int height) {
    PyObject* o = result.ptr();
    if (!PyBytes_Check(o))
        throw std::runtime_error(fmt::format("The script returned {} where image bytes were expected",
                                             Py_TYPE(o)->tp_name));
    auto image = RGBU8ToCpuImage(reinterpret_cast<const uint8_t*>(PyBytes_AS_STRING(o)),
                                 static_cast<std::size_t>(PyBytes_GET_SIZE(o)), width, height);
    if (!image)
        throw std::runtime_error(fmt::format("The script returned {} bytes; a {}x{} RGB image needs {}",
                                             PyBytes_GET_SIZE(o), width, height,
                                             static_cast<std::size_t>(width) * height * 3));
    return image;
}

// None or an empty text gives empty; anything but a text is a Python error.
std::optional<std::string> OptionalText(const bp::object& result) {
    if (result.is_none())
        return std::nullopt;
    if (!PyUnicode_Check(result.ptr())) {
        // A wrong type is raised as a Python TypeError so that it takes the same path as a script
        // failure: GetLut logs it and returns empty, the AutoMatcher methods throw PythonError.
        PyErr_Format(PyExc_TypeError, "expected a str or None, got %s", Py_TYPE(result.ptr())->tp_name);
        bp::throw_error_already_set();
    }
    std::string text = bp::extract<std::string>(result);
    if (text.empty())
        return std::nullopt;
    return text;
}

// Script failures are logged and reported as empty instead of thrown; a moved-from object still
// throws, as the callers check that first.
std::optional<std::string> GetLut(const PyRef& ref) {
    GilLock gil;
    try {
        return OptionalText(ref.get().attr("getLut")());
    } catch (const bp::error_already_set&) {
        Log()->error("{}", TakePythonError());
        return std::nullopt;
    }
}

// The script object's "transferStyle" of `target`, at the target's size;
// a Python error is thrown with `what` (null: the error's own text).
std::unique_ptr<CPUImage> TransferStyle(const PyRef& ref, const CPUImage& target, const char* what) {
    const auto size = target.size();
    // Taken outside the try block so that the lock is still held in the handler, where the pending
    // error is read, and after the temporary Python objects of the call are gone.
    GilLock gil;
    try {
        return ImageFromResult(CallWithImage(ref, "transferStyle", target), size.x, size.y);
    } catch (const bp::error_already_set&) {
        ThrowPythonError(what);
    }
}

// A moved-from object has a null pointer; this turns its use into a logic_error before the lock is
// taken or Python is touched.
template <class ImplPtr>
const auto& CheckedImpl(const ImplPtr& impl) {
    if (!impl)
        throw std::logic_error("model object used after it was moved from");
    return *impl;
}

// Keeps the order of the names; needs the lock held.
bp::list NameList(const std::vector<std::string>& names) {
    bp::list list;
    for (const auto& n : names)
        list.append(n);
    return list;
}

}  // namespace

// The Impl types are defined here so that the public header needs no Python headers.
struct StyleMatcher::Impl {
    PyRef ref;
};
struct AutoWhiteBalance::Impl {
    PyRef ref;
};
struct AutoMatcher::Impl {
    PyRef ref;
};

// --- conversions ---

std::vector<uint8_t> CpuImageToRGBU8(const CPUImage& image) {
    // Uses no Python, so neither the lock nor a started runtime is needed.
    const std::size_t count = PixelCount(image);
    std::vector<uint8_t> bytes(count * 3, 0);
    WriteRGBU8(image, bytes.data(), count);
    return bytes;
}

std::unique_ptr<CPUImage> RGBU8ToCpuImage(const uint8_t* bytes, std::size_t count, int width, int height) {
    if (!bytes || width <= 0 || height <= 0 || !IsAcceptableImageSize(width, height))
        return nullptr;
    // Dividing the byte count avoids overflow in the needed size. For 4x2 pixels n is 8: 23 bytes
    // give 7 and are refused, 24 give 8 and fit, and with 26 the two extra bytes are ignored.
    std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (count / 3 < n)
        return nullptr;
    return CPUImage::createFloatFromRGBU8Pixels(std::span<const uint8_t>(bytes, n * 3), glm::ivec2(width, height));
}

std::unique_ptr<CPUImage> TestRoundTrip(const CPUImage& image) { return image.clone(); }

// --- StyleMatcher ---

StyleMatcher::StyleMatcher(std::unique_ptr<Impl> impl) : _impl(std::move(impl)) {}
// The move members and the destructor are defaulted here, not in the header, because unique_ptr
// needs the complete Impl to delete it.
StyleMatcher::StyleMatcher(StyleMatcher&&) noexcept = default;
StyleMatcher& StyleMatcher::operator=(StyleMatcher&&) noexcept = default;
StyleMatcher::~StyleMatcher() = default;

// Does not return empty: each failure throws. The model value is checked first, so a bad one is
// reported even when the runtime never started.
std::optional<StyleMatcher> StyleMatcher::Create(MatchingModel model) {
    const auto* activeModels = ModelListFor(model);
    if (!activeModels)
        throw std::invalid_argument(fmt::format("Unknown matching model {}", static_cast<int>(model)));
    EnsureRuntimeReady();
    EnsureModels(*activeModels);
    auto impl = std::make_unique<Impl>();
    GilLock gil;
    // The script gets the whole registry (file name to path) and the names of the models this kind
    // uses.
    impl->ref.obj = NewScriptObject("Prismind", ListAllOnnxModels(), NameList(*activeModels));
    return StyleMatcher(std::move(impl));
}

// The result is true whenever it returns; a failure throws, and what the script method returns is
// ignored.
bool StyleMatcher::setStyle(const CPUImage& reference) {
    const auto& impl = CheckedImpl(_impl);
    GilLock gil;
    try {
        (void)CallWithImage(impl.ref, "setStyle", reference);
    } catch (const bp::error_already_set&) {
        ThrowPythonError(nullptr);
    }
    return true;
}

// Goes to the script's "setTarget"; returns and throws as setStyle does.
bool StyleMatcher::prepareTarget(const CPUImage& target) {
    const auto& impl = CheckedImpl(_impl);
    GilLock gil;
    try {
        (void)CallWithImage(impl.ref, "setTarget", target);
    } catch (const bp::error_already_set&) {
        ThrowPythonError(nullptr);
    }
    return true;
}

std::unique_ptr<CPUImage> StyleMatcher::transferStyle(const CPUImage& target) const {
    return TransferStyle(CheckedImpl(_impl).ref, target, nullptr);
}

std::optional<std::string> StyleMatcher::getLut() const { return GetLut(CheckedImpl(_impl).ref); }

// --- AutoWhiteBalance ---

AutoWhiteBalance::AutoWhiteBalance(std::unique_ptr<Impl> impl) : _impl(std::move(impl)) {}
AutoWhiteBalance::AutoWhiteBalance(AutoWhiteBalance&&) noexcept = default;
AutoWhiteBalance& AutoWhiteBalance::operator=(AutoWhiteBalance&&) noexcept = default;
AutoWhiteBalance::~AutoWhiteBalance() = default;

// Same order of checks as StyleMatcher::Create, with one fixed model list.
std::optional<AutoWhiteBalance> AutoWhiteBalance::Create() {
    EnsureRuntimeReady();
    EnsureModels(kAWBOnnxModels);
    auto impl = std::make_unique<Impl>();
    GilLock gil;
    impl->ref.obj = NewScriptObject("WhiteBalance", ListAllOnnxModels(), NameList(kAWBOnnxModels));
    return AutoWhiteBalance(std::move(impl));
}

// The caller sees only this fixed message; the traceback is in the log.
std::unique_ptr<CPUImage> AutoWhiteBalance::transferStyle(const CPUImage& target) const {
    return TransferStyle(CheckedImpl(_impl).ref, target, "Failed to execute prismind.py");
}

std::optional<std::string> AutoWhiteBalance::getLut() const { return GetLut(CheckedImpl(_impl).ref); }

// --- AutoMatcher ---

AutoMatcher::AutoMatcher(std::unique_ptr<Impl> impl) : _impl(std::move(impl)) {}
AutoMatcher::AutoMatcher(AutoMatcher&&) noexcept = default;
AutoMatcher& AutoMatcher::operator=(AutoMatcher&&) noexcept = default;
AutoMatcher::~AutoMatcher() = default;

// No model list is checked or passed here; the script class receives the registry alone.
std::optional<AutoMatcher> AutoMatcher::Create() {
    EnsureRuntimeReady();
    auto impl = std::make_unique<Impl>();
    GilLock gil;
    impl->ref.obj = NewScriptObject("SimilarityMatch", ListAllOnnxModels());
    return AutoMatcher(std::move(impl));
}

std::optional<std::string> AutoMatcher::encodeImage(const CPUImage& image) const {
    const auto& impl = CheckedImpl(_impl);
    GilLock gil;
    try {
        return OptionalText(CallWithImage(impl.ref, "encodeImage", image));
    } catch (const bp::error_already_set&) {
        ThrowPythonError("Failed to execute prismind(encodeImage)");
    }
}

std::optional<std::string> AutoMatcher::similarityMatch(const std::string& a, const std::string& b) const {
    const auto& impl = CheckedImpl(_impl);
    GilLock gil;
    try {
        // Malformed UTF-8 is replaced by U+FFFD instead of raising. A null result makes the handle
        // throw error_already_set, which the handler below turns into a PythonError.
        bp::object pa(bp::handle<>(PyUnicode_DecodeUTF8(a.data(), static_cast<Py_ssize_t>(a.size()), "replace")));
        bp::object pb(bp::handle<>(PyUnicode_DecodeUTF8(b.data(), static_cast<Py_ssize_t>(b.size()), "replace")));
        return OptionalText(impl.ref.get().attr("similarityMatch")(pa, pb));
    } catch (const bp::error_already_set&) {
        ThrowPythonError("Failed to execute prismind(similaritymatch)");
    }
}

}  // namespace vxai::ml
