/*
 * Drives the splash window from Module1::Main to its closing by calling its tick handler directly,
 * so the ticks need no real time. start() runs Main with a factory that makes a FakeMainWindow
 * and, by default, a link opener that records its calls, then finds the splash among the top-level
 * widgets. tick() and tickTo() advance it only while Timer1 is active. The fixture members carry
 * the state: onMainLoad_ must be set before the tick that creates the main window, and cleanup()
 * resets them between tests. Tests that concern quitting run inside QApplication::exec().
 */
#include "Main.h"
#include "ShellOpen.h"
#include "SplashPicture.h"
#include "frmSplash.h"

#include <QApplication>
#include <QEventLoop>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QtTest>
#include <functional>

namespace {

// Stands in for the main window: its first showing runs a "load" before the window
// becomes visible, as the real one does.
class FakeMainWindow : public QWidget {
public:
    std::function<void()> onLoad;

    void setVisible(bool visible) override {
        if (visible && !loaded_) {
            // Set before onLoad runs, so a nested setVisible(true) during the load does not start
            // it a second time.
            loaded_ = true;
            if (onLoad) {
                onLoad();
            }
        }
        // Comes last, so the window is still hidden for as long as onLoad runs, nested event loops
        // included.
        QWidget::setVisible(visible);
    }

private:
    bool loaded_ = false;
};

// Notes the application being told to quit, as the last window closing does.
class QuitWatch : public QObject {
public:
    QuitWatch() { qApp->installEventFilter(this); }
    ~QuitWatch() override { qApp->removeEventFilter(this); }
    bool quitRequested = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == qApp && event->type() == QEvent::Quit) {
            quitRequested = true;
        }
        // Returning false lets the event through: the watch only notes the quit and does not
        // prevent it.
        return false;
    }
};

struct LinkCall {
    QString address;
    QString dir;
    int32_t showCmd;
};

const QPoint kOnPicture(400, 300);
// The band spans y 642 to 708 (642 + 67 pixels, see layout_data), so y 690 lies on it and y 300 on
// the picture above.
const QPoint kOnBand(700, 690);

} // namespace

class TestSplash : public QObject {
    Q_OBJECT

private slots:
    void cleanup();

    void mainWindowAtTick15AndSplashGoneAtTick20();
    void clickOnPicture_data();
    void clickOnPicture();
    void bandClickAfterTick15KeepsSplashUntilPictureClicked();
    void activationBeforeTick15KeepsTimerRunning();
    void label1Text();
    void layout_data();
    void layout();
    void pictureDrawnUnscaledAboveBand();
    void linkColour_data();
    void linkColour();
    void linkClickBeforeTick15_data();
    void linkClickBeforeTick15();
    void ticksInsideMainWindowLoadNeitherDestroySplashNorEndProgram();
    void activationBackFromLoadMessageBoxKeepsTimerRunning();

private:
    frmSplash* start(frmSplash::LinkOpener opener = {});
    // Ticks as the timer would: only while it runs.
    void tick(int count);
    void tickTo(int32_t count);
    static QWidgetList visibleTopLevels();
    QLabel* label(const char* name) const;

    // Turns null when the splash is destroyed, which is how the tests prove its deletion.
    QPointer<frmSplash> splash_;
    QList<QPointer<FakeMainWindow>> mainWindows_;
    // Copied into a FakeMainWindow when the factory makes it; setting it later has no effect on
    // that window.
    std::function<void()> onMainLoad_;
    QList<LinkCall> linkCalls_;
};

// Returns null if no splash is found, so callers wrap it in QVERIFY. An empty opener is replaced
// by one that only records the call in linkCalls_.
frmSplash* TestSplash::start(frmSplash::LinkOpener opener) {
    if (!opener) {
        opener = [this](const QString& address, const QString& dir, int32_t showCmd) {
            linkCalls_.append({address, dir, showCmd});
        };
    }
    // The factory is only handed over here; the tests expect its first call at tick 15.
    Module1::Main(
        [this]() -> QWidget* {
            auto* window = new FakeMainWindow;
            window->onLoad = onMainLoad_;
            mainWindows_.append(window);
            return window;
        },
        opener);
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* found = qobject_cast<frmSplash*>(w)) {
            splash_ = found;
        }
    }
    if (!splash_) {
        return nullptr;
    }
    auto* timer = splash_->findChild<QTimer*>(QStringLiteral("Timer1"));
    if (timer) {
        // The tests drive the ticks; the real 100 ms ones must not interfere.
        timer->setInterval(3600 * 1000);
    }
    return splash_;
}

