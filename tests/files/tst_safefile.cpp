/*
 * Checks replacing, appending to, reading and streaming files on a real file system, including one
 * that has been filled up. Most tests put a known old file in place, run one operation, and then
 * read the path back with plain Qt or POSIX calls, so the result does not rest on the code under
 * test alone. A refused or failed operation must leave the old contents, or the special file, as
 * it was. Tests share no state: each makes its own temporary folder or small file system, and
 * skips where the machine cannot provide what it needs.
 */
#include "SafeFile.h"
#include "SmallFileSystem.h"
#include "StreamedReplacement.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The marker stands for a file that cannot be opened, so a missing file never compares equal to an
// empty one and the failed comparison shows why.
QByteArray contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Opening with WriteOnly truncates an existing file. The QFile is closed on return, which flushes
// its buffer before the caller looks at the path.
bool writeRaw(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

const QByteArray kOld = "the old file, kept\n";

} // namespace

// QtTest runs the private slots in declaration order and pairs a slot with the one of the same
// name ending in _data, running it once for each row.
class tst_SafeFile : public QObject {
    Q_OBJECT

private slots:
    void replacesRegularFileWhole();
    void fullDiskKeepsOldFile_data();
    void fullDiskKeepsOldFile();
    void plainSaveFileIsNotEnoughOnFullDisk();
    void refusesWhatIsNotRegular_data();
    void refusesWhatIsNotRegular();
    void linkToRegularFileReplacesItsTarget();
    void appendsLineByLine();
    void appendOnFullDiskFails();
    void readRefusesFifoAtOnce();
    void readRefusesOversizedFile();
    void streamedRowsStandBesideTheFile();
    void streamedFileKeepsThePermissions();
};

void tst_SafeFile::replacesRegularFileWhole() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("profile.ini"));
    QVERIFY(writeRaw(path, kOld));
    ::chmod(QFile::encodeName(path).constData(), 0640);
    const FileResult result = ReplaceFile(path, "new\n");
    QVERIFY2(result.ok, qPrintable(result.reason));
    QCOMPARE(contentsOf(path), QByteArray("new\n"));
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
    // The mask drops the file type bits that st_mode also carries. With the common umask 022 a
    // newly created file would have 0644, so 0640 shows that the mode was carried over.
    QCOMPARE(st.st_mode & 0777, mode_t(0640));
}

void tst_SafeFile::fullDiskKeepsOldFile_data() {
    QTest::addColumn<int>("size");
    // Smaller than a buffer (held in QSaveFile's own buffer until commit) and larger.
    QTest::newRow("small write") << 200;
    QTest::newRow("large write") << 100000;
}

void tst_SafeFile::fullDiskKeepsOldFile() {
    QFETCH(int, size);
    SmallFileSystem fs(64);
    if (!fs.mounted())
        QSKIP(qPrintable(fs.skipReason()));
    const QString path = fs.path(QStringLiteral("data.csv"));
    QVERIFY(writeRaw(path, kOld));
    // The disk is filled only after the old file is written, because that write needs space
    // itself.
    QVERIFY(fs.fill());

    FileResult result = ReplaceFile(path, QByteArray(size, 'n'));
    QVERIFY(!result.ok);
    QVERIFY(!result.reason.isEmpty());
    QCOMPARE(contentsOf(path), kOld);

    // The same through a device writer that buffers (a picture, a text stream).
    FileReplacer replacer(path);
    QVERIFY(replacer.open().ok);
    // The result of this write is not checked: 200 bytes may be accepted into a buffer without
    // touching the disk, so commit() has to report the failure.
    replacer.device()->write(QByteArray(size, 'n'));
    QVERIFY(!replacer.commit().ok);
    QCOMPARE(contentsOf(path), kOld);
}

