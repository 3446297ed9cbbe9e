/*
 * Checks what the monitor's box and its menu do with incoming lines: the text shown, the time kept
 * for each line, and the files written by save and by capture. Each test gets a new box, settings
 * store and menu from init() and drives them through menu() and AddLine(). The menu takes its file
 * names from two choosers that read savePath_ and capturePath_ at the moment of the call, so a
 * test sets the path first and then calls save() or startCapture(). Results come back through the
 * file on disk, the box's text and the messages recorded in messages_.
 */
#include "MonitorBox.h"
#include "MonitorLog.h"
#include "MonitorMenu.h"
#include "RecordingMessageBoxService.h"
#include "SettingsStore.h"
#include "SmallFileSystem.h"
#include "TempConfigHome.h"

#include <QAction>
#include <QDateTime>
#include <QFile>
#include <QMenu>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

// The monitor's record: times shown or not, every line's time kept, "保存..."
// and "记录到文件..." with the files they may and may not write.

namespace {

// Answers the save dialog with a path set by the test.
class FixedChooser : public FileChooser {
public:
    // Holds a pointer and not a copy, so the menu built in init() sees a path that a test sets
    // later. The string must outlive the chooser.
    explicit FixedChooser(QString* answer) : answer_(answer) {}
    QString saveFileName(QWidget*, const QString&, const QString&) override { return *answer_; }

private:
    QString* answer_;
};

// "HH:mm:ss.zzz " at the start of a shown group.
const QRegularExpression kShownTime(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d "));
// A written line: ISO 8601 local time with milliseconds and offset, a blank, the text.
const QRegularExpression kLoggedLine(QStringLiteral(
    "^(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}(?:Z|[+-]\\d\\d:\\d\\d)) (.*)$"));

// Opens the file anew on each call, so it sees just what has reached the file by then. The marker
// for a file that cannot be opened has no line break, so LoggedTexts() turns it into a mismatch
// and not into an empty list.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// The texts of the written lines, without their times; every line must have one.
QStringList LoggedTexts(const QByteArray& bytes, QList<QDateTime>* times = nullptr) {
    QStringList texts;
    const QString all = QString::fromUtf8(bytes);
    // A failure comes back as a single marker text in place of the list, so the caller's QCOMPARE
    // fails and prints the cause. Empty input fails here too, as it has no final break.
    if (!all.endsWith(QLatin1Char('\n')))
        return {QStringLiteral("<no final line break>")};
    // The final break is cut off first, because split() would otherwise yield an empty last piece
    // that has no time: "a\nb\n" gives "a" and "b", not "a", "b" and "".
    for (const QString& line : all.chopped(1).split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch match = kLoggedLine.match(line);
        if (!match.hasMatch())
            return {QStringLiteral("<no time: ") + line + QLatin1Char('>')};
        if (times)
            times->append(QDateTime::fromString(match.captured(1), Qt::ISODateWithMs));
        texts << match.captured(2);
    }
    return texts;
}

// One AddLine() call with a CR LF inside makes two lines, the heading and the hex bytes, and both
// belong to one group with one time.
const QString kSent = QStringLiteral("发送: \r\n01 03 00 21 00 01 D4 00");
const QString kReceived = QStringLiteral("接收: \r\n01 03 02 12 34 B5 33");

} // namespace

// The unique_ptr members are rebuilt for each test, while messages_, the two paths and the counter
// live on from test to test. init() empties the messages and the counter but not the paths, so a
// test that calls save() or startCapture() must set its own.
class TestMonitorRecord : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void timesOffLeaveTheTextAsItWas();
    void timesOnStartEachGroup();
    void timeChoiceIsRemembered();
    void menuKeepsQtsEntries();
    void saveWritesEveryLineWithItsTime();
    void saveKeepsTypedText();
    void saveRefusesWhatIsNoRegularFile_data();
    void saveRefusesWhatIsNoRegularFile();
    void saveOnAFullDiskKeepsTheOldFile();
    void captureAppendsEachLineAsItComes();
    void captureRefusesWhatIsNoRegularFile_data();
    void captureRefusesWhatIsNoRegularFile();
    void captureOnAFullDiskStopsWithOneNotice();

private:
    MonitorMenu& menu() { return *menu_; }

