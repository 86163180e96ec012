#pragma once
// Whether the two pieces installed into Adobe's folders are in place before an
// exchange with Premiere Pro: the panel extension and the VX Engine effect
// plug-in in the version this application expects. Reads the file system
// only; may be called from any thread.

#include "app-context/hostlinks/PremiereRequests.h"

#include <filesystem>
#include <string>
#include <utility>

namespace vxai {

inline constexpr const char* kExpectedPluginVersion = "1.0";
inline constexpr const char* kUnknownBundleVersion = "Unknown Version";

// (true, NoError), (false, ExtensionNotInstalled) or (false, PluginNotInstalled),
// with the folders of HostLinkSettings.
std::pair<bool, PremiereRemoteError> PremiereExtensionInstalledWithError();
std::pair<bool, PremiereRemoteError> PremiereExtensionInstalledWithError(const std::filesystem::path& extensionDir,
                                                                         const std::filesystem::path& pluginBundle);
// The plug-in alone, whether or not the extension is there: its bundle
// exists and has the expected version (HostLinkSettings' bundle by default).
bool PremierePluginInstalled();
bool PremierePluginInstalled(const std::filesystem::path& pluginBundle);

// CFBundleVersion of a property list, XML or binary ("bplist00"), as text:
// the string that directly follows the key in the top-level dictionary;
// "Unknown Version" when the file is missing, unreadable, malformed, larger
// than 1 MiB, or has no string value for the key.
std::string GetBundleVersion(const std::filesystem::path& plistPath);

// The "Run Installer" buttons' target; there is no installer here.
void installPremiereIfNotInstalled();

}  // namespace vxai
