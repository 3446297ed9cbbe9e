// Opening the trend window from the main window: Ctrl+T and the context
// menus of the 实时温度 frame and the six temperature fields; one trend window
// per main window, closed with it.

#include "TrendPlacement.h"
#include "WindowRig.h"
#include "frmTrend.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QtTest>

namespace {

QList<frmTrend*> TrendWindows() {
    QList<frmTrend*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* trend = qobject_cast<frmTrend*>(w))
            found.append(trend);
    return found;
}

} // namespace

class TestTrendLauncher : public QObject {
    Q_OBJECT

private slots:
    void init() { settings_.activate(); }

    void ctrlTOpensOneTrendWindowBesideTheMainWindow();
    void contextMenuEntry_data();
    void contextMenuEntry();
    void closingTheMainWindowClosesTheTrend();
    void placement_data();
    void placement();

private:
    void pressCtrlT(frmMain* window);

    TempConfigHome settings_;
};

void TestTrendLauncher::pressCtrlT(frmMain* window) {
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window, Qt::Key_T, Qt::ControlModifier);
}

void TestTrendLauncher::ctrlTOpensOneTrendWindowBesideTheMainWindow() {
    FakePortWindow h;
    h.show();
    QVERIFY(TrendWindows().isEmpty());
    pressCtrlT(h.window);
    QList<frmTrend*> trends = TrendWindows();
    QCOMPARE(trends.size(), 1);
    frmTrend* trend = trends.first();
    QVERIFY(trend->isVisible());
    QCOMPARE(trend->windowTitle(), QStringLiteral("趋势图"));
    // Its own top-level window, and the main window stays usable.
    QVERIFY(trend->isWindow());
    QCOMPARE(trend->parentWidget(), nullptr);
    QCOMPARE(trend->windowModality(), Qt::NonModal);
    QVERIFY(!trend->frameGeometry().intersects(h.window->frameGeometry()) ||
            trend->screen()->availableGeometry().width() <
                h.window->frameGeometry().width() + trend->frameGeometry().width());
    // The port is closed: it waits and says so, and nothing was sent.
    QCOMPARE(trend->sampler().state(), TrendSampler::State::PortClosed);
    QVERIFY(h.messages.messages.isEmpty());
    QVERIFY(h.layer.written.isEmpty());

    // Again: the same window, raised.
    pressCtrlT(h.window);
    QCOMPARE(TrendWindows(), trends);
    // Closed and opened again: still the same, reading again.
    trend->close();
    QCOMPARE(trend->sampler().state(), TrendSampler::State::Stopped);
    pressCtrlT(h.window);
    QCOMPARE(TrendWindows(), trends);
    QVERIFY(trend->isVisible());
    QCOMPARE(trend->sampler().state(), TrendSampler::State::PortClosed);
}

void TestTrendLauncher::contextMenuEntry_data() {
    QTest::addColumn<QByteArray>("control");
    QTest::addColumn<bool>("editEntries"); // the line edit's own entries stay
    QTest::newRow("Frame20") << QByteArray("Frame20") << false;
    QTest::newRow("a button in Frame20") << QByteArray("Command45") << false;
    for (const char* field : {"PT_T1", "PT_T2", "PT_T3", "PT_T4", "PT_T5", "PT_T6"})
        QTest::newRow(field) << QByteArray(field) << true;
}

void TestTrendLauncher::contextMenuEntry() {
    QFETCH(QByteArray, control);
    QFETCH(bool, editEntries);
    FakePortWindow h;
    h.show();
    auto* widget = h.control<QWidget>(control.constData());
    QVERIFY(widget);
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(4, 4),
                            widget->mapToGlobal(QPoint(4, 4)));
    QApplication::sendEvent(widget, &event);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QVERIFY(menu);
    const QList<QAction*> actions = menu->actions();
    QCOMPARE(actions.last()->text(), QStringLiteral("趋势图..."));
    if (editEntries) {
        // Undo, redo, cut, copy, paste, delete, select all, and their separators.
        QVERIFY2(actions.size() > 6, qPrintable(QString::number(actions.size())));
    } else {
        QCOMPARE(actions.size(), 1);
    }
    actions.last()->trigger();
    menu->close();
    QCOMPARE(TrendWindows().size(), 1);
    QVERIFY(TrendWindows().first()->isVisible());
}

void TestTrendLauncher::closingTheMainWindowClosesTheTrend() {
    FakePortWindow h;
    h.show();
    pressCtrlT(h.window);
    QPointer<frmTrend> trend = TrendWindows().value(0);
    QVERIFY(trend);
    h.closeWindow();
    QVERIFY(!trend);
    QVERIFY(TrendWindows().isEmpty());
}

// The main window's frame is 561 x 674 with its title bar, its fields two
// blocks of frames inside it; the trend wants 640 x 620 and can shrink to 380 x 560.
void TestTrendLauncher::placement_data() {
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QRect>("main");
    QTest::addColumn<QRect>("expected");
    QTest::addColumn<bool>("besideMain"); // covers nothing of the main window
    const QRect hd(0, 0, 1920, 1040);     // 1920 x 1080 less a 40-pixel panel
    // Centred on it, as the main window opens: 671 px free either side.
    QTest::newRow("1920x1080, main centred: to its right")
        << hd << QRect(679, 183, 561, 674) << QRect(1248, 183, 640, 620) << true;
    QTest::newRow("main at the right edge: to its left")
        << hd << QRect(1359, 100, 561, 674) << QRect(711, 100, 640, 620) << true;
    QTest::newRow("main low on the screen: kept on the screen")
        << hd << QRect(100, 800, 561, 674) << QRect(669, 420, 640, 620) << true;
    // 1366 x 768: 797 px beside the main window at the left edge.
    QTest::newRow("1366x768, main at the left")
        << QRect(0, 0, 1366, 728) << QRect(0, 27, 561, 674) << QRect(569, 27, 640, 620) << true;
    // Centred: 395 px to its right, 394 to its left; the right, narrower.
    QTest::newRow("1366x768, main centred: narrower, to its right")
        << QRect(0, 0, 1366, 728) << QRect(402, 27, 561, 674) << QRect(971, 27, 395, 620) << true;
    // 1024 x 768, main centred: 223 px either side, 20 below. At its least
    // size against the screen's right edge and top it covers 138 columns of
    // 493 rows of the fields, less than anywhere else.
    QTest::newRow("1024x768: over the main window where it covers least")
        << QRect(0, 0, 1024, 728) << QRect(231, 27, 561, 674) << QRect(644, 0, 380, 560) << false;
}

void TestTrendLauncher::placement() {
    QFETCH(QRect, screen);
    QFETCH(QRect, main);
    QFETCH(QRect, expected);
    QFETCH(bool, besideMain);
    const QVector<QRect> fields = {QRect(main.left() + 10, main.top() + 30, 541, 300),
                                   QRect(main.left() + 10, main.top() + 340, 541, 320)};
    const QRect placed = TrendPlacement(screen, main, fields, QSize(640, 620), QSize(380, 560));
    QCOMPARE(placed, expected);
    QVERIFY(screen.contains(placed));
    QCOMPARE(!placed.intersects(main), besideMain);
}

QTEST_MAIN(TestTrendLauncher)
#include "tst_trendlauncher.moc"
