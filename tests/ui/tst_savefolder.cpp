/*
 * Checks which folder a save dialog starts in and how the choice carries over to the next one. The
 * tests put a folder into the settings, directly or through remember(), and then ask a newly built
 * SaveFolder, so what is remembered passes through the SettingsStore and not through the object.
 * init() empties the settings before each test, while the folders under files_ stay. The last test
 * goes through a real file dialog, which a timer answers while the call waits.
 */
#include "SaveFolder.h"
#include "SettingsStore.h"
#include "TempConfigHome.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

// Where the save dialogs open: the folder saved into last, else the user's own
// files, never the program's folder.
class TestSaveFolder : public QObject {
    Q_OBJECT

private slots:
    void init();
    void folderFromStored_data();
    void folderFromStored();
    void missingFallbackGivesHome();
    void rememberedFolderServesTheNextDialog();
    void cancelledOrProgramFolderChoiceKeepsTheLastFolder_data();
    void cancelledOrProgramFolderChoiceKeepsTheLastFolder();
    void suggestedPath_data();
    void suggestedPath();
    void dialogOpensInLastFolderAndKeepsTheChosenOne();

private:
    QString path(const QString& name) const { return files_.filePath(name); }
    SaveFolder saveFolder(SettingsStore& store) const {
        return SaveFolder(store, path("documents"), path("program"));
    }

    TempConfigHome config_;
    QTemporaryDir files_;
};

void TestSaveFolder::init() {
    config_.activate();
    config_.clear();
    // mkpath() also succeeds for a folder that is already there from the test before. "gone" and
    // "no-documents" are not made, as tests need them missing.
    for (const char* name : {"documents", "program", "exports", "other"})
        QVERIFY(QDir(files_.path()).mkpath(QLatin1String(name)));
}

void TestSaveFolder::folderFromStored_data() {
    QTest::addColumn<QString>("stored"); // "<x>" is a folder of the test's own
    QTest::addColumn<QString>("expected");
    QTest::newRow("nothing stored") << QString() << "<documents>";
    QTest::newRow("the last folder") << "<exports>"
                                     << "<exports>";
    QTest::newRow("a folder gone since") << "<gone>"
                                         << "<documents>";
    QTest::newRow("a relative path") << "exports"
                                     << "<documents>";
    // This folder exists and its path is absolute, so it is refused for being the program's own.
    QTest::newRow("the program's folder") << "<program>"
                                          << "<documents>";
    QTest::newRow("a file, not a folder") << "<exports/a.csv>"
                                          << "<documents>";
}

