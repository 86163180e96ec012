#include "ui/shell/QtUI.h"

#include "app-context/facade/AppToUI.h"
#include "ui/widgets/ApplicationPaths.h"
#include "ui/widgets/DesktopOps.h"
#include "ui/shell/MainWindow.h"
#include "ui/widgets/PaintMilestone.h"
#include "ui/widgets/Prompter.h"
#include "ui/widgets/Resources.h"
#include "ui/widgets/SearchPaths.h"
#include "ui/widgets/Styles.h"
#include "ui/shell/HeadlessShell.h"
#include "ui/shell/LayoutReport.h"

#include "MediaEngine/media-engine.h"
#include "Util/Log.h"


#include <QPalette>
#include <QPixmap>
#include <QPointer>
#include <QSplashScreen>
#include <QStyleFactory>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <optional>

#include <fmt/format.h>

namespace vxai {

namespace {
constexpr const char* kSplashPicture = ":/assets/Png/misc/splash.png";

// Puts the splash on the screen before the main window: the window's first
// show waits for the splash's first paint into its exposed window (a paint
// before the expose would go only into its backing store; the expose paints
// it), and for VXAI_SPLASH_HOLD_MS more when set. Mapped after it, the window
// lies over the splash, which closes at the window's first paint. Without
// such a paint within kExposeBoundMs the window shows all the same.
//
// exec owns it until the event loop has ended. Showing the splash delivers
// pending events, and a start-up box opened by one of them runs a nested
// loop in which the window may show and paint: nothing here may go away
// before show() returns, and nothing runs after the splash is shown.
class SplashFirst final : public QObject {
public:
    SplashFirst(MainWindow& window, QSplashScreen& splash)
        : _window(&window), _splash(&splash), _holdMs(EnvMilliseconds("VXAI_SPLASH_HOLD_MS")) {}

    void show() {
        _window->holdShow();
        _window->installEventFilter(this);
        _splash->installEventFilter(this);
        QTimer::singleShot(kExposeBoundMs, this, [this] {
            if (_shown) return;
            Log()->warn("The splash screen was not shown within {} ms", kExposeBoundMs);
            _shown = true;
            _window->releaseShow();
        });
        _splash->show();
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint) return false;
        if (watched == _splash && !_shown && _splash->windowHandle() && _splash->windowHandle()->isExposed()) {
            _shown = true;
            _splash->removeEventFilter(this);
            // After the paint has reached the window.
            QTimer::singleShot(0, this, [this] { releaseWindow(); });
        } else if (watched == _window && _splash) {
            QTimer::singleShot(0, _splash.data(), &QWidget::close);
            _splash.clear();
            _window->removeEventFilter(this);
        }
        return false;
    }

private:
    static constexpr int kExposeBoundMs = 2000;

    void releaseWindow() {
        if (_holdMs)
            QTimer::singleShot(*_holdMs, _window, [window = _window] { window->releaseShow(); });
        else
            _window->releaseShow();
    }

    MainWindow* _window;
    QPointer<QSplashScreen> _splash;
    std::optional<int> _holdMs;
    bool _shown = false;
};

constexpr int kMatchTab = 5;

}  // namespace

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const FolderUnavailable& e) {
        ReportFolderUnavailable(e);
    } catch (const std::exception& e) {
        Log()->error("Unexpected error in an event handler: {}", e.what());
        GetPrompter().showMessageBox(MessageBoxPars{"Unexpected error",
                                                    std::string("The last action stopped: ") + e.what(), 3, 0,
                                                    std::nullopt});
    }
    return false;
}

void ApplyApplicationLook(QApplication& application) {
    if (QStyle* fusion = QStyleFactory::create("Fusion")) application.setStyle(fusion);
    QPalette palette;
    palette.setColor(QPalette::Window, styles::kWindowColor);
    palette.setColor(QPalette::WindowText, styles::kTextColor);
    palette.setColor(QPalette::Base, QColor(34, 30, 27));
    palette.setColor(QPalette::AlternateBase, styles::kMenuColor);
    palette.setColor(QPalette::ToolTipBase, styles::kToolTipColor);
    palette.setColor(QPalette::ToolTipText, styles::kTextColor);
    palette.setColor(QPalette::Text, styles::kTextColor);
    palette.setColor(QPalette::Button, styles::kMenuColor);
    palette.setColor(QPalette::ButtonText, styles::kTextColor);
    palette.setColor(QPalette::BrightText, Qt::white);
    palette.setColor(QPalette::Highlight, styles::kActiveColor);
    palette.setColor(QPalette::HighlightedText, Qt::black);
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(96, 96, 96));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(96, 96, 96));
    application.setPalette(palette);
}

QtUI::QtUI(int& argc, char** argv, const AppToUI* appToUi) : _application(argc, argv), _appToUi(appToUi) {
    QCoreApplication::setApplicationName("VexmereV3");
    EnsureUiResources();
    ApplyApplicationLook(_application);
}

QtUI::~QtUI() {
    _standIns.clear();
    _mainWindow.reset();
}

bool QtUI::buildMainWindow() {
    try {
        _mainWindow = std::make_unique<MainWindow>(_appToUi, nullptr);
    } catch (const FolderUnavailable& e) {
        ReportFolderUnavailable(e);
        return false;
    }
    MarkAtNextPaint(_mainWindow.get(), "Main window painted");
    if (_appToUi) {
        const auto standIns = BindHeadlessStandIns(*_appToUi, _standIns);
        // One line always, empty when every channel is bound for real: the
        // real-window tests read it to see that nothing is left to a stand-in.
        Log()->info("Channels bound by a stand-in: {}", fmt::join(standIns, ", "));
    }
    return true;
}

int QtUI::exec() {
    // Every channel is bound before anything runs the event loop: a splash
    // screen delivers pending events as it paints, so it comes after the
    // window is built.
    if (!buildMainWindow()) return 1;
    auto splash = std::make_unique<QSplashScreen>(QPixmap(kSplashPicture),
                                                  Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    MarkAtNextPaint(splash.get(), "Splash screen painted");
    SplashFirst splashFirst(*_mainWindow, *splash);
    splashFirst.show();
    MediaEngine::MediaIO::RegisterExtensions();
    if (_appToUi) _appToUi->showTabFn(ShowWidgetTab(kMatchTab));
    ArmHeadlessExit(&_application);
    StartLayoutReport();
    const int code = QApplication::exec();
    splash.reset();
    return code;
}

void QtUI::updateAll() {
    if (_mainWindow) _mainWindow->updateAll();
}

void QtUI::showMessageBox(const MessageBoxPars& pars) { GetPrompter().showMessageBox(pars); }

void QtUI::openUrl(const std::string& url) {
    GetDesktopOps().openUrl(QUrl(QString::fromUtf8(url.c_str()), QUrl::TolerantMode));
}

std::unique_ptr<UI> CreateQtUI(int& argc, char** argv, const AppToUI* appToUi) {
    auto ui = std::make_unique<QtUI>(argc, argv, appToUi);
    try {
        ParseCommandLine(*qApp);
    } catch (const FolderUnavailable& e) {
        ReportFolderUnavailable(e);
        throw;
    }
    return ui;
}

StartupParts QtStartupParts() {
    StartupParts parts = HeadlessStartupParts();
    parts.createUI = [](int& argc, char** argv, AppContext& context) -> std::unique_ptr<UI> {
        return CreateQtUI(argc, argv, context.getAppToUI());
    };
    return parts;
}

}  // namespace vxai
