/*
 * Checks how a COM number becomes a device path. A symbolic link comN in the program's ports
 * folder, below the user's configuration folder, decides first; without one a fixed default map
 * answers, and a number outside that map yields an empty path. The map object carries no links
 * itself: they live on disk, so any map made with the same program name sees them. The tests move
 * the configuration folder to a temporary place before they make or read links.
 */
#include "PortNameMap.h"
#include "TempConfigHome.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestPortNameMap : public QObject {
    Q_OBJECT
private slots:
    void defaultMapWithoutLinks_data();
    void defaultMapWithoutLinks();
    void linkWinsOverDefaultMap();
    void linkBeyondDefaultMap();
    void danglingLinkStillNamesItsTarget();
    void createLinkReplacesEarlierLink();
    void linkFolderFollowsConfigHome_data();
    void linkFolderFollowsConfigHome();
};

// The rows are the ends of three blocks: 1 to 16 give ttyS from 0, 17 to 48 ttyUSB from 0, and 49
// to 80 ttyACM from 0. COM48, for instance, is 48 - 17 = 31, hence ttyUSB31.
void TestPortNameMap::defaultMapWithoutLinks_data() {
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("device");
    QTest::newRow("COM1") << 1 << "/dev/ttyS0";
    QTest::newRow("COM16") << 16 << "/dev/ttyS15";
    QTest::newRow("COM17") << 17 << "/dev/ttyUSB0";
    QTest::newRow("COM48") << 48 << "/dev/ttyUSB31";
    QTest::newRow("COM49") << 49 << "/dev/ttyACM0";
    QTest::newRow("COM80") << 80 << "/dev/ttyACM31";
    QTest::newRow("COM81") << 81 << QString();
    QTest::newRow("COM100") << 100 << QString();
    QTest::newRow("COM0") << 0 << QString();
    QTest::newRow("COM-1") << -1 << QString();
}

void TestPortNameMap::defaultMapWithoutLinks() {
    QFETCH(int, port);
    QFETCH(QString, device);
    TempConfigHome config;
    QVERIFY(config.isValid());
    const PortNameMap map(QStringLiteral("tqm6c250"));
    QVERIFY(QDir().mkpath(map.linkFolder())); // an existing but empty folder
    QCOMPARE(map.devicePath(port), device);
    QCOMPARE(PortNameMap::defaultDevicePath(port), device);
}

void TestPortNameMap::linkWinsOverDefaultMap() {
    TempConfigHome config;
    const PortNameMap map(QStringLiteral("tqm6c250"));
    const QString device = config.path() + QStringLiteral("/virtual-port");
    QFile file(device);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    QVERIFY(map.createLink(1, device));
    // Read from the disk and not through the map, which pins down the folder and the lower-case
    // link name that the map must use.
    QCOMPARE(QFileInfo(config.path() + QStringLiteral("/tqm6c250/ports/com1")).symLinkTarget(),
             device);
    QCOMPARE(map.devicePath(1), device);
    // A link counts for its own number only; port 2 keeps its default.
    QCOMPARE(map.devicePath(2), QStringLiteral("/dev/ttyS1"));

    QVERIFY(map.removeLink(1));
    QCOMPARE(map.devicePath(1), QStringLiteral("/dev/ttyS0"));
    QVERIFY(map.removeLink(1)); // nothing left to remove is not a failure
}

void TestPortNameMap::linkBeyondDefaultMap() {
    TempConfigHome config;
    const PortNameMap map(QStringLiteral("tqm6c250"));
    QVERIFY(map.createLink(95, QStringLiteral("/dev/null")));
    QCOMPARE(map.devicePath(95), QStringLiteral("/dev/null"));
    // The link for 95 does not stretch the default map, which ends at 80.
    QCOMPARE(map.devicePath(96), QString());
}