void TestSplash::tick(int count) {
    // splash_ is tested on each pass because a tick may end with the splash destroyed.
    for (int i = 0; i < count && splash_; ++i) {
        auto* timer = splash_->findChild<QTimer*>(QStringLiteral("Timer1"));
        // Calling the handler directly would bypass a stopped timer, so the active state is
        // checked here. This is what lets a test see that the splash has stopped its own count.
        if (!timer || !timer->isActive()) {
            return;
        }
        splash_->onTimer1Tick();
    }
}

// Ticks until the count is reached, and gives up when a tick changes nothing or the splash is
// gone. For tickTo(20) from 19, the tick resets the count to 0 and stops the timer; the next pass
// finds 0 before and after, and returns instead of looping for ever.
void TestSplash::tickTo(int32_t count) {
    while (splash_ && splash_->SplashTicks() < count) {
        const int32_t before = splash_->SplashTicks();
        tick(1);
        if (!splash_ || splash_->SplashTicks() == before) {
            return;
        }
    }
}

QWidgetList TestSplash::visibleTopLevels() {
    QWidgetList visible;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible()) {
            visible.append(w);
        }
    }
    return visible;
}

QLabel* TestSplash::label(const char* name) const {
    return splash_ ? splash_->findChild<QLabel*>(QString::fromLatin1(name)) : nullptr;
}

// Qt Test calls this after each test function and data row, failed ones included. Deleting through
// a null QPointer does nothing, so a splash or window already gone is no problem.
void TestSplash::cleanup() {
    delete splash_.data();
    for (const auto& window : mainWindows_) {
        delete window.data();
    }
    mainWindows_.clear();
    // The stored lambda captures locals of the finished test by reference and must not reach the
    // next one.
    onMainLoad_ = nullptr;
    linkCalls_.clear();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestSplash::mainWindowAtTick15AndSplashGoneAtTick20() {
    QVERIFY(start());
    QVERIFY(splash_->isVisible());
    QVERIFY(Module1::SplashTimerOn);
    QVERIFY(splash_->findChild<QTimer*>(QStringLiteral("Timer1"))->isActive());

    // The ticks add up as 14, 15, 19 and 20, so the state is checked just before and just after
    // each of the two changes.
    tick(14);
    QCOMPARE(splash_->SplashTicks(), 14);
    QVERIFY(mainWindows_.isEmpty());
    QVERIFY(Module1::SplashTimerOn);

    tick(1);
    QCOMPARE(mainWindows_.size(), 1);
    QVERIFY(mainWindows_.first()->isVisible());
    QVERIFY(!Module1::SplashTimerOn);
    QCOMPARE(splash_->mainWindow(), mainWindows_.first().data());

    tick(4);
    QVERIFY(splash_->isVisible());

    tick(1);
    QVERIFY(!splash_->isVisible());
    // The count is back at 0 with the timer stopped, while the splash object still exists: closing
    // has only requested its deletion.
    QCOMPARE(splash_->SplashTicks(), 0);
    QVERIFY(!splash_->findChild<QTimer*>(QStringLiteral("Timer1"))->isActive());
    // No event loop runs in this test, so the pending deletion has to be carried out explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(splash_.isNull());

    QCOMPARE(mainWindows_.size(), 1);
    QVERIFY(mainWindows_.first()->isVisible());
    QCOMPARE(visibleTopLevels(), QWidgetList{mainWindows_.first().data()});
}

void TestSplash::clickOnPicture_data() {
    QTest::addColumn<int>("clickTick");
    QTest::addColumn<bool>("mainWindowShown");
    QTest::newRow("tick 10: before the main window") << 10 << false;
    QTest::newRow("tick 15: the main window just shown") << 15 << true;
    QTest::newRow("tick 17: the main window shown") << 17 << true;
}

// Run inside the application's event loop, where the last window closing asks it to quit.
void TestSplash::clickOnPicture() {
    QFETCH(int, clickTick);
    QFETCH(bool, mainWindowShown);

    QSignalSpy lastWindowClosed(qApp, &QGuiApplication::lastWindowClosed);
    QuitWatch quitWatch;
    QVERIFY(start());
    bool splashHiddenAtOnce = false;
    // A zero timer set before exec() fires once the loop is running, so the click happens where
    // closing the last window can request a quit.
    QTimer::singleShot(0, this, [&] {
        tickTo(clickTick);
        QTest::mouseClick(splash_, Qt::LeftButton, {}, kOnPicture);
        // Tested right after the click, before the deferred deletion can clear splash_, to show
        // that the splash hides at once.
        splashHiddenAtOnce = splash_ && !splash_->isVisible();
        // Ends the loop when the main window is still open and no quit would come. Being queued
        // after the click, it leaves room for a quit request posted by the click.
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    });
    QApplication::exec();

    QVERIFY(splashHiddenAtOnce);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(splash_.isNull());
    QCOMPARE(mainWindows_.size(), mainWindowShown ? 1 : 0);
    if (mainWindowShown) {
        QVERIFY(!quitWatch.quitRequested);
        QCOMPARE(lastWindowClosed.count(), 0);
        QCOMPARE(visibleTopLevels(), QWidgetList{mainWindows_.first().data()});
    } else {
        // At tick 10 the splash is the only window, so closing it must end the program; in the
        // other rows the main window keeps it alive.
        QVERIFY(quitWatch.quitRequested);
        QCOMPARE(lastWindowClosed.count(), 1);
        QVERIFY(visibleTopLevels().isEmpty());
    }
}

// Once the main window is shown, activating the splash (a click on its band) switches its
// timer off: it stays until its picture is clicked.
void TestSplash::bandClickAfterTick15KeepsSplashUntilPictureClicked() {
    QVERIFY(start());
    tickTo(17);
    QCOMPARE(mainWindows_.size(), 1);
    FakeMainWindow* main = mainWindows_.first();
    // The main window has to be active first, so that the splash's activation below comes from it.
    main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(main));

    QTest::mouseClick(splash_, Qt::LeftButton, {}, kOnBand);
    QVERIFY(splash_);
    // The synthetic click goes straight to the widget and need not move the activation, so that is
    // requested separately.
    splash_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(splash_));
    QVERIFY(splash_ && splash_->isVisible());
    QVERIFY(!splash_->findChild<QTimer*>(QStringLiteral("Timer1"))->isActive());

    // With the timer stopped, tick() returns at once and the count stays at 17, short of the 20
    // that would close the splash.
    tick(10);
    QCOMPARE(splash_->SplashTicks(), 17);
    QVERIFY(splash_->isVisible());

    QTest::mouseClick(splash_, Qt::LeftButton, {}, kOnPicture);
    QVERIFY(!splash_->isVisible());
    QVERIFY(main->isVisible());
}

