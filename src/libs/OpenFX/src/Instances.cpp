/*
 * Wraps the host's image, clip, parameter and effect handles in C++ objects, with Check turning a
 * failed suite status into an exception. An ImageEffect reads its property and parameter sets
 * once, then hands out clips and parameters by name from caches it owns, whereas an Image belongs
 * to whoever fetched it and goes back to the host when destroyed. ImageProcessor takes a render
 * window and either runs the OpenCL path or splits the rows into bands on the host's threads. Its
 * setters have to run before process(), which reads what they stored.
 */
#include "Private.h"

#include <algorithm>

namespace OFX {

// ---- Images and clips ---------------------------------------------------------------------

Image::Image(OfxPropertySetHandle props) : _props(props) {
    _data = _props.propGetPointer(kOfxImagePropData);
    _bounds.x1 = _props.propGetInt(kOfxImagePropBounds, 0);
    _bounds.y1 = _props.propGetInt(kOfxImagePropBounds, 1);
    _bounds.x2 = _props.propGetInt(kOfxImagePropBounds, 2);
    _bounds.y2 = _props.propGetInt(kOfxImagePropBounds, 3);
    _rowBytes = _props.propGetInt(kOfxImagePropRowBytes);
    _depth = MapStringToBitDepth(_props.propGetString(kOfxImageEffectPropPixelDepth));
    _components = MapStringToPixelComponent(_props.propGetString(kOfxImageEffectPropComponents));
    _renderScale.x = _props.propGetDoubleOr(kOfxImageEffectPropRenderScale, 1.0, 0);
    _renderScale.y = _props.propGetDoubleOr(kOfxImageEffectPropRenderScale, 1.0, 1);
    // A scale that is zero or negative on either axis resets both, so (0.5, 0) becomes (1, 1) and
    // code dividing by the scale stays well defined.
    if (_renderScale.x <= 0 || _renderScale.y <= 0) _renderScale = {1, 1};
}

// Looks at the suite pointer directly, because ImageEffectSuite() throws when the suite is absent
// and a destructor must not throw. The release status is ignored for the same reason.
Image::~Image() {
    if (Private::gSuites.imageEffect) Private::gSuites.imageEffect->clipReleaseImage(_props.propSetHandle());
}

int Image::getPixelComponentCount() const {
    switch (_components) {
        case ePixelComponentRGBA: return 4;
        case ePixelComponentRGB: return 3;
        case ePixelComponentAlpha: return 1;
        default: return 0;
    }
}

// Bounds are half-open: x2 and y2 are already outside. The result is null for such a pixel, for an
// image without data and for a depth with no known size, so callers must test it before use.
void* Image::getPixelAddress(int x, int y) const {
    if (!_data || x < _bounds.x1 || x >= _bounds.x2 || y < _bounds.y1 || y >= _bounds.y2) return nullptr;
    int bytesPerComponent = 0;
    switch (_depth) {
        case eBitDepthUByte: bytesPerComponent = 1; break;
        case eBitDepthUShort:
        case eBitDepthHalf: bytesPerComponent = 2; break;
        case eBitDepthFloat: bytesPerComponent = 4; break;
        default: return nullptr;
    }
    // The products are formed in ptrdiff_t so that a large image does not overflow int, and a
    // negative row stride also works. With bounds starting at (10, 20), 1600 bytes a row and RGBA
    // floats, pixel (12, 21) lies at 1 * 1600 + 2 * 4 * 4 = 1632 bytes.
    const std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(y - _bounds.y1) * _rowBytes +
                                  static_cast<std::ptrdiff_t>(x - _bounds.x1) * getPixelComponentCount() *
                                      bytesPerComponent;
    return static_cast<char*>(_data) + offset;
}

bool Clip::isConnected() const { return _props.propGetIntOr(kOfxImageClipPropConnected, 0) != 0; }
// Passing false makes a failed read yield an empty string, which matches no table entry and so
// comes back as eBitDepthNone instead of an exception.
BitDepthEnum Clip::getPixelDepth() const {
    return MapStringToBitDepth(_props.propGetString(kOfxImageEffectPropPixelDepth, 0, false));
}
PixelComponentEnum Clip::getPixelComponents() const {
    return MapStringToPixelComponent(_props.propGetString(kOfxImageEffectPropComponents, 0, false));
}
OfxRectD Clip::getRegionOfDefinition(double time) const {
    OfxRectD rod{};
    Private::Check(Private::ImageEffectSuite().clipGetRegionOfDefinition(_handle, time, &rod));
    return rod;
}
// The caller owns the result and has to delete it, since that is what releases the host's image.
// Null means there is no image at this time, for example on an unconnected clip.
Image* Clip::fetchImage(double time) {
    OfxPropertySetHandle image = nullptr;
    const OfxStatus status = Private::ImageEffectSuite().clipGetImage(_handle, time, nullptr, &image);
    // Comes before Check so that kOfxStatFailed, the host's ordinary answer for "no image", does
    // not throw. A null handle is treated the same way whatever the status.
    if (status == kOfxStatFailed || !image) return nullptr;
    Private::Check(status);
    return new Image(image);
}

// ---- Parameters ---------------------------------------------------------------------------

void Param::setEnabled(bool enabled) { _props.propSetInt(kOfxParamPropEnabled, enabled ? 1 : 0); }
// A host that has not set the property counts as enabled.
bool Param::getIsEnabled() const { return _props.propGetIntOr(kOfxParamPropEnabled, 1) != 0; }
void Param::setIsSecret(bool secret) { _props.propSetInt(kOfxParamPropSecret, secret ? 1 : 0); }
void Param::setLabel(const std::string& label) { _props.propSetString(kOfxPropLabel, label); }
void Param::setHint(const std::string& hint) { _props.propSetString(kOfxParamPropHint, hint); }

double DoubleParam::getValue() const {
    double v = 0;
    // The suite's value calls are variadic, so the compiler cannot convert the pointer: it must
    // point to a double here, to an int for booleans and choices, and to a char* for strings.
    Private::Check(Private::ParameterSuite().paramGetValue(_handle, &v));
    return v;
}
double DoubleParam::getValueAtTime(double time) const {
    double v = 0;
    Private::Check(Private::ParameterSuite().paramGetValueAtTime(_handle, time, &v));
    return v;
}
void DoubleParam::setValue(double v) { Private::Check(Private::ParameterSuite().paramSetValue(_handle, v)); }
void DoubleParam::setValueAtTime(double time, double v) {
    Private::Check(Private::ParameterSuite().paramSetValueAtTime(_handle, time, v));
}
void DoubleParam::setDefault(double v) { _props.propSetDouble(kOfxParamPropDefault, v); }

bool BooleanParam::getValue() const {
    // The host writes a whole int for a boolean, so a bool variable here would be overrun.
    int v = 0;
    Private::Check(Private::ParameterSuite().paramGetValue(_handle, &v));
    return v != 0;
}
bool BooleanParam::getValueAtTime(double time) const {
    int v = 0;
    Private::Check(Private::ParameterSuite().paramGetValueAtTime(_handle, time, &v));
    return v != 0;
}
void BooleanParam::setValue(bool v) { Private::Check(Private::ParameterSuite().paramSetValue(_handle, v ? 1 : 0)); }

int ChoiceParam::getValue() const {
    int v = 0;
    Private::Check(Private::ParameterSuite().paramGetValue(_handle, &v));
    return v;
}
int ChoiceParam::getValueAtTime(double time) const {
    int v = 0;
    Private::Check(Private::ParameterSuite().paramGetValueAtTime(_handle, time, &v));
    return v;
}
void ChoiceParam::setValue(int v) { Private::Check(Private::ParameterSuite().paramSetValue(_handle, v)); }
// The options are the values of one multi-valued property, so its dimension is their number; an
// unset property counts as 0.
int ChoiceParam::getNOptions() const { return _props.propGetDimensionOr0(kOfxParamPropChoiceOption); }
std::string ChoiceParam::getOption(int index) const { return _props.propGetString(kOfxParamPropChoiceOption, index); }
// Writes at the index one past the last option, which lengthens the list by one: with two options
// present, the new one goes to index 2.
void ChoiceParam::appendOption(const std::string& option, const std::string& label) {
    _props.propSetString(kOfxParamPropChoiceOption, option, getNOptions());
}
void ChoiceParam::resetOptions() {
    Private::Check(Private::PropertySuite().propReset(_props.propSetHandle(), kOfxParamPropChoiceOption));
}

std::string StringParam::getValue() const {
    // The characters belong to the host and may change with a later call, so they are copied into
    // a std::string before returning. A null pointer reads as an empty string.
    char* v = nullptr;
    Private::Check(Private::ParameterSuite().paramGetValue(_handle, &v));
    return v ? std::string(v) : std::string();
}
std::string StringParam::getValueAtTime(double time) const {
    char* v = nullptr;
    Private::Check(Private::ParameterSuite().paramGetValueAtTime(_handle, time, &v));
    return v ? std::string(v) : std::string();
}
void StringParam::setValue(const std::string& v) {
    Private::Check(Private::ParameterSuite().paramSetValue(_handle, v.c_str()));
}

// ---- The effect instance ------------------------------------------------------------------

ImageEffect::ImageEffect(OfxImageEffectHandle handle) : _handle(handle) {
    OfxPropertySetHandle props = nullptr;
    Private::Check(Private::ImageEffectSuite().getPropertySet(handle, &props));
    _props = PropertySet(props);
    _context = MapStringToContext(_props.propGetString(kOfxImageEffectPropContext, 0, false));
    Private::Check(Private::ImageEffectSuite().getParamSet(handle, &_paramSet));
}

ImageEffect::~ImageEffect() = default;

bool ImageEffect::abort() const { return Private::ImageEffectSuite().abort(_handle) != 0; }

// The text is passed as an argument to "%s", never as the format, so a percent sign in it is
// printed as it stands. Without a message suite the call does nothing.
void ImageEffect::sendMessage(const char* type, const std::string& id, const std::string& text) {
    if (Private::gSuites.message)
        Private::gSuites.message->message(_handle, type, id.c_str(), "%s", text.c_str());
}

// Sends only when the text differs from the last one recorded, so a render that fails the same way
// on 100 frames shows one message. A host with only the V1 suite gets an ordinary message instead.
// The mutex keeps the comparison and the update together when several render threads report at
// once.
void ImageEffect::setPersistentMessage(const char* type, const std::string& id, const std::string& text) {
    std::lock_guard lock(_messageMutex);
    if (const OfxMessageSuiteV2* v2 = Private::gSuites.persistentMessage) {
        if (text != _persistentText) v2->setPersistentMessage(_handle, type, id.c_str(), "%s", text.c_str());
    } else if (text != _persistentText && Private::gSuites.message) {
        Private::gSuites.message->message(_handle, type, id.c_str(), "%s", text.c_str());
    }
    _persistentText = text;
}

// Does nothing if no text is recorded. On a V1-only host there is nothing to take down, but
// forgetting the text lets the same message be sent again later.
void ImageEffect::clearPersistentMessage() {
    std::lock_guard lock(_messageMutex);
    if (_persistentText.empty()) return;
    if (const OfxMessageSuiteV2* v2 = Private::gSuites.persistentMessage) v2->clearPersistentMessage(_handle);
    _persistentText.clear();
}

// The default answer is to render; the clip and time are left untouched, as they matter only when
// the result is true.
bool ImageEffect::isIdentity(const IsIdentityArguments&, Clip*&, double&) { return false; }

// Repeated fetches of a name return the same pointer, owned by the effect and valid as long as it
// lives. A name the host refuses throws before anything is stored.
Clip* ImageEffect::fetchClip(const std::string& name) {
    std::lock_guard lock(_fetchMutex);
    if (auto it = _clips.find(name); it != _clips.end()) return it->second.get();
    OfxImageClipHandle clip = nullptr;
    OfxPropertySetHandle props = nullptr;
    Private::Check(Private::ImageEffectSuite().clipGetHandle(_handle, name.c_str(), &clip, &props));
    auto [it, inserted] = _clips.emplace(name, std::make_unique<Clip>(name, clip, props));
    return it->second.get();
}

template <class T>
T* ImageEffect::fetchParam(const std::string& name, const char* type) {
    std::lock_guard lock(_fetchMutex);
    // A cached parameter must also be of the requested class. Asking for a name first as a double
    // and then as a string throws kOfxStatErrUnknown, the same status as a wrong type on the first
    // fetch.
    if (auto it = _params.find(name); it != _params.end()) {
        if (auto* p = dynamic_cast<T*>(it->second.get())) return p;
        throwSuiteStatusException(kOfxStatErrUnknown);
    }
    OfxParamHandle param = nullptr;
    OfxPropertySetHandle props = nullptr;
    Private::Check(Private::ParameterSuite().paramGetHandle(_paramSet, name.c_str(), &param, &props));
    // The host's own type string is compared before the wrapper is built, because the wrapper's
    // class decides what type of pointer goes into the variadic value calls.
    if (PropertySet(props).propGetString(kOfxParamPropType) != type) {
        Log::error(true, "parameter %s is not of type %s", name.c_str(), type);
        throwSuiteStatusException(kOfxStatErrUnknown);
    }
    auto owned = std::make_unique<T>(name, param, props);
    T* raw = owned.get();
    _params.emplace(name, std::move(owned));
    return raw;
}

// The class and the type string given to fetchParam have to agree in each of these fetchers: the
// string is checked against the host, the class against the cache.
DoubleParam* ImageEffect::fetchDoubleParam(const std::string& n) { return fetchParam<DoubleParam>(n, kOfxParamTypeDouble); }
BooleanParam* ImageEffect::fetchBooleanParam(const std::string& n) {
    return fetchParam<BooleanParam>(n, kOfxParamTypeBoolean);
}
ChoiceParam* ImageEffect::fetchChoiceParam(const std::string& n) { return fetchParam<ChoiceParam>(n, kOfxParamTypeChoice); }
StringParam* ImageEffect::fetchStringParam(const std::string& n) { return fetchParam<StringParam>(n, kOfxParamTypeString); }
PushButtonParam* ImageEffect::fetchPushButtonParam(const std::string& n) {
    return fetchParam<PushButtonParam>(n, kOfxParamTypePushButton);
}
GroupParam* ImageEffect::fetchGroupParam(const std::string& n) { return fetchParam<GroupParam>(n, kOfxParamTypeGroup); }

// ---- Clip preferences ----------------------------------------------------------------------

void ClipPreferencesSetter::setOutputFrameVarying(bool varying) {
    _out.propSetInt(kOfxImageEffectFrameVarying, varying ? 1 : 0);
    // Records that a preference was written, apart from the value, so setting false counts as a
    // change too.
    _changed = true;
}

// ---- Processing in row bands ---------------------------------------------------------------

void ImageProcessor::setGPURenderArgs(const RenderArguments& args) {
    _isEnabledOpenCLRender = args.isEnabledOpenCLRender;
    _pOpenCLCmdQ = args.pOpenCLCmdQ;
}

// Returns normally after an abort, leaving the remaining rows unwritten; an exception from a band
// is thrown again here, on the calling thread. Both flags are cleared first so that one processor
// can be run more than once.
void ImageProcessor::process() {
    if (_renderWindow.x2 <= _renderWindow.x1 || _renderWindow.y2 <= _renderWindow.y1) return;
    if (_isEnabledOpenCLRender) {
        processImagesOpenCL();
        return;
    }
    _error = nullptr;
    _aborted = false;
    unsigned int cpus = 1;
    const OfxMultiThreadSuiteV1* mt = Private::gSuites.multiThread;
    if (mt && mt->multiThreadNumCPUs(&cpus) != kOfxStatOK) cpus = 1;
    const unsigned int threads = BandCount(_renderWindow, cpus);
    // The tests run left to right, so multiThread is called only with a suite and at least two
    // bands. It returns once the bands are done, which is why _error can be read below.
    if (threads == 1 || !mt || mt->multiThread(&RunBand, threads, this) != kOfxStatOK) {
        // One band on this thread: no suite, a window of at most one band's
        // pixels, or a host that refuses to spawn (a nested call).
        _error = nullptr;
        runBand(0, 1);
    }
    if (_error) std::rethrow_exception(_error);
}

// Gives one band per 4096 pixels, up to the number of processors. A 1920 by 1080 window would fill
// 506 bands, so 16 processors get 16; a 64 by 64 window gets one. The early return also keeps the
// clamp valid, as its upper limit, rows, must not be below 1.
unsigned int ImageProcessor::BandCount(OfxRectI window, unsigned int cpus) {
    if (window.x2 <= window.x1 || window.y2 <= window.y1) return 1;
    // Rows wider than a band's share count as 4096 pixels, so that every
    // band keeps at least one row.
    const long long width = std::min<long long>(static_cast<long long>(window.x2) - window.x1, kPixelsPerBand);
    const long long rows = static_cast<long long>(window.y2) - window.y1;
    const long long wanted = width * rows / kPixelsPerBand;
    return static_cast<unsigned int>(std::clamp<long long>(std::min<long long>(wanted, cpus), 1, rows));
}

void ImageProcessor::RunBand(unsigned int threadIndex, unsigned int threadMax, void* self) {
    static_cast<ImageProcessor*>(self)->runBand(threadIndex, threadMax);
}

// Runs on a thread of the host, so no exception may leave it: the first is kept for process() and
// later ones are dropped. An error in one band does not stop the others.
void ImageProcessor::runBand(unsigned int threadIndex, unsigned int threadMax) {
    try {
        const int rows = _renderWindow.y2 - _renderWindow.y1;
        // Rounds up so that no row is left over. Ten rows in four bands give per = 3 and bands of
        // 3, 3, 3 and 1 rows. With five rows in four bands per is 2, and the last band starts
        // beyond the end and does nothing.
        const int per = (rows + static_cast<int>(threadMax) - 1) / static_cast<int>(threadMax);
        const int y1 = _renderWindow.y1 + static_cast<int>(threadIndex) * per;
        const int y2 = std::min(_renderWindow.y2, y1 + per);
        for (int y = y1; y < y2; ++y) {
            // Asked before each row, which is why rows are handed on singly: a cancelled render
            // stops within a row, and the shared flag stops the other bands too.
            if (_aborted || _effect.abort()) {
                _aborted = true;
                return;
            }
            multiThreadProcessImages(OfxRectI{_renderWindow.x1, y, _renderWindow.x2, y + 1});
        }
    } catch (...) {
        std::lock_guard lock(_errorMutex);
        if (!_error) _error = std::current_exception();
    }
}

}  // namespace OFX