    std::unique_ptr<TempConfigHome> config_;
    std::unique_ptr<SettingsStore> settings_;
    std::unique_ptr<MonitorBox> box_;
    RecordingMessageBoxService messages_;
    QString savePath_;
    QString capturePath_;
    int statisticsShown_ = 0;
    std::unique_ptr<MonitorMenu> menu_;
};

void TestMonitorRecord::init() {
    config_ = std::make_unique<TempConfigHome>();
    settings_ = std::make_unique<SettingsStore>();
    box_ = std::make_unique<MonitorBox>();
    messages_.messages.clear();
    statisticsShown_ = 0;
    menu_ = std::make_unique<MonitorMenu>(
        *box_, messages_, *settings_, [this] { ++statisticsShown_; },
        std::make_unique<FixedChooser>(&savePath_), std::make_unique<FixedChooser>(&capturePath_));
}

// Tears down in the reverse order of init(): the menu works on the box and the settings, so it
// goes before them, and the temporary configuration goes last.
void TestMonitorRecord::cleanup() {
    menu_.reset();
    box_.reset();
    settings_.reset();
    config_.reset();
}

void TestMonitorRecord::timesOffLeaveTheTextAsItWas() {
    QVERIFY(!box_->showTimes()); // off by default
    box_->AddLine(kSent);
    box_->AddLine(kReceived);
    box_->AddLine(QStringLiteral("无应答 (510 ms)"));
    QCOMPARE(box_->toPlainText(),
             QStringLiteral("发送: \n01 03 00 21 00 01 D4 00\n接收: \n01 03 02 12 34 B5 33\n"
                            "无应答 (510 ms)\n"));
}

void TestMonitorRecord::timesOnStartEachGroup() {
    menu().setShowTimes(true);
    box_->AddLine(kSent);
    box_->Clear();
    box_->AddLine(QStringLiteral("无应答 (510 ms)"));
    box_->AddLine(kReceived);
    const QStringList lines = box_->toPlainText().split(QLatin1Char('\n'));
    // One line for the reply that did not come, two for the received frame, and the empty one
    // after the last break.
    QCOMPARE(lines.size(), 4);
    // After "CLR" the group follows the blank, its time first.
    QVERIFY2(lines[0].startsWith(QLatin1Char(' ')) && kShownTime.match(lines[0].mid(1)).hasMatch(),
             qPrintable(lines[0]));
    // The shown time takes 13 characters, 12 for HH:mm:ss.zzz and one blank. Here the blank left
    // by Clear() comes before it, so the text starts at 14; on the next line it starts at 13.
    QCOMPARE(lines[0].mid(14), QStringLiteral("无应答 (510 ms)"));
    QVERIFY2(kShownTime.match(lines[1]).hasMatch(), qPrintable(lines[1]));
    QCOMPARE(lines[1].mid(13), QStringLiteral("接收: "));
    // The hex line of a group carries no time of its own.
    QCOMPARE(lines[2], QStringLiteral("01 03 02 12 34 B5 33"));
    QCOMPARE(lines[3], QString());
    // Shown times are not part of the lines' record.
    const QVector<MonitorBox::StampedLine> stamped = box_->stampedLines();
    // The empty last line is not part of the record, so there are three lines here against four in
    // the text. The blank left by Clear() does belong to the first line's text.
    QCOMPARE(stamped.size(), 3);
    QCOMPARE(stamped[0].text, QStringLiteral(" 无应答 (510 ms)"));
    QCOMPARE(stamped[1].text, QStringLiteral("接收: "));
    QCOMPARE(stamped[2].text, QStringLiteral("01 03 02 12 34 B5 33"));
    // Both lines come from one AddLine() call and so carry the same instant.
    QCOMPARE(stamped[1].msecsSinceEpoch, stamped[2].msecsSinceEpoch);
    QCOMPARE(MonitorBox::ShownTime(stamped[1].msecsSinceEpoch), lines[1].left(13));
}