// Before tick 15 the splash may be activated again (here from another of the program's
// windows) without stopping its count.
void TestSplash::activationBeforeTick15KeepsTimerRunning() {
    QVERIFY(start());
    tickTo(5);
    QWidget other;
    other.show();
    other.activateWindow();
    // Waiting until the other window is really active makes the next call a true change of
    // activation for the splash.
    QVERIFY(QTest::qWaitForWindowActive(&other));
    splash_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(splash_));
    QVERIFY(splash_->findChild<QTimer*>(QStringLiteral("Timer1"))->isActive());
    other.hide();
    tickTo(15);
    QCOMPARE(mainWindows_.size(), 1);
}

void TestSplash::label1Text() {
    QVERIFY(start());
    QCOMPARE(label("Label1")->text(),
             QStringLiteral("TQM6C250 温度变送模块调试软件 岚岫测控电子有限公司 V1.0"));
    QCOMPARE(label("labURL")->text(), QString::fromUtf8(TQM_MAKER_HOST));
}

void TestSplash::layout_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("expected");
    // Twips / 15: the band 0,9630 12030x1005; Label1 135,270 7260x285.
    QTest::newRow("Frame1") << "Frame1" << QRect(0, 642, 802, 67);
    // 135 / 15 = 9, 270 / 15 = 18, 7260 / 15 = 484 and 285 / 15 = 19; positions are relative to
    // the parent widget.
    QTest::newRow("Label1") << "Label1" << QRect(9, 18, 484, 19);
}

