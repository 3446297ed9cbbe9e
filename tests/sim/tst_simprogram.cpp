// The tqm6c250-sim program as a user or script starts it: the comN link in the
// tool's ports folder, the machine-readable first line, serving through the
// link, the PC speed the serial library sets, and cleaning up when it is told
// to end.

#include "FrameCodec.h"
#include "Mbpoll.h"
#include "PtyPair.h"
#include "SimProgram.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QSerialPort>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// One request through QSerialPort at the given PC speed; what came back
// within half a second.
QByteArray AskAtSpeed(const QString& device, int baud, const QByteArray& request) {
    // A failure to open returns ten characters of text, which cannot pass for the seven-byte
    // replies the callers compare with.
    QSerialPort port(device);
    if (!port.open(QIODevice::ReadWrite) || !port.setBaudRate(baud)) {
        return "not opened";
    }
    port.write(request);
    QByteArray reply;
    QElapsedTimer clock;
    clock.start();
    // Runs the full half second even when the reply is already there, so surplus bytes are caught
    // as well. Callers that measure time must allow for these 500 ms.
    while (clock.elapsed() < 500) {
        if (port.waitForReadyRead(50)) {
            reply += port.readAll();
        }
    }
    return reply;
}

// Writes the same request over and over into the line with no pause, from a
// thread of its own, as a hostile or broken peer would: a blocking writer
// keeps the pty full, so the line never goes quiet while it runs.
class GaplessStream {
public:
    // A negative totalBytes means no limit: the thread then writes until it is stopped or a write
    // fails. When the device cannot be opened no thread starts, so callers check isOpen() first.
    GaplessStream(const QString& device, qint64 totalBytes) {
        // Opened without O_NONBLOCK, so write() waits while the pty is full; O_NOCTTY keeps the
        // pty from becoming the test's controlling terminal.
        fd_ = ::open(device.toLocal8Bit().constData(), O_WRONLY | O_NOCTTY);
        if (fd_ < 0) {
            return;
        }
        thread_ = std::thread([this, totalBytes] {
            QByteArray block;
            // The request is 8 bytes long, so the block holds 8192 whole copies and one block
            // follows the last without a broken frame.
            while (block.size() < 65536) {
                block += QByteArray::fromHex("0103001E0001E40C");
            }
            while (!stop_ && (totalBytes < 0 || written_ < totalBytes)) {
                // Caps the last write so that the total is met exactly: 10 MiB is 160 blocks of
                // 65536 bytes. Without a limit each write offers the whole block.
                const qint64 left = totalBytes < 0 ? block.size() : totalBytes - written_;
                const ssize_t n =
                    ::write(fd_, block.constData(), size_t(std::min<qint64>(left, block.size())));
                if (n <= 0) {
                    break; // the simulator is gone
                }
                written_ += n;
            }
            // Set after a failed write as well as after the full amount, so done() alone does not
            // prove success; written() has to be compared too.
            done_ = true;
        });
    }
    // The thread uses fd_, so it is joined before the descriptor is closed. The stop flag is only
    // looked at between writes: a write that is blocked returns once the simulator reads on or has
    // gone.
    ~GaplessStream() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    bool isOpen() const { return fd_ >= 0; }
    bool done() const { return done_; }
    qint64 written() const { return written_; }

private:
    int fd_ = -1;
    // These three are shared between the writing thread and the test, which polls done_ and
    // written_ while the stream runs; hence atomics. fd_ needs none, as it is set before the
    // thread starts and closed after the join.
    std::atomic<bool> stop_{false};
    std::atomic<bool> done_{false};
    std::atomic<qint64> written_{0};
    std::thread thread_;
};

// A field of /proc/<pid>/status in kB ("VmHWM", "VmRSS"); -1 when not there.
qint64 StatusKb(qint64 pid, const char* field) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    // The colon belongs to the prefix so that a field whose name merely begins with the one asked
    // for does not match.
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(prefix)) {
            // A line such as "VmHWM:    5124 kB" becomes "5124 kB" after the trim, and the first
            // word of that is the number.
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return -1;
}

} // namespace

