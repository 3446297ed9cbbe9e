// The note a program leaves when a late reply may still come, as the next
// program reads it: "UNTIL_MS TIMEOUT_MS", the wall-clock time in ms since
// the epoch and the time-out of the program that left it.

#include "LateReplyNote.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using std::chrono::milliseconds;

namespace {

bool writeNote(const QString& path, const QByteArray& text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

QByteArray inMs(qint64 ms) {
    return QByteArray::number(QDateTime::currentMSecsSinceEpoch() + ms);
}

} // namespace

class TestLateReplyNote : public QObject {
    Q_OBJECT
private slots:
    void takenOnce_data();
    void takenOnce();
    void leftForTheNextProgram();
    void noteThatIsNoFile();
};

void TestLateReplyNote::takenOnce_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("leftAtLeastMs"); // -1: no wait
    QTest::addColumn<int>("leftAtMostMs");
    QTest::addColumn<int>("theirTimeoutMs");
    QTest::newRow("still running") << inMs(2000) + " 300\n" << 1500 << 2000 << 300;
    QTest::newRow("passed") << inMs(-5) + " 300\n" << -1 << -1 << 0;
    // A clock set back (or a note from a clock far ahead) never holds a program for ever.
    QTest::newRow("far ahead: a minute at most") << inMs(3600 * 1000) + " 300\n"
                                                 << 59000 << 60000 << 300;
    QTest::newRow("time-out beyond a minute") << inMs(1000) + " 999999\n" << 500 << 1000 << 60000;
    QTest::newRow("no time-out") << inMs(1000) + "\n" << 500 << 1000 << 1;
    QTest::newRow("not a time") << QByteArray("soon 300\n") << -1 << -1 << 0;
    QTest::newRow("empty") << QByteArray() << -1 << -1 << 0;
}

// Whatever it says, the note is gone once read: the program that read it
// holds the line now and leaves a note of its own.
void TestLateReplyNote::takenOnce() {
    QFETCH(QByteArray, text);
    QFETCH(int, leftAtLeastMs);
    QFETCH(int, leftAtMostMs);
    QFETCH(int, theirTimeoutMs);
    QTemporaryDir dir;
    const QString path = dir.filePath("LCK..net_gateway_4001.late");
    QVERIFY(writeNote(path, text));
    const std::optional<LateReplyNote::Wait> wait = LateReplyNote(path).take();
    QVERIFY(!QFile::exists(path));
    if (leftAtLeastMs < 0) {
        QVERIFY(!wait);
        return;
    }
    QVERIFY(wait);
    QVERIFY2(wait->left >= milliseconds(leftAtLeastMs) && wait->left <= milliseconds(leftAtMostMs),
             qPrintable(QString::number(wait->left.count())));
    QCOMPARE(wait->theirTimeoutMs, theirTimeoutMs);
    QVERIFY(!LateReplyNote(path).take());
}

// One more time-out from the end of the program that leaves it.
void TestLateReplyNote::leftForTheNextProgram() {
    QTemporaryDir dir;
    const QString path = dir.filePath("LCK..ttyUSB0.late");
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    LateReplyNote(path).leave(700);
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> fields = file.readAll().trimmed().split(' ');
    QCOMPARE(fields.size(), 2);
    QVERIFY(fields[0].toLongLong() >= before + 700 && fields[0].toLongLong() <= after + 700);
    QCOMPARE(fields[1], QByteArray("700"));
}

// A folder where the note should be (a name taken by something else):
// no wait, nothing removed, nothing written over it.
void TestLateReplyNote::noteThatIsNoFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath("LCK..pts_3.late");
    QVERIFY(QDir(dir.path()).mkdir("LCK..pts_3.late"));
    QVERIFY(!LateReplyNote(path).take());
    LateReplyNote(path).leave(300);
    QVERIFY(QFileInfo(path).isDir());
}

QTEST_GUILESS_MAIN(TestLateReplyNote)
#include "tst_latereplynote.moc"