void TestSplash::layout() {
    QFETCH(QString, name);
    QFETCH(QRect, expected);
    QVERIFY(start());
    // The band is one pixel wider than the window (802 against 801) and ends at y 709, three
    // pixels above the bottom edge.
    QCOMPARE(splash_->size(), QSize(801, 712));
    QVERIFY(splash_->windowFlags().testFlag(Qt::FramelessWindowHint));
    // Centred on the whole screen, not on the area left free by panels or a taskbar.
    QCOMPARE(splash_->frameGeometry().center(), splash_->screen()->geometry().center());
    auto* control = splash_->findChild<QWidget*>(name);
    QVERIFY(control);
    QCOMPARE(control->geometry(), expected);

    // The link sits at 5190,540 twips and takes the size of its text.
    QLabel* link = label("labURL");
    QCOMPARE(link->pos(), QPoint(346, 36));
    // Only a lower bound, since the text's width depends on the fonts installed.
    QVERIFY(link->width() >= link->fontMetrics().horizontalAdvance(link->text()));
    QCOMPARE(link->font().pointSize(), 9);
    QCOMPARE(label("Label1")->font().pointSize(), 9);
}

void TestSplash::pictureDrawnUnscaledAboveBand() {
    QVERIFY(start());
    // Both images are brought to one pixel format, so that the comparison sees only differences in
    // colour.
    const QImage shown = splash_->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage picture = RenderSplashPicture().convertToFormat(QImage::Format_RGB32);
    // Cuts out the top left corner at the picture's own size; a scaled, shifted or covered picture
    // would not match.
    QCOMPARE(shown.copy(QRect(QPoint(0, 0), picture.size())), picture);
}

void TestSplash::linkColour_data() {
    QTest::addColumn<QStringList>("moves");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no move yet") << QStringList{} << "default";
    QTest::newRow("over the link") << QStringList{"labURL"} << "#0000ff";
    QTest::newRow("link then band") << QStringList{"labURL", "Frame1"} << "#000000";
    QTest::newRow("band only") << QStringList{"Frame1"} << "#000000";
    QTest::newRow("band then link") << QStringList{"Frame1", "labURL"} << "#0000ff";
    // The picture does not reset the colour: only a move over the band turns the link black, so it
    // stays blue here.
    QTest::newRow("link then straight onto the picture")
        << QStringList{"labURL", "frmSplash"} << "#0000ff";
}

