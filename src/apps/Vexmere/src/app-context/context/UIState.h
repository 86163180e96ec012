#pragma once
// The application's record of what the user interface shows and of interaction
// state that is not part of the project: grading controls, the active shot,
// the active look and reference, the open preview popups, the viewer and the
// player. Never saved. The controllers write it while they handle messages;
// the widgets read it through the UI facade. Main thread only.

#include "app-context/grading/ColorTuneConfig.h"
#include "app-context/grading/GradingParams.h"
#include "app-context/aireference/RefData.h"
#include "app-context/context/UIValues.h"

#include "CPUImage/CPUImage.h"
#include "MediaEngine/media-engine-interface.h"
#include "Shared/CDLValue.h"
#include "Shared/ColorWheelValue.h"
#include "Shared/X01MetaData.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vxai {

class AppToUI;

namespace detail {
// Logs "Key <key> of type <type> not found." and ends the process.
[[noreturn]] void FixedMapKeyNotFound(long long key, std::string_view type);
}  // namespace detail

// An array of (key, value) pairs searched by key. All keys are there from
// construction; looking up another key is a programming error and fatal.
template <typename Key, typename Value, std::size_t N>
class FixedMap {
public:
    using Entry = std::pair<Key, Value>;

    explicit FixedMap(std::array<Entry, N> entries) : _entries(std::move(entries)) {}

    Value& at(Key key) { return find(_entries, key); }
    const Value& at(Key key) const { return find(_entries, key); }
    Value& operator[](Key key) { return at(key); }
    const Value& operator[](Key key) const { return at(key); }
    bool contains(Key key) const {
        for (const Entry& e : _entries)
            if (e.first == key) return true;
        return false;
    }

    auto begin() { return _entries.begin(); }
    auto end() { return _entries.end(); }
    auto begin() const { return _entries.begin(); }
    auto end() const { return _entries.end(); }
    static constexpr std::size_t size() { return N; }

private:
    template <typename Entries>
    static auto& find(Entries& entries, Key key) {
        for (auto& e : entries)
            if (e.first == key) return e.second;
        detail::FixedMapKeyNotFound(static_cast<long long>(key), "UIValueID");
    }

    std::array<Entry, N> _entries;
};

// One grading slider or printer light.
struct SliderValue {
    float value = 0.0f;
    float min = 0.0f;
    float default_ = 0.0f;
    float max = 0.0f;

    bool operator==(const SliderValue&) const = default;
};

// Colour components compare equal when both are NaN or neither is and they
// differ by at most 1e-6.
bool WheelComponentsEqual(float stored, float given);

class UIState {
public:
    class ColorWheelTab {
    public:
        // One colour wheel with its master slider, in normalised form.
        class ColorWheelAndSlider {
        public:
            explicit ColorWheelAndSlider(ColorWheelValue::ControlMode mode);
            // Makes the wheel neutral; true when anything changed.
            bool reset();
            // Stores the value; true when anything changed.
            bool setColorWheelValue(const ColorWheelValue& value);
            // Red, green, blue and master (L) as the spin boxes show them.
            std::array<float, 4> getSpinBoxesRGBL() const;
            ColorWheelValue getColorWheelValue() const;

            glm::vec3 color;
            float master;
            const ColorWheelValue::ControlMode mode;
        };

        ColorWheelTab();
        // Neutral wheels (lift, gamma, gain) and default sliders.
        void clear();

        FixedMap<UIValueID, SliderValue, 4> sliders;
        FixedMap<UIValueID, ColorWheelAndSlider, 3> wheels;
    };

    struct TimeLineForm {
        std::optional<std::string> activeShotUuid;
        void clear() { activeShotUuid.reset(); }
    };

    struct NeuralLookView {
        std::vector<std::string> visibleReferences;  // the tiles on screen, as the browsers report them
        std::vector<std::string> visibleShowLooks;
        std::vector<std::string> activeReferenceUuids;  // the filtered list each browser shows
        std::vector<std::string> activeShowLookUuids;
        std::set<std::string> keptReferences;  // left loaded by a purge
        std::set<std::string> keptShowLooks;
        std::optional<std::string> activeReference;
        std::optional<std::string> activeShowLook;
        std::set<std::string> selection;
        std::unordered_map<std::string, X01MetaData> referenceMetaData;
        std::unordered_map<std::string, X01MetaData> showLookMetaData;
        std::unique_ptr<CPUImage> fallbackLookImage;
        std::int32_t referencePreviewFlags = 15;
        std::int32_t matchControlValue = 0;

        NeuralLookView();
        void clear();
    };

