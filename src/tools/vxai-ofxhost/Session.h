#pragma once
// One loaded bundle: its plug-ins, the description of one of them, and the
// instances of a scripted run, each action sent in the standard's order.

#include "HostObjects.h"
#include "OpenCLQueue.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace vxai::ofxhost {

class Session {
public:
    // Opens the bundle (a *.ofx.bundle folder or the binary inside it); throws
    // std::runtime_error with the reason when it cannot be loaded.
    Session(const std::filesystem::path& bundle, HostSettings settings);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Loads and describes every plug-in of the bundle, in every context it
    // supports; the whole description as JSON.
    nlohmann::json describeAll();
    // Runs a script (see main.cpp) against one plug-in; the results as JSON.
    nlohmann::json run(const nlohmann::json& script);

    // The parts of run(), for a caller that sends its own steps (the render
    // benchmark): begin loads and describes plug-in `plugin` into `out` (false
    // when it refused), step runs one step of a script (throwing
    // std::runtime_error for a malformed one), end destroys the instances
    // and unloads the plug-in into `out`.
    bool begin(int plugin, nlohmann::json& out);
    nlohmann::json step(const nlohmann::json& s);
    void end(nlohmann::json& out);

private:
    struct Loaded;
    int loadPlugin(int index, nlohmann::json& out);      // the load action's status
    int describePlugin(nlohmann::json& out);             // describe + describe in each context
    nlohmann::json sendChange(Effect& e, const std::string& type, const std::string& name, const std::string& reason,
                              double time);
    nlohmann::json feedBackPluginEdits(Effect& e);
    nlohmann::json render(Effect& e, const nlohmann::json& s);
    int action(const char* name, const void* handle, PropSet* in, PropSet* out);
    Effect* instance(const nlohmann::json& s);
    std::unique_ptr<Effect> makeInstance(const std::string& context, const nlohmann::json& project);
    nlohmann::json destroyInstances();  // the destroy action's status for each instance
    void unloadAll();
    void open();   // maps the binary; throws when it cannot
    int close();   // drops the descriptors and unmaps the binary (dlclose's status)

    std::filesystem::path _bundle;
    HostSettings _settings;
    void* _library = nullptr;
    OfxPlugin* _plugin = nullptr;
    bool _loaded = false;
    std::unique_ptr<Effect> _descriptor;
    std::map<std::string, std::unique_ptr<Effect>> _contextDescriptors;
    std::map<std::string, std::unique_ptr<Effect>> _instances;
    std::unique_ptr<OpenCLQueue> _openCL;  // made by the first OpenCL render
};

}  // namespace vxai::ofxhost
