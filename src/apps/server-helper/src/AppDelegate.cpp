/*
 * Offers two actions, opening the server configuration page and exiting, through either a tray
 * icon with a menu or a small window. applicationDidFinishLaunching picks one of the two forms and
 * builds it, and both connect their controls to the same two handlers. The page is opened through
 * a function given at construction, so a caller can replace the desktop's own opener.
 */
#include "AppDelegate.h"

#include "HelperIcon.h"
#include "Util/Log.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QVBoxLayout>

namespace vxai::serverhelper {

namespace {

// The plain window: closing it is "Exit".
class HelperWindow final : public QWidget {
public:
    explicit HelperWindow(std::function<void()> onClose) : _onClose(std::move(onClose)) {}

protected:
    void closeEvent(QCloseEvent* event) override {
        // Accepted before the callback, so the window closes whatever the callback does. An empty
        // callback leaves a plain close.
        event->accept();
        if (_onClose)
            _onClose();
    }

private:
    std::function<void()> _onClose;
};

}  // namespace

UrlOpener DefaultUrlOpener() {
    // A true result means that the desktop took the request, not that a page loaded.
    return [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

AppDelegate::AppDelegate(UrlOpener opener, QObject* parent) : QObject(parent), _opener(std::move(opener)) {}

AppDelegate::~AppDelegate() {
    // The window has no parent widget to delete it, and its close callback holds a pointer to this
    // object, so it must go first. With the tray icon there is no window, and deleting null does
    // nothing.
    delete _window.data();
}

void AppDelegate::applicationDidFinishLaunching(Presentation presentation) {
    // Resolved first, so the choice below sees a definite form. An explicit eStatusIcon is
    // followed without asking whether a tray exists.
    if (presentation == Presentation::eAutomatic)
        presentation = QSystemTrayIcon::isSystemTrayAvailable() ? Presentation::eStatusIcon
                                                                 : Presentation::ePlainWindow;
    if (presentation == Presentation::eStatusIcon)
        buildStatusItem();
    else
        buildWindow();
}

void AppDelegate::buildStatusItem() {
    _menu = std::make_unique<QMenu>();
    QAction* open = _menu->addAction(QString::fromUtf8(kOpenConfigurationText));
    open->setShortcut(QKeySequence());
    connect(open, &QAction::triggered, this, &AppDelegate::openServerConfiguration);
    _menu->addSeparator();
    QAction* exit = _menu->addAction(QString::fromUtf8(kExitText));
    exit->setShortcut(QKeySequence());
    connect(exit, &QAction::triggered, this, &AppDelegate::exitApplication);

    _statusItem = std::make_unique<QSystemTrayIcon>();
    _statusItem->setIcon(StatusIcon(QApplication::palette()));
    _statusItem->setToolTip(QString::fromUtf8(kWindowTitle));
    // setContextMenu does not take ownership, so _menu has to keep the menu alive while the icon
    // uses it.
    _statusItem->setContextMenu(_menu.get());
    // A left click opens the same menu as a right click, as a menu-bar item does.
    connect(_statusItem.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Trigger is the plain click; a right click is reported as Context and is served by the
        // context menu set above. popup() returns at once and does not block the handler.
        if (reason == QSystemTrayIcon::Trigger && _statusItem)
            _menu->popup(_statusItem->geometry().bottomLeft());
    });
    _statusItem->show();
}

void AppDelegate::buildWindow() {
    auto* window = new HelperWindow([this] { exitApplication(); });
    window->setWindowTitle(QString::fromUtf8(kWindowTitle));
    const QIcon icon = StatusIcon(window->palette());
    window->setWindowIcon(icon);

    auto* iconLabel = new QLabel(window);
    iconLabel->setObjectName(QStringLiteral("iconLabel"));
    iconLabel->setPixmap(icon.pixmap(48, 48));
    auto* open = new QPushButton(QString::fromUtf8(kOpenConfigurationText), window);
    open->setObjectName(QStringLiteral("openButton"));
    auto* exit = new QPushButton(QString::fromUtf8(kExitText), window);
    exit->setObjectName(QStringLiteral("exitButton"));
    connect(open, &QPushButton::clicked, this, &AppDelegate::openServerConfiguration);
    connect(exit, &QPushButton::clicked, this, &AppDelegate::exitApplication);

    // Created without a parent; addLayout below hands it to the outer layout, which belongs to the
    // window.
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(open);
    buttons->addWidget(exit);
    auto* layout = new QHBoxLayout(window);
    layout->addWidget(iconLabel, 0, Qt::AlignTop);
    layout->addLayout(buttons);
    window->show();
    _window = window;
}

void AppDelegate::openServerConfiguration() {
    // A missing opener is treated like a refusal: the test below stops before calling it and logs
    // the warning.
    const QUrl url(QString::fromUtf8(kConfigurationAddress));
    // Whether a browser showed the page is the desktop's affair; a desktop
    // that refused the address is only worth a line in the log.
    if (!_opener || !_opener(url))
        Log()->warn("The desktop could not open {}", kConfigurationAddress);
}

void AppDelegate::exitApplication() {
    // Asks the main event loop to end with code 0 and returns to the caller, so the current
    // handler still finishes.
    QCoreApplication::exit(0);
}

}  // namespace vxai::serverhelper
