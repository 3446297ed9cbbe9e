// The simulator program playing a line of modules (--stations), spoken to by
// libmodbus as the master: each station answers its own address and no
// other, a request to 00 comes back as a frame libmodbus rejects for its CRC,
// faults and channel settings stay with the station they name, and a station
// moved to another speed falls silent while the rest go on.

#include "Registers.h"
#include "SimProgram.h"

#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <modbus/modbus.h>

namespace {

// What libmodbus made of one request: the value, or the failure by name.
QString ReadOne(const QString& device, int baud, int station, int reg) {
    modbus_t* ctx = modbus_new_rtu(device.toLocal8Bit().constData(), baud, 'N', 8, 1);
    if (!ctx || modbus_connect(ctx) != 0) {
        if (ctx) {
            modbus_free(ctx);
        }
        return QStringLiteral("not opened");
    }
    // Generous: a loaded machine must not turn a late reply into silence.
    modbus_set_response_timeout(ctx, 1, 0);
    uint16_t value = 0;
    QString result;
    if (modbus_set_slave(ctx, station) != 0) {
        result = QStringLiteral("station refused");
    } else if (modbus_read_registers(ctx, reg, 1, &value) == 1) {
        result = QString::number(value);
    } else if (errno == EMBBADCRC) {
        result = QStringLiteral("bad crc");
    } else if (errno == ETIMEDOUT) {
        result = QStringLiteral("silence");
    } else {
        result = QString::fromLocal8Bit(modbus_strerror(errno));
    }
    modbus_close(ctx);
    modbus_free(ctx);
    return result;
}

bool WriteOne(const QString& device, int station, int reg, uint16_t value) {
    modbus_t* ctx = modbus_new_rtu(device.toLocal8Bit().constData(), 9600, 'N', 8, 1);
    if (!ctx || modbus_connect(ctx) != 0) {
        if (ctx) {
            modbus_free(ctx);
        }
        return false;
    }
    modbus_set_response_timeout(ctx, 1, 0);
    const bool ok =
        modbus_set_slave(ctx, station) == 0 && modbus_write_register(ctx, reg, value) == 1;
    modbus_close(ctx);
    modbus_free(ctx);
    return ok;
}

} // namespace

class TestSimLineProgram : public QObject {
    Q_OBJECT
private slots:
    void stationsAnswerAsOnALine_data();
    void stationsAnswerAsOnALine();
    void stationAtItsNewSpeedIsSilentOnTheOld_data();
    void stationAtItsNewSpeedIsSilentOnTheOld();
    void dumpsEveryStationOnExit();
};

void TestSimLineProgram::stationsAnswerAsOnALine_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("station");
    QTest::addColumn<int>("reg");
    QTest::addColumn<QString>("expected");

    const QStringList line{"--stations", "1-4,9"};
    const int address = REG_STATION_ADDR;
    QTest::newRow("station 1") << line << 1 << address << "1";
    QTest::newRow("station 4") << line << 4 << address << "4";
    QTest::newRow("station 9") << line << 9 << address << "9";
    QTest::newRow("station 5, not on the line") << line << 5 << address << "silence";
    QTest::newRow("station 10, not on the line") << line << 10 << address << "silence";
    QTest::newRow("00: the replies collide") << line << 0 << address << "bad crc";
    QTest::newRow("00 with one module: its reply")
        << QStringList{"--address", "7"} << 0 << address << "7";

    const QStringList faults = line + QStringList{"--temp", "2=25",      "--broken",    "2@3",
                                                  "--temp", "1=30.00@2", "--drop-rate", "1@4"};
    const int ch1Low = REG_TEMP_0_01 + 1; // the low half of CH1's 0.01-degree pair
    const int ch2Tenths = REG_TEMP_0_1 + 1;
    QTest::newRow("broken CH2 on station 3") << faults << 3 << ch2Tenths << "63488"; // F800
    QTest::newRow("CH2 whole on station 2") << faults << 2 << ch2Tenths << "250";
    QTest::newRow("CH1 held on station 2") << faults << 2 << ch1Low << "3000";
    QTest::newRow("all dropped on station 4") << faults << 4 << address << "silence";
    QTest::newRow("station 9 untouched by station 4's faults") << faults << 9 << address << "9";

    const QStringList biased = line + QStringList{"--temp", "3=20", "--bias", "3=1.27@9"};
    const int ch3Low = REG_TEMP_0_01 + 5;
    QTest::newRow("bias on station 9, 0.01") << biased << 9 << ch3Low << "2127";
    QTest::newRow("bias on station 9, 0.1") << biased << 9 << REG_TEMP_0_1 + 2 << "213";
    QTest::newRow("no bias on station 1") << biased << 1 << ch3Low << "2000";
}

