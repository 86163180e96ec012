#pragma once
// The test host's side of the OpenFX objects: property sets, parameters,
// clips, images and effects (descriptors and instances), and the suites that
// hand them to a plug-in. Handles given to the plug-in are pointers to these
// objects; every suite call checks a handle against the live objects of its
// kind first, so a null, stale or foreign handle gives kOfxStatErrBadHandle.

#include "OpenFX/OfxApi.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vxai::ofxhost {

// One property: a type fixed by its first value, and its values by index.
struct Property {
    enum Type { eInt, eDouble, eString, ePointer };
    Property() = default;
    explicit Property(Type t) : type(t) {}
    Type type = eInt;
    std::vector<int> ints;
    std::vector<double> doubles;
    std::vector<std::string> strings;
    std::vector<void*> pointers;
    int dimension() const;
    nlohmann::json toJson() const;
};

class PropSet {
public:
    PropSet();
    ~PropSet();
    PropSet(const PropSet& other);
    PropSet& operator=(const PropSet&) = delete;
    OfxPropertySetHandle handle() { return reinterpret_cast<OfxPropertySetHandle>(this); }
    static PropSet* FromHandle(OfxPropertySetHandle h);  // null unless live

    std::map<std::string, Property> props;
    // Host-side setters and getters (no checks against the plug-in's use).
    void setInt(const std::string& name, std::vector<int> v);
    void setDouble(const std::string& name, std::vector<double> v);
    void setString(const std::string& name, std::vector<std::string> v);
    void setPointer(const std::string& name, void* v);
    int getInt(const std::string& name, int index = 0, int fallback = 0) const;
    double getDouble(const std::string& name, int index = 0, double fallback = 0) const;
    std::string getString(const std::string& name, int index = 0, const std::string& fallback = "") const;
    nlohmann::json toJson() const;
};

using ParamValue = std::variant<int, double, std::string>;

struct Effect;

struct Param {
    Param(Effect* owner, std::string name, std::string type) : owner(owner), name(std::move(name)), type(std::move(type)) {}
    Effect* owner;
    std::string name;
    std::string type;
    PropSet props;
    ParamValue value;                       // the value when no key is set
    std::map<double, ParamValue> keys;      // values per time
    ParamValue valueAt(double time) const;  // the key at or before `time`, else the first, else `value`
    nlohmann::json toJson() const;          // the stored value (or keys)
};

struct Image {
    PropSet props;
    std::vector<float> pixels;  // RGBA rows from the bottom, as OpenFX lays them out
};

struct Clip {
    Clip(Effect* owner, std::string name) : owner(owner), name(std::move(name)) {}
    Effect* owner;
    std::string name;
    PropSet props;
};

// The picture a render hands to a clip: RGBA floats with bounds in canonical
// coordinates (x1, y1 the origin).
struct Picture {
    OfxRectI bounds{0, 0, 0, 0};
    std::vector<float> pixels;
    void* device = nullptr;  // an OpenCL buffer of the pixels during an OpenCL render
    // What the image reports (the pixels stay RGBA floats): a script may
    // declare another depth or component set to see the plug-in refuse it.
    std::string depth = kOfxBitDepthFloat;
    std::string components = kOfxImageComponentRGBA;
    // How the image hands the rows over during a render: packed from the
    // bottom by default; a script may pad each row by some floats (filled
    // with kPadding, which the plug-in must neither read into a result nor
    // overwrite) or store the rows top-down with negative row bytes.
    int padFloats = 0;
    bool negativeRows = false;
    std::vector<float> staged;  // the rows in that layout while a render runs (empty: the packed pixels)
    static constexpr float kPadding = -1234.5f;
    int rowFloats() const { return (bounds.x2 - bounds.x1) * 4 + padFloats; }
    void stage();             // the pixels into `staged`
    void unstage();           // `staged` back into the pixels; true padding untouched or not
    bool paddingIntact() const;
    void* data();             // the address of pixel (x1, y1)
    int rowBytes() const;
};

struct Effect {
    Effect();
    ~Effect();
    Effect(const Effect&) = delete;
    Effect& operator=(const Effect&) = delete;
    OfxImageEffectHandle handle() { return reinterpret_cast<OfxImageEffectHandle>(this); }
    OfxParamSetHandle paramSetHandle() { return reinterpret_cast<OfxParamSetHandle>(this); }
    static Effect* FromHandle(const void* h);

    bool isInstance = false;
    PropSet props;
    PropSet paramSetProps;
    std::vector<std::unique_ptr<Param>> params;  // in definition order
    std::vector<std::unique_ptr<Clip>> clips;
    Param* findParam(const std::string& name) const;
    Clip* findClip(const std::string& name) const;

    // Render state.
    std::map<std::string, Picture> inputs;  // by clip name
    Picture output;
    std::atomic<bool> inRender{false};
    double renderScale = 1.0;               // of the render running
    std::atomic<int> abortAfter{-1};        // abort() answers true once this many calls were made (-1: never)
    std::atomic<int> abortCalls{0};
    std::vector<Image*> images;             // fetched and not yet released
    // What the plug-in set itself: names waiting to be reported back as
    // instance changes, and values set inside a render (not allowed).
    std::vector<std::string> pluginEdits;
    nlohmann::json setInRender = nlohmann::json::array();
};

// The host's settings and the suites it hands out.
struct HostSettings {
    std::string name = "org.vxai.ofxhost";
    std::string label = "VXAi OFX test host";
    std::vector<int> version{1, 0, 0};
    std::string versionLabel = "1.0.0";
    std::set<std::string> omittedSuites;
    bool openCL = false;
    bool extensions = true;  // knows the vendor extensions of OfxHostExtensions.h
    // A host that keeps only what was set (as MLT's OpenFX module does): no
    // property gets a default, a property never set is unknown
    // (kOfxStatErrUnknown; its dimension 0), the plug-in's file path is not
    // given, and pictures are 16-bit ones handed over as floats, rows top-down
    // (negative row bytes), their output made 16-bit again. At its end it
    // destroys the instances but neither unloads nor unmaps the plug-in.
    bool sparse = false;
};

// The live objects of each kind (guarded by one mutex: render threads fetch
// images while the host's thread waits in the render action).
std::recursive_mutex& ObjectsMutex();
bool IsLive(const Param* p);
bool IsLive(const Clip* c);
bool IsLive(const Image* i);
void Register(Param* p);
void Register(Clip* c);
void Register(Image* i);
void Unregister(Param* p);
void Unregister(Clip* c);
void Unregister(Image* i);

// A property name the host knows: the standard's, or an extension it knows.
bool IsKnownName(std::string_view name);
// Throws std::logic_error when the host itself put a name into `set` that it
// does not know (a misspelt declaration shared with the plug-in).
void CheckHostSet(const PropSet& set);

// The host record passed to the plug-in's setHost.
OfxHost* MakeHost(const HostSettings& settings);
// The CPU count the multithread suite reports (0: this machine's, at most 8).
void SetCpus(unsigned int cpus);
// The thread count of the plug-in's last multithread call since the reset
// (0: none was made).
void ResetThreadsAsked();
unsigned int ThreadsAsked();
// Messages the plug-in sent through the message suite (a persistent one
// with "persistent": true, its clearing as {"cleared": true}).
nlohmann::json& Messages();
// Whether the host keeps only what was set (HostSettings::sparse).
void SetSparse(bool sparse);
bool Sparse();

}  // namespace vxai::ofxhost