void TestPortNameMap::danglingLinkStillNamesItsTarget() {
    // Falling back to /dev/ttyS0 would open a different device than the user set up.
    TempConfigHome config;
    const PortNameMap map(QStringLiteral("tqm6c250"));
    // This path is never created, so the link made next points nowhere.
    const QString gone = config.path() + QStringLiteral("/unplugged");
    QVERIFY(map.createLink(1, gone));
    QCOMPARE(map.devicePath(1), gone);
    QVERIFY(map.removeLink(1));
    // isSymLink looks at the link itself. An exists() check would follow it and report false even
    // if the dangling link were still there.
    QVERIFY(!QFileInfo(map.linkPath(1)).isSymLink());
}

void TestPortNameMap::createLinkReplacesEarlierLink() {
    TempConfigHome config;
    const PortNameMap map(QStringLiteral("tqm6c250"));
    QVERIFY(map.createLink(90, QStringLiteral("/dev/pts/101")));
    // A symbolic link cannot be created over an existing name, so the earlier one has to give way
    // first.
    QVERIFY(map.createLink(90, QStringLiteral("/dev/pts/102")));
    QCOMPARE(map.devicePath(90), QStringLiteral("/dev/pts/102"));
    // Port numbers start at 1, and a link for 0 is refused.
    QCOMPARE(map.createLink(0, QStringLiteral("/dev/pts/102")), false);
}

void TestPortNameMap::linkFolderFollowsConfigHome_data() {
    QTest::addColumn<QString>("appName");
    QTest::addColumn<QByteArray>("xdgConfigHome");  // a null value unsets it
    QTest::addColumn<QString>("expectedUnderHome"); // "" when under xdgConfigHome instead

    QTest::newRow("XDG_CONFIG_HOME set") << "tqm6c250" << QByteArray("@/xdg") << "";
    QTest::newRow("XDG_CONFIG_HOME unset") << "tqm6c250" << QByteArray() << ".config";
    QTest::newRow("XDG_CONFIG_HOME empty") << "tqm6c250" << QByteArray("") << ".config";
    // The XDG base directory rules call for absolute paths, so a relative value is ignored and
    // .config below HOME is used, as for an empty one.
    QTest::newRow("XDG_CONFIG_HOME relative") << "tqm6c250" << QByteArray("rel/xdg") << ".config";
    QTest::newRow("other program") << "tqm6c250-sim" << QByteArray("@/xdg") << "";
}

void TestPortNameMap::linkFolderFollowsConfigHome() {
    QFETCH(QString, appName);
    QFETCH(QByteArray, xdgConfigHome);
    QFETCH(QString, expectedUnderHome);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString home = root.path() + QStringLiteral("/home");
    ScopedEnv homeEnv("HOME", QFile::encodeName(home));
    // The temporary folder is not known when the rows are built, so @ stands for it: with a root
    // of /tmp/r, @/xdg becomes /tmp/r/xdg.
    if (xdgConfigHome.startsWith('@'))
        xdgConfigHome = QFile::encodeName(root.path()) + xdgConfigHome.mid(1);
    ScopedEnv xdgEnv("XDG_CONFIG_HOME", xdgConfigHome);

    const QString configRoot = expectedUnderHome.isEmpty()
                                   ? QFile::decodeName(xdgConfigHome)
                                   : home + QLatin1Char('/') + expectedUnderHome;
    const QString folder = configRoot + QLatin1Char('/') + appName + QStringLiteral("/ports");

    // Both variables must be set before the map is made and asked for its folder.
    const PortNameMap map(appName);
    QCOMPARE(map.linkFolder(), folder);
    QCOMPARE(map.linkPath(7), folder + QStringLiteral("/com7"));

    // The link made through the map is the one that a map of the same program reads.
    QVERIFY(map.createLink(7, QStringLiteral("/dev/ttyUSB3")));
    // The test made none of these folders, so the map had to create the whole path.
    QVERIFY(QFileInfo(folder + QStringLiteral("/com7")).isSymLink());
    QCOMPARE(PortNameMap(appName).devicePath(7), QStringLiteral("/dev/ttyUSB3"));
    // Another program name means another folder without links, so port 7 falls back to its
    // default, ttyS6.
    QCOMPARE(PortNameMap(appName + QStringLiteral("-other")).devicePath(7),
             QStringLiteral("/dev/ttyS6"));
}

QTEST_GUILESS_MAIN(TestPortNameMap)
#include "tst_portnamemap.moc"
