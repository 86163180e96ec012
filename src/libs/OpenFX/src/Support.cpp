/*
 * Holds the suite pointers shared by the support layer, translates between enumerations and the
 * standard's strings, and carries errors, the log and property access. A property call obtains the
 * suite through PropertySuite(), then passes the status to one of three helpers that throw, return
 * a neutral value or fall back to a default with a log line. The exception texts and log lines
 * both name the status through StatusName.
 */
#include "Private.h"

#include <cstdarg>
#include <cstdio>
#include <utility>

namespace OFX {

namespace Private {

Suites gSuites;
ImageEffectHostDescription gHostDescription;

const OfxPropertySuiteV1& PropertySuite() {
    if (!gSuites.property) throwSuiteStatusException(kOfxStatErrMissingHostFeature);
    return *gSuites.property;
}
const OfxImageEffectSuiteV1& ImageEffectSuite() {
    if (!gSuites.imageEffect) throwSuiteStatusException(kOfxStatErrMissingHostFeature);
    return *gSuites.imageEffect;
}
const OfxParameterSuiteV1& ParameterSuite() {
    if (!gSuites.parameter) throwSuiteStatusException(kOfxStatErrMissingHostFeature);
    return *gSuites.parameter;
}

}  // namespace Private

// Points at the one global description, so it is never null and the address stays the same; its
// contents mean something only after the load action has filled it in.
const ImageEffectHostDescription* getImageEffectHostDescription() { return &Private::gHostDescription; }

// Asks the host afresh instead of looking at gSuites, so it can also answer for suites and
// versions the support layer does not use. A null name or an unset host gives false.
bool hostOffersSuite(const char* suite, int version) {
    const OfxHost* host = Private::gSuites.host;
    return suite && host && host->fetchSuite && host->fetchSuite(host->host, suite, version) != nullptr;
}

// ---- Names of the enumerations ----------------------------------------------------

namespace {
// A value with no row gives an empty string, not null, so the result can go straight into a
// std::string. The pointer refers to a string literal and never needs freeing.
template <class E, std::size_t N>
const char* ToName(const std::pair<E, const char*> (&table)[N], E value) {
    for (const auto& [e, name] : table)
        if (e == value) return name;
    return "";
}
// The match is exact, including case, and the fallback is what tells a caller that the text was
// unknown.
template <class E, std::size_t N>
E FromName(const std::pair<E, const char*> (&table)[N], const std::string& text, E fallback) {
    for (const auto& [e, name] : table)
        if (text == name) return e;
    return fallback;
}

// eContextNone has no row: it turns into an empty string, and any text not listed here turns into
// it. The two tables below do list their None values.
const std::pair<ContextEnum, const char*> kContexts[] = {
    {eContextGenerator, kOfxImageEffectContextGenerator}, {eContextFilter, kOfxImageEffectContextFilter},
    {eContextTransition, kOfxImageEffectContextTransition}, {eContextPaint, kOfxImageEffectContextPaint},
    {eContextGeneral, kOfxImageEffectContextGeneral},       {eContextRetimer, kOfxImageEffectContextRetimer},
};
const std::pair<BitDepthEnum, const char*> kDepths[] = {
    {eBitDepthNone, kOfxBitDepthNone},   {eBitDepthUByte, kOfxBitDepthByte}, {eBitDepthUShort, kOfxBitDepthShort},
    {eBitDepthHalf, kOfxBitDepthHalf},   {eBitDepthFloat, kOfxBitDepthFloat},
};
const std::pair<PixelComponentEnum, const char*> kComponents[] = {
    {ePixelComponentNone, kOfxImageComponentNone},
    {ePixelComponentRGBA, kOfxImageComponentRGBA},
    {ePixelComponentRGB, kOfxImageComponentRGB},
    {ePixelComponentAlpha, kOfxImageComponentAlpha},
};
}  // namespace

const char* MapContextToString(ContextEnum context) { return ToName(kContexts, context); }
ContextEnum MapStringToContext(const std::string& text) { return FromName(kContexts, text, eContextNone); }
const char* MapBitDepthToString(BitDepthEnum depth) { return ToName(kDepths, depth); }
BitDepthEnum MapStringToBitDepth(const std::string& text) { return FromName(kDepths, text, eBitDepthNone); }
const char* MapPixelComponentToString(PixelComponentEnum c) { return ToName(kComponents, c); }
PixelComponentEnum MapStringToPixelComponent(const std::string& text) {
    return FromName(kComponents, text, ePixelComponentNone);
}

// ---- Errors and the log ---------------------------------------------------------------

std::string StatusName(OfxStatus status) {
    // Indexed by the status itself, so the order must follow the standard's consecutive values
    // from kOfxStatOK = 0; status 9, for instance, gives "kOfxStatErrBadHandle". A name inserted
    // in the middle would shift those after it.
    static const char* const kNames[] = {
        "kOfxStatOK",           "kOfxStatFailed",       "kOfxStatErrFatal",   "kOfxStatErrUnknown",
        "kOfxStatErrMissingHostFeature", "kOfxStatErrUnsupported", "kOfxStatErrExists", "kOfxStatErrFormat",
        "kOfxStatErrMemory",    "kOfxStatErrBadHandle", "kOfxStatErrBadIndex", "kOfxStatErrValue",
        "kOfxStatReplyYes",     "kOfxStatReplyNo",      "kOfxStatReplyDefault",
    };
    if (status >= 0 && status < static_cast<int>(std::size(kNames))) return kNames[status];
    // This status lies outside the consecutive run, so it needs its own test. Any other number is
    // printed as it is, such as "unknown status -1".
    if (status == kOfxStatErrImageFormat) return "kOfxStatErrImageFormat";
    return "unknown status " + std::to_string(status);
}

Exception::Suite::Suite(OfxStatus status)
    : _status(status), _what("OpenFX suite call failed: " + StatusName(status)) {}
// The message is built from _property, which therefore has to be declared before _what in the
// class, as members are initialised in order of declaration. A null name is stored as an empty
// string.
Exception::Suite::Suite(OfxStatus status, const char* property)
    : _status(status),
      _property(property ? property : ""),
      _what("the host gave no usable " + _property + " (" + StatusName(status) + ")") {}

void throwSuiteStatusException(OfxStatus status) { throw Exception::Suite(status); }

namespace Log {
namespace {
std::mutex gSinkMutex;
// A static inside the function is built on first use, so a sink can be set even while other files'
// globals are still being constructed. Callers hold gSinkMutex while they use the reference.
std::function<void(const std::string&)>& Sink() {
    static std::function<void(const std::string&)> sink;
    return sink;
}
}  // namespace

// Waits for a line being written to finish, so the old sink is not in use when it is replaced. An
// empty function sends later lines to standard error.
void setSink(std::function<void(const std::string&)> sink) {
    std::lock_guard lock(gSinkMutex);
    Sink() = std::move(sink);
}

// Does nothing when the condition is false, which lets callers put their test in the call. The
// lock is held while the sink runs, so lines do not interleave, but a sink must not itself call
// error() or setSink(): the mutex is not recursive.
void error(bool condition, const char* format, ...) {
    if (!condition || !format) return;
    char line[2048];
    va_list args;
    va_start(args, format);
    // Cuts a longer line to 2047 characters plus the terminator. Formatting happens before the
    // lock is taken, so threads wait only for the output.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::lock_guard lock(gSinkMutex);
    if (Sink()) {
        try {
            Sink()(line);
            return;
        } catch (...) {
            // The sink failed (its file is gone): standard error still takes the line.
        }
    }
    std::fprintf(stderr, "%s\n", line);
}
}  // namespace Log

// ---- Property sets ----------------------------------------------------------------------

namespace {
// The policy for writes: with throwOnFailure false, a refused write leaves no trace but the return
// value.
bool Handle(OfxStatus status, bool throwOnFailure) {
    if (status == kOfxStatOK) return true;
    if (throwOnFailure) throwSuiteStatusException(status);
    return false;
}
// A getter's status: a failed read of a property the action cannot do
// without names the property.
bool HandleRead(OfxStatus status, bool throwOnFailure, const char* property) {
    if (status == kOfxStatOK) return true;
    if (throwOnFailure) throw Exception::Suite(status, property);
    return false;
}
// A read that has the standard's default to fall back on: an unset property
// is ordinary; anything else is worth a line in the log.
bool HandleDefaulted(OfxStatus status, const char* property) {
    if (status == kOfxStatOK) return true;
    // The condition filters out the two statuses that mean the property or the index is simply not
    // set. Something like kOfxStatErrBadHandle is logged, yet the caller still gets its default.
    Log::error(status != kOfxStatErrUnknown && status != kOfxStatErrBadIndex,
               "reading %s failed (%s); taking its default", property, StatusName(status).c_str());
    return false;
}
}  // namespace

void PropertySet::propSetString(const char* p, const std::string& v, int i, bool t) {
    // The suite takes the index before the value, the reverse of this wrapper's order; for an int
    // property a swap would still compile.
    Handle(Private::PropertySuite().propSetString(_handle, p, i, v.c_str()), t);
}
void PropertySet::propSetDouble(const char* p, double v, int i, bool t) {
    Handle(Private::PropertySuite().propSetDouble(_handle, p, i, v), t);
}
void PropertySet::propSetInt(const char* p, int v, int i, bool t) {
    Handle(Private::PropertySuite().propSetInt(_handle, p, i, v), t);
}
void PropertySet::propSetPointer(const char* p, void* v, int i, bool t) {
    Handle(Private::PropertySuite().propSetPointer(_handle, p, i, v), t);
}
// Copies the host's string, whose lifetime the caller does not control. A successful read that
// yields a null pointer gives an empty string without throwing, even when t is true.
std::string PropertySet::propGetString(const char* p, int i, bool t) const {
    char* value = nullptr;
    if (!HandleRead(Private::PropertySuite().propGetString(_handle, p, i, &value), t, p) || !value) return {};
    return value;
}
double PropertySet::propGetDouble(const char* p, int i, bool t) const {
    double value = 0;
    // The value is used only after a successful read, so whatever a failing host may have left in
    // it is discarded in favour of zero.
    return HandleRead(Private::PropertySuite().propGetDouble(_handle, p, i, &value), t, p) ? value : 0.0;
}
int PropertySet::propGetInt(const char* p, int i, bool t) const {
    int value = 0;
    return HandleRead(Private::PropertySuite().propGetInt(_handle, p, i, &value), t, p) ? value : 0;
}
void* PropertySet::propGetPointer(const char* p, int i, bool t) const {
    void* value = nullptr;
    return HandleRead(Private::PropertySuite().propGetPointer(_handle, p, i, &value), t, p) ? value : nullptr;
}
int PropertySet::propGetDimension(const char* p, bool t) const {
    int count = 0;
    return HandleRead(Private::PropertySuite().propGetDimension(_handle, p, &count), t, p) ? count : 0;
}
// The fallback also replaces a null pointer, but an empty string that the host really set is
// returned as it is.
std::string PropertySet::propGetStringOr(const char* p, const std::string& fallback, int i) const {
    char* value = nullptr;
    if (!HandleDefaulted(Private::PropertySuite().propGetString(_handle, p, i, &value), p) || !value) return fallback;
    return value;
}
double PropertySet::propGetDoubleOr(const char* p, double fallback, int i) const {
    double value = 0;
    return HandleDefaulted(Private::PropertySuite().propGetDouble(_handle, p, i, &value), p) ? value : fallback;
}
int PropertySet::propGetIntOr(const char* p, int fallback, int i) const {
    int value = 0;
    return HandleDefaulted(Private::PropertySuite().propGetInt(_handle, p, i, &value), p) ? value : fallback;
}
// A failed read or a negative count becomes 0, so the result can serve directly as a loop limit or
// as the index for appending a value.
int PropertySet::propGetDimensionOr0(const char* p) const {
    int count = 0;
    return HandleDefaulted(Private::PropertySuite().propGetDimension(_handle, p, &count), p) && count > 0 ? count : 0;
}

}  // namespace OFX
