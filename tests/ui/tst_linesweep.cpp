/*
 * Drives LineSweep, alone and inside the frmLine window, over a line made up in memory, with no
 * serial port. FakeLine takes a request in send(), looks up the simulated module by the frame's
 * address byte, and later reports a reply or a time-out through the LineFeed signals, which the
 * sweep needs in order to go on. Requests are numbered, so an answer that has been overtaken is
 * dropped. The tests start a scan, let the event loop turn until a phase or round count is
 * reached, and then compare readings, frames sent and counters.
 */
#include "FrameCodec.h"
#include "InProcessModule.h"
#include "LineCounters.h"
#include "LineFeed.h"
#include "LineSweep.h"
#include "ManualTickSource.h"
#include "ReplyDecoder.h"
#include "SimulatedModule.h"
#include "frmLine.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QtTest>
#include <functional>
#include <map>
#include <memory>

// The line view's reading of a bus through a played main window: simulated
// modules at their own addresses answer the frames the sweep sends, each reply
// decoded by the product's decoder as the window would, one turn of the event
// loop later; the test plays the user's requests and a closed port.

namespace {

// Stands in for the main window as the sweep sees it. One request is awaited at a time: number_,
// expects_ and awaiting_ describe the latest one, and a new write() replaces them whatever was out
// before.
class FakeLine : public LineFeed {
    Q_OBJECT
public:
    // In this class only write() moves this clock, so response times come out the same however
    // slow the test machine is.
    ManualTickSource ticks{1000};
    std::map<uint8_t, std::unique_ptr<SimulatedModule>> modules;
    LineCounters lineCounters;
    bool open = true;
    // Filled by send() alone, side by side with timeouts. A user's request bypasses both lists, so
    // their growth measures what the sweep itself has sent.
    QList<QByteArray> sent;
    QList<int32_t> timeouts;
    int chosen = -1;
    // While set, the replies wait in `held` until the test runs them.
    bool holdReplies = false;
    // Each entry remembers its request number; run after a newer request has been written, it does
    // nothing.
    QList<std::function<void()>> held;

    void addStation(uint8_t address) {
        ModuleSettings settings;
        settings.stationAddress = address;
        // Gives every station a different ID, so a reading filed under the wrong station shows:
        // address 3 has 0x1003, read as 4099.
        settings.deviceId = static_cast<uint16_t>(0x1000 + address);
        auto module = std::make_unique<SimulatedModule>(ticks, settings);
        PinReadings(*module);
        modules[address] = std::move(module);
    }

    bool portOpen() const override { return open; }
    bool awaitingReply() const override { return awaiting_; }
    quint64 lastRequestNumber() const override { return number_; }
    const LineCounters& counters() const override { return lineCounters; }
    void chooseAddress(uint8_t address) override { chosen = address; }
    int32_t lineBytesPerSecond() const override { return open ? 960 : 0; }

    // Returns the request's number, or 0 when the port is closed. Numbers start at 1, so 0 cannot
    // be mistaken for a request.
    quint64 send(const Request& request, int32_t timeoutMs) override {
        if (!open)
            return 0;
        const QByteArray frame = *FrameWithCrc(request.text);
        const quint64 number = write(frame, request.expects);
        sent << frame;
        timeouts << timeoutMs;
        // The cast matters: where char is signed, address 247 would otherwise be looked up as -9
        // and no module found.
        const auto module = modules.find(static_cast<uint8_t>(frame.at(0)));
        std::optional<QByteArray> reply;
        if (module != modules.end())
            reply = module->second->handleFrame(frame);
        // The reply is worked out already and captured by value, so removing the module afterwards
        // does not change an answer under way. Calling back later, not from within send(), lets
        // the caller have its number before the signals arrive.
        auto answer = [this, number, reply] {
            if (number != number_ || !awaiting_)
                return; // overtaken by the user's request, or the port closed
            if (reply)
                gathered(*reply);
            else
                timedOut();
        };
        if (holdReplies)
            held << answer;
        else
            QTimer::singleShot(0, this, answer);
        return number;
    }