// Each test hands its simulators a temporary config home of its own, so COM numbers and links of
// one test cannot meet those of another or of the user.
class TestSimProgram : public QObject {
    Q_OBJECT
private slots:
    void linksItsPortAndRemovesItWhenEnded_data();
    void linksItsPortAndRemovesItWhenEnded();
    void defaultNumberSkipsPortsInUse();
    void clientAtAnotherSpeedGetsGarbage_data();
    void clientAtAnotherSpeedGetsGarbage();
    void staleLinkOfAKilledSimulatorIsRemovedByTheNext_data();
    void staleLinkOfAKilledSimulatorIsRemovedByTheNext();
    void linkOfARunningSimulatorIsKept();
    void relinkedPortOfAKilledSimulatorIsLeftAlone();
    void comNTheUserMadeIsRefusedAndLeftAlone_data();
    void comNTheUserMadeIsRefusedAndLeftAlone();
    void gaplessStreamNeitherGrowsMemoryNorSilencesIt();
    void endsAtOnceWhenToldMidStream();
    void dumpsRegistersOnExit();
    void refusesBadOptionsWithoutLinking_data();
    void refusesBadOptionsWithoutLinking();
    void simulatorsStartedTogetherTakeDistinctNumbers();
    void oneNumberAskedByTwoAtOnceGoesToOne();
};

void TestSimProgram::linksItsPortAndRemovesItWhenEnded_data() {
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("Ctrl-C") << SIGINT;
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("terminal closed") << SIGHUP;
}

void TestSimProgram::linksItsPortAndRemovesItWhenEnded() {
    QFETCH(int, signalNumber);
    QTemporaryDir config;
    SimProgram sim;
    // An ID other than the default 0x1234, so the read through the link shows that this simulator,
    // with its own options, is the one answering.
    QVERIFY(sim.start({"--com", "93", "--id", "9029"}, nullptr, config.path()));
    QCOMPARE(sim.port(), QStringLiteral("COM93"));
    QVERIFY2(sim.device().startsWith(QLatin1String("/dev/pts/")), qPrintable(sim.device()));

    const QString link = config.path() + QStringLiteral("/tqm6c250/ports/com93");
    QVERIFY(QFileInfo(link).isSymLink());
    // The link must lead to the very device named in the first line of output, not just to some
    // pty.
    QCOMPARE(QFileInfo(link).symLinkTarget(), sim.device());

    // mbpoll counts from 1 unless told otherwise, so reference 34 is register 33 (0x0021), the
    // device ID.
    if (HaveProgram("mbpoll")) {
        // Through the link, as the tool finds the port.
        const MbpollResult r = RunMbpoll(link, {"-t", "4", "-r", "34"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.output));
        QCOMPARE(r.values.value(34), qint64(9029));
    }

    QVERIFY(sim.stop(signalNumber));
    QCOMPARE(sim.process().exitCode(), 0);
    // Both checks are needed: exists() follows a link and is false for a dangling one, which
    // isSymLink() still finds.
    QVERIFY(!QFileInfo(link).isSymLink());
    QVERIFY(!QFileInfo::exists(link));
}

