// tqm6c250-cli against an independent slave: a plain libmodbus RTU server on
// one end of a socat pseudo-terminal pair holds register values set here, the
// program reads them on the other end. Neither side knows the other, so the
// expected values are what was put into the registers.

#include "CliPrograms.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <algorithm>
#include <atomic>
#include <modbus/modbus.h>
#include <thread>

namespace {

// Station 1, 9600 8N1. Two register maps: the module's whole map, and one
// that ends below the offsets, so that reading them gets an exception reply.
class LibmodbusSlave {
public:
    ~LibmodbusSlave() { stop(); }

    bool start(const QString& device) {
        ctx_ = modbus_new_rtu(device.toLocal8Bit().constData(), 9600, 'N', 8, 1);
        full_ = modbus_mapping_new(0, 0, 0x300, 0);
        short_ = modbus_mapping_new(0, 0, 0x2F8, 0);
        if (!ctx_ || !full_ || !short_ || modbus_set_slave(ctx_, 1) != 0 ||
            modbus_connect(ctx_) != 0)
            return false;
        modbus_set_indication_timeout(ctx_, 0, 100000);
        current_ = full_;
        thread_ = std::thread([this] {
            uint8_t request[MODBUS_RTU_MAX_ADU_LENGTH];
            while (!stopping_) {
                const int n = modbus_receive(ctx_, request);
                if (n > 0)
                    modbus_reply(ctx_, request, n, current_);
            }
        });
        return true;
    }
    uint16_t* registers() { return full_->tab_registers; }
    // The short map holds the same values as far as it goes.
    void useShortMap(bool on) {
        std::copy(full_->tab_registers, full_->tab_registers + short_->nb_registers,
                  short_->tab_registers);
        current_ = on ? short_ : full_;
    }
    void stop() {
        stopping_ = true;
        if (thread_.joinable())
            thread_.join();
        if (ctx_) {
            modbus_close(ctx_);
            modbus_free(ctx_);
            ctx_ = nullptr;
        }
        for (modbus_mapping_t** m : {&full_, &short_}) {
            if (*m)
                modbus_mapping_free(*m);
            *m = nullptr;
        }
    }

private:
    modbus_t* ctx_ = nullptr;
    modbus_mapping_t* full_ = nullptr;
    modbus_mapping_t* short_ = nullptr;
    std::atomic<modbus_mapping_t*> current_{nullptr};
    std::thread thread_;
    std::atomic<bool> stopping_{false};
};

void setLong(uint16_t* regs, int at, int32_t value) {
    regs[at] = static_cast<uint16_t>(static_cast<uint32_t>(value) >> 16);
    regs[at + 1] = static_cast<uint16_t>(value & 0xFFFF);
}

} // namespace

class TestCliVsLibmodbus : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void reads_data();
    void reads();
    void readAllAsJson();
    void exceptionReplyIsNamed();

private:
    QProcess socat_;
    QTemporaryDir config_;
    QString device_;
    LibmodbusSlave slave_;
    std::unique_ptr<CliPrograms> programs_;
};

void TestCliVsLibmodbus::initTestCase() {
    if (QStandardPaths::findExecutable(QStringLiteral("socat")).isEmpty())
        QSKIP("socat is not installed");
    socat_.start(QStringLiteral("socat"), {"-d", "-d", "pty,raw,echo=0", "pty,raw,echo=0"});
    QVERIFY(socat_.waitForStarted(5000));
    // socat names both ends on stderr: "... N PTY is /dev/pts/5".
    socat_.setReadChannel(QProcess::StandardError);
    QStringList ends;
    QString text;
    static const QRegularExpression pty(QStringLiteral("PTY is (\\S+)"));
    while (ends.size() < 2) {
        QVERIFY(socat_.waitForReadyRead(5000));
        text += QString::fromLocal8Bit(socat_.readAllStandardError());
        ends.clear();
        for (auto it = pty.globalMatch(text); it.hasNext();)
            ends << it.next().captured(1);
    }
    QVERIFY(slave_.start(ends[0]));
    device_ = ends[1];

    // The module's registers by their documented addresses.
    uint16_t* r = slave_.registers();
    r[0x0008] = 2;      // stop bits code: 2
    r[0x0009] = 1;      // parity code: odd
    r[0x001E] = 1;      // station address
    r[0x001F] = 6;      // baud code: 19200
    r[0x0020] = 0xF800; // device temperature: the error value
    r[0x0021] = 0xBEEF; // ID, unsigned
    const int16_t tenths[] = {253, -183, -2048, 0, 1500, 7};
    const int32_t hundredths[] = {2534, -1830, -20480, 0, 150000, 1};
    for (int ch = 0; ch < 6; ++ch) {
        r[0x0028 + ch] = static_cast<uint16_t>(tenths[ch]);
        setLong(r, 0x02A8 + 2 * ch, hundredths[ch]);
    }
    r[0x00DC + 2] = 0x10;                     // CH3: K
    r[0x00DC + 5] = 0x17;                     // CH6: N
    r[0x02F8] = static_cast<uint16_t>(-10);   // CH1 offset -1.0
    r[0x02F8 + 4] = static_cast<uint16_t>(5); // CH5 offset 0.5
    programs_ = std::make_unique<CliPrograms>(config_.path());
}