void TestSimLineProgram::stationsAnswerAsOnALine() {
    QFETCH(QStringList, args);
    QFETCH(int, station);
    QFETCH(int, reg);
    QFETCH(QString, expected);
    QTemporaryDir config;
    SimProgram sim;
    QString error;
    QVERIFY2(sim.start(QStringList{"--no-link"} + args, &error, config.path()), qPrintable(error));
    QCOMPARE(ReadOne(sim.device(), 9600, station, reg), expected);
    QVERIFY(sim.stop(SIGTERM));
}

void TestSimLineProgram::stationAtItsNewSpeedIsSilentOnTheOld_data() {
    QTest::addColumn<int>("masterBaud");
    QTest::addColumn<int>("station");
    QTest::addColumn<QString>("expected");

    // Station 2 is set to 19200 and restarted; 1 and 3 stay at 9600.
    QTest::newRow("station 2 at 9600") << 9600 << 2 << "silence";
    QTest::newRow("station 2 at 19200") << 19200 << 2 << "2";
    QTest::newRow("station 1 at 9600") << 9600 << 1 << "1";
    QTest::newRow("station 3 at 19200") << 19200 << 3 << "silence";
}

void TestSimLineProgram::stationAtItsNewSpeedIsSilentOnTheOld() {
    QFETCH(int, masterBaud);
    QFETCH(int, station);
    QFETCH(QString, expected);
    QTemporaryDir config;
    SimProgram sim;
    QString error;
    QVERIFY2(
        sim.start({"--no-link", "--stations", "1-3", "--restart-ms", "200"}, &error, config.path()),
        qPrintable(error));
    constexpr uint16_t k19200 = 6; // the module's baud code
    QVERIFY(WriteOne(sim.device(), 2, REG_BAUD, k19200));
    QVERIFY(WriteOne(sim.device(), 2, REG_RESTART, RESTART_CODE));
    // Its restart silence first; until the restart it still speaks 9600, so an
    // answer at 19200 may take a few tries on a loaded machine.
    QTest::qWait(500);
    QTRY_COMPARE_WITH_TIMEOUT(ReadOne(sim.device(), masterBaud, station, REG_STATION_ADDR),
                              expected, 15000);
    QVERIFY(sim.stop(SIGTERM));
}

void TestSimLineProgram::dumpsEveryStationOnExit() {
    QTemporaryDir config;
    SimProgram sim;
    QVERIFY(sim.start({"--no-link", "--dump-on-exit", "--stations", "2,5", "--temp", "1=25.34@5",
                       "--broken", "2@2"},
                      nullptr, config.path()));
    // An offset write to station 5 only.
    QVERIFY(WriteOne(sim.device(), 5, REG_OFFSET, 0xFFF6)); // -1.0
    QVERIFY(sim.stop(SIGTERM));
    const QString dump = QString::fromLocal8Bit(sim.process().readAllStandardOutput());
    const QStringList stations = dump.split(QStringLiteral("# station "), Qt::SkipEmptyParts);
    QCOMPARE(stations.size(), 2);
    const QStringList two = stations[0].split(QLatin1Char('\n'));
    const QStringList five = stations[1].split(QLatin1Char('\n'));
    QCOMPARE(two.value(0), QStringLiteral("2"));
    QCOMPARE(five.value(0), QStringLiteral("5"));
    for (const char* line : {"0x001E 0x0002", "0x0029 0xF800", "0x02F8 0x0000"}) {
        QVERIFY2(two.contains(QLatin1String(line)), line);
    }
    // 25.34 - 1.0 = 24.34: 0x0982 in the 0.01 register, 0x00F3 (24.3) in the 0.1 one.
    for (const char* line : {"0x001E 0x0005", "0x0028 0x00F3", "0x02A9 0x0982", "0x02F8 0xFFF6"}) {
        QVERIFY2(five.contains(QLatin1String(line)), line);
    }
}

QTEST_GUILESS_MAIN(TestSimLineProgram)
#include "tst_simlineprogram.moc"
