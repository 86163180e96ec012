#pragma once
// Where the host links find the hosts' folders, the Premiere panel, the help
// article and the cloud look library. Each value is a setting with a Linux
// default: the environment variable named beside it overrides the default
// when the process first asks (tests point them at their own folders and
// servers), and Set() replaces the whole record.
//
// Get() and Set() may be called from any thread; Get() returns a copy.

#include <filesystem>
#include <string>

namespace vxai {

struct HostLinkSettings {
    // VXAI_RESOLVE_LUT_DIR: Resolve's LUT folder for pushed LUTs
    // (default ~/.local/share/DaVinciResolve/LUT/tintwise).
    std::filesystem::path resolveLutDir;
    // VXAI_PREMIERE_EXTENSION_DIR: the Premiere panel extension's folder
    // (default ~/.local/share/Adobe/CEP/extensions/VexmereAi).
    std::filesystem::path premiereExtensionDir;
    // VXAI_PREMIERE_PLUGIN_BUNDLE: the VX Engine plug-in bundle
    // (default ~/.local/share/Adobe/Common/Plug-ins/7.0/MediaCore/VX Engine.plugin).
    std::filesystem::path premierePluginBundle;
    // VXAI_PREMIERE_PANEL_PORT: the panel's port on 127.0.0.1 (default 8506).
    int premierePanelPort = 8506;
    // VXAI_RESOLVE_HELP_URL: the help article on connecting to DaVinci Resolve.
    std::string resolveHelpUrl;
    // VXAI_RAW_PLAYBACK_HELP_URL: the help article on playing back RAW files.
    std::string rawPlaybackHelpUrl;

    // Cloud look library. VXAI_CLOUD_ENDPOINT: the S3 endpoint (scheme, host,
    // port); empty means the regional AWS endpoint with virtual-host
    // addressing. VXAI_CLOUD_BUCKET, VXAI_CLOUD_REGION. The two keys are
    // base64 text (VXAI_CLOUD_ACCESS_KEY_B64, VXAI_CLOUD_SECRET_KEY_B64);
    // they are never logged.
    std::string cloudEndpoint;
    std::string cloudBucket;
    std::string cloudRegion;
    std::string cloudAccessKeyBase64;
    std::string cloudSecretKeyBase64;
    // VXAI_CLOUD_REFERENCES_DIR, VXAI_CLOUD_SHOWLOOKS_DIR: the local folders the
    // two libraries synchronise into (defaults: the per-user folder's
    // "AiReferences" and "Showlooks").
    std::filesystem::path cloudReferencesDir;
    std::filesystem::path cloudShowlooksDir;

    // The defaults above with the environment applied.
    static HostLinkSettings FromEnvironment();
    static HostLinkSettings Get();
    static void Set(const HostLinkSettings& settings);
};

}  // namespace vxai