    // A button of the main window: its request goes out now, its reply when the test says.
    void userRequest(const Request& request) {
        // Nothing is scheduled here: the line stays awaiting until the test calls gathered() or
        // timedOut().
        write(*FrameWithCrc(request.text), request.expects);
    }
    // Ends the awaited request with reply bytes. awaiting_ is cleared before the signals, so a
    // listener that sends from its slot finds the line free and its own new request is not wiped
    // out afterwards.
    void gathered(const QByteArray& reply) {
        awaiting_ = false;
        const DecodeResult result = decoder_.process(reply, expects_);
        lineCounters.replyProcessed(
            result.outcome,
            JudgeReply(expects_.judgedAs(0), reply, {ReplyFraming::Whole, false}).exceptionCode,
            ticks.GetTickCount());
        // The decoded values go out before replyFinished, so a listener has the reading when it
        // hears that the request is over.
        emit replyDecoded(number_, result);
        emit replyFinished(expects_.replyKind, result.outcome);
    }
    // Ends the awaited request without bytes: there is no replyDecoded, only replyFinished with
    // NoReply.
    void timedOut() {
        awaiting_ = false;
        lineCounters.noReply();
        emit replyFinished(expects_.replyKind, ReplyOutcome::NoReply);
    }
    // Closing drops the awaited request without a replyFinished; its pending answer then finds
    // awaiting_ false and returns. The sweep learns of it through portOpenChanged alone.
    void setOpen(bool value) {
        open = value;
        if (!value)
            awaiting_ = false;
        emit portOpenChanged(value);
    }
    QList<uint8_t> sentAddresses() const {
        QList<uint8_t> addresses;
        for (const QByteArray& frame : sent)
            addresses << static_cast<uint8_t>(frame.at(0));
        return addresses;
    }

private:
    // Shared by the sweep's and the user's requests. The clock advances after the write is
    // counted, so a reply gathered before any further write has a response time of 30 ms.
    quint64 write(const QByteArray& frame, const ReplyExpectation& expects) {
        lineCounters.requestWritten(static_cast<uint8_t>(frame.at(0)), ticks.GetTickCount());
        ticks.advance(30);
        expects_ = expects;
        awaiting_ = true;
        return ++number_;
    }

    ReplyDecoder decoder_;
    ReplyExpectation expects_;
    bool awaiting_ = false;
    quint64 number_ = 0;
};

// The pinned readings in 0.1 degree: CH1 25.34, CH2 -5.70, CH3 300.00, CH4 a
// broken sensor, CH5 0.00, CH6 1234.50; the module's own 25.3.
const std::array<QString, 6> kTenths{"25.3", "-5.7",  "300.0", QStringLiteral("错误"),
                                     "0.0",  "1234.5"};

// qWait runs the event loop, without which the zero-delay replies would never be delivered. The
// condition is asked once more at the end, so one that comes true just at the deadline still
// counts.
template <typename Condition> bool WaitFor(Condition condition, int ms = 10000) {
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < ms)
        QTest::qWait(5);
    return condition();
}

} // namespace

// Each test builds its own line and sweep, so nothing carries over. The line is declared first and
// therefore outlives the sweep that refers to it.
class TestLineSweep : public QObject {
    Q_OBJECT

private slots:
    void scanListsExactlyTheStationsThatAnswer_data();
    void scanListsExactlyTheStationsThatAnswer();
    void pollingReadsEveryStationInTurn();
    void aStationThatGoesAwayTurnsUnhealthy();
    void theUsersRequestGoesFirst();
    void aClosedPortPausesTheSweep();
    void windowShowsStationsAndChoosesTheAddress();
};

void TestLineSweep::scanListsExactlyTheStationsThatAnswer_data() {
    QTest::addColumn<QList<int>>("present");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<QList<int>>("found");
    QTest::newRow("one") << QList<int>{1} << 1 << 4 << QList<int>{1};
    QTest::newRow("gaps") << QList<int>{1, 3, 4, 9} << 1 << 10 << QList<int>{1, 3, 4, 9};
    QTest::newRow("range leaves some out") << QList<int>{2, 5, 7} << 3 << 6 << QList<int>{5};
    QTest::newRow("range given backwards") << QList<int>{2, 5, 7} << 6 << 3 << QList<int>{5};
    QTest::newRow("none") << QList<int>{20} << 1 << 5 << QList<int>{};
    // The range is cut at 247, the highest Modbus station address: 240 to 250 asks eight stations.
    QTest::newRow("the top address") << QList<int>{247} << 240 << 250 << QList<int>{247};
}

