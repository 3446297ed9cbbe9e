#include "MonitorBox.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTextBlock>
#include <QtTest>

// Resident memory of this process in KiB, from /proc; 0 where that is missing.
static qint64 residentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

class TestMonitorBox : public QObject {
    Q_OBJECT

private slots:
    void lineBreaksOfAllKinds_data();
    void lineBreaksOfAllKinds();
    void longRunKeepsTheNewestLines();
};

void TestMonitorBox::lineBreaksOfAllKinds_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << "01 03"
                           << "01 03\n";
    QTest::newRow("CR LF inside") << "发送: \r\n01 03"
                                  << "发送: \n01 03\n";
    QTest::newRow("lone LF") << "a\nb"
                             << "a\nb\n";
    QTest::newRow("lone CR") << "a\rb"
                             << "a\nb\n";
    QTest::newRow("empty") << ""
                           << "\n";
}

void TestMonitorBox::lineBreaksOfAllKinds() {
    QFETCH(QString, line);
    QFETCH(QString, shown);
    MonitorBox box;
    box.AddLine(line);
    QCOMPARE(box.toPlainText(), shown);
}

// Echoes 100,000 frames (200,000 lines, twice the cap) and prints what a line
// costs early and late and how much memory the box holds at the cap and past
// it. Figures only: the checks are that the newest lines are kept, in order,
// at the end, and the oldest dropped.
void TestMonitorBox::longRunKeepsTheNewestLines() {
    MonitorBox box;
    box.resize(494, 107);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));

    const auto echo = [](int i) {
        return QStringLiteral("接收: \r\n01 03 0C 00 FA 00 FB FF FB F8 00 00 00 01 %1")
            .arg(i, 6, 10, QLatin1Char('0'));
    };
    constexpr int kFrames = MonitorBox::kMaxLines;
    constexpr int kSample = 1000;
    const qint64 startKiB = residentKiB();
    qint64 atCapKiB = 0;
    qint64 firstNs = 0;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < kFrames; ++i) {
        if (i == kSample)
            firstNs = clock.nsecsElapsed();
        if (i == kFrames / 2)
            atCapKiB = residentKiB();
        if (i == kFrames - kSample)
            clock.restart();
        box.AddLine(echo(i));
    }
    const qint64 lastNs = clock.nsecsElapsed();
    QCoreApplication::processEvents();
    const qint64 endKiB = residentKiB();

    qInfo("monitor: frames 1-%d %.1f us/frame, frames %d-%d %.1f us/frame", kSample,
          firstNs / 1000.0 / kSample, kFrames - kSample + 1, kFrames, lastNs / 1000.0 / kSample);
    qInfo("monitor: %lld KiB more at the cap (%d lines), %lld KiB more after %d frames",
          static_cast<long long>(atCapKiB - startKiB), MonitorBox::kMaxLines,
          static_cast<long long>(endKiB - startKiB), kFrames);

    QTextDocument* doc = box.document();
    QCOMPARE(doc->blockCount(), MonitorBox::kMaxLines);
    // The last frame's two lines, then the empty line after its break.
    QCOMPARE(doc->lastBlock().text(), QString());
    QCOMPARE(doc->lastBlock().previous().text(), echo(kFrames - 1).mid(6));
    // The oldest kept line belongs to the first frame that still fits.
    QCOMPARE(doc->firstBlock().text(), echo(kFrames / 2).mid(6));
    QCOMPARE(box.textCursor().position(), doc->characterCount() - 1);
}

QTEST_MAIN(TestMonitorBox)
#include "tst_monitorbox.moc"