void TestMonitorRecord::timeChoiceIsRemembered() {
    QCOMPARE(config_->value(MonitorMenu::kMonitorTimeKey), QString());
    std::unique_ptr<QMenu> popup(menu().createMenu());
    auto* times = popup->findChild<QAction*>(QStringLiteral("actionMonitorTime"));
    QVERIFY(times && times->isCheckable() && !times->isChecked());
    QCOMPARE(times->text(), QStringLiteral("显示时间"));
    // trigger() toggles a checkable action as a click would, which must reach both the box and the
    // settings. The popup is destroyed before the checks, so the choice cannot hang on the menu
    // being open.
    times->trigger();
    popup.reset();
    QVERIFY(box_->showTimes());
    QCOMPARE(config_->value(QStringLiteral("MonitorTime")), QStringLiteral("1"));

    // A new window starts with the remembered choice.
    MonitorBox again;
    SettingsStore store;
    // The second menu has a store of its own and must apply the stored choice in its constructor,
    // since nothing else touches the new box before the check.
    MonitorMenu second(again, messages_, store, [] {});
    QVERIFY(again.showTimes());
    second.setShowTimes(false);
    QCOMPARE(config_->value(QStringLiteral("MonitorTime")), QStringLiteral("0"));
}

void TestMonitorRecord::menuKeepsQtsEntries() {
    std::unique_ptr<QMenu> standard(box_->createStandardContextMenu());
    std::unique_ptr<QMenu> ours(menu().createMenu());
    QStringList standardTexts, ourTexts;
    for (QAction* action : standard->actions())
        standardTexts << action->text();
    for (QAction* action : ours->actions())
        ourTexts << action->text();
    QVERIFY(standardTexts.size() > 3);
    // Qt's entries must come first and in Qt's order; whatever follows them is taken as added.
    QCOMPARE(ourTexts.mid(0, standardTexts.size()), standardTexts);
    const QStringList added = ourTexts.mid(standardTexts.size());
    // A separator has an empty text, so the two QString() entries stand for separators.
    QCOMPARE(added, (QStringList{QString(), QStringLiteral("显示时间"), QStringLiteral("保存..."),
                                 QStringLiteral("记录到文件..."), QString(),
                                 QStringLiteral("通信统计...")}));
    ours->actions().last()->trigger();
    QCOMPARE(statisticsShown_, 1);

    QTemporaryDir dir;
    QVERIFY(menu().startCaptureTo(dir.filePath("c.txt")).ok);
    // A popup is built for the state at that moment, so a new one is made after the capture
    // starts. It must offer the stop action in place of the start action.
    std::unique_ptr<QMenu> capturing(menu().createMenu());
    QVERIFY(capturing->findChild<QAction*>(QStringLiteral("actionMonitorStopCapture")));
    QVERIFY(!capturing->findChild<QAction*>(QStringLiteral("actionMonitorCapture")));
    capturing->findChild<QAction*>(QStringLiteral("actionMonitorStopCapture"))->trigger();
    QVERIFY(!menu().capture().active());
}

void TestMonitorRecord::saveWritesEveryLineWithItsTime() {
    menu().setShowTimes(true); // shown or not, each line gets its full time in the file
    // The two clock readings bracket all three calls, so each time read back from the file must
    // lie between them, ends included.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    box_->AddLine(kSent);
    box_->AddLine(kReceived);
    box_->AddLine(QStringLiteral("接收(校验错误): \r\n01 03 02 12 35 B5 33"));
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    QTemporaryDir dir;
    savePath_ = dir.filePath("monitor.txt");
    QVERIFY(QFile(savePath_).open(QIODevice::WriteOnly)); // an old file is replaced
    menu().save();
    QVERIFY(messages_.messages.isEmpty());
    QList<QDateTime> times;
    QCOMPARE(
        LoggedTexts(ReadAll(savePath_), &times),
        (QStringList{QStringLiteral("发送: "), QStringLiteral("01 03 00 21 00 01 D4 00"),
                     QStringLiteral("接收: "), QStringLiteral("01 03 02 12 34 B5 33"),
                     QStringLiteral("接收(校验错误): "), QStringLiteral("01 03 02 12 35 B5 33")}));
    for (const QDateTime& time : times) {
        QVERIFY(time.isValid());
        // Milliseconds are written, so the instant is exact.
        QVERIFY(time.toMSecsSinceEpoch() >= before && time.toMSecsSinceEpoch() <= after);
    }
}

