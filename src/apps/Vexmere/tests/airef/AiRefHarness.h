#pragma once
// The AI-reference system with its real controller on the application harness,
// a GPU context and a LUT cache over a test look folder, and a user reference
// folder that the search path "UserReferences" names.

#include "AppHarness.h"

#include "../../../../libs/Core/tests/pipeline/LookFolderFixture.h"

#include "app-context/aireference/App_AiReference.h"
#include "app-context/aireference/App_AiReferenceControl.h"
#include "app-context/context/UIState.h"

#include "Core/ConcurrencyServices.h"
#include "GPU/Context.h"

#include <filesystem>
#include <memory>
#include <vector>

namespace vxai::testing {

class AiRefHarness {
public:
    // `realGeneral`: the real general system under Target_App (else a fake
    // that keeps what it is sent, which sentToApp reads).
    explicit AiRefHarness(bool realGeneral = false)
        : h(HarnessOptions(realGeneral)), dir(MakeTempDir("airef")), userRefs(dir / "UserReferences") {
        std::filesystem::create_directories(userRefs);
        auto system = std::make_unique<App_AiReference>();
        auto control = std::make_unique<App_AiReferenceControl>(&h.context());
        controller = control.get();
        system->setControl(std::move(control));
        h.context().registerSystem(std::move(system));
        auto ctx = gpu::Context::create();
        if (!ctx) throw std::runtime_error("no compute context");
        auto gpu = std::make_unique<gpu::Context>(std::move(*ctx));
        auto cache = looks.open(*gpu);
        const bool ok = h.context().initialize(std::move(gpu), std::move(cache));
        if (!ok) throw std::runtime_error("context did not initialise");
        searchPath = h.facade().getSearchPathFn.bind(
            [folder = userRefs](const std::string& name) -> std::optional<std::filesystem::path> {
                if (name == "UserReferences") return folder;
                return std::nullopt;
            });
        undoRedo = h.facade().undoRedoEnabledFn.bind([](bool, bool) {});
    }

    ~AiRefHarness() { DrainThreadPool(); }

    static AppHarness::Options HarnessOptions(bool realGeneral) {
        AppHarness::Options o;
        o.initialize = false;
        o.realGeneral = realGeneral;
        return o;
    }

    // Delivers `payload` to the AI-reference system, runs the tasks it queued
    // to their end and delivers what they sent, until nothing is left.
    template <typename Payload>
    void send(Payload payload) {
        SendToAppAsync(Message{Target_AiRef, std::move(payload)}, 0);
        settle();
    }

    void settle() {
        do {
            h.drainBus();
            DrainThreadPool();
        } while (h.pendingMessages() > 0);
    }

    // The payloads of one type that reached the general system, in order.
    template <typename T>
    std::vector<T> sentToApp() {
        std::vector<T> out;
        for (const Message& m : h.system(Target_App).messages())
            if (auto* p = std::any_cast<T>(&m.payload)) out.push_back(*p);
        return out;
    }

    UIState& ui() { return h.context().getUIState(); }
    LUTCache& cache() { return *h.context().getLUTCache(); }
    gpu::Context& gpu() { return *h.context().getGpuContext(); }

    AppHarness h;
    LookFolder looks;
    std::filesystem::path dir;
    std::filesystem::path userRefs;
    App_AiReferenceControl* controller = nullptr;
    std::unique_ptr<Subscription> searchPath;
    std::unique_ptr<Subscription> undoRedo;
};

// The files of a folder, by name.
inline std::vector<std::string> FileNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace vxai::testing
