// A capture survives a kill -9 of the tool: every line the window had shown
// before it was killed is in the file, in order, each with its time.

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>

class TestE2eCapture : public QObject {
    Q_OBJECT

private slots:
    void everyShownLineSurvivesAKill();
};

void TestE2eCapture::everyShownLineSurvivesAKill() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("capture.txt"));
    QProcess probe;
    probe.setProcessChannelMode(QProcess::SeparateChannels);
    probe.start(QStringLiteral(TQM_CAPTURE_PROBE), {path});
    QVERIFY(probe.waitForStarted(10000));
    QStringList shown;
    QByteArray pending;
    // Some 20 request and reply pairs, then the kill, wherever the tool is.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            pending += probe.readAllStandardOutput();
            while (pending.contains('\n')) {
                const qsizetype end = pending.indexOf('\n');
                shown << QString::fromUtf8(pending.left(end));
                pending.remove(0, end + 1);
            }
            return shown.size() >= 80 || probe.state() == QProcess::NotRunning;
        }(),
        60000);
    QCOMPARE(probe.state(), QProcess::Running);
    ::kill(static_cast<pid_t>(probe.processId()), SIGKILL);
    QVERIFY(probe.waitForFinished(10000));
    QCOMPARE(probe.exitStatus(), QProcess::CrashExit);
    pending += probe.readAllStandardOutput();
    for (const QByteArray& line : pending.split('\n'))
        if (!line.isEmpty())
            shown << QString::fromUtf8(line);

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QRegularExpression logged(QStringLiteral(
        "^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}(?:Z|[+-]\\d\\d:\\d\\d) (.*)$"));
    QStringList captured;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (line.isEmpty())
            continue;
        const QRegularExpressionMatch match = logged.match(line);
        QVERIFY2(match.hasMatch(), qPrintable(line));
        captured << match.captured(1);
    }
    // The file may hold a line or two more, written before the window showed them.
    QVERIFY2(
        captured.size() >= shown.size(),
        qPrintable(QStringLiteral("%1 shown, %2 captured").arg(shown.size()).arg(captured.size())));
    QCOMPARE(captured.mid(0, shown.size()), shown);
    QCOMPARE(shown[0], QStringLiteral("发送: "));
    QCOMPARE(shown[1], QStringLiteral("01 03 00 21 00 01 D4 00"));
    QCOMPARE(shown[2], QStringLiteral("接收: "));
    QCOMPARE(shown[3], QStringLiteral("01 03 02 12 34 B5 33"));
}

QTEST_GUILESS_MAIN(TestE2eCapture)
#include "tst_e2ecapture.moc"
