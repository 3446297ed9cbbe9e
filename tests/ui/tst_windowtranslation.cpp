// The English translation of the window: the .ts in the repository is complete (every text
// translated, nothing left from texts that are gone) and matches the sources as lupdate reads
// them now; the English keeps every placeholder and the blank after a prefix; the built-in
// .qm gives the field engineer's words; and without a translation every text stays the
// Chinese it is written in.

#include "FrameCodec.h"
#include "ModbusException.h"
#include "NumberReading.h"
#include "PortNotices.h"
#include "ReplyDecoder.h"
#include "Requests.h"
#include "UiLanguage.h"
#include "UiTranslations.h"
#include "ValueTexts.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

// One message of a .ts file with the context it stands in. The tests take an empty type as a
// finished translation and report a message with any other type.
struct TsMessage {
    QString context;
    QString source;
    QString comment;
    QString translation;
    QString type; // "unfinished", "vanished", "obsolete" or empty
    // Names a message in a failure list, for example "frmMainControls 设置 (full caption)". The
    // comment is part of it because two messages of one context may share the source and differ
    // only there.
    QString where() const {
        return context + QLatin1Char(' ') + source +
               (comment.isEmpty() ? QString() : " (" + comment + ")");
    }
};

// Reads the file as a stream and returns its messages in file order. Failure to open or parse it
// is told through error, which is left untouched on success, so the caller passes an empty string
// and checks it before using the list. After a parse error the list still holds what was read up
// to that point.
QList<TsMessage> readTs(const QString& path, QString& error) {
    QList<TsMessage> messages;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return messages;
    }
    QXmlStreamReader xml(&file);
    QString context;
    TsMessage message;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const auto name = xml.name();
        if (name == QLatin1String("name")) {
            // The name stands before the messages of its context, so it holds for each message
            // until the next name element.
            context = xml.readElementText();
        } else if (name == QLatin1String("message")) {
            // Starts again from blank fields; otherwise a message without a comment would keep the
            // one of the message before it.
            message = TsMessage{context, {}, {}, {}, {}};
        } else if (name == QLatin1String("source")) {
            message.source = xml.readElementText();
        } else if (name == QLatin1String("comment")) {
            message.comment = xml.readElementText();
        } else if (name == QLatin1String("translation")) {
            // The attributes have to be fetched before readElementText(), which moves the reader
            // on to the end tag.
            message.type = xml.attributes().value(QLatin1String("type")).toString();
            // By default readElementText() raises an error on a child element, so a plural message
            // with its separate forms ends the parse with an error instead of passing with half a
            // text.
            message.translation = xml.readElementText();
            // The message is stored as soon as its translation is read. A source or comment
            // standing after the translation would be lost, and a message without a translation
            // element is not listed at all.
            messages << message;
        }
    }
    if (xml.hasError())
        error = xml.errorString();
    return messages;
}

// Collects the distinct arg() markers of a text. As a set it ignores order and repetition, so a
// translation may turn "%1 of %2" into "%2: %1", while %1 against %L1 counts as a difference.
QSet<QString> placeholders(const QString& text) {
    static const QRegularExpression marker(QStringLiteral("%L?\\d+"));
    QSet<QString> found;
    for (auto it = marker.globalMatch(text); it.hasNext();)
        found.insert(it.next().captured());
    return found;
}

// The build has to define the macro as a quoted string literal, since QStringLiteral accepts
// nothing else.
QString tsPath() {
    return QStringLiteral(TQM_TS_FILE);
}

} // namespace

// Qt Test runs the private slots in the order declared and calls a slot ending in _data first to
// fill the rows of its test. Translations are installed through local UiTranslations objects, so
// that each test leaves the application in Chinese for the next one.
class TestWindowTranslation : public QObject {
    Q_OBJECT

private slots:
    void tsIsComplete();
    void tsMatchesTheSources();
    void englishKeepsPlaceholdersAndBlanks();
    void englishTexts_data();
    void englishTexts();
    void protocolNoticesInEnglish();
    void exceptionNamesAreTheStandardOnes_data();
    void exceptionNamesAreTheStandardOnes();
    void withoutTranslationTheChineseStays();
    void windowNoticesInEnglish();
    void qtTextsFollowTheLanguage_data();
    void qtTextsFollowTheLanguage();
    void chosenLanguage_data();
    void chosenLanguage();
    void runningLanguageFollowsTheTranslations();
};

