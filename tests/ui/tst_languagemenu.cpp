// The "语言 / Language" entry of the main window's context menu: it names both languages in
// themselves with the running one ticked, stores a choice in Config/Language for the next
// start and says so in both languages, leaves the window as it is, and reports a settings
// file it may not write instead of losing the choice silently.

#include "LanguageMenu.h"
#include "SettingsStore.h"
#include "UiTranslations.h"
#include "WindowRig.h"

#include <QContextMenuEvent>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QtTest>
#include <sys/stat.h>

namespace {

// The menu a right-click on a frame without a menu of its own ("站地址设置") opens, or null:
// the frame passes the request on to the window, as the window's free area does.
QMenu* openWindowMenu(QWidget* window) {
    auto* frame = window->findChild<QWidget*>(QStringLiteral("Frame5"));
    if (!frame)
        return nullptr;
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(4, 4),
                            frame->mapToGlobal(QPoint(4, 4)));
    QApplication::sendEvent(frame, &event);
    QMenu* found = nullptr;
    (void)QTest::qWaitFor(
        [&] { return (found = qobject_cast<QMenu*>(QApplication::activePopupWidget())); }, 5000);
    return found;
}

QMenu* languageSubmenu(QMenu* menu) {
    for (QAction* action : menu->actions()) {
        if (action->text() == LanguageMenu::kMenuText)
            return action->menu();
    }
    return nullptr;
}

QString storedLanguage(const QString& iniPath) {
    return QSettings(iniPath, QSettings::IniFormat)
        .value(QStringLiteral("Config/Language"))
        .toString();
}

} // namespace

class TestLanguageMenu : public QObject {
    Q_OBJECT

private slots:
    void entryNamesBothLanguages_data();
    void entryNamesBothLanguages();
    void choiceIsStoredForTheNextStart_data();
    void choiceIsStoredForTheNextStart();
    void aSettingsFileThatCannotBeWrittenIsReported();
    void theNextStartSpeaksTheChoice_data();
    void theNextStartSpeaksTheChoice();
    void startLanguageFromTheSettingsFile_data();
    void startLanguageFromTheSettingsFile();
    void theEnglishWindowSpeaksEnglish();
    void anEnglishLocaleLeavesTheWindowChinese();

private:
    TempConfigHome settings_;
};

void TestLanguageMenu::entryNamesBothLanguages_data() {
    QTest::addColumn<QString>("running");
    QTest::addColumn<QString>("ticked");
    QTest::newRow("Chinese window") << "zh"
                                    << "中文";
    QTest::newRow("English window") << "en"
                                    << "English";
}

void TestLanguageMenu::entryNamesBothLanguages() {
    QFETCH(QString, running);
    QFETCH(QString, ticked);
    const UiTranslations translations(*UiLanguageFromCode(running));
    FakePortWindow h;
    h.show();
    QMenu* menu = openWindowMenu(h.window);
    QVERIFY(menu);
    QMenu* languages = languageSubmenu(menu);
    QVERIFY2(languages, "no 语言 / Language entry");
    QStringList names;
    QStringList checked;
    for (QAction* action : languages->actions()) {
        names << action->text();
        if (action->isChecked())
            checked << action->text();
    }
    QCOMPARE(names, (QStringList{QStringLiteral("中文"), QStringLiteral("English")}));
    QCOMPARE(checked, QStringList{ticked});
    menu->close();
}

void TestLanguageMenu::choiceIsStoredForTheNextStart_data() {
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("saying");
    QTest::newRow("English") << "English"
                             << "en"
                             << "English from the next start";
    QTest::newRow("中文") << "中文"
                          << "zh"
                          << "Chinese from the next start";
}

void TestLanguageMenu::choiceIsStoredForTheNextStart() {
    QFETCH(QString, chosen);
    QFETCH(QString, stored);
    QFETCH(QString, saying);
    FakePortWindow h;
    h.show();
    const QString caption = h.control<QPushButton>("Command20")->text();
    QMenu* menu = openWindowMenu(h.window);
    QVERIFY(menu);
    QMenu* languages = languageSubmenu(menu);
    QVERIFY(languages);
    QAction* action = nullptr;
    for (QAction* a : languages->actions()) {
        if (a->text() == chosen)
            action = a;
    }
    QVERIFY(action);
    const int before = h.messages.messages.size();
    action->trigger();
    menu->close();

    QCOMPARE(storedLanguage(settings_.iniPath()), stored);
    QCOMPARE(h.messages.messages.size(), before + 1);
    const auto& message = h.messages.messages.last();
    QVERIFY2(message.text.contains(saying), qPrintable(message.text));
    QVERIFY2(message.text.contains(QStringLiteral("下次启动")), qPrintable(message.text));
    QCOMPARE(message.icon, MessageBoxService::Icon::Information);
    // Nothing changes before the next start.
    QCOMPARE(h.control<QPushButton>("Command20")->text(), caption);
    QCOMPARE(UiTranslations::running(), UiLanguage::Chinese);
}

