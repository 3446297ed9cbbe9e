// SIGTERM, SIGINT and SIGHUP end the tool through its ordinary close: the
// signal is only noted in its handler, and on the event loop every window is
// closed as by the user (the main window closes its port) and the loop left.

#include "TerminationSignals.h"
#include "WindowRig.h"

#include <QComboBox>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

// Whether the process has a handler of its own for the signal (SigCgt in
// /proc/<pid>/status): before that, the signal would meet the disposition it
// was started with, which a shell that runs jobs in the background sets to
// ignore for SIGINT.
bool catchesSignal(qint64 pid, int signalNumber) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signalNumber - 1)) & 1u;
    }
    return false;
}

} // namespace

class TestTermination : public QObject {
    Q_OBJECT

private slots:
    void signalClosesTheWindowAndItsPortOnTheEventLoop_data();
    void signalClosesTheWindowAndItsPortOnTheEventLoop();
    void earlierHandlersComeBackAfterwards();
    void realToolEndsNormally_data();
    void realToolEndsNormally();

private:
    void addSignalRows();
};

void TestTermination::addSignalRows() {
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void TestTermination::signalClosesTheWindowAndItsPortOnTheEventLoop_data() {
    addSignalRows();
}

void TestTermination::signalClosesTheWindowAndItsPortOnTheEventLoop() {
    QFETCH(int, signalNumber);
    TempConfigHome settings;
    FakePortWindow h({4});
    const QPointer<frmMain>& window = h.window;
    h.show();
    h.control<QComboBox>("Combt")->setCurrentIndex(5);
    h.click("cmdOpenPort");
    QVERIFY(h.layer.isOpen(4));

    TerminationSignals termination;
    QVERIFY(termination.isActive());
    QSignalSpy received(&termination, &TerminationSignals::received);
    QCOMPARE(::raise(signalNumber), 0);
    // The handler only noted it: nothing is closed inside a signal handler.
    QVERIFY(window && window->isVisible());
    QVERIFY(h.layer.isOpen(4));

    QTRY_COMPARE(received.count(), 1);
    QCOMPARE(received.first().first().toInt(), signalNumber);
    QVERIFY(!h.layer.isOpen(4));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(window.isNull()); // closed as by its close button, which deletes it
    QVERIFY(h.messages.messages.isEmpty());
}

void TestTermination::earlierHandlersComeBackAfterwards() {
    struct sigaction before {};
    QCOMPARE(::sigaction(SIGTERM, nullptr, &before), 0);
    {
        TerminationSignals termination;
        struct sigaction during {};
        QCOMPARE(::sigaction(SIGTERM, nullptr, &during), 0);
        QVERIFY(during.sa_handler != before.sa_handler);
        // One owner of the handlers at a time.
        TerminationSignals second;
        QVERIFY(!second.isActive());
    }
    struct sigaction after {};
    QCOMPARE(::sigaction(SIGTERM, nullptr, &after), 0);
    QVERIFY(after.sa_handler == before.sa_handler);
}

void TestTermination::realToolEndsNormally_data() {
    addSignalRows();
}

void TestTermination::realToolEndsNormally() {
    QFETCH(int, signalNumber);
    QTemporaryDir config;
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    tool.setProcessEnvironment(env);
    tool.start(QStringLiteral(TQM_TOOL_PATH), {});
    QVERIFY(tool.waitForStarted(5000));
    // By design the main window is up 1.5 s after start; this is well past it.
    QTest::qWait(3000);
    QCOMPARE(tool.state(), QProcess::Running);
    // A slow start (a sanitizer build on a loaded machine) may not have reached
    // its handlers yet.
    QTRY_VERIFY_WITH_TIMEOUT(catchesSignal(tool.processId(), signalNumber), 20000);

    QCOMPARE(::kill(static_cast<pid_t>(tool.processId()), signalNumber), 0);
    QVERIFY2(tool.waitForFinished(10000), "the tool did not end on the signal");
    QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
    QCOMPARE(tool.exitCode(), 0);
}

QTEST_MAIN(TestTermination)
#include "tst_termination.moc"