// Judges the file as it stands, without running lupdate, and gathers every offending message
// before it fails, so one run shows the whole list.
void TestWindowTranslation::tsIsComplete() {
    QString error;
    const QList<TsMessage> messages = readTs(tsPath(), error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // Without this check, a file from which no message could be read would pass, because the loop
    // would have nothing to object to.
    QVERIFY(!messages.isEmpty());
    QStringList wrong;
    for (const TsMessage& m : messages) {
        // Both conditions are needed: a message can be marked finished and hold only blanks, and a
        // vanished one still carries its old text.
        if (!m.type.isEmpty() || m.translation.trimmed().isEmpty())
            wrong << m.where() + QStringLiteral(" [") + (m.type.isEmpty() ? "empty" : m.type) + "]";
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
}

// lupdate over the sources of today, on a copy: a text marked in the code but missing from
// the .ts comes out unfinished, a text of the .ts that the code no longer has comes out
// vanished.
void TestWindowTranslation::tsMatchesTheSources() {
    // lupdate rewrites the file it is given, so it works in a directory that is removed again at
    // the end of the test.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString copy = dir.filePath(QStringLiteral("copy.ts"));
    QVERIFY(QFile::copy(tsPath(), copy));
    // QFile::copy() takes over the permissions as well, so the copy of a write-protected file
    // could not be updated by lupdate.
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
    QProcess lupdate;
    // Errors and ordinary messages arrive in one stream, so the failure text below shows both.
    lupdate.setProcessChannelMode(QProcess::MergedChannels);
    // The sources are handed over as a list file, marked by the "@" that the compiler joins to the
    // macro's literal. The arguments go to the program one by one and not through a shell, so a
    // path with blanks stays whole.
    lupdate.start(QStringLiteral(TQM_LUPDATE),
                  {QStringLiteral("-locations"), QStringLiteral("none"),
                   QStringLiteral("@" TQM_TRANSLATED_SOURCES_LIST), QStringLiteral("-ts"), copy});
    // This is also false when lupdate could not be started, so a missing program ends the test
    // here.
    QVERIFY2(lupdate.waitForFinished(60000), "lupdate did not end");
    const QString output = QString::fromLocal8Bit(lupdate.readAll());
    // The exit code has a meaning only after a normal exit, hence the test of the status before
    // it.
    QVERIFY2(lupdate.exitStatus() == QProcess::NormalExit && lupdate.exitCode() == 0,
             qPrintable(output));
    QString error;
    const QList<TsMessage> messages = readTs(copy, error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QStringList wrong;
    for (const TsMessage& m : messages) {
        // Only the type counts here; texts that are empty though marked finished are the matter of
        // tsIsComplete().
        if (!m.type.isEmpty())
            wrong << m.where() + QStringLiteral(" [") + m.type + "]";
    }
    QVERIFY2(wrong.isEmpty(),
             qPrintable(QStringLiteral("the .ts does not match the sources (run the target "
                                       "update_translations, then write the English):\n") +
                        wrong.join(QLatin1Char('\n'))));
}

// A placeholder lost in the English would drop the value given to arg(), and an additional one
// would appear raw in the window. A lost blank would run a prefix into the text that follows it,
// an added one would leave a gap.
void TestWindowTranslation::englishKeepsPlaceholdersAndBlanks() {
    QString error;
    const QList<TsMessage> messages = readTs(tsPath(), error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QStringList wrong;
    for (const TsMessage& m : messages) {
        if (placeholders(m.source) != placeholders(m.translation))
            wrong << m.where() + QStringLiteral(": placeholders differ");
        // A prefix ("发送: ") is followed by what it introduces.
        if (m.source.endsWith(QLatin1Char(' ')) != m.translation.endsWith(QLatin1Char(' ')))
            wrong << m.where() + QStringLiteral(": trailing blank differs");
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
}

// The words of the request for the English window.
void TestWindowTranslation::englishTexts_data() {
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("disambiguation");
    QTest::addColumn<QString>("english");
    // The tag only names the row in the report; the other arguments follow the order of the
    // columns above. The literals are UTF-8 and are converted explicitly because of the Chinese
    // sources.
    const auto row = [](const char* tag, const char* context, const char* source,
                        const char* disambiguation, const char* english) {
        QTest::newRow(tag) << QString::fromUtf8(context) << QString::fromUtf8(source)
                           << QString::fromUtf8(disambiguation) << QString::fromUtf8(english);
    };
    row("station address", "frmMainControls", "站地址设置", "", "Station address");
    row("baud rate", "frmMainControls", "波特率", "", "Baud rate");
    row("parity", "frmMainControls", "校验", "", "Parity");
    row("read", "frmMainControls", "读取", "", "Read");
    // "Write" does not fit the narrow buttons: they say "Set", the tool tip the full text.
    row("write", "frmMainControls", "设置", "full caption", "Write to the module");
}

void TestWindowTranslation::englishTexts() {
    QFETCH(QString, context);
    QFETCH(QString, source);
    QFETCH(QString, disambiguation);
    QFETCH(QString, english);
    // The translation lasts as long as this object, so it needs a name: a temporary would be gone
    // before the lookup below.
    const UiTranslations translations(UiLanguage::English);
    // Checked first, so that an incomplete set of translations shows up as such and not as a wrong
    // text.
    QVERIFY(translations.complete());
    // Held in a local because translate() takes a bare pointer, which must stay valid during the
    // call. A row without a disambiguation passes nullptr.
    const QByteArray comment = disambiguation.toUtf8();
    QCOMPARE(QCoreApplication::translate(qPrintable(context), source.toUtf8().constData(),
                                         comment.isEmpty() ? nullptr : comment.constData()),
             english);
}

// Goes through the functions that compose the notices. They have to translate at the time of the
// call: withoutTranslationTheChineseStays() calls several of them in the same process and expects
// Chinese.
void TestWindowTranslation::protocolNoticesInEnglish() {
    const UiTranslations translations(UiLanguage::English);
    QVERIFY(translations.complete());
    // Function 03 answered with exception code 02, as the Modbus application protocol names it.
    const QString line = ModbusException::MonitorLine(0x03, 0x02);
    QVERIFY2(line.contains(QStringLiteral("Exception 02 (illegal data address)")),
             qPrintable(line));
    // The exception code is 02 here, so "03" can only come from the function code.
    QVERIFY2(line.contains(QStringLiteral("03")), qPrintable(line));
    QCOMPARE(ModbusException::Name(0x06), QStringLiteral("server device busy"));
    // Each byte becomes two hex digits, parted by blanks, on a new line after the prefix.
    QCOMPARE(SentEcho(QByteArray::fromHex("01031000")), QStringLiteral("Sent: \r\n01 03 10 00"));
    QCOMPARE(BrokenSensorText(), QStringLiteral("Error"));
    // "x" is no number, so the reading carries a message. Only its beginning is compared; in the
    // Chinese text the permitted range follows.
    const NumberReading<int16_t> refused = OffsetValue(QStringLiteral("x"));
    QVERIFY2(refused.message.startsWith(QStringLiteral("Offset is not a valid number")),
             qPrintable(refused.message));
}

void TestWindowTranslation::exceptionNamesAreTheStandardOnes_data() {
    // The column is an int, and QFETCH must name that same type; the test narrows the value to
    // uint8_t for the calls. Qt Test turns the plain literals into QString.
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("standard");
    // The Modbus application protocol's own names of its exception codes.
    QTest::newRow("01") << 0x01 << "illegal function";
    QTest::newRow("02") << 0x02 << "illegal data address";
    QTest::newRow("03") << 0x03 << "illegal data value";
    QTest::newRow("04") << 0x04 << "server device failure";
    QTest::newRow("05") << 0x05 << "acknowledge";
    QTest::newRow("06") << 0x06 << "server device busy";
    QTest::newRow("08") << 0x08 << "memory parity error";
    QTest::newRow("0A") << 0x0A << "gateway path unavailable";
    QTest::newRow("0B") << 0x0B << "gateway target device failed to respond";
}

// The English window names an exception as the command line does.
void TestWindowTranslation::exceptionNamesAreTheStandardOnes() {
    QFETCH(int, code);
    QFETCH(QString, standard);
    const UiTranslations english(UiLanguage::English);
    // Name() is asked with the English translation installed, EnglishName() beside it; comparing
    // both with the same row keeps the two from drifting apart.
    QCOMPARE(ModbusException::Name(static_cast<uint8_t>(code)), standard);
    QCOMPARE(ModbusException::EnglishName(static_cast<uint8_t>(code)), standard);
}

// No translation installed: the texts are what the Chinese window and the command line
// have always shown, byte for byte.
void TestWindowTranslation::withoutTranslationTheChineseStays() {
    const UiTranslations chinese(UiLanguage::Chinese);
    QCOMPARE(ModbusException::MonitorLine(0x03, 0x02),
             QStringLiteral("异常应答: 功能码 03, 异常码 02 (非法数据地址)"));
    QCOMPARE(SentEcho(QByteArray::fromHex("0103")), QStringLiteral("发送: \r\n01 03"));
    QCOMPARE(BrokenSensorText(), QStringLiteral("错误"));
    // The limits are those of an int16_t counted in tenths: -32768 / 10 and 32767 / 10. "x" fails
    // as a number, while 9999 below is a number beyond the limit and gets the other text.
    QCOMPARE(OffsetValue(QStringLiteral("x")).message,
             QStringLiteral("偏移值不是有效的数字，允许范围: -3276.8~3276.7"));
    QCOMPARE(OffsetValue(QStringLiteral("9999")).message,
             QStringLiteral("偏移值超出范围，允许范围: -3276.8~3276.7"));
}

// The main window's own notices, which the window composes from these texts.
void TestWindowTranslation::windowNoticesInEnglish() {
    const UiTranslations english(UiLanguage::English);
    // The number is filled in after the lookup, because the text with %1 is the key; a source
    // already holding 516 would not be found.
    QCOMPARE(QCoreApplication::translate("frmMain", "无应答 (%1 ms)").arg(516),
             QStringLiteral("No reply (516 ms)"));
    // Only the reason is set. The baud rate is passed as well but does not appear in the notice
    // for this reason.
    PortOpenFailure missing;
    missing.reason = PortOpenFailure::Reason::NoDevice;
    QCOMPARE(OpenFailedNotice(QStringLiteral("COM60"), QStringLiteral("9600"), missing),
             QStringLiteral("Cannot open COM60: device does not exist"));
    QCOMPARE(PortLostNotice(12), QStringLiteral("Serial port COM12 disconnected"));
}

void TestWindowTranslation::qtTextsFollowTheLanguage_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("buttons");
    // The Chinese texts are those of Qt's own catalogue qtbase_zh_CN (qt6-translations-l10n).
    QTest::newRow("zh") << "zh" << QStringList{QStringLiteral("确定"), QStringLiteral("取消")};
    QTest::newRow("en") << "en" << QStringList{QStringLiteral("OK"), QStringLiteral("Cancel")};
}

// Checks words that come from Qt's own catalogue and not from the program's .ts. The translations
// must be in place before the box is built, because the buttons get their texts then.
void TestWindowTranslation::qtTextsFollowTheLanguage() {
    QFETCH(QString, language);
    QFETCH(QStringList, buttons);
    // The result is dereferenced unchecked, so a row may only hold a code that
    // UiLanguageFromCode() knows.
    const UiTranslations translations(*UiLanguageFromCode(language));
    // Qt's catalogue may be absent on a machine; the row is then skipped with the reason shown
    // instead of counted as a failure.
    if (!translations.qtProblem().isEmpty())
        QSKIP(qPrintable(translations.qtProblem()));
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // The additional parentheses keep the commas inside the braces from being read as separators
    // of the macro's arguments.
    QCOMPARE((QStringList{box.button(QDialogButtonBox::Ok)->text(),
                          box.button(QDialogButtonBox::Cancel)->text()}),
             buttons);
}

// The rows fix the precedence: the command line wins over the stored code, and Chinese is taken
// when neither gives a language.
void TestWindowTranslation::chosenLanguage_data() {
    QTest::addColumn<QString>("commandLine");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("expected");
    QTest::newRow("nothing asked") << ""
                                   << ""
                                   << "zh";
    QTest::newRow("stored en") << ""
                               << "en"
                               << "en";
    QTest::newRow("stored zh") << ""
                               << "zh"
                               << "zh";
    QTest::newRow("--lang en over stored zh") << "en"
                                              << "zh"
                                              << "en";
    QTest::newRow("--lang zh over stored en") << "zh"
                                              << "en"
                                              << "zh";
    // A stored code must match exactly: "fr" here and "en_US" and "EN" below fall back to zh, not
    // to the nearest language.
    QTest::newRow("stored text that names no language") << ""
                                                        << "fr"
                                                        << "zh";
    QTest::newRow("stored locale name") << ""
                                        << "en_US"
                                        << "zh";
    QTest::newRow("stored upper case") << ""
                                       << "EN"
                                       << "zh";
}

void TestWindowTranslation::chosenLanguage() {
    QFETCH(QString, commandLine);
    QFETCH(QString, stored);
    QFETCH(QString, expected);
    // Compares codes and not enum values, so a failure prints "zh" or "en".
    QCOMPARE(UiLanguageCode(ChooseUiLanguage(commandLine, stored)), expected);
}

// The inner block bounds the life of the English translation, so the checks after it see the state
// that its destructor leaves behind.
void TestWindowTranslation::runningLanguageFollowsTheTranslations() {
    // As the last test declared, this also shows that the ones before it left no other language
    // behind.
    QCOMPARE(UiTranslations::running(), UiLanguage::Chinese);
    {
        const UiTranslations english(UiLanguage::English);
        QCOMPARE(UiTranslations::running(), UiLanguage::English);
        QCOMPARE(QCoreApplication::translate("frmMainControls", "读取"), QStringLiteral("Read"));
    }
    QCOMPARE(UiTranslations::running(), UiLanguage::Chinese);
    // With no translation found, translate() returns the source text itself.
    QCOMPARE(QCoreApplication::translate("frmMainControls", "读取"), QStringLiteral("读取"));
}

// With the widgets module in use this main creates a QApplication, which the QDialogButtonBox
// above cannot do without.
QTEST_MAIN(TestWindowTranslation)
#include "tst_windowtranslation.moc"
