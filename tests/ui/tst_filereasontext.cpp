// Why a file could not be written, as the Chinese window says it: the
// system's own texts for the failures (strerror here) and files/'s words.

#include "FileReasonText.h"

#include <QtTest>
#include <cerrno>
#include <cstring>

class TestFileReasonText : public QObject {
    Q_OBJECT

private slots:
    void reason_data();
    void reason();
};

void TestFileReasonText::reason_data() {
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("shown");
    // The texts come from strerror at run time, since the wording differs between systems and
    // locales. A copied English sentence would match on one machine only.
    const auto system = [](int error) { return QString::fromLocal8Bit(std::strerror(error)); };
    QTest::newRow("full disk") << system(ENOSPC) << QStringLiteral("磁盘空间不足");
    QTest::newRow("quota") << system(EDQUOT) << QStringLiteral("超出磁盘配额");
    QTest::newRow("permission") << system(EACCES) << QStringLiteral("没有权限");
    QTest::newRow("read-only") << system(EROFS) << QStringLiteral("文件系统只读");
    QTest::newRow("I/O") << system(EIO) << QStringLiteral("输入输出错误");
    QTest::newRow("FIFO") << "not a regular file (a FIFO)" << QStringLiteral("不是普通文件 (管道)");
    // The inner kind in nested parentheses is translated, while the link's target path passes
    // through untouched; both end up in one pair of parentheses.
    QTest::newRow("link to a socket")
        << "not a regular file (a link to /run/x.sock (a socket))"
        << QStringLiteral("不是普通文件 (链接到 /run/x.sock, 套接字)");
    // A reason with no translation has to come back unchanged, so that the user still sees
    // something.
    QTest::newRow("unknown, as it came") << "larger than 65536 bytes"
                                         << "larger than 65536 bytes";
}

void TestFileReasonText::reason() {
    QFETCH(QString, reason);
    QFETCH(QString, shown);
    QCOMPARE(FileReasonText(reason), shown);
}

// Only strings are handled here, so a QCoreApplication is enough and no display is needed.
QTEST_GUILESS_MAIN(TestFileReasonText)
#include "tst_filereasontext.moc"