void TestSaveFolder::folderFromStored() {
    QFETCH(QString, stored);
    QFETCH(QString, expected);
    QFile file(path("exports/a.csv"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // Drops the first and last character and puts the rest under files_: "<exports/a.csv>" becomes
    // the full path of that file. A text without "<" stays as it is, which keeps "exports"
    // relative.
    const auto expand = [this](QString text) {
        if (text.startsWith('<'))
            text = path(text.mid(1, text.size() - 2));
        return text;
    };
    const QString storedPath = expand(stored);
    if (!storedPath.isEmpty())
        config_.writeIni(QStringLiteral("[Config]\nSaveFolder=%1\n").arg(storedPath).toUtf8());
    SettingsStore store;
    QCOMPARE(saveFolder(store).folder(), expand(expected));
}

void TestSaveFolder::missingFallbackGivesHome() {
    SettingsStore store;
    SaveFolder folder(store, path("no-documents"), path("program"));
    QCOMPARE(folder.folder(), QDir::homePath());
}

void TestSaveFolder::rememberedFolderServesTheNextDialog() {
    SettingsStore store;
    // remember() takes the chosen file's path and keeps its folder; the file need not exist, and
    // none is made here.
    saveFolder(store).remember(path("exports/trend-20261231.csv"));
    QCOMPARE(QDir::fromNativeSeparators(config_.value(SaveFolder::kKey)), path("exports"));
    // A later dialog, even of another run, opens there.
    SettingsStore later;
    QCOMPARE(saveFolder(later).folder(), path("exports"));
    // The other settings stay.
    store.writeText(SettingsStore::kLanguageKey, QStringLiteral("en"));
    saveFolder(store).remember(path("other/x.png"));
    QCOMPARE(config_.value(SettingsStore::kLanguageKey), QStringLiteral("en"));
    // The later store was made before this second remember() and has already been read once, so it
    // must look again and not keep its first answer.
    QCOMPARE(saveFolder(later).folder(), path("other"));
}

void TestSaveFolder::cancelledOrProgramFolderChoiceKeepsTheLastFolder_data() {
    QTest::addColumn<QString>("chosen");
    QTest::newRow("cancelled") << QString();
    QTest::newRow("into the program's folder") << "program/x.csv";
}

void TestSaveFolder::cancelledOrProgramFolderChoiceKeepsTheLastFolder() {
    QFETCH(QString, chosen);
    SettingsStore store;
    saveFolder(store).remember(path("exports/first.csv"));
    // path() would turn an empty name into a real path, so the cancelled case passes an empty text
    // itself.
    saveFolder(store).remember(chosen.isEmpty() ? QString() : path(chosen));
    QCOMPARE(saveFolder(store).folder(), path("exports"));
}

void TestSaveFolder::suggestedPath_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("a bare name") << "monitor.txt"
                                 << "<documents>/monitor.txt";
    QTest::newRow("a path of the caller's") << "<other>/mine.txt"
                                            << "<other>/mine.txt";
}

void TestSaveFolder::suggestedPath() {
    QFETCH(QString, name);
    QFETCH(QString, expected);
    const QString prefix = files_.path() + '/';
    name.replace('<', prefix).remove('>');
    expected.replace('<', prefix).remove('>');
    SettingsStore store;
    QCOMPARE(saveFolder(store).suggestedPath(name), expected);
}

// The dialog the windows call: it opens in the folder chosen last, and a file chosen
// in another folder makes that one the next dialog's.
void TestSaveFolder::dialogOpensInLastFolderAndKeepsTheChosenOne() {
    SettingsStore store;
    store.writeText(SaveFolder::kKey, path("exports"));
    QString openedIn;
    QString proposed;
    const auto answer = [&](const QString& file) {
        // The timer is set before the dialog opens, because AskSaveFileName() returns only once
        // the dialog is closed; the timer fires in the dialog's own event loop. The file name is
        // copied, as the reference it came from is to a temporary that is gone by then.
        QTimer::singleShot(0, this, [&, file] {
            QFileDialog* dialog = nullptr;
            for (QWidget* window : QApplication::topLevelWidgets())
                dialog = dialog ? dialog : qobject_cast<QFileDialog*>(window);
            QVERIFY(dialog);
            openedIn = dialog->directory().absolutePath();
            proposed = dialog->selectedFiles().value(0);
            dialog->selectFile(file);
            // accept() is protected in QFileDialog, so it is called by name through the
            // meta-object.
            QMetaObject::invokeMethod(dialog, "accept");
        });
    };
    answer(path("other/second.csv"));
    // DontUseNativeDialog makes Qt's own dialog, a widget that the timer can find among the
    // top-level windows.
    const QString chosen =
        AskSaveFileName(nullptr, QStringLiteral("导出CSV"), QStringLiteral("trend.csv"),
                        QStringLiteral("*.csv"), QFileDialog::DontUseNativeDialog);
    QCOMPARE(openedIn, path("exports"));
    QCOMPARE(proposed, path("exports/trend.csv"));
    QCOMPARE(chosen, path("other/second.csv"));
    QCOMPARE(SaveFolder(store).folder(), path("other"));
}

QTEST_MAIN(TestSaveFolder)
#include "tst_savefolder.moc"