    class Player {
    public:
        std::int32_t displayFlags = 1;
        PlayerDisplayView view = PlayerDisplayView::kView2;
        PlayerDisplayMode mode = PlayerDisplayMode::kSingle;
        glm::ivec2 viewerSize{0, 0};
        double normalizedTime = 0.0;
        std::optional<float> exposureValue;
        bool matchListVisibleRequested = false;
        float splitPosition = 0.5f;
        bool popOutViewport = false;
        std::int32_t previewFlags = 15;
        std::int32_t playbackSpeed = 1;

        void clear();
        // Stores the preview view and recomputes displayFlags from it and the layout.
        void setPreviewView(PlayerDisplayView newView);
        // Takes a layout the UI reported enabled: the quad view adds the bits 6
        // to displayFlags, the split view centres its divider.
        void setLayout(PlayerDisplayMode newMode);
        void setAppToUI(AppToUI* facade) { _appToUI = facade; }
        // The media player's play and loop buttons, asked from the widgets.
        // False when no facade is set or no media player answers.
        bool playing() const;
        bool looping() const;

    private:
        AppToUI* _appToUI = nullptr;
    };

    struct ColorTune {
        struct Variation {
            CDLValue cdl;
            std::string label;
        };
        std::shared_ptr<MediaEngine::Frame> mediaFrame;
        std::array<Variation, 11> variations;
        std::int32_t selectedIndex = 0;
        std::optional<CDLValue> initialCDL;
        std::string shotUuid;  // the shot the popup grades
    };

    struct ChromaloomPopup {
        std::shared_ptr<MediaEngine::Frame> mediaFrame;
    };

    UIState();
    UIState(const UIState&) = delete;
    UIState& operator=(const UIState&) = delete;

    // Resets what belongs to a project; keeps the popups, images, resource
    // paths, library lists and the viewer's display settings.
    void clear();

    std::optional<GradingParams> mouseGradingStart;
    std::optional<GradingParams> mouseGradingLatest;
    std::optional<std::string> mouseGradingShot;  // the shot a mouse gesture grades
    std::unique_ptr<CPUImage> fallbackImage;
    // The start-up images: the automatic white-balance model's source and the
    // look-building panel's default preview.
    std::unique_ptr<CPUImage> autoWhiteBalanceImage;
    std::unique_ptr<CPUImage> chromaloomImage;
    // The folders "Onnx", "UserShowlooks", "Showlook", "UserReferences",
    // "AiReferences", "UserLUTs", the temporary folder and "Misc", in this order.
    std::array<std::string, 8> resourcePaths;
    // The file of the current project; empty while it was never saved or opened.
    std::string projectPath;
    MatchingRegionParams matchingRegion;
    ExposureParams exposure;
    bool debugMenuEnabled = false;
    ColorWheelTab tab;
    FixedMap<UIValueID, SliderValue, 7> printerLights;
    float showLookIntensity = 0.0f;
    bool showLookBypassed = false;  // the look-building panel's bypass: render without the show look
    NeuralLookView neuralLookView;
    std::optional<RefData> refData;
    // The current reference's picture (a copy of its graded texture) for the
    // viewer's reference split, side-by-side and quad layouts; set and cleared
    // with refData.
    std::optional<gpu::Texture> referenceImage;
    std::int32_t matchingMode = 1;
    TimeLineForm timeline;
    std::optional<ColorTune> colorTune;
    std::optional<ChromaloomPopup> cmPopup;
    // The scopes pane: {scopeState (0 single, 1 dual tone), activeScope (an
    // ActiveScope, what the player's frame task measures)}.
    std::array<std::int32_t, 2> scope{0, 1};
    glm::ivec2 scopePaneSize{0, 0};
    Player player;
};

// The display flags of a preview view under a layout (see UIState::Player).
std::int32_t DisplayFlagsForView(PlayerDisplayView view, PlayerDisplayMode mode);

// Fills the strip's eleven tiles with the variations of `type` around `base`
// (tile 5 is `base` itself) and selects that middle tile.
void SetColorTuneVariations(UIState::ColorTune& tune, ShotVariationType type, const CDLValue& base);

// The grade the viewer shows for `shotUuid`: the selected colour-tune tile
// while the popup is open for that shot, else `shotGrade`.
CDLValue ViewerGradeOfShot(const UIState& ui, const std::string& shotUuid, const CDLValue& shotGrade);

// The reference of a match: `uuid` when set; else the active reference; else
// the source document of the current reference data; else nothing.
std::optional<std::string> GetX01UUID(const std::optional<std::string>& uuid, UIState* ui);
// The UI state's current reference data itself.
std::optional<RefData>* GetRefData(UIState* ui);
// A copy of the current reference's creation parameters, or default ones.
RefCreateParamsWithSrc GetRefCreateParams(UIState* ui);

}  // namespace vxai
