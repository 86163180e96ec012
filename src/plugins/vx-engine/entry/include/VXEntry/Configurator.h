#pragma once
// Turns the effect's parameter values into a configured renderer: gamut
// limit, input and output profiles, the shot grade as one slope / offset /
// power / saturation value, and the show look's parameters and stage LUTs.
// Values come through a provider, so the After Effects parameter array and
// the Premiere GPU filter's node share one configuration.
//
// The look-parameter cache (look UUID to CMParams, successful loads only) is
// process-wide under one lock, held while a missing document is read.

#include "VXEngine/VXAiFXMetalRenderer.h"
#include "VXEngine/VXFileDirectory.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vxai::vxengine {

class VXAiAEValueProvider {
public:
    virtual ~VXAiAEValueProvider() = default;
    virtual bool boolValueForParam(int index) = 0;
    virtual double floatValueForParam(int index) = 0;
    virtual std::int64_t intValueForParam(int index) = 0;
    virtual std::string stringValueForParam(int index) = 0;
    // Asks for the UUID to be made known to the look folder directory.
    virtual void willUseUnknownResource(const std::string& uuid) = 0;
};

class VXAiAEConfigurator {
public:
    // `directory` defaults to the process-wide one (the renderer's).
    explicit VXAiAEConfigurator(VXAiFXMetalRenderer& renderer, VXFileDirectory* directory = nullptr);

    // Every step runs whatever the earlier ones found; only the renderer's
    // configureWithError decides success.
    bool configWithValueProvider(VXAiAEValueProvider& provider, std::optional<VXAiFxError>* error = nullptr);
    void checkResource(const std::optional<std::string>& uuid, const std::string& resourcePath,
                       VXAiAEValueProvider& provider);
    VXAiFXMetalRenderer& renderer() const { return _renderer; }

private:
    CMParams showLookParams(const std::string& uuid);
    VXAiFXMetalRenderer& _renderer;
    VXFileDirectory& _directory;
};

// Registers the first entry of a "Directory" JSON array whose "u" equals the
// UUID text exactly (with text "n" and "p") as a user file of the shared
// directory. The path must name a regular ".x01" file within the document
// reader's size limit; a refused path logs one line. True when registered.
bool LoadFileFromJSON(const std::string& uuid, const std::string& json, VXFileDirectory& directory);

}  // namespace vxai::vxengine