void TestMonitorRecord::saveKeepsTypedText() {
    box_->AddLine(kSent);
    box_->moveCursor(QTextCursor::End);
    // The text goes into the empty line after the last break, without AddLine(). The file must
    // still give it a time, because LoggedTexts() rejects a line without one, and must end it with
    // a break.
    box_->insertPlainText(QStringLiteral("note by hand"));
    QTemporaryDir dir;
    QVERIFY(menu().saveTo(dir.filePath("m.txt")).ok);
    QCOMPARE(LoggedTexts(ReadAll(dir.filePath("m.txt"))),
             (QStringList{QStringLiteral("发送: "), QStringLiteral("01 03 00 21 00 01 D4 00"),
                          QStringLiteral("note by hand")}));
}

void TestMonitorRecord::saveRefusesWhatIsNoRegularFile_data() {
    QTest::addColumn<QString>("kind");
    // Why, in the window's language.
    QTest::addColumn<QString>("reason");
    QTest::newRow("FIFO") << "fifo" << QStringLiteral("不是普通文件 (管道)");
    QTest::newRow("folder") << "folder" << QStringLiteral("不是普通文件 (文件夹)");
    QTest::newRow("link to a device")
        << "device link" << QStringLiteral("不是普通文件 (链接到 /dev/null, 字符设备)");
}

namespace {

// Something that is not a regular file, in dir; empty where it cannot be made.
QString MakeSpecial(const QTemporaryDir& dir, const QString& kind) {
    if (kind == QLatin1String("fifo"))
        return SpecialFiles::MakeFifo(dir.path(), QStringLiteral("fifo"));
    if (kind == QLatin1String("folder")) {
        QDir(dir.path()).mkdir(QStringLiteral("folder"));
        return dir.filePath(QStringLiteral("folder"));
    }
    const QString link = dir.filePath(QStringLiteral("null-link"));
    return QFile::link(QStringLiteral("/dev/null"), link) ? link : QString();
}

} // namespace

void TestMonitorRecord::saveRefusesWhatIsNoRegularFile() {
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    savePath_ = MakeSpecial(dir, kind);
    if (savePath_.isEmpty())
        QSKIP("could not make the special file here");
    box_->AddLine(kSent);
    QElapsedTimer clock;
    clock.start();
    menu().save();
    QVERIFY(clock.elapsed() < 10000); // a FIFO with no reader is not waited on
    QCOMPARE(messages_.messages.size(), 1);
    QCOMPARE(messages_.messages[0].text, QStringLiteral("保存失败: ") + savePath_ + ": " + reason);
    // The object must still be there and must not have been replaced by a regular file: a
    // replacement would be a file and no link, and both halves of this condition would be false.
    QVERIFY(QFileInfo(savePath_).exists() && !QFileInfo(savePath_).isFile() ||
            QFileInfo(savePath_).isSymLink());
}

void TestMonitorRecord::saveOnAFullDiskKeepsTheOldFile() {
    SmallFileSystem fs(64);
    if (!fs.mounted())
        QSKIP(qPrintable(fs.skipReason()));
    savePath_ = fs.path("monitor.txt");
    const QByteArray old = "2026-01-01T00:00:00.000Z old\n";
    {
        // The braces close the file, and so flush it, before the disk is filled.
        QFile file(savePath_);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(old);
    }
    // A group takes at least 80 bytes in the file: 24 for the time with Z, a blank and a break on
    // each of two lines, plus 8 and 20 bytes of text. 2000 groups make about 160,000 bytes against
    // 65,536.
    for (int i = 0; i < 2000; ++i) // far more than 64 KiB
        box_->AddLine(kReceived);
    QVERIFY(fs.fill());
    menu().save();
    QCOMPARE(messages_.messages.size(), 1);
    QCOMPARE(messages_.messages[0].text,
             QStringLiteral("保存失败: ") + savePath_ + QStringLiteral(": 磁盘空间不足"));
    QCOMPARE(ReadAll(savePath_), old);
}

