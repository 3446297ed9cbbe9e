/*
 * Checks the settings file as the store writes it and as it reads it back, with good files, odd
 * ones and a full disk. Where a test must know that a value reached the file, it reads through a
 * new SettingsStore or takes the raw bytes through folder_. init() points the settings at the
 * temporary folder_ and empties it before each test; the test of a full disk moves them elsewhere
 * and puts them back at its end.
 */
#include "SettingsStore.h"
#include "SmallFileSystem.h"
#include "TempConfigHome.h"

#include <QSettings>
#include <QtTest>

#include <sys/stat.h>

// The store on its own: where it keeps the positions and what it reads back.
class TestSettingsStore : public QObject {
    Q_OBJECT

private slots:
    void init() {
        folder_.activate();
        folder_.clear();
    }

    void writesDecimalTextUnderConfig() {
        SettingsStore store;
        store.writePosition(SettingsStore::kComPortKey, 3);
        store.writePosition(SettingsStore::kBaudrateKey, 11);
        const QByteArray ini = folder_.readIni();
        QVERIFY2(ini.contains("[Config]"), ini.constData());
        QVERIFY2(ini.contains("ComPort=3"), ini.constData());
        QVERIFY2(ini.contains("Baudrate=11"), ini.constData());
    }

    void readsBackWhatItWrote() {
        SettingsStore store;
        store.writePosition(SettingsStore::kBaudrateKey, 7);
        QCOMPARE(SettingsStore().readPosition(SettingsStore::kBaudrateKey, 12), 7);
        // A missing key gives 0; the second argument, 12, is not a default that comes back.
        QCOMPARE(SettingsStore().readPosition(SettingsStore::kComPortKey, 12), 0); // missing key
    }

    void applicationNameIsTheExecutablesBaseName() {
        QCOMPARE(SettingsStore::executableBaseName(), QStringLiteral("tst_settingsstore"));
        // Another name is another application, with settings of its own.
        SettingsStore renamed(QStringLiteral("renamed"));
        renamed.writePosition(SettingsStore::kBaudrateKey, 4);
        QCOMPARE(SettingsStore().readPosition(SettingsStore::kBaudrateKey, 12), 0);
        QCOMPARE(renamed.readPosition(SettingsStore::kBaudrateKey, 12), 4);
    }

    void textsRoundTrip() {
        SettingsStore store;
        store.writeText(SettingsStore::kComPortNameKey, QStringLiteral("COM91"));
        QCOMPARE(SettingsStore().readText(SettingsStore::kComPortNameKey), QStringLiteral("COM91"));
        QVERIFY2(folder_.readIni().contains("ComPortName=COM91"), folder_.readIni().constData());
        // Nothing the window writes is that long; such a text is not used.
        folder_.writeIni("[Config]\nComPortName=" + QByteArray(17, 'C') + "\n");
        QCOMPARE(SettingsStore().readText(SettingsStore::kComPortNameKey), QString());
    }

    void readsSeveralTextsInOnePass_data() {
        QTest::addColumn<QByteArray>("ini"); // empty: no file at all
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("all three")
            << QByteArray("[Config]\nComPortName=COM7\nComPort=2\nBaudrate=5\n")
            << QStringList{"COM7", "2", "5"};
        // The results follow the order of the keys asked for, not the file's, and a missing key
        // gives an empty text in its place, so each index still matches its key.
        QTest::newRow("some, in another order")
            << QByteArray("[Config]\nBaudrate=11\nComPortName=ttyUSB0\n")
            << QStringList{"ttyUSB0", "", "11"};
        // QSettings reads the unquoted comma in 1,2 as a list of two texts. The good Baudrate next
        // to the two bad values is still returned.
        QTest::newRow("a list and an overlong text are not texts")
            << QByteArray("[Config]\nComPortName=" + QByteArray(17, 'C') +
                          "\nComPort=1,2\nBaudrate=3\n")
            << QStringList{"", "", "3"};
        QTest::newRow("other section only")
            << QByteArray("[General]\nComPortName=COM7\nBaudrate=5\n") << QStringList{"", "", ""};
        QTest::newRow("no file") << QByteArray() << QStringList{"", "", ""};
        // The head's length plus the padding is kMaxFileBytes, and the line break adds one byte.
        // The valid entries stand first, so reading even a part of the file would show.
        const QByteArray head = "[Config]\nComPortName=COM7\nComPort=2\nBaudrate=5\nJunk=";
        QTest::newRow("1 MiB and one byte: nothing read")
            << head + QByteArray(int(SettingsStore::kMaxFileBytes) - int(head.size()), 'x') + "\n"
            << QStringList{"", "", ""};
    }

    void readsSeveralTextsInOnePass() {
        QFETCH(QByteArray, ini);
        QFETCH(QStringList, expected);
        // An empty file would be another case than no file, so writeIni() is not called for it.
        if (!ini.isEmpty())
            folder_.writeIni(ini);
        const QStringList keys = {SettingsStore::kComPortNameKey, SettingsStore::kComPortKey,
                                  SettingsStore::kBaudrateKey};
        SettingsStore store;
        QCOMPARE(store.readTexts(keys), expected);
        // The same as one read a key.
        for (int i = 0; i < keys.size(); ++i)
            QCOMPARE(SettingsStore().readText(keys[i]), expected[i]);
    }

    void fileIsWhereQSettingsKeepsItsUserFiles() {
        QCOMPARE(SettingsStore().filePath(), folder_.iniPath());
    }