void TestCliVsLibmodbus::cleanupTestCase() {
    slave_.stop();
    if (socat_.state() != QProcess::NotRunning) {
        socat_.terminate();
        socat_.waitForFinished(5000);
    }
}

void TestCliVsLibmodbus::reads_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("expected");
    QTest::newRow("id") << QStringList{"read", "id"} << "48879";
    QTest::newRow("baud") << QStringList{"read", "baud"} << "19200";
    QTest::newRow("stop") << QStringList{"read", "stop"} << "2";
    QTest::newRow("parity") << QStringList{"read", "parity"} << "odd";
    QTest::newRow("device temp broken") << QStringList{"read", "device-temp"} << "错误";
    QTest::newRow("CH1 hundredths")
        << QStringList{"read", "temp", "1", "--hundredths"} << "CH1 25.34";
    QTest::newRow("CH2 tenths") << QStringList{"read", "temp", "2"} << "CH2 -18.3";
    QTest::newRow("CH5 hundredths, above 16 bits")
        << QStringList{"read", "temp", "5", "--hundredths"} << "CH5 1500.00";
    QTest::newRow("all six hundredths")
        << QStringList{"read", "temp", "--hundredths"}
        << "CH1 25.34\nCH2 -18.30\nCH3 错误\nCH4 0.00\nCH5 1500.00\nCH6 0.01";
    QTest::newRow("input types") << QStringList{"read", "input-type"}
                                 << "CH1 PT100\nCH2 PT100\nCH3 K\nCH4 PT100\nCH5 PT100\nCH6 N";
    QTest::newRow("offsets") << QStringList{"read", "offset"}
                             << "CH1 -1\nCH2 0\nCH3 0\nCH4 0\nCH5 0.5\nCH6 0";
}

void TestCliVsLibmodbus::reads() {
    QFETCH(QStringList, args);
    QFETCH(QString, expected);
    const CliResult r = programs_->cli(QStringList{"--port", device_} + args);
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QCOMPARE(r.out.trimmed(), expected);
}

void TestCliVsLibmodbus::readAllAsJson() {
    const CliResult r =
        programs_->cli({"--port", device_, "--json", "read", "all", "--hundredths"});
    QCOMPARE(r.exitCode, 0);
    const QJsonObject o = QJsonDocument::fromJson(r.out.toUtf8()).object();
    QCOMPARE(o["id"].toInt(), 48879);
    QCOMPARE(o["baud"].toInt(), 19200);
    QCOMPARE(o["stop"].toDouble(), 2.0);
    QCOMPARE(o["parity"].toString(), QStringLiteral("odd"));
    QVERIFY(o["device-temp"].isNull());
    QCOMPARE(o["temp"].toObject()["CH1"].toDouble(), 25.34);
    QCOMPARE(o["temp"].toObject()["CH2"].toDouble(), -18.3);
    QVERIFY(o["temp"].toObject()["CH3"].isNull());
    QCOMPARE(o["input-type"].toObject()["CH6"].toString(), QStringLiteral("N"));
    QCOMPARE(o["offset"].toObject()["CH1"].toDouble(), -1.0);
}

void TestCliVsLibmodbus::exceptionReplyIsNamed() {
    slave_.useShortMap(true);
    const CliResult r = programs_->cli({"--port", device_, "read", "offset", "1"});
    const CliResult all = programs_->cli({"--port", device_, "read", "all"});
    slave_.useShortMap(false);
    QCOMPARE(r.exitCode, 5);
    QVERIFY2(r.err.contains(QStringLiteral("exception 02 非法数据地址")), qPrintable(r.err));
    // read all names the refused item and still shows the rest.
    QCOMPARE(all.exitCode, 5);
    QVERIFY(all.out.contains(QStringLiteral("input-type CH6 N")));
    QVERIFY(!all.out.contains(QStringLiteral("offset")));
}

QTEST_GUILESS_MAIN(TestCliVsLibmodbus)
#include "tst_clivslibmodbus.moc"