void TestSimProgram::defaultNumberSkipsPortsInUse() {
    QTemporaryDir config;
    const QString ports = config.path() + QStringLiteral("/tqm6c250/ports");
    QVERIFY(QDir().mkpath(ports));
    // COM90 names a device that exists; COM91 one that is gone, with the
    // record of a simulator that is gone too (this test's pid, another start
    // time): a killed simulator's.
    QVERIFY(QFile::link(QStringLiteral("/dev/null"), ports + QStringLiteral("/com90")));
    QVERIFY(QFile::link(QStringLiteral("/dev/pts/no-such-pty"), ports + QStringLiteral("/com91")));
    QFile record(ports + QStringLiteral("/com91.pid"));
    QVERIFY(record.open(QIODevice::WriteOnly));
    // The record holds the pid, the process start time and the link's target. The pid here is
    // alive, so only the start time shows that its owner is gone.
    record.write(QByteArray::number(QCoreApplication::applicationPid()) +
                 " 1 /dev/pts/no-such-pty\n");
    record.close();
    SimProgram sim;
    QVERIFY(sim.start({}, nullptr, config.path()));
    // COM90 is passed over because its link has no simulator's record, while the dead one at COM91
    // is replaced by the new simulator's own.
    QCOMPARE(sim.port(), QStringLiteral("COM91"));
    QCOMPARE(QFileInfo(ports + QStringLiteral("/com91")).symLinkTarget(), sim.device());
    QVERIFY(sim.stop(SIGTERM));
    // Only its own link goes; the other one is left alone.
    QCOMPARE(QFileInfo(ports + QStringLiteral("/com90")).symLinkTarget(),
             QStringLiteral("/dev/null"));
    QVERIFY(!QFileInfo(ports + QStringLiteral("/com91")).isSymLink());
}

// A reply is garbled when the PC's speed differs from the module's, in either direction, unless
// --any-speed turns the comparison off.
void TestSimProgram::clientAtAnotherSpeedGetsGarbage_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("pcBaud");
    QTest::addColumn<bool>("garbled");

    QTest::newRow("both 9600") << QStringList() << 9600 << false;
    QTest::newRow("PC at 300") << QStringList() << 300 << true;
    QTest::newRow("PC at 300, --any-speed") << QStringList{"--any-speed"} << 300 << false;
    QTest::newRow("both 19200") << QStringList{"--baud", "19200"} << 19200 << false;
    QTest::newRow("module at 19200, PC at 9600") << QStringList{"--baud", "19200"} << 9600 << true;
}

void TestSimProgram::clientAtAnotherSpeedGetsGarbage() {
    QFETCH(QStringList, args);
    QFETCH(int, pcBaud);
    QFETCH(bool, garbled);
    QTemporaryDir config;
    SimProgram sim;
    QVERIFY(sim.start(QStringList{"--no-link"} + args, nullptr, config.path()));
    // Reads register 0x001E, the station address, from station 1; the right answer carries the
    // value 0001.
    const QByteArray request = QByteArray::fromHex("0103001E0001E40C");
    const QByteArray reply = QByteArray::fromHex("01030200017984");
    const QByteArray line = AskAtSpeed(sim.device(), pcBaud, request);
    // The wrong speed changes the bytes but not their number: seven come back in either case.
    QCOMPARE(line.size(), reply.size());
    QCOMPARE(line == reply, !garbled);
    // The garbled bytes must also fail the CRC, so that a master rejects them instead of taking a
    // wrong value for a real one.
    QCOMPARE(CheckCRC(line, static_cast<int32_t>(line.size())), !garbled);
    QVERIFY(sim.stop(SIGTERM));
}

// The stale link has to go in both cases: when the next simulator reuses its number and when it
// takes another and never needs that name.
void TestSimProgram::staleLinkOfAKilledSimulatorIsRemovedByTheNext_data() {
    QTest::addColumn<QStringList>("nextArgs");
    QTest::addColumn<QString>("nextPort");
    QTest::newRow("next takes the first free number") << QStringList() << "COM90";
    QTest::newRow("next takes another number") << QStringList{"--com", "97"} << "COM97";
}