void TestLineSweep::scanListsExactlyTheStationsThatAnswer() {
    QFETCH(QList<int>, present);
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(QList<int>, found);
    FakeLine line;
    for (int address : present)
        line.addStation(static_cast<uint8_t>(address));
    LineSweep sweep(line);
    sweep.scan(first, last, 150);
    QCOMPARE(sweep.phase(), LineSweep::Phase::Scanning);
    QVERIFY(WaitFor([&] { return sweep.phase() != LineSweep::Phase::Scanning; }));

    QList<int> listed;
    for (const StationReading& station : sweep.stations()) {
        listed << station.address;
        QCOMPARE(station.id, QString::number(0x1000 + station.address));
    }
    QCOMPARE(listed, found);
    // Every address of the range asked once for its ID, with the scan's time-out.
    const int low = std::min(first, last), high = std::min(std::max(first, last), 247);
    // At least, not exactly: when a station was found, polling may already have sent its first
    // request by the time the wait notices the end of the scan.
    QVERIFY(line.sent.size() >= high - low + 1);
    for (int i = 0; i <= high - low; ++i) {
        QCOMPARE(int(line.sentAddresses()[i]), low + i);
        QCOMPARE(line.sent[i].mid(1, 3), QByteArray::fromHex("030021")); // the ID register
        QCOMPARE(line.timeouts[i], 150);
    }
    // Polling follows a scan by itself, but only if there is a station to poll.
    QCOMPARE(sweep.phase(), found.isEmpty() ? LineSweep::Phase::Idle : LineSweep::Phase::Polling);
    sweep.stop();
}

void TestLineSweep::pollingReadsEveryStationInTurn() {
    FakeLine line;
    for (uint8_t address : {2, 5, 6})
        line.addStation(address);
    LineSweep sweep(line);
    sweep.setIntervalMs(0);
    sweep.scan(1, 8, 100);
    QVERIFY(WaitFor([&] { return sweep.roundsDone() >= 2; }));
    sweep.stop();
    QCOMPARE(sweep.stations().size(), 3);
    for (const StationReading& station : sweep.stations()) {
        QCOMPARE(station.id, QString::number(0x1000 + station.address));
        QCOMPARE(station.deviceTemp, QStringLiteral("25.3"));
        QCOMPARE(station.channels, kTenths);
        QCOMPARE(station.lastOutcome, std::optional<ReplyOutcome>(ReplyOutcome::Decoded));
        // The health the view shows is the line's record of the station.
        const StationCounts* counts = line.counters().station(station.address);
        // Seven is the scan's ID reply plus two rounds of three reads each.
        QVERIFY(counts && counts->decoded >= 7 && counts->failures() == 0);
    }
    // After the scan: ID, device temperature, all six, station after station;
    // a read reaches only the station it names, with the window's own time-out.
    const QList<uint8_t> polled = line.sentAddresses().mid(8, 9);
    // The scan of 1 to 8 took frames 0 to 7, so the first round is frames 8 to 16. Frame 8 asks
    // station 2 for its ID, 9 for its temperature and 10 for its channels.
    QCOMPARE(polled, (QList<uint8_t>{2, 2, 2, 5, 5, 5, 6, 6, 6}));
    QCOMPARE(line.sent[9].mid(1, 3), QByteArray::fromHex("030020"));      // device temperature
    QCOMPARE(line.sent[10].mid(1, 5), QByteArray::fromHex("0300280006")); // the six, 0.1 degree
    QCOMPARE(line.timeouts[9], 0);

    // In 0.01 degree the same readings come with two decimals.
    sweep.setHundredths(true);
    const quint64 rounds = sweep.roundsDone();
    // Takes up the stations already found, without a new scan. The round count is noted beforehand
    // because it is compared, not assumed to start at zero.
    sweep.poll();
    QVERIFY(WaitFor([&] { return sweep.roundsDone() > rounds; }));
    sweep.stop();
    QCOMPARE(sweep.stations()[0].channels,
             (std::array<QString, 6>{"25.34", "-5.70", "300.00", QStringLiteral("错误"), "0.00",
                                     "1234.50"}));
}

