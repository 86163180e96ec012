#pragma once
// The user interface as the application context sees it. The UI object owns
// the Qt application object; destroying the UI destroys its windows, then
// that object. Main thread only.

#include "app-context/context/MessageBox.h"

#include <string>

namespace vxai {

class UI {
public:
    virtual ~UI() = default;
    // Runs the event loop until the application quits; returns its exit code.
    virtual int exec() = 0;
    // Asks the UI to refresh everything it shows.
    virtual void updateAll() = 0;
    // Shows the request modally; returns when the box is closed.
    virtual void showMessageBox(const MessageBoxPars& pars) = 0;
    // Opens a web address with the desktop's default handler.
    virtual void openUrl(const std::string& url) = 0;
};

}  // namespace vxai
