// One device, one owner: a pty reached through a comN link straight to it and
// through a chain of links is one device with one lock, so a second port layer
// (another instance of the tool) is refused whichever way it comes, also as
// root, where the exclusive-open flag of a terminal stops nobody.

#include "PortNameMap.h"
#include "PtyPair.h"
#include "QtSerialPortLayer.h"
#include "TempConfigHome.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <unistd.h>

namespace {

constexpr int32_t kDirectPort = 90;
constexpr int32_t kChainedPort = 91;
const char* const kAppName = "tqm6c250";

// Lock files of this process's devices other than the one expected.
QStringList locksOfLinks(const QString& configPath) {
    QString mangled = configPath;
    mangled.replace(QLatin1Char('/'), QLatin1Char('_'));
    QStringList found;
    for (const char* folder : {"/var/lock", "/run/lock", "/tmp", "/var/tmp"})
        for (const QString& entry :
             QDir(QLatin1String(folder)).entryList({QStringLiteral("LCK..*")}, QDir::Files))
            if (entry.contains(mangled))
                found << entry;
    return found;
}

} // namespace

class TestDeviceOwner : public QObject {
    Q_OBJECT
private slots:
    void secondOwnerIsRefusedWhicheverWayItComes_data();
    void secondOwnerIsRefusedWhicheverWayItComes();
    void stampFollowsThePresentDevices();
};

void TestDeviceOwner::secondOwnerIsRefusedWhicheverWayItComes_data() {
    QTest::addColumn<int>("firstPort");
    QTest::addColumn<int>("secondPort");
    QTest::newRow("direct first, then through two links") << kDirectPort << kChainedPort;
    QTest::newRow("through two links first, then direct") << kChainedPort << kDirectPort;
    QTest::newRow("through two links twice") << kChainedPort << kChainedPort;
}

void TestDeviceOwner::secondOwnerIsRefusedWhicheverWayItComes() {
    QFETCH(int, firstPort);
    QFETCH(int, secondPort);
    qInfo("running as %s", ::geteuid() == 0 ? "root" : "an ordinary user");
    TempConfigHome config;
    PtyPair pty;
    QVERIFY(pty.isOpen());
    const PortNameMap map(QString::fromLatin1(kAppName));
    QVERIFY(map.createLink(kDirectPort, pty.slavePath()));
    // COM91 -> by-id -> by-path -> the pty, as a /dev/serial/by-id link beside a COM link.
    const QString byPath = config.path() + QStringLiteral("/by-path");
    const QString byId = config.path() + QStringLiteral("/by-id");
    QVERIFY(QFile::link(pty.slavePath(), byPath));
    QVERIFY(QFile::link(byPath, byId));
    QVERIFY(map.createLink(kChainedPort, byId));
    QCOMPARE(QFileInfo(map.linkPath(kChainedPort)).symLinkTarget(), byId);

    QtSerialPortLayer first(map);
    QtSerialPortLayer second(map);
    QCOMPARE(first.sio_open(firstPort), 0);
    const QString lock = SerialLockFile(pty.slavePath());
    QVERIFY2(!lock.isEmpty(), "no lock file named after the device itself");
    QVERIFY2(locksOfLinks(config.path()).isEmpty(),
             qPrintable(locksOfLinks(config.path()).join(QLatin1Char(' '))));

    QCOMPARE(second.sio_open(secondPort), int32_t(SerialPortLayer::SioOpenFail));
    // The first owner still has the line to itself.
    QCOMPARE(first.sio_write(firstPort, "ok", 2), 2);
    QCOMPARE(pty.readExactly(2), QByteArray("ok"));
    QVERIFY(pty.write("back"));
    QTest::qWait(100);
    char buf[8] = {};
    QCOMPARE(first.sio_read(firstPort, buf, sizeof buf), 4);
    QCOMPARE(QByteArray(buf, 4), QByteArray("back"));

    // Once the first lets go, the lock goes with it and the other may open.
    QCOMPARE(first.sio_close(firstPort), 0);
    QVERIFY(!QFileInfo::exists(lock));
    QCOMPARE(second.sio_open(secondPort), 0);
    QCOMPARE(first.sio_open(firstPort), int32_t(SerialPortLayer::SioOpenFail));
}

void TestDeviceOwner::stampFollowsThePresentDevices() {
    TempConfigHome config;
    PtyPair pty;
    PtyPair other;
    QVERIFY(pty.isOpen() && other.isOpen());
    const PortNameMap map(QString::fromLatin1(kAppName));
    QtSerialPortLayer layer(map);

    const uint64_t none = layer.presentDevicesStamp();
    QCOMPARE(layer.presentDevicesStamp(), none); // nothing changed, nothing seen
    QVERIFY(map.createLink(kDirectPort, pty.slavePath()));
    const uint64_t plugged = layer.presentDevicesStamp();
    QVERIFY(plugged != none);
    QCOMPARE(layer.presentDevicesStamp(), plugged);

    // The same number on another device is another set.
    QVERIFY(map.createLink(kDirectPort, other.slavePath()));
    QVERIFY(layer.presentDevicesStamp() != plugged);
    // A link that points nowhere is no device.
    QVERIFY(map.createLink(kDirectPort, config.path() + QStringLiteral("/unplugged")));
    QCOMPARE(layer.presentDevicesStamp(), none);
    QVERIFY(map.createLink(kDirectPort, pty.slavePath()));
    QCOMPARE(layer.presentDevicesStamp(), plugged);
    // An open port leaves the stamp as it was: it looks, it does not open.
    QCOMPARE(layer.sio_open(kDirectPort), 0);
    QCOMPARE(layer.presentDevicesStamp(), plugged);
    QVERIFY(map.removeLink(kDirectPort));
    QCOMPARE(layer.presentDevicesStamp(), none);

    // A figure, not a bound: what a look costs each time the port list is used.
    constexpr int kLooks = 200;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < kLooks; ++i)
        static_cast<void>(layer.presentDevicesStamp());
    qInfo("one look at the devices of ports 1-100: %.1f us",
          static_cast<double>(clock.nsecsElapsed()) / kLooks / 1000.0);
}

QTEST_GUILESS_MAIN(TestDeviceOwner)
#include "tst_deviceowner.moc"