void TestLineSweep::aStationThatGoesAwayTurnsUnhealthy() {
    FakeLine line;
    for (uint8_t address : {1, 2, 3})
        line.addStation(address);
    LineSweep sweep(line);
    sweep.setIntervalMs(0);
    sweep.scan(1, 3, 100);
    QVERIFY(WaitFor([&] { return sweep.roundsDone() >= 1; }));
    // From here send() finds no module for address 2 and its requests end in timedOut().
    line.modules.erase(2); // pulled out of the line
    const quint64 after = sweep.roundsDone();
    // Two more rounds, because the removal can fall in the middle of one; the second begins after
    // it for certain.
    QVERIFY(WaitFor([&] { return sweep.roundsDone() >= after + 2; }));
    sweep.stop();
    const StationReading& gone = sweep.stations()[1];
    // A silent station keeps its place in the list, between 1 and 3.
    QCOMPARE(gone.address, uint8_t(2));
    QCOMPARE(gone.lastOutcome, std::optional<ReplyOutcome>(ReplyOutcome::NoReply));
    // Nothing it read before is left standing as if it were current.
    QVERIFY(gone.id.isEmpty() && gone.deviceTemp.isEmpty());
    QCOMPARE(gone.channels, (std::array<QString, 6>{}));
    QCOMPARE(frmLine::HealthText(gone), QStringLiteral("无应答"));
    QVERIFY(line.counters().station(2)->noReply >= 6);
    for (int i : {0, 2}) {
        QCOMPARE(sweep.stations()[i].channels, kTenths);
        QCOMPARE(frmLine::HealthText(sweep.stations()[i]), QStringLiteral("正常"));
        QCOMPARE(line.counters().station(sweep.stations()[i].address)->failures(), 0u);
    }
}

void TestLineSweep::theUsersRequestGoesFirst() {
    FakeLine line;
    line.addStation(1);
    LineSweep sweep(line);
    sweep.setIntervalMs(0);
    sweep.scan(1, 1, 100);
    QVERIFY(WaitFor([&] { return sweep.phase() == LineSweep::Phase::Polling; }));

    // A button pressed while the user's request is out: the sweep sends nothing.
    QVERIFY(WaitFor([&] { return !line.awaitingReply(); }));
    // Written while the line is free, so no request of the sweep is overtaken in this first part.
    line.userRequest(Requests::readStationAddr(1));
    const int sentBefore = line.sent.size();
    QTest::qWait(200);
    QCOMPARE(line.sent.size(), sentBefore);
    const std::array<QString, 6> before = sweep.stations()[0].channels;
    // Its reply is the user's: a station-address reply that is no reading of ours.
    line.gathered(QByteArray::fromHex("010302012CB809"));
    // The reply's 01 2C is 300, which would pass for 30.0 degrees if it were filed as a
    // temperature.
    QCOMPARE(sweep.stations()[0].channels, before);
    QVERIFY(WaitFor([&] { return line.sent.size() > sentBefore; }));

    // The user's request overtakes one of ours that is out: ours is sent again.
    line.holdReplies = true;
    QVERIFY(WaitFor([&] { return !line.held.isEmpty(); }));
    const int steps = line.sent.size();
    // This raises the request number, so the held answers no longer match. Holding is then
    // switched off, or the request sent again would wait in the list with nobody to run it.
    line.userRequest(Requests::readDeviceId(1));
    line.holdReplies = false;
    for (const auto& answer : line.held)
        answer(); // too late: the user's request is the one awaited now
    line.held.clear();
    // Frees the line by ending the user's request, which has no answer of its own scheduled.
    line.timedOut();
    QVERIFY(WaitFor([&] { return sweep.overtaken() >= 1 && line.sent.size() > steps; }));
    const quint64 rounds = sweep.roundsDone();
    QVERIFY(WaitFor([&] { return sweep.roundsDone() > rounds + 1; }));
    sweep.stop();
    QCOMPARE(sweep.stations()[0].lastOutcome, std::optional<ReplyOutcome>(ReplyOutcome::Decoded));
    QCOMPARE(sweep.stations()[0].channels, kTenths);
}