// The reason for FileReplacer: shows that a bare QSaveFile may report success
// on a full disk. Where this Qt already reports the failure the test says so.
void tst_SafeFile::plainSaveFileIsNotEnoughOnFullDisk() {
    SmallFileSystem fs(64);
    if (!fs.mounted())
        QSKIP(qPrintable(fs.skipReason()));
    const QString path = fs.path(QStringLiteral("data.csv"));
    QVERIFY(writeRaw(path, kOld));
    QVERIFY(fs.fill());
    QSaveFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(200, 'n'));
    const bool committed = file.commit();
    if (!committed)
        QSKIP("this Qt's QSaveFile reports the full disk by itself");
    // Reached only when commit() claimed success; the old contents are gone all the same.
    QVERIFY(contentsOf(path) != kOld);
}

void tst_SafeFile::refusesWhatIsNotRegular_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("described");
    QTest::newRow("FIFO") << "fifo"
                          << "a FIFO";
    QTest::newRow("folder") << "folder"
                            << "a folder";
    QTest::newRow("device node") << "device"
                                 << "a character device";
    // Only the start of the phrase is compared, so the row does not depend on how the reason names
    // the target.
    QTest::newRow("link to a device") << "link"
                                      << "a link to";
}

void tst_SafeFile::refusesWhatIsNotRegular() {
    QFETCH(QString, kind);
    QFETCH(QString, described);
    QTemporaryDir dir;
    QString path;
    if (kind == QLatin1String("fifo")) {
        path = SpecialFiles::MakeFifo(dir.path(), QStringLiteral("target"));
    } else if (kind == QLatin1String("folder")) {
        path = dir.filePath(QStringLiteral("target"));
        QVERIFY(QDir().mkdir(path));
    } else if (kind == QLatin1String("device")) {
        path = SpecialFiles::MakeNullDevice(dir.path(), QStringLiteral("target"));
        if (path.isEmpty())
            QSKIP("mknod needs root");
    } else {
        path = dir.filePath(QStringLiteral("target"));
        QVERIFY(QFile::link(QStringLiteral("/dev/null"), path));
    }
    QVERIFY(!path.isEmpty());
    // lstat looks at the path itself. For the link row, stat would describe /dev/null and miss a
    // link that had been replaced.
    struct stat before {};
    QCOMPARE(::lstat(QFile::encodeName(path).constData(), &before), 0);

    const FileResult replaced = ReplaceFile(path, "x\n");
    QVERIFY(!replaced.ok);
    QVERIFY2(replaced.reason.contains(described), qPrintable(replaced.reason));
    // The FIFO row has no process at the other end, so each of these calls must also return
    // without waiting for one.
    AppendingFile appending;
    QVERIFY(!appending.open(path).ok);
    QByteArray contents;
    QVERIFY(!ReadRegularFile(path, 1024, contents).ok);
    StreamedReplacement streamed(path);
    QVERIFY(!streamed.open().ok);

    struct stat after {};
    QCOMPARE(::lstat(QFile::encodeName(path).constData(), &after), 0);
    QCOMPARE(after.st_mode, before.st_mode);
    // A file renamed over the path would bring its own inode number, so the same number means that
    // the entry was not swapped for another.
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_size, before.st_size);
}

void tst_SafeFile::linkToRegularFileReplacesItsTarget() {
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("real.csv"));
    const QString link = dir.filePath(QStringLiteral("link.csv"));
    QVERIFY(writeRaw(target, kOld));
    QVERIFY(QFile::link(target, link));
    QVERIFY(ReplaceFile(link, "new\n").ok);
    // Renaming a new file over the link's own path would leave a regular file here and the target
    // unchanged.
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(contentsOf(target), QByteArray("new\n"));
}

void tst_SafeFile::appendsLineByLine() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("capture.log"));
    QVERIFY(writeRaw(path, kOld));
    AppendingFile file;
    QVERIFY(file.open(path).ok);
    QVERIFY(file.append("one\n").ok);
    // Visible to another reader at once: nothing waits in a buffer of ours.
    QCOMPARE(contentsOf(path), kOld + "one\n");
    QVERIFY(file.append("two\n").ok);
    file.close();
    QCOMPARE(contentsOf(path), kOld + "one\ntwo\n");
}