void TestSimProgram::staleLinkOfAKilledSimulatorIsRemovedByTheNext() {
    QFETCH(QStringList, nextArgs);
    QFETCH(QString, nextPort);
    QTemporaryDir config;
    const QString ports = config.path() + QStringLiteral("/tqm6c250/ports");
    SimProgram killed;
    QVERIFY(killed.start({}, nullptr, config.path()));
    QCOMPARE(killed.port(), QStringLiteral("COM90"));
    ::kill(static_cast<pid_t>(killed.process().processId()), SIGKILL);
    // The wait also reaps the child. Until then the killed process would remain as a zombie and
    // its pid would still look taken.
    QVERIFY(killed.process().waitForFinished(5000));
    // No chance to clean up: the link stays, to a pts number the system may
    // give to the next terminal.
    QVERIFY(QFileInfo(ports + QStringLiteral("/com90")).isSymLink());

    SimProgram next;
    QVERIFY(next.start(nextArgs, nullptr, config.path()));
    QCOMPARE(next.port(), nextPort);
    // Ports are announced in capitals, but the links in the folder are in lower case: COM97 is
    // com97.
    const QString nextLink = ports + QLatin1Char('/') + nextPort.toLower();
    QCOMPARE(QFileInfo(nextLink).symLinkTarget(), next.device());
    if (nextPort != QLatin1String("COM90")) {
        QVERIFY(!QFileInfo(ports + QStringLiteral("/com90")).isSymLink());
    }
    // Only the running simulator's own link and its record are left.
    QDir folder(ports);
    // QDir::System is needed here: the link points at a device, and links whose target is gone are
    // listed only with this flag too. Hidden names are not part of the list.
    QCOMPARE(folder.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
             QStringList({nextPort.toLower(), nextPort.toLower() + QStringLiteral(".pid")}));
    QFile record(nextLink + QStringLiteral(".pid"));
    QVERIFY(record.open(QIODevice::ReadOnly));
    // The first field of the record is the pid of the simulator that owns the link, so it must be
    // the new one's and not a leftover of the killed one.
    QCOMPARE(record.readAll().split(' ').value(0).toLongLong(), next.process().processId());
    record.close();

    QVERIFY(next.stop(SIGTERM));
    // After a normal end the record is gone along with the link.
    QCOMPARE(folder.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
             QStringList());
}

void TestSimProgram::linkOfARunningSimulatorIsKept() {
    QTemporaryDir config;
    const QString ports = config.path() + QStringLiteral("/tqm6c250/ports");
    SimProgram first;
    QVERIFY(first.start({"--com", "95"}, nullptr, config.path()));

    SimProgram second;
    QVERIFY(second.start({}, nullptr, config.path()));
    // The search begins at 90, so the number in use at 95 does not get in its way; what matters is
    // that its start leaves com95 alone.
    QCOMPARE(second.port(), QStringLiteral("COM90"));
    QCOMPARE(QFileInfo(ports + QStringLiteral("/com95")).symLinkTarget(), first.device());

    // Asked for the number the first one serves: refused, the link stays.
    QProcess third;
    // A plain QProcess, as this run is expected to end with an error and announce no port.
    // XDG_CONFIG_HOME points it at the same ports folder as the other two.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    third.setProcessEnvironment(env);
    third.start(QStringLiteral(TQM_SIM_PROGRAM), {"--com", "95"});
    QVERIFY(third.waitForFinished(5000));
    // Exit code 1 stands for a number that cannot be had; bad options give 2, as
    // refusesBadOptionsWithoutLinking() checks.
    QCOMPARE(third.exitCode(), 1);
    QVERIFY2(third.readAllStandardError().contains("COM95"), "names the port");
    QCOMPARE(QFileInfo(ports + QStringLiteral("/com95")).symLinkTarget(), first.device());

    // The second simulator's cleanup is tested as well: ending, it must take away its own link and
    // not that of the one still running.
    QVERIFY(second.stop(SIGTERM));
    QCOMPARE(QFileInfo(ports + QStringLiteral("/com95")).symLinkTarget(), first.device());
    QVERIFY(first.stop(SIGTERM));
}