void TestSplash::linkColour() {
    QFETCH(QStringList, moves);
    QFETCH(QString, expected);
    QVERIFY(start());
    QLabel* link = label("labURL");
    const QColor defaultColour = QApplication::palette(link).color(QPalette::WindowText);

    for (const QString& target : moves) {
        // findChild searches below the splash and cannot return the splash itself, so that target
        // is handled apart.
        QWidget* widget = target == QLatin1String("frmSplash")
                              ? static_cast<QWidget*>(splash_.data())
                              : splash_->findChild<QWidget*>(target);
        QVERIFY(widget);
        // Near the lower left corner, for Frame1 (2, 64), which is left of Label1's start at x 9.
        const QPoint pos = widget == splash_.data() ? kOnPicture : QPoint(2, widget->height() - 3);
        QMouseEvent move(QEvent::MouseMove, QPointF(pos), QPointF(widget->mapToGlobal(pos)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        // Sent directly to the widget, so the result does not depend on where the real pointer is.
        QApplication::sendEvent(widget, &move);
    }
    const QColor shown = link->palette().color(QPalette::WindowText);
    // The default colour comes from the running application's palette, so the row holds a word
    // instead of a fixed value.
    if (expected == QLatin1String("default")) {
        QCOMPARE(shown, defaultColour);
    } else {
        QCOMPARE(shown, QColor(expected));
    }
}

void TestSplash::linkClickBeforeTick15_data() {
    QTest::addColumn<bool>("desktopOpens");
    QTest::newRow("address opened") << true;
    QTest::newRow("no handler for the address") << false;
}

// The click hands the caption to the shell opener with no directory and "show without
// activating"; whether or not the desktop can open it, the splash carries on.
void TestSplash::linkClickBeforeTick15() {
    QFETCH(bool, desktopOpens);
    QList<QUrl> handedToDesktop;
    const int windowsBefore = QApplication::topLevelWidgets().size();
    // Records the call and then runs the real ShellOpenWith, with only the desktop replaced, so
    // the path from click to URL is covered.
    QVERIFY(start([&](const QString& address, const QString& dir, int32_t showCmd) {
        linkCalls_.append({address, dir, showCmd});
        ModOpenFile::ShellOpenWith(address, dir, showCmd, [&](const QUrl& url) {
            handedToDesktop.append(url);
            return desktopOpens;
        });
    }));
    tickTo(5);
    QLabel* link = label("labURL");
    QTest::mouseClick(link, Qt::LeftButton, {}, link->rect().center());

    QCOMPARE(linkCalls_.size(), 1);
    QCOMPARE(linkCalls_.first().address, QString::fromUtf8(TQM_MAKER_HOST));
    QCOMPARE(linkCalls_.first().dir, QString());
    QCOMPARE(linkCalls_.first().showCmd, 4);
    QCOMPARE(handedToDesktop, QList<QUrl>{QUrl(QStringLiteral("http://") + TQM_MAKER_HOST)});
    QVERIFY(splash_->isVisible());
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    // windowsBefore was counted before start(), so the one extra window is the splash itself and
    // nothing else was opened.
    QCOMPARE(QApplication::topLevelWidgets().size(), windowsBefore + 1);

    tickTo(15);
    QCOMPARE(mainWindows_.size(), 1);
    QVERIFY(mainWindows_.first()->isVisible());
}

// The main window's load may wait on a message box inside tick 15, and the splash's
// remaining ticks may run in that box's event loop. The splash must survive until tick 15
// returns, and must not vanish while the main window is not yet shown: no window would
// remain and the program would end under the box.
void TestSplash::ticksInsideMainWindowLoadNeitherDestroySplashNorEndProgram() {
    bool aliveThroughout = true;
    bool visibleThroughout = true;
    // Stays -1 if the load never runs and is set to -1 if the splash is gone, so neither case can
    // pass as the expected 0.
    int32_t ticksAfterNested = -1;
    onMainLoad_ = [&] {
        QEventLoop messageBoxLoop;
        for (int i = 0; i < 5; ++i) {
            // Five nested ticks follow tick 15, which has not returned yet: they count 16 to 20,
            // and the last one resets the count to 0.
            QTimer::singleShot(0, &messageBoxLoop, [&] {
                tick(1);
                // Carries out a deletion requested by the nested tick, so that one requested too
                // early shows up as a null splash_ in the next line.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                aliveThroughout = aliveThroughout && !splash_.isNull();
                visibleThroughout = visibleThroughout && splash_ && splash_->isVisible();
            });
        }
        // Queued after the five ticks, so the nested loop ends only when they have run.
        QTimer::singleShot(0, &messageBoxLoop, &QEventLoop::quit);
        messageBoxLoop.exec();
        ticksAfterNested = splash_ ? splash_->SplashTicks() : -1;
    };

    QSignalSpy lastWindowClosed(qApp, &QGuiApplication::lastWindowClosed);
    QuitWatch quitWatch;
    QVERIFY(start());
    QTimer::singleShot(0, this, [&] {
        tickTo(15);
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    });
    QApplication::exec();

    QVERIFY(aliveThroughout);
    QVERIFY(visibleThroughout);
    QCOMPARE(ticksAfterNested, 0);
    QVERIFY(!quitWatch.quitRequested);
    QCOMPARE(lastWindowClosed.count(), 0);
    QCOMPARE(mainWindows_.size(), 1);
    QVERIFY(mainWindows_.first()->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Once tick 15 has returned with the main window visible, the closing put off during the load
    // must have taken place.
    QVERIFY(splash_.isNull());
}

// The load's message box ("未发现串口!") closes and the system hands the activation back
// to the splash (Windows does): that is no activation from the main window, so the
// splash still closes at tick 20.
void TestSplash::activationBackFromLoadMessageBoxKeepsTimerRunning() {
    bool splashActivated = false;
    onMainLoad_ = [&] {
        QWidget box;
        box.show();
        box.activateWindow();
        // A check macro would leave only this lambda, so a failed activation is reported through
        // splashActivated, which the test verifies after tick 15.
        if (!QTest::qWaitForWindowActive(&box))
            return;
        // The main window is still hidden at this point, because FakeMainWindow becomes visible
        // only after its load returns.
        splash_->activateWindow();
        splashActivated = QTest::qWaitForWindowActive(splash_);
        box.hide();
    };
    QVERIFY(start());
    tickTo(15);
    QVERIFY(splashActivated);
    QCOMPARE(mainWindows_.size(), 1);
    QVERIFY(splash_->findChild<QTimer*>(QStringLiteral("Timer1"))->isActive());
    tickTo(20);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(splash_.isNull());
    QVERIFY(mainWindows_.first()->isVisible());
}

QTEST_MAIN(TestSplash)
#include "tst_splash.moc"