    void fileThatIsNotASaneFileIsLeftAlone_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("folder") << "folder";
        QTest::newRow("1 MiB and one byte") << "big";
        QTest::newRow("link that points nowhere") << "dangling";
    }

    // Each row puts something at the settings path that must be neither read nor changed. The
    // store is asked to read, write twice and read again, and then the thing must be found as it
    // was.
    void fileThatIsNotASaneFileIsLeftAlone() {
        QFETCH(QString, kind);
        const QString ini = folder_.iniPath();
        QVERIFY(QDir().mkpath(QFileInfo(ini).path()));
        const QByteArray head = "[Config]\nBaudrate=5\nJunk=";
        const QByteArray big =
            head + QByteArray(int(SettingsStore::kMaxFileBytes) - int(head.size()), 'x') + "\n";
        if (kind == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(QFile::encodeName(ini).constData(), 0600), 0);
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(ini));
        } else if (kind == QLatin1String("big")) {
            folder_.writeIni(big);
            QCOMPARE(QFileInfo(ini).size(), SettingsStore::kMaxFileBytes + 1);
        } else {
            // Just the link is made; its target stays missing. A write through the link would
            // create the target, which is checked below.
            QVERIFY(QFile::link(ini + QStringLiteral(".gone"), ini));
        }

        SettingsStore store;
        QCOMPARE(store.readPosition(SettingsStore::kBaudrateKey, 12), 0); // not 5: not read
        store.writePosition(SettingsStore::kBaudrateKey, 7);
        store.writeText(SettingsStore::kComPortNameKey, QStringLiteral("COM3"));
        QCOMPARE(store.readPosition(SettingsStore::kBaudrateKey, 12), 0);

        const QFileInfo after(ini);
        if (kind == QLatin1String("fifo")) {
            struct stat st {};
            // lstat() looks at the entry itself and does not open it; opening a FIFO could wait
            // for a partner.
            QCOMPARE(::lstat(QFile::encodeName(ini).constData(), &st), 0);
            QVERIFY(S_ISFIFO(st.st_mode));
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(after.isDir());
            QVERIFY(QDir(ini).isEmpty());
        } else if (kind == QLatin1String("big")) {
            QCOMPARE(folder_.readIni(), big);
        } else {
            QVERIFY(after.isSymLink());
            QVERIFY(!QFileInfo::exists(ini + QStringLiteral(".gone")));
        }
        // The System flag makes the list include FIFOs and broken links, Hidden the dot files. One
        // entry means that no temporary or lock file was left beside it.
        QCOMPARE(
            QDir(QFileInfo(ini).path())
                .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden),
            QStringList{QFileInfo(ini).fileName()});
        clearPath(ini);
    }

    void fileOfExactlyTheLimitIsUsed() {
        const QByteArray head = "[Config]\nBaudrate=5\nJunk=";
        // The 1 taken off makes room for the line break: head, padding and break come to
        // kMaxFileBytes exactly, the largest size still read.
        folder_.writeIni(
            head + QByteArray(int(SettingsStore::kMaxFileBytes) - head.size() - 1, 'x') + "\n");
        QCOMPARE(QFileInfo(folder_.iniPath()).size(), SettingsStore::kMaxFileBytes);
        SettingsStore store;
        QCOMPARE(store.readPosition(SettingsStore::kBaudrateKey, 12), 5);
        store.writePosition(SettingsStore::kBaudrateKey, 6);
        QCOMPARE(folder_.value(SettingsStore::kBaudrateKey), QStringLiteral("6"));
    }

    // A full disk: the file keeps what it held, and the write says it failed.
    void fullDiskKeepsTheOldFile() {
        SmallFileSystem fs(64);
        if (!fs.mounted())
            QSKIP(qPrintable(fs.skipReason()));
        // This setting holds for the whole process, so activate() at the end brings back the
        // temporary folder.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, fs.path(QString()));
        SettingsStore store;
        QVERIFY(store.writeTexts({{SettingsStore::kComPortNameKey, QStringLiteral("COM91")},
                                  {SettingsStore::kBaudrateKey, QStringLiteral("5")}}));
        QFile file(store.filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        file.close();
        QVERIFY(before.contains("COM91"));
        QVERIFY(fs.fill());

        // Both keys go in one call, and neither may change when it fails: the whole file is
        // compared, not just the name.
        QVERIFY(!store.writeTexts({{SettingsStore::kComPortNameKey, QStringLiteral("COM92")},
                                   {SettingsStore::kBaudrateKey, QStringLiteral("6")}}));
        // The file is opened again by its path, so a file put in the old one's place would be read
        // here.
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
        QCOMPARE(store.readText(SettingsStore::kComPortNameKey), QStringLiteral("COM91"));
        // No copy of the settings is left behind, however often it fails.
        QVERIFY(!store.writeTexts({{SettingsStore::kBaudrateKey, QStringLiteral("7")}}));
        const QDir folder = QFileInfo(store.filePath()).dir();
        QCOMPARE(
            folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            QStringList{QFileInfo(store.filePath()).fileName()});
        folder_.activate();
    }

private:
    // isDir() follows a link, so a link to a folder is sorted out first: the link itself is
    // removed and not the contents of the folder behind it. A FIFO and a broken link go through
    // remove() too.
    static void clearPath(const QString& path) {
        if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink())
            QDir(path).removeRecursively();
        else
            QFile::remove(path);
    }

    TempConfigHome folder_;
};

QTEST_MAIN(TestSettingsStore)
#include "tst_settingsstore.moc"
