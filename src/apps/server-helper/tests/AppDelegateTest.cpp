// The helper's delegate offscreen, with a recording opener in place of the
// desktop's browser.

#include "AppDelegate.h"
#include "HelperIcon.h"

#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QtTest/QtTest>

using namespace vxai::serverhelper;

// Runs AppDelegate against an opener that only records addresses, so no browser starts. Each test
// builds its own delegate, picks a presentation and then triggers menu actions or clicks buttons
// as a user would. The recorded addresses gather in one list shared by the tests, which is emptied
// before each of them. Tests of quitting run the real event loop and compare its exit code, with a
// timed exit as a fallback.
class AppDelegateTest : public QObject {
    Q_OBJECT

    QStringList _opened;
    // The returned opener writes into this object's list through the captured pointer, so it must
    // not outlive the test object. With `accept` false it still records the address but reports
    // that the desktop refused it.
    UrlOpener recorder(bool accept = true) {
        return [this, accept](const QUrl& url) {
            _opened << url.toString();
            return accept;
        };
    }

private slots:
    // Qt Test calls this slot by name before every test function, so the counts below start from
    // zero.
    void init() { _opened.clear(); }

    void menuHoldsOpenSeparatorExitWithoutShortcuts() {
        AppDelegate delegate(recorder());
        delegate.applicationDidFinishLaunching(Presentation::eStatusIcon);
        QVERIFY(delegate.statusItem());
        QCOMPARE(delegate.statusItem()->contextMenu(), delegate.menu());
        QVERIFY(!delegate.statusItem()->icon().isNull());
        const QList<QAction*> actions = delegate.menu()->actions();
        QCOMPARE(actions.size(), 3);
        QCOMPARE(actions[0]->text(), QString("Open VXAi Server Configuration"));
        QVERIFY(actions[1]->isSeparator());
        QCOMPARE(actions[2]->text(), QString("Exit"));
        for (QAction* action : actions)
            QVERIFY(action->shortcuts().isEmpty());
        QVERIFY(!delegate.window());
    }

    void openTwiceHandsTheAddressTwice() {
        AppDelegate delegate(recorder());
        delegate.applicationDidFinishLaunching(Presentation::eStatusIcon);
        QAction* open = delegate.menu()->actions()[0];
        open->trigger();
        open->trigger();
        QCOMPARE(_opened, QStringList({"http://127.0.0.1:8181", "http://127.0.0.1:8181"}));
    }

    void refusedAddressIsNotRetried() {
        AppDelegate delegate(recorder(false));
        delegate.openServerConfiguration();
        QCOMPARE(_opened.size(), 1);
    }

    void exitEndsTheLoopWithZero() {
        for (Presentation p : {Presentation::eStatusIcon, Presentation::ePlainWindow}) {
            AppDelegate delegate(recorder());
            delegate.applicationDidFinishLaunching(p);
            // The zero timer fires once exec() is running; an exit requested before that would
            // have no loop to end.
            QTimer::singleShot(0, [&] {
                if (p == Presentation::eStatusIcon)
                    delegate.menu()->actions()[2]->trigger();
                else
                    delegate.window()->findChild<QPushButton*>("exitButton")->click();
            });
            // Being local, the guard dies with its pass, so the first pass's timer cannot end the
            // second pass's loop with 99.
            QTimer guard;  // a loop that did not end fails, never hangs
            guard.setSingleShot(true);
            connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
            guard.start(5000);
            QCOMPARE(QCoreApplication::exec(), 0);
        }
    }

    void withoutTrayThePlainWindowOffersBothCommands() {
        AppDelegate delegate(recorder());
        // Offscreen has no status area: the automatic choice is the window.
        QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
        delegate.applicationDidFinishLaunching();
        QWidget* window = delegate.window();
        QVERIFY(window);
        QVERIFY(!delegate.statusItem());
        QCOMPARE(window->windowTitle(), QString("vxaiserverhelper"));
        auto* open = window->findChild<QPushButton*>("openButton");
        auto* exit = window->findChild<QPushButton*>("exitButton");
        // QVERIFY returns from the test on failure, so a missing button is reported before either
        // pointer is used.
        QVERIFY(open && exit);
        QCOMPARE(open->text(), QString("Open VXAi Server Configuration"));
        QCOMPARE(exit->text(), QString("Exit"));
        open->click();
        QCOMPARE(_opened, QStringList({"http://127.0.0.1:8181"}));
        // Closing the window is Exit.
        QTimer::singleShot(0, [window] { window->close(); });
        QTimer::singleShot(5000, [] { QCoreApplication::exit(99); });
        QCOMPARE(QCoreApplication::exec(), 0);
    }

    void iconIsTintedFromThePalette() {
        QPalette light;
        light.setColor(QPalette::WindowText, Qt::black);
        QPalette dark;
        dark.setColor(QPalette::WindowText, QColor(240, 240, 240));
        for (const QPalette& palette : {light, dark}) {
            // 32 is one of the sizes TintedIcon draws, so no scaling has to blend the pixels
            // examined here.
            const QImage image = StatusIcon(palette).pixmap(32, 32).toImage();
            const QColor tint = TemplateTint(palette);
            int opaque = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    // Only fully covered pixels are compared: on antialiased edges the colour is
                    // stored multiplied by a partial alpha, and rounding can shift it from the
                    // tint.
                    if (c.alpha() == 255) {
                        ++opaque;
                        QCOMPARE(c.rgb() & 0xffffff, tint.rgb() & 0xffffff);
                    }
                }
            QVERIFY(opaque > 100);  // the ring and bars are there
        }
    }
};

QTEST_MAIN(AppDelegateTest)
#include "AppDelegateTest.moc"
