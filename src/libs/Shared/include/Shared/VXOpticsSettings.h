#pragma once
// The fourteen controls of the effect plug-in's optics stage: halation,
// longitudinal and lateral chromatic aberration, vignette, gate weave and
// flicker. All 0 (off) by default. A plain copyable value; the look-building
// parameters carry one beside them (CMParamsKeyedForm, key "opt").

#include <string_view>
#include <tuple>

namespace vxai {

struct VXOpticsSettings {
    float halationAmount = 0.0f;
    float longitudinalChromaticAberrationR = 0.0f;  // Gaussian sigma in pixels
    float longitudinalChromaticAberrationG = 0.0f;
    float longitudinalChromaticAberrationB = 0.0f;
    float lateralChromaticAberrationR = 0.0f;
    float lateralChromaticAberrationG = 0.0f;
    float lateralChromaticAberrationB = 0.0f;
    float lateralChromaticAberrationSpread = 0.0f;
    float vignetteRoundness = 0.0f;
    float vignetteSize = 0.0f;
    float vignetteSoftness = 0.0f;
    float vignetteAmount = 0.0f;
    float weaverAmount = 0.0f;
    float flickerAmount = 0.0f;  // percent

    // A value counts as set when it is not 0 (a NaN counts as set).
    bool hasLongitudinalChromaticAberration() const;
    bool hasLateralChromaticAberration() const;
    bool hasVignette() const { return IsSet(vignetteAmount); }
    bool hasWeaver() const { return IsSet(weaverAmount); }
    bool hasFlicker() const { return IsSet(flickerAmount); }
    // Lateral aberration, vignette, weave or flicker is on.
    bool needsFinalStage() const;
    // No halation and none of the other effects on.
    bool isIdentity() const;

    // Exact; a NaN never compares equal.
    bool operator==(const VXOpticsSettings&) const = default;

    static bool IsSet(float v) { return v != 0.0f; }
};

// The keys of the keyed form, in declaration order, with their members.
inline constexpr std::tuple<std::string_view, float VXOpticsSettings::*> kVXOpticsSettingsKeys[] = {
    {"halam", &VXOpticsSettings::halationAmount},
    {"lnchabr", &VXOpticsSettings::longitudinalChromaticAberrationR},
    {"lnchabg", &VXOpticsSettings::longitudinalChromaticAberrationG},
    {"lnchabb", &VXOpticsSettings::longitudinalChromaticAberrationB},
    {"lachabr", &VXOpticsSettings::lateralChromaticAberrationR},
    {"lachabg", &VXOpticsSettings::lateralChromaticAberrationG},
    {"lachabb", &VXOpticsSettings::lateralChromaticAberrationB},
    {"lachabsp", &VXOpticsSettings::lateralChromaticAberrationSpread},
    {"vigrnd", &VXOpticsSettings::vignetteRoundness},
    {"vigsiz", &VXOpticsSettings::vignetteSize},
    {"vigsof", &VXOpticsSettings::vignetteSoftness},
    {"vigam", &VXOpticsSettings::vignetteAmount},
    {"weav", &VXOpticsSettings::weaverAmount},
    {"flic", &VXOpticsSettings::flickerAmount},
};

}  // namespace vxai