void TestSimProgram::relinkedPortOfAKilledSimulatorIsLeftAlone() {
    QTemporaryDir config;
    const QString com95 = config.path() + QStringLiteral("/tqm6c250/ports/com95");
    SimProgram killed;
    QVERIFY(killed.start({"--com", "95"}, nullptr, config.path()));
    ::kill(static_cast<pid_t>(killed.process().processId()), SIGKILL);
    QVERIFY(killed.process().waitForFinished(5000));
    // The user points COM95 at an adapter of theirs meanwhile.
    QVERIFY(QFile::remove(com95));
    // Only the link is replaced, so the killed simulator's record still lies beside it. A dead
    // owner in the record is therefore not enough reason to remove com95; the link no longer leads
    // to the device the record names.
    QVERIFY(QFile::link(QStringLiteral("/dev/null"), com95));

    SimProgram next;
    QVERIFY(next.start({}, nullptr, config.path()));
    QCOMPARE(QFileInfo(com95).symLinkTarget(), QStringLiteral("/dev/null"));
    QVERIFY(next.stop(SIGTERM));
    QCOMPARE(QFileInfo(com95).symLinkTarget(), QStringLiteral("/dev/null"));
}

void TestSimProgram::comNTheUserMadeIsRefusedAndLeftAlone_data() {
    QTest::addColumn<QString>("kind");   // "link", "file" or "folder"
    QTest::addColumn<QString>("target"); // of a link; "PTY": a pty the test holds
    QTest::addColumn<QString>("named");  // in the refusal; PTY as above

    QTest::newRow("link to /dev/null") << "link"
                                       << "/dev/null"
                                       << "com90 is a link to /dev/null made by someone else";
    QTest::newRow("link to a pty of the test") << "link"
                                               << "PTY"
                                               << "com90 is a link to PTY made by someone else";
    // A dangling link without a record counts as the user's own. Compare
    // defaultNumberSkipsPortsInUse(), where a dangling link with a dead simulator's record is
    // taken over.
    QTest::newRow("link to an adapter unplugged")
        << "link"
        << "/dev/ttyUSB-unplugged"
        << "com90 is a link to /dev/ttyUSB-unplugged made by someone else";
    QTest::newRow("regular file") << "file" << QString() << "com90 is a regular file";
    QTest::newRow("folder") << "folder" << QString() << "com90 is a folder";
}

void TestSimProgram::comNTheUserMadeIsRefusedAndLeftAlone() {
    QFETCH(QString, kind);
    QFETCH(QString, target);
    QFETCH(QString, named);
    // Opened for every row though only one uses it, and held until the test ends so that its slave
    // path stays a live device. The path is known only now, hence the PTY placeholder in the rows.
    PtyPair pty;
    QVERIFY(pty.isOpen());
    target.replace(QLatin1String("PTY"), pty.slavePath());
    named.replace(QLatin1String("PTY"), pty.slavePath());
    QTemporaryDir config;
    const QString ports = config.path() + QStringLiteral("/tqm6c250/ports");
    const QString com90 = ports + QStringLiteral("/com90");
    QVERIFY(QDir().mkpath(ports));
    const QByteArray content = "the user's own\n";
    if (kind == QLatin1String("link")) {
        QVERIFY(QFile::link(target, com90));
    } else if (kind == QLatin1String("file")) {
        QFile file(com90);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    } else {
        QVERIFY(QDir().mkpath(com90));
    }
    // Checks the entry by its kind: a link by its target, a folder by still being one, a file by
    // its content. isSymLink() comes first because isDir() and open() follow links and would
    // accept one put in place of the original.
    auto untouched = [&] {
        const QFileInfo at(com90);
        if (kind == QLatin1String("link")) {
            return at.isSymLink() && at.symLinkTarget() == target;
        }
        if (kind == QLatin1String("folder")) {
            return !at.isSymLink() && at.isDir();
        }
        QFile file(com90);
        return !at.isSymLink() && file.open(QIODevice::ReadOnly) && file.readAll() == content;
    };

    // Asked for that number: refused, with what is there named.
    QProcess asked;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    asked.setProcessEnvironment(env);
    asked.start(QStringLiteral(TQM_SIM_PROGRAM), {"--com", "90"});
    QVERIFY(asked.waitForFinished(5000));
    QCOMPARE(asked.exitCode(), 1);
    const QString said = QString::fromLocal8Bit(asked.readAllStandardError());
    QVERIFY2(said.contains(named), qPrintable(said));
    QVERIFY(untouched());
    // A refused simulator must not leave a record either, since that would make the user's entry
    // look like a simulator's to the next one.
    QVERIFY(!QFileInfo::exists(com90 + QStringLiteral(".pid")));

    // Left to pick a number: it passes over it, and leaves it when it ends.
    SimProgram sim;
    QVERIFY(sim.start({}, nullptr, config.path()));
    QCOMPARE(sim.port(), QStringLiteral("COM91"));
    QVERIFY(untouched());
    QVERIFY(sim.stop(SIGTERM));
    QVERIFY(untouched());
    QVERIFY(!QFileInfo(ports + QStringLiteral("/com91")).isSymLink());
}

