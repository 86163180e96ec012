#pragma once
// The menu-bar helper: an icon in the desktop's status area (or, where the
// desktop has none, a small plain window) whose two commands open the match
// server's local configuration page in the default browser or quit the
// helper. It starts nothing, reads no configuration and talks to nothing.

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>

class QMenu;
class QSystemTrayIcon;

namespace vxai::serverhelper {

inline constexpr const char* kOpenConfigurationText = "Open VXAi Server Configuration";
inline constexpr const char* kExitText = "Exit";
inline constexpr const char* kWindowTitle = "vxaiserverhelper";
// The page is opened on the loopback address the server's page listens on, at
// 8181 whatever port the server is configured with.
inline constexpr const char* kConfigurationAddress = "http://127.0.0.1:8181";

// Hands an address to the desktop; true when the desktop took it.
using UrlOpener = std::function<bool(const QUrl&)>;
// The desktop's default browser (QDesktopServices, which runs xdg-open with
// an argument vector, never through a shell).
UrlOpener DefaultUrlOpener();

enum class Presentation { eAutomatic, eStatusIcon, ePlainWindow };

class AppDelegate final : public QObject {
    Q_OBJECT
public:
    explicit AppDelegate(UrlOpener opener = DefaultUrlOpener(), QObject* parent = nullptr);
    ~AppDelegate() override;

    // Builds the status icon and its menu where the desktop has a status
    // area (eAutomatic asks it), else the plain window, and shows it.
    void applicationDidFinishLaunching(Presentation presentation = Presentation::eAutomatic);

    void openServerConfiguration();
    // Ends the event loop with exit code 0.
    void exitApplication();
    void applicationWillTerminate() {}

    QSystemTrayIcon* statusItem() const { return _statusItem.get(); }
    QMenu* menu() const { return _menu.get(); }
    QWidget* window() const { return _window.data(); }

private:
    void buildStatusItem();
    void buildWindow();

    UrlOpener _opener;
    std::unique_ptr<QMenu> _menu;
    std::unique_ptr<QSystemTrayIcon> _statusItem;
    QPointer<QWidget> _window;
};

}  // namespace vxai::serverhelper
