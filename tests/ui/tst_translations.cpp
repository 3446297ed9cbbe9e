// Qt's own texts in the interface's language, from the catalogues Debian's
// qt6-translations-l10n installs: the expected texts are that catalogue's.

#include "Translations.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

// Builds a new box on each call, so the texts are looked up with whatever translation is installed
// at that moment.
QStringList ButtonTexts() {
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    return {box.button(QDialogButtonBox::Ok)->text(), box.button(QDialogButtonBox::Cancel)->text()};
}

// The text box context menu's entries, shortcuts left off.
QStringList ContextMenuTexts() {
    QLineEdit edit;
    // The caller owns the returned menu. Declared after the line edit, it is destroyed first,
    // while the widget it belongs to still exists.
    const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList texts;
    // An entry such as "&Undo", a tab and "Ctrl+Z" gives "&Undo"; one without a tab is kept whole.
    // Separators would only add empty texts.
    for (const QAction* action : menu->actions())
        if (!action->isSeparator())
            texts << action->text().section(QLatin1Char('\t'), 0, 0);
    return texts;
}

const QStringList kEnglishButtons{"OK", "Cancel"};

} // namespace

// An installed translation acts on the whole application, so one left behind by a test would
// change the texts the next test sees.
class TestTranslations : public QObject {
    Q_OBJECT

private slots:
    void languageFromCode_data();
    void languageFromCode();
    void chineseQtTexts();
    void englishNeedsNoCatalogue();
    void missingCatalogueLeavesEnglishAndSaysWhy();
};

void TestTranslations::languageFromCode_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("language"); // -1: none
    QTest::newRow("zh_CN") << "zh_CN" << int(Translations::Language::Chinese);
    QTest::newRow("zh") << "zh" << int(Translations::Language::Chinese);
    QTest::newRow("en") << "en" << int(Translations::Language::English);
    QTest::newRow("de") << "de" << -1;
    QTest::newRow("empty") << "" << -1;
    QTest::newRow("upper case") << "EN" << -1;
}

void TestTranslations::languageFromCode() {
    QFETCH(QString, code);
    QFETCH(int, language);
    const std::optional<Translations::Language> found = Translations::fromCode(code);
    // An empty result becomes -1, which can stand for "none" only while no Language has that
    // value.
    QCOMPARE(found ? int(*found) : -1, language);
}

void TestTranslations::chineseQtTexts() {
    const QString file = Translations::qtCatalogueFolder() + QStringLiteral("/qtbase_zh_CN.qm");
    QVERIFY2(QFileInfo::exists(file), qPrintable(file + " missing: qt6-translations-l10n"));
    // The English starting point shows that the Chinese texts below come from install().
    QCOMPARE(ButtonTexts(), kEnglishButtons);
    {
        Translations chinese(Translations::Language::Chinese);
        QString problem;
        QVERIFY2(chinese.install(Translations::qtCatalogueFolder(), &problem), qPrintable(problem));
        // The extra parentheses keep the commas of the braced list from splitting the macro's
        // arguments.
        QCOMPARE(ButtonTexts(), (QStringList{"确定", "取消"}));
        QCOMPARE(ContextMenuTexts(), (QStringList{"撤消(&U)", "重做(&R)", "剪切(&T)", "复制(&C)",
                                                  "粘贴(&P)", "删除", "全选"}));
    }
    // Gone with the object that installed it.
    QCOMPARE(ButtonTexts(), kEnglishButtons);
}

void TestTranslations::englishNeedsNoCatalogue() {
    QTemporaryDir empty;
    Translations english(Translations::Language::English);
    QString problem;
    // The folder holds no catalogue, so success here means that English does not depend on one.
    QVERIFY(english.install(empty.path(), &problem));
    QVERIFY(problem.isEmpty());
    QCOMPARE(ButtonTexts(), kEnglishButtons);
    QCOMPARE(ContextMenuTexts().first(), QStringLiteral("&Undo"));
}

void TestTranslations::missingCatalogueLeavesEnglishAndSaysWhy() {
    QTemporaryDir empty;
    Translations chinese(Translations::Language::Chinese);
    QString problem;
    QVERIFY(!chinese.install(empty.path(), &problem));
    // The message has to name both the catalogue and the folder searched.
    QVERIFY2(problem.contains(QStringLiteral("qtbase_zh_CN")) && problem.contains(empty.path()),
             qPrintable(problem));
    // Compared while the object still lives, so a failed install itself must leave the texts
    // alone.
    QCOMPARE(ButtonTexts(), kEnglishButtons);
}

// The tests create widgets, which need the QApplication this macro sets up.
QTEST_MAIN(TestTranslations)
#include "tst_translations.moc"
