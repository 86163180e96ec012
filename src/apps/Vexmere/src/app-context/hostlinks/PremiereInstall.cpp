/*
 * Decides whether Premiere Pro's extension and plug-in are in place by looking for their folders
 * and comparing the version in the plug-in's property list. The extension is checked first, so its
 * absence hides the state of the plug-in. GetBundleVersion picks the binary or the XML reader by
 * the first bytes of the file. A version that can't be read becomes kUnknownBundleVersion, which
 * differs from the expected one and so counts as a wrong version.
 */
#include "app-context/hostlinks/PremiereInstall.h"

#include "app-context/hostlinks/HostLinkSettings.h"

#include "Util/Filesystem.h"
#include "Util/Log.h"

#include <plist/plist.h>
#include <tinyxml2.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>

namespace vxai {
namespace {

// Also keeps the size well within the uint32_t that plist_from_bin takes.
constexpr std::uintmax_t kMaxPlistBytes = 1024 * 1024;
constexpr char kBinaryMagic[] = "bplist00";

// An empty path and a path that can't be examined both count as absent; nothing is thrown.
bool Exists(const std::filesystem::path& p) {
    std::error_code ec;
    return !p.empty() && std::filesystem::exists(p, ec);
}

std::optional<std::string> ReadBounded(const std::filesystem::path& p) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(p, ec);
    if (ec || size > kMaxPlistBytes) return std::nullopt;
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    std::string data(static_cast<std::size_t>(size), '\0');
    in.read(data.data(), static_cast<std::streamsize>(size));
    // A short read means the file shrank after its size was taken; a partial list is not parsed.
    if (static_cast<std::uintmax_t>(in.gcount()) != size) return std::nullopt;
    return data;
}

std::string BinaryBundleVersion(const std::string& data) {
    plist_t root = nullptr;
    plist_from_bin(data.data(), static_cast<uint32_t>(data.size()), &root);
    if (!root) return kUnknownBundleVersion;
    // Frees the whole tree on every return below. The item found in it belongs to the tree and
    // must not be freed separately.
    std::unique_ptr<void, void (*)(plist_t)> owner(root, plist_free);
    if (plist_get_node_type(root) != PLIST_DICT) return kUnknownBundleVersion;
    plist_t item = plist_dict_get_item(root, "CFBundleVersion");
    if (!item || plist_get_node_type(item) != PLIST_STRING) return kUnknownBundleVersion;
    // plist_get_string_val allocates a copy for the caller, hence the free after it is taken over.
    char* value = nullptr;
    plist_get_string_val(item, &value);
    if (!value) return kUnknownBundleVersion;
    std::string out(value);
    std::free(value);
    return out;
}

std::string XmlBundleVersion(const std::string& data) {
    // White space inside a value is kept, so a version padded with spaces doesn't match the
    // expected one.
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    if (doc.Parse(data.data(), data.size()) != tinyxml2::XML_SUCCESS) return kUnknownBundleVersion;
    Log()->debug("opened xml");
    const tinyxml2::XMLElement* plist = doc.FirstChildElement("plist");
    const tinyxml2::XMLElement* dict = plist ? plist->FirstChildElement("dict") : nullptr;
    Log()->debug("found dict: {}", dict != nullptr);
    if (!dict) return kUnknownBundleVersion;
    // Visits direct children of the top dictionary only; the same key in a nested dictionary is
    // not seen.
    for (const auto* key = dict->FirstChildElement("key"); key; key = key->NextSiblingElement("key")) {
        const char* text = key->GetText();
        if (!text || std::strcmp(text, "CFBundleVersion") != 0) continue;
        const tinyxml2::XMLElement* value = key->NextSiblingElement();
        // A value of another type doesn't end the search: a later key of the same name may still
        // supply the string. An empty string element gives empty text, not the unknown version.
        if (value && std::strcmp(value->Name(), "string") == 0) {
            const char* v = value->GetText();
            return v ? std::string(v) : std::string();
        }
    }
    return kUnknownBundleVersion;
}

}  // namespace

std::string GetBundleVersion(const std::filesystem::path& plistPath) {
    if (!Exists(plistPath)) {
        Log()->error("Plist not found at {}", to_string(plistPath));
        return kUnknownBundleVersion;
    }
    const auto data = ReadBounded(plistPath);
    if (!data) return kUnknownBundleVersion;
    // Data shorter than the eight magic bytes compares unequal and goes to the XML reader, which
    // rejects an empty file.
    if (data->compare(0, std::strlen(kBinaryMagic), kBinaryMagic) == 0) return BinaryBundleVersion(*data);
    return XmlBundleVersion(*data);
}

std::pair<bool, PremiereRemoteError> PremiereExtensionInstalledWithError() {
    const auto settings = HostLinkSettings::Get();
    return PremiereExtensionInstalledWithError(settings.premiereExtensionDir, settings.premierePluginBundle);
}

std::pair<bool, PremiereRemoteError> PremiereExtensionInstalledWithError(const std::filesystem::path& extensionDir,
                                                                         const std::filesystem::path& pluginBundle) {
    if (!Exists(extensionDir)) {
        Log()->error("Premiere Pro Extension Not Installed: {}", to_string(extensionDir));
        return {false, PremiereRemoteError::ExtensionNotInstalled};
    }
    // PluginNotInstalled covers a wrong version as well as a missing bundle; the log tells them
    // apart.
    if (!PremierePluginInstalled(pluginBundle)) return {false, PremiereRemoteError::PluginNotInstalled};
    return {true, PremiereRemoteError::NoError};
}

bool PremierePluginInstalled() { return PremierePluginInstalled(HostLinkSettings::Get().premierePluginBundle); }

bool PremierePluginInstalled(const std::filesystem::path& pluginBundle) {
    if (!Exists(pluginBundle)) {
        Log()->error("Premiere Pro Plug-In Not Installed: {}", to_string(pluginBundle));
        return false;
    }
    const std::string version = GetBundleVersion(pluginBundle / "Contents" / "Info.plist");
    Log()->debug("versionInfo: {}", version);
    // Compared as text, not as numbers: "1.0.0" or "1" is refused.
    if (version == kExpectedPluginVersion) return true;
    Log()->error("Premiere Pro Plug-In Wrong Version: {}", version);
    return false;
}

void installPremiereIfNotInstalled() {}

}  // namespace vxai
