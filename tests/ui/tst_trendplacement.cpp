// Where the trend opens beside the real main window, on a 1920 x 1080 and a
// 1366 x 768 screen (the offscreen platform reads both from a file): on the
// screen whole, over none of the main window's fields and controls, at a size
// the window keeps when the split view goes on and off.

#include "WindowRig.h"
#include "frmTrend.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QScreen>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QScreen* ScreenOfSize(QSize size) {
    for (QScreen* screen : QGuiApplication::screens())
        if (screen->geometry().size() == size)
            return screen;
    return nullptr;
}

// Every control of the main window, on the screen.
QList<QRect> MainWindowControls(QWidget* window) {
    QList<QRect> rects;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->isVisible() && w->isWindow() == false && w->parentWidget() == window)
            rects << QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
    }
    return rects;
}

QString Rect(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace

class TestTrendPlacement : public QObject {
    Q_OBJECT

private slots:
    void init() { settings_.activate(); }
    void opensOnTheScreenOverNoField_data();
    void opensOnTheScreenOverNoField();

private:
    TempConfigHome settings_;
};

void TestTrendPlacement::opensOnTheScreenOverNoField_data() {
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<bool>("wholeSize"); // room for the size it opens at
    QTest::addColumn<bool>("beside");    // over nothing of the main window
    QTest::newRow("1920x1080") << QSize(1920, 1080) << true << true;
    QTest::newRow("1366x768") << QSize(1366, 768) << false << true;
}

void TestTrendPlacement::opensOnTheScreenOverNoField() {
    QFETCH(QSize, screen);
    QFETCH(bool, wholeSize);
    QFETCH(bool, beside);
    QScreen* target = ScreenOfSize(screen);
    QVERIFY(target);
    FakePortWindow h;
    h.show();
    // Centred on its screen, as the main window opens.
    const QRect area = target->availableGeometry();
    h.window->move(area.center() - QPoint(h.window->frameGeometry().width() / 2,
                                          h.window->frameGeometry().height() / 2));
    QTRY_COMPARE(h.window->screen(), target);
    h.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(h.window));
    QTest::keyClick(h.window, Qt::Key_T, Qt::ControlModifier);
    frmTrend* trend = h.window->findChild<frmTrend*>();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<frmTrend*>(w))
            trend = t;
    QVERIFY(trend && trend->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(trend));
    const QRect placed = trend->frameGeometry();
    QVERIFY2(area.contains(placed), qPrintable(Rect(placed)));
    QCOMPARE(!placed.intersects(h.window->frameGeometry()), beside);
    for (const QRect& control : MainWindowControls(h.window))
        QVERIFY2(!placed.intersects(control),
                 qPrintable(Rect(placed) + QStringLiteral(" over ") + Rect(control)));
    if (wholeSize)
        QCOMPARE(trend->size(), frmTrend::kOpeningSize);
    QVERIFY(trend->width() >= frmTrend::kMinimumSize.width());
    QVERIFY(trend->height() >= frmTrend::kMinimumSize.height());
    // The stated least size holds everything, the markers' rows included.
    trend->setMarker(0, 0);
    trend->setMarker(1, 0);
    QVERIFY2(trend->minimumSizeHint().boundedTo(frmTrend::kMinimumSize) == trend->minimumSizeHint(),
             qPrintable(QStringLiteral("%1x%2")
                            .arg(trend->minimumSizeHint().width())
                            .arg(trend->minimumSizeHint().height())));
    // Every part of it on the screen: the table and the status line inside the window.
    for (const char* name : {"tableStats", "lblStatus", "cmdRecord", "cmdOpen", "cmdAxes"}) {
        auto* part = trend->findChild<QWidget*>(QString::fromLatin1(name));
        QVERIFY2(part, name);
        const QRect onScreen(part->mapToGlobal(QPoint(0, 0)), part->size());
        QVERIFY2(area.contains(onScreen), qPrintable(QString::fromLatin1(name) + Rect(onScreen)));
    }
    // The split view on and off: the window keeps its size.
    const QSize size = trend->size();
    auto* split = trend->findChild<QCheckBox*>(QStringLiteral("checkSplit"));
    for (int i = 0; i < 3; ++i) {
        split->setChecked(true);
        QApplication::processEvents();
        QCOMPARE(trend->size(), size);
        split->setChecked(false);
        QApplication::processEvents();
        QCOMPARE(trend->size(), size);
    }
    trend->clearMarkers();
    QCOMPARE(trend->size(), size);
}

// Two screens side by side for the placement (the offscreen platform reads them from a file).
int main(int argc, char** argv) {
    QTemporaryDir config;
    const QString screens = config.filePath(QStringLiteral("screens.json"));
    QFile file(screens);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(R"({"screens": [)"
                   R"({"name": "hd", "x": 0, "y": 0, "width": 1920, "height": 1080, )"
                   R"("logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},)"
                   R"({"name": "small", "x": 1920, "y": 0, "width": 1366, "height": 768, )"
                   R"("logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})") < 0)
        return 1;
    file.close();
    if (qEnvironmentVariable("QT_QPA_PLATFORM").startsWith(QLatin1String("offscreen")))
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(screens));
    QApplication app(argc, argv);
    TestTrendPlacement test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_trendplacement.moc"
