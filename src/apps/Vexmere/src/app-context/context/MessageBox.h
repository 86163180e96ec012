#pragma once
// A request for a modal message box, shown by the UI (UI::showMessageBox).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vxai {

struct MessageBoxButton {
    std::string label;
    std::function<void()> callback;  // run when the button is pressed
};

struct MessageBoxPars {
    std::string title;
    std::string text;
    std::int32_t icon = 0;        // 0 none, 1 information, 2 warning, 3 critical, 4 question
    std::int32_t buttonMode = 0;  // 1: `buttons` replace the toolkit's default button
    std::optional<std::vector<MessageBoxButton>> buttons;
};

}  // namespace vxai
