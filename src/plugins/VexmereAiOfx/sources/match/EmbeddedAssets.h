#pragma once
// Read-only resources compiled into the plug-in, opened by name; the set
// "assets" holds "assets/balance.x02", the neutral reference of Balance.

#include <optional>
#include <string_view>

// The resource's bytes, or nothing for an unknown name.
std::optional<std::string_view> OpenEmbeddedAsset(std::string_view name);