void TestSimProgram::gaplessStreamNeitherGrowsMemoryNorSilencesIt() {
    QTemporaryDir config;
    SimProgram sim;
    QVERIFY(sim.start({"--no-link", "--verbose"}, nullptr, config.path()));
    const qint64 pid = sim.process().processId();
    // 10 << 20 is 10485760 bytes, far more than any sensible frame buffer, so a simulator that
    // kept the stream would show it in its memory.
    constexpr qint64 kStream = 10 << 20;
    {
        // The inner block ends the stream: its destructor joins the thread and closes the pty, so
        // the line is really quiet before the request further down.
        GaplessStream stream(sim.device(), kStream);
        QVERIFY(stream.isOpen());
        QTRY_VERIFY_WITH_TIMEOUT(stream.done(), 60000);
        // done() is also true after a failed write; the exact count shows that the simulator took
        // the whole stream.
        QCOMPARE(stream.written(), kStream);
    }
    // VmHWM is the highest resident size so far, so memory that grew during the stream and was
    // given back since still counts. The test for more than 0 rules out the -1 of a field not
    // found.
    const qint64 peakKb = StatusKb(pid, "VmHWM");
    QVERIFY2(peakKb > 0 && peakKb < 50 * 1024, qPrintable(QString::number(peakKb)));
    qInfo("peak resident size over a %lld MB gap-less stream: %lld kB", kStream >> 20, peakKb);

    // A request after the line went quiet is answered at once.
    QElapsedTimer sinceStreamEnd;
    sinceStreamEnd.start();
    // At 9600 baud the 3.5 characters of silence that part two RTU frames last about 4 ms, so 20
    // ms is clearly a gap.
    QTest::qWait(20); // a quiet gap
    const QByteArray reply = QByteArray::fromHex("01030200017984");
    QCOMPARE(AskAtSpeed(sim.device(), 9600, QByteArray::fromHex("0103001E0001E40C")), reply);
    // Of the 1000 ms, 20 go to the gap and 500 to the fixed reading time of AskAtSpeed(), which
    // leaves a little under half a second for everything else.
    QVERIFY2(sinceStreamEnd.elapsed() < 1000,
             qPrintable(QString::number(sinceStreamEnd.elapsed())));

    QVERIFY(sim.stop(SIGTERM));
    // The stream is one line of its own in the verbose output, not 10 MB of hex.
    const QByteArray said = sim.process().readAllStandardError();
    // The limit is 1 MiB, while the 10 MiB stream written out as hex would take at least 20 MiB.
    QVERIFY2(said.size() < (1 << 20), qPrintable(QString::number(said.size())));
    QVERIFY(said.contains("noise: "));
}

