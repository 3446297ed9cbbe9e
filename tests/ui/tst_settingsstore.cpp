#include "SettingsStore.h"
#include "UiFixture.h"

// The store on its own: where it keeps the positions and what it reads back.
class tst_SettingsStore : public QObject {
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

private:
    TempSettingsFolder folder_;
};

QTEST_MAIN(tst_SettingsStore)
#include "tst_settingsstore.moc"