void TestMonitorRecord::captureAppendsEachLineAsItComes() {
    QTemporaryDir dir;
    capturePath_ = dir.filePath("capture.txt");
    {
        QFile file(capturePath_);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("2026-01-01T00:00:00.000Z earlier\n");
    }
    box_->AddLine(QStringLiteral("before the capture"));
    menu().startCapture();
    QVERIFY(menu().capture().active());
    box_->AddLine(kSent);
    // Written through at once: another reader sees the line before the next one comes.
    QCOMPARE(LoggedTexts(ReadAll(capturePath_)),
             (QStringList{"earlier", QStringLiteral("发送: "), "01 03 00 21 00 01 D4 00"}));
    box_->AddLine(kReceived);
    menu().stopCapture();
    box_->AddLine(QStringLiteral("after the capture"));
    QCOMPARE(LoggedTexts(ReadAll(capturePath_)),
             (QStringList{"earlier", QStringLiteral("发送: "), "01 03 00 21 00 01 D4 00",
                          QStringLiteral("接收: "), "01 03 02 12 34 B5 33"}));
    QVERIFY(messages_.messages.isEmpty());
}

void TestMonitorRecord::captureRefusesWhatIsNoRegularFile_data() {
    // The same kinds of object serve both tests; the reason column comes along but is not fetched
    // by the capture test.
    saveRefusesWhatIsNoRegularFile_data();
}

void TestMonitorRecord::captureRefusesWhatIsNoRegularFile() {
    QFETCH(QString, kind);
    QTemporaryDir dir;
    capturePath_ = MakeSpecial(dir, kind);
    if (capturePath_.isEmpty())
        QSKIP("could not make the special file here");
    QElapsedTimer clock;
    clock.start();
    menu().startCapture();
    QVERIFY(clock.elapsed() < 10000);
    QVERIFY(!menu().capture().active());
    QCOMPARE(messages_.messages.size(), 1);
    QVERIFY2(messages_.messages[0].text.startsWith(QStringLiteral("无法记录到 ") + capturePath_),
             qPrintable(messages_.messages[0].text));
}

void TestMonitorRecord::captureOnAFullDiskStopsWithOneNotice() {
    SmallFileSystem fs(64);
    if (!fs.mounted())
        QSKIP(qPrintable(fs.skipReason()));
    capturePath_ = fs.path("capture.txt");
    menu().startCapture();
    QVERIFY(menu().capture().active());
    box_->AddLine(kSent);
    const QByteArray written = ReadAll(capturePath_);
    QCOMPARE(LoggedTexts(written).size(), 2);
    QVERIFY(fs.fill());
    // The file's last page may still take a few lines; the disk is full after it.
    int added = 0;
    // The bound ends the loop if the capture does not stop. The count includes the call that
    // failed.
    while (menu().capture().active() && added < 1000) {
        box_->AddLine(kReceived);
        ++added;
    }
    QVERIFY(!menu().capture().active());
    QVERIFY(added > 0);
    // QTRY_COMPARE runs the event loop while it waits, so a message that comes after AddLine() has
    // returned is still found.
    QTRY_COMPARE(messages_.messages.size(), 1);
    const QString notice = messages_.messages[0].text;
    QVERIFY2(notice.startsWith(QStringLiteral("记录到文件已停止: ") + capturePath_ + ": "),
             qPrintable(notice));
    // One notice in the monitor, after the lines; the box goes on taking lines.
    QCOMPARE(box_->toPlainText().count(QStringLiteral("记录到文件已停止")), 1);
    QVERIFY(box_->stampedLines().last().text.startsWith(QStringLiteral("记录到文件已停止")));
    box_->AddLine(QStringLiteral("goes on"));
    QVERIFY(box_->toPlainText().endsWith(QStringLiteral("goes on\n")));
    QTest::qWait(50);
    QCOMPARE(messages_.messages.size(), 1);
    // Every line written before the disk filled up stays; nothing after the
    // failed one was tried.
    const QByteArray kept = ReadAll(capturePath_);
    QVERIFY(kept.startsWith(written));
    const QList<QByteArray> keptLines = kept.mid(written.size()).split('\n');
    // Each call adds at most two lines, and split() yields one more piece after the last break: 3
    // calls give at most 6 lines and 7 pieces.
    QVERIFY(keptLines.size() <= 2 * added + 1);
    // The last piece is left out, as it is either empty or a line that was cut short when the disk
    // ran full.
    for (int i = 0; i + 1 < keptLines.size(); ++i)
        QVERIFY(kLoggedLine.match(QString::fromUtf8(keptLines[i])).hasMatch());
}

QTEST_MAIN(TestMonitorRecord)
#include "tst_monitorrecord.moc"