void TestSimProgram::endsAtOnceWhenToldMidStream() {
    QTemporaryDir config;
    SimProgram sim;
    QVERIFY(sim.start({"--com", "93", "--verbose"}, nullptr, config.path()));
    const QString link = config.path() + QStringLiteral("/tqm6c250/ports/com93");
    // Without a limit, so the stream is sure to be running when the signal comes. Declared after
    // sim, it is also destroyed first.
    GaplessStream stream(sim.device(), -1);
    QVERIFY(stream.isOpen());
    // More than 4 MiB written means that the simulator has been reading for a while and is in the
    // middle of the stream, not just starting on it.
    QTRY_VERIFY_WITH_TIMEOUT(stream.written() > (4 << 20), 30000);
    QElapsedTimer clock;
    clock.start();
    ::kill(static_cast<pid_t>(sim.process().processId()), SIGTERM);
    // The signal is sent directly and the clock started just before it, so the time measured is
    // the simulator's own. The 5 s here only bound the wait; the limit being tested is the 1 s
    // below.
    QVERIFY(sim.process().waitForFinished(5000));
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    // NormalExit shows that the signal was handled and the program left by itself; dying from the
    // signal would count as a crash.
    QCOMPARE(sim.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(sim.process().exitCode(), 0);
    QVERIFY(!QFileInfo(link).isSymLink());
}

void TestSimProgram::dumpsRegistersOnExit() {
    QTemporaryDir config;
    SimProgram sim;
    QVERIFY(sim.start({"--no-link", "--address", "7", "--temp", "1=25.34", "--broken", "2",
                       "--baud", "19200", "--parity", "even"},
                      nullptr, config.path()));
    QCOMPARE(sim.port(), QStringLiteral("-"));
    // With --no-link not even the config folder may be created.
    QVERIFY(!QFileInfo::exists(config.path() + QStringLiteral("/tqm6c250")));
    QVERIFY(sim.stop(SIGTERM));
    const QString dump = QString::fromLocal8Bit(sim.process().readAllStandardOutput());
    QVERIFY(dump.isEmpty()); // asked for no dump

    // The same options once more, now with --dump-on-exit, so the flag alone accounts for the
    // difference in output.
    SimProgram dumping;
    QVERIFY(dumping.start({"--no-link", "--dump-on-exit", "--address", "7", "--temp", "1=25.34",
                           "--broken", "2", "--baud", "19200", "--parity", "even"},
                          nullptr, config.path()));
    QVERIFY(dumping.stop(SIGTERM));
    const QStringList lines =
        QString::fromLocal8Bit(dumping.process().readAllStandardOutput()).split(QLatin1Char('\n'));
    // 25.34 degrees reads 0x00FD (253) in tenths and 0x000009E6 (2534) in hundredths, high word
    // first. The broken CH2 reads -204.8 in both: 0xF800 is -2048 tenths, 0xFFFFB000 is -20480
    // hundredths. 0x001F holds the baud code, 6 for 19200.
    for (const char* expected :
         {"0x0009 0x0002", "0x001E 0x0007", "0x001F 0x0006", "0x0021 0x1234", "0x0028 0x00FD",
          "0x0029 0xF800", "0x02A8 0x0000", "0x02A9 0x09E6", "0x02AA 0xFFFF", "0x02AB 0xB000"}) {
        QVERIFY2(lines.contains(QLatin1String(expected)), expected);
    }
    QVERIFY(!lines.contains(QLatin1String("0x0025 0x0000"))); // write-only: not readable
}

void TestSimProgram::refusesBadOptionsWithoutLinking_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("said"); // in what it says on standard error
    QTest::newRow("address") << QStringList{"--address", "300"} << QByteArray("--address");
    // The window lists COM1 to COM100 only: a link above would never be seen.
    QTest::newRow("COM above the window's list")
        << QStringList{"--com", "101"} << QByteArray("COM1 to COM100");
}

void TestSimProgram::refusesBadOptionsWithoutLinking() {
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, said);
    QTemporaryDir config;
    QProcess sim;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    sim.setProcessEnvironment(env);
    sim.start(QStringLiteral(TQM_SIM_PROGRAM), arguments);
    QVERIFY(sim.waitForFinished(5000));
    // Exit code 2 marks bad options, as opposed to 1 for a COM number that is taken.
    QCOMPARE(sim.exitCode(), 2);
    const QByteArray error = sim.readAllStandardError();
    QVERIFY2(error.contains(said), error.constData());
    // Options are checked before anything is written, so a refused start leaves no folder behind.
    QVERIFY(!QFileInfo::exists(config.path() + QStringLiteral("/tqm6c250")));
}