void tst_SafeFile::appendOnFullDiskFails() {
    SmallFileSystem fs(64);
    if (!fs.mounted())
        QSKIP(qPrintable(fs.skipReason()));
    const QString path = fs.path(QStringLiteral("capture.log"));
    QVERIFY(writeRaw(path, kOld));
    AppendingFile file;
    QVERIFY(file.open(path).ok);
    // Filling the disk after open() makes append() the call that meets the failure. With 4096-byte
    // blocks, the 19 old bytes leave 4077 free in the last block, so 5000 more cannot fit without
    // a new one.
    QVERIFY(fs.fill());
    const FileResult result = file.append(QByteArray(5000, 'l'));
    QVERIFY(!result.ok);
    // The system text for ENOSPC is "No space left on device"; the reason must pass that cause on.
    QVERIFY2(result.reason.contains(QStringLiteral("space"), Qt::CaseInsensitive),
             qPrintable(result.reason));
}

void tst_SafeFile::readRefusesFifoAtOnce() {
    QTemporaryDir dir;
    const QString fifo = SpecialFiles::MakeFifo(dir.path(), QStringLiteral("profile"));
    QVERIFY(!fifo.isEmpty());
    QByteArray contents;
    // No writer on the FIFO: a plain open would wait for ever.
    const FileResult result = ReadRegularFile(fifo, 1024, contents);
    QVERIFY(!result.ok);
    QVERIFY2(result.reason.contains(QStringLiteral("FIFO")), qPrintable(result.reason));
}

void tst_SafeFile::readRefusesOversizedFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big"));
    QVERIFY(writeRaw(path, QByteArray(2048, 'b')));
    QByteArray contents;
    // The 2048 bytes exceed the limit of 1024 and are refused, not cut short; under a limit of
    // 4096 they are read whole.
    QVERIFY(!ReadRegularFile(path, 1024, contents).ok);
    QVERIFY(ReadRegularFile(path, 4096, contents).ok);
    QCOMPARE(contents.size(), 2048);
}

// Each row is in a named file beside FILE as soon as it is written (a kill
// leaves it there); FILE keeps the old contents until the commit.
void tst_SafeFile::streamedRowsStandBesideTheFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("run.csv"));
    QVERIFY(writeRaw(path, kOld));
    StreamedReplacement streamed(path);
    QVERIFY(streamed.open().ok);
    QVERIFY(streamed.write("row 1\n").ok);
    QVERIFY(streamed.write("row 2\n").ok);
    // The same folder means the same file system, which a rename over the old file requires.
    QCOMPARE(QFileInfo(streamed.streamPath()).dir().absolutePath(), QFileInfo(path).absolutePath());
    QVERIFY(QFileInfo(streamed.streamPath()).fileName().startsWith(QStringLiteral("run.csv.")));
    // Read while the stream is still open, with no flush or close before it, so both rows have
    // already left the writer's buffers.
    QCOMPARE(contentsOf(streamed.streamPath()), QByteArray("row 1\nrow 2\n"));
    QCOMPARE(contentsOf(path), kOld);
    QVERIFY(streamed.commit().ok);
    QCOMPARE(contentsOf(path), QByteArray("row 1\nrow 2\n"));
    // No side file may remain once the commit is done.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("run.csv")});
}

void tst_SafeFile::streamedFileKeepsThePermissions() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kept.csv"));
    QVERIFY(writeRaw(path, kOld));
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    StreamedReplacement streamed(path);
    QVERIFY(streamed.open().ok);
    QVERIFY(streamed.write("new\n").ok);
    QVERIFY(streamed.commit().ok);
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
    QCOMPARE(static_cast<int>(st.st_mode & 0777), 0640);
}

// Runs with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(tst_SafeFile)
#include "tst_safefile.moc"