void TestLanguageMenu::aSettingsFileThatCannotBeWrittenIsReported() {
    FakePortWindow h;
    h.show();
    // A FIFO where the settings file goes: the store leaves it alone.
    const QString path = settings_.iniPath();
    QFile::remove(path);
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    RecordingMessageBoxService messages;
    LanguageMenu language(h.window, messages);
    language.choose(UiLanguage::English);
    QCOMPARE(messages.messages.size(), 1);
    QCOMPARE(messages.messages[0].icon, MessageBoxService::Icon::Warning);
    QVERIFY2(messages.messages[0].text.contains(QStringLiteral("could not be saved")),
             qPrintable(messages.messages[0].text));
    QVERIFY(QFileInfo(path).exists() && !QFileInfo(path).isFile());
    QFile::remove(path);
}

void TestLanguageMenu::theNextStartSpeaksTheChoice_data() {
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("caption");
    QTest::newRow("English") << "en"
                             << "Read";
    QTest::newRow("Chinese") << "zh"
                             << "读取";
}

// The menu's choice, then a start as the program makes it: the language from the settings,
// its translation installed, the window built.
void TestLanguageMenu::theNextStartSpeaksTheChoice() {
    QFETCH(QString, chosen);
    QFETCH(QString, caption);
    {
        FakePortWindow first;
        first.show();
        RecordingMessageBoxService messages;
        LanguageMenu(first.window, messages).choose(*UiLanguageFromCode(chosen));
    }
    const UiTranslations translations(StartLanguage(QString()));
    QVERIFY(translations.complete());
    FakePortWindow next;
    next.show();
    QCOMPARE(next.control<QPushButton>("Command20")->text(), caption);
}

void TestLanguageMenu::startLanguageFromTheSettingsFile_data() {
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("commandLine");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no file") << QByteArray() << ""
                             << "zh";
    QTest::newRow("Language=en") << QByteArray("[Config]\nLanguage=en\n") << ""
                                 << "en";
    QTest::newRow("Language=zh") << QByteArray("[Config]\nLanguage=zh\n") << ""
                                 << "zh";
    QTest::newRow("Language=en, --lang zh") << QByteArray("[Config]\nLanguage=en\n") << "zh"
                                            << "zh";
    QTest::newRow("Language=de") << QByteArray("[Config]\nLanguage=de\n") << ""
                                 << "zh";
    QTest::newRow("Language as a list") << QByteArray("[Config]\nLanguage=en, zh\n") << ""
                                        << "zh";
    QTest::newRow("in another section") << QByteArray("[General]\nLanguage=en\n") << ""
                                        << "zh";
}

void TestLanguageMenu::startLanguageFromTheSettingsFile() {
    QFETCH(QByteArray, ini);
    QFETCH(QString, commandLine);
    QFETCH(QString, expected);
    QFile::remove(settings_.iniPath());
    // QSettings keeps a file it parsed while its size and time stay the same: each row's
    // file gets a comment line of its own length.
    static int row = 0;
    if (!ini.isEmpty())
        settings_.writeIni(ini + QByteArray(++row, ';') + '\n');
    QCOMPARE(UiLanguageCode(StartLanguage(commandLine)), expected);
}

// A start in English, through the window: its title, a caption, and the message of a
// request with the port closed.
void TestLanguageMenu::theEnglishWindowSpeaksEnglish() {
    const UiTranslations english(UiLanguage::English);
    FakePortWindow h;
    h.show();
    QCOMPARE(h.window->windowTitle(),
             QStringLiteral("TQM6C250 Configuration Tool WWW.EXAMPLE.COM V1.0"));
    QCOMPARE(h.control<QPushButton>("Command45")->text(), QStringLiteral("Read all"));
    h.click("Command29");
    QVERIFY(!h.messages.messages.isEmpty());
    QCOMPARE(h.messages.messages.last().text, QStringLiteral("The serial port is not open!"));
    QCOMPARE(h.messages.messages.last().title, QStringLiteral("TQM6C250 Configuration Tool"));
}

// Nothing asked, on a system set to English: the window stays what it always was.
void TestLanguageMenu::anEnglishLocaleLeavesTheWindowChinese() {
    QFile::remove(settings_.iniPath());
    const ScopedEnv lcAll("LC_ALL", "en_US.UTF-8");
    const ScopedEnv lang("LANG", "en_US.UTF-8");
    const ScopedEnv language("LANGUAGE", "en");
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const UiLanguage chosen = StartLanguage(QString());
    QLocale::setDefault(before);
    QCOMPARE(UiLanguageCode(chosen), QStringLiteral("zh"));
}

QTEST_MAIN(TestLanguageMenu)
#include "tst_languagemenu.moc"
