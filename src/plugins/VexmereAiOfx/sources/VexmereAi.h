#pragma once
// One instance of the effect on a clip: binds its parameters, restores its
// film-look choices from the host project, and renders each frame by turning
// the parameters into a snapshot (PluginParams) and a render block
// (RenderParams) that a processor applies on OpenCL or the CPU. Every
// full-size frame (720 pixels wide or more, no thumbnail) is also captured,
// after the input transform and graded, for the match jobs and references.

#include "PluginInstanceData.h"
#include "PluginParams.h"
#include "RenderParams.h"
#include "match/MatchJobs.h"

#include "OpenFX/OfxSupport.h"

#include <map>
#include <vector>
#include <mutex>
#include <string>

namespace VexmereBeta2 {

// A process-wide 16-bit RGBA frame capture (rows top first).
using img16 = FrameCapture;

class VexmereAi final : public OFX::ImageEffect, public PluginInstanceData {
public:
    VexmereAi(OfxImageEffectHandle handle, OFX::ContextEnum context);
    ~VexmereAi() override;

    void syncPrivateData() override;
    void beginEdit() override;
    void render(const OFX::RenderArguments& args) override;
    bool isIdentity(const OFX::IsIdentityArguments& args, OFX::Clip*& identityClip, double& identityTime) override;
    void changedParam(const OFX::InstanceChangedArgs& args, const std::string& paramName) override;
    // The output differs from frame to frame; nothing else is asked for.
    void getClipPreferences(OFX::ClipPreferencesSetter& setter) override;
    void changedClip(const OFX::InstanceChangedArgs&, const std::string&) override {}

    // The host's GPU-memory question: always (100000000, 0).
    bool setVRAMRequirements(const OFX::VRAMRequirementArguments& args, OFX::VRAMRequirements& out) override;

    int getDropdownIndex(const std::string& table, int& defaultIndex) override;
    void setDropdownIndex(const std::string& table, int index) override;
    std::string getPluginName() override;

    void syncFromPrivateData();
    // Every parameter at `time` into out (see PluginParams.h).
    void fetchParamsAtTime(double time, PluginParams& out);

    // The process-wide frame captures: after the input transform, and graded.
    static img16& unprocessedRef;
    static img16 processedRef;
    // The block of the last completed render (its capture pointers null).
    static RenderParams internalParams;
    static std::mutex internalParamsMutex;
    static PluginParams loadedX02Params;
    static std::string referenceName;

    class VexmereProcessor;
    void setupAndProcess(VexmereProcessor& processor, const OFX::RenderArguments& args);

private:
    OFX::ChoiceParam* stockChoice(const std::string& table);

    OFX::Clip* _source;
    OFX::Clip* _output;
    // Negative-stock category to its stock choice (none for a category without one).
    std::map<std::string, OFX::ChoiceParam*> negativeStockChoices;

    // A frame that the host renders as several windows (tiles): its captures
    // fill up here, window by window, and go to the process-wide captures
    // once every pixel of the frame was drawn. The renders of one instance
    // never overlap (render thread safety unsafe).
    struct TiledCapture {
        double time = 0;
        int width = 0, height = 0;
        std::vector<std::uint16_t> unprocessed, processed;
        std::vector<std::uint8_t> drawn;  // per pixel
        std::size_t remaining = 0;
    } _tiled;
};

}  // namespace VexmereBeta2