namespace {

// Simulators started back to back in one config home, each with arguments;
// gives what each announced ("COM90"), "exit N" for one that ended instead.
QStringList StartTogether(const QString& configHome, const QList<QStringList>& arguments,
                          std::vector<std::unique_ptr<QProcess>>& running) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    // All are started before any is waited for, so that they really compete for the numbers. The
    // caller has to end them with EndAll().
    for (const QStringList& args : arguments) {
        running.push_back(std::make_unique<QProcess>());
        running.back()->setProcessEnvironment(env);
        running.back()->start(QStringLiteral(TQM_SIM_PROGRAM), args);
    }
    QStringList announced;
    // Goes through them in the order they were started, so announced[i] belongs to running[i],
    // which the link check in simulatorsStartedTogetherTakeDistinctNumbers() depends on.
    for (const auto& sim : running) {
        QTest::qWaitFor([&] { return sim->canReadLine() || sim->state() == QProcess::NotRunning; },
                        10000);
        // A line of output is looked for before the state, so a simulator that announced its port
        // and ended right after still counts by what it announced.
        if (sim->canReadLine())
            announced << QString::fromLocal8Bit(sim->readLine()).section(QLatin1Char(' '), 0, 0);
        else
            announced << QStringLiteral("exit %1").arg(sim->exitCode());
    }
    return announced;
}

void EndAll(std::vector<std::unique_ptr<QProcess>>& running) {
    // Everyone gets the signal before the first wait, so they shut down side by side. One that is
    // still running after 5 s is killed, and clear() then destroys the QProcess objects.
    for (const auto& sim : running)
        if (sim->state() != QProcess::NotRunning)
            sim->terminate();
    for (const auto& sim : running)
        if (!sim->waitForFinished(5000))
            sim->kill();
    running.clear();
}

} // namespace

// Started at one moment without --com, simulators never announce one number
// twice, and each takes one the window lists.
void TestSimProgram::simulatorsStartedTogetherTakeDistinctNumbers() {
    QTemporaryDir config;
    // The rounds share one config home, so each also starts from whatever the simulators of the
    // round before left in the ports folder.
    for (int round = 0; round < 4; ++round) {
        std::vector<std::unique_ptr<QProcess>> running;
        const QStringList announced =
            StartTogether(config.path(), QList<QStringList>(4, QStringList{}), running);
        QSet<QString> distinct;
        for (const QString& port : announced) {
            QVERIFY2(port.startsWith(QStringLiteral("COM")), qPrintable(port));
            const int number = port.mid(3).toInt();
            // 90 to 100 are eleven numbers, enough for four simulators; above 100 the window would
            // not list the port.
            QVERIFY2(number >= 90 && number <= 100, qPrintable(port));
            distinct.insert(port);
        }
        QCOMPARE(distinct.size(), 4);
        // Each link points at the simulator that announced it.
        for (size_t i = 0; i < running.size(); ++i) {
            const QString link =
                config.path() + QStringLiteral("/tqm6c250/ports/") + announced[int(i)].toLower();
            QVERIFY(QFileInfo(link).isSymLink());
        }
        EndAll(running);
    }
}

void TestSimProgram::oneNumberAskedByTwoAtOnceGoesToOne() {
    QTemporaryDir config;
    for (int round = 0; round < 4; ++round) {
        std::vector<std::unique_ptr<QProcess>> running;
        const QStringList announced = StartTogether(
            config.path(), QList<QStringList>(2, QStringList{"--com", "96"}), running);
        // Which of the two wins is left to chance, so the results are counted rather than compared
        // by position: one announces COM96, the other ends with code 1.
        QCOMPARE(announced.count(QStringLiteral("COM96")), 1);
        QCOMPARE(announced.count(QStringLiteral("exit 1")), 1);
        EndAll(running);
    }
}

// A main without a GUI still brings the event loop that QProcess and the QTRY macros need, and
// runs on a machine with no display.
QTEST_GUILESS_MAIN(TestSimProgram)
#include "tst_simprogram.moc"