void TestLineSweep::aClosedPortPausesTheSweep() {
    FakeLine line;
    line.addStation(4);
    LineSweep sweep(line);
    sweep.setIntervalMs(0);
    sweep.scan(4, 4, 100);
    QVERIFY(WaitFor([&] { return sweep.roundsDone() >= 1; }));
    line.setOpen(false);
    // Lets callbacks already queued run out before the frames are counted.
    QTest::qWait(50);
    const int sent = line.sent.size();
    QTest::qWait(200);
    QCOMPARE(line.sent.size(), sent);
    // A closed port only pauses: the phase stays Polling, and reopening resumes the rounds without
    // another scan or poll call.
    QCOMPARE(sweep.phase(), LineSweep::Phase::Polling);
    line.setOpen(true);
    const quint64 rounds = sweep.roundsDone();
    QVERIFY(WaitFor([&] { return sweep.roundsDone() > rounds; }));
    sweep.stop();
}

void TestLineSweep::windowShowsStationsAndChoosesTheAddress() {
    auto owned = std::make_unique<FakeLine>();
    FakeLine& line = *owned;
    line.addStation(3);
    line.addStation(12);
    // Moving the pointer leaves the object where it is, so the reference taken above stays good
    // while the view owns the line.
    frmLine view(std::move(owned));
    QCOMPARE(view.windowTitle(), QStringLiteral("总线"));
    // Widgets are found by object name; renaming one in the form makes findChild return null here.
    auto* table = view.findChild<QTableWidget*>(QStringLiteral("tableStations"));
    view.findChild<QSpinBox*>(QStringLiteral("spinFirstAddress"))->setValue(1);
    view.findChild<QSpinBox*>(QStringLiteral("spinLastAddress"))->setValue(12);
    view.findChild<QSpinBox*>(QStringLiteral("spinInterval"))->setValue(0);
    view.findChild<QPushButton*>(QStringLiteral("cmdScan"))->click();
    QVERIFY(WaitFor([&] { return view.sweep().roundsDone() >= 1; }));
    QCOMPARE(table->rowCount(), 2);
    // Stations 3 and 12 fill rows 0 and 1, so row 1 is station 12, with ID 0x100C shown as 4108.
    QCOMPARE(table->item(1, frmLine::ColAddress)->text(), QStringLiteral("12"));
    QCOMPARE(table->item(1, frmLine::ColId)->text(), QString::number(0x1000 + 12));
    QCOMPARE(table->item(1, frmLine::ColDeviceTemp)->text(), QStringLiteral("25.3"));
    for (int ch = 0; ch < 6; ++ch)
        QCOMPARE(table->item(1, frmLine::ColCh1 + ch)->text(), kTenths[size_t(ch)]);
    QCOMPARE(table->item(1, frmLine::ColHealth)->text(), QStringLiteral("正常"));
    QCOMPARE(table->item(1, frmLine::ColFailures)->text(), QStringLiteral("0"));
    // The signal is emitted directly, so the test needs neither a visible window nor mouse
    // positions.
    emit table->cellDoubleClicked(1, frmLine::ColCh1);
    QCOMPARE(line.chosen, 12);
    view.findChild<QPushButton*>(QStringLiteral("cmdStop"))->click();
    QCOMPARE(view.sweep().phase(), LineSweep::Phase::Idle);
}

// The view's widgets need the QApplication this macro creates. The moc include below it is
// required because classes with Q_OBJECT are declared in this .cpp.
QTEST_MAIN(TestLineSweep)
#include "tst_linesweep.moc"
