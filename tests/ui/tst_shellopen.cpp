/*
 * Checks which URL ModOpenFile::ShellOpenWith hands to the desktop for a given address and
 * directory. Each test passes a lambda in the desktop's place; it records or counts the URLs, and
 * its return value tells the call whether opening worked, so no browser starts. The results are
 * read as soon as the call returns, so the lambda must have run by then.
 */
#include "ShellOpen.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestShellOpen : public QObject {
    Q_OBJECT

private slots:
    void addressBecomesWhatTheDesktopOpens_data();
    void addressBecomesWhatTheDesktopOpens();
    void fileInWorkingDirectoryOpensAsLocalFile();
    void failureIsSilent();
    void emptyAddressOpensNothing();
};

void TestShellOpen::addressBecomesWhatTheDesktopOpens_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("expected");
    QTest::newRow("bare host") << "www.example.com"
                               << "http://www.example.com";
    QTest::newRow("full address") << "http://www.example.com/tqm/index.html"
                                  << "http://www.example.com/tqm/index.html";
    QTest::newRow("secure address") << "https://www.example.com"
                                    << "https://www.example.com";
    QTest::newRow("upper-case host") << "WWW.EXAMPLE.COM"
                                     << "http://www.example.com";
}

void TestShellOpen::addressBecomesWhatTheDesktopOpens() {
    QFETCH(QString, address);
    QFETCH(QString, expected);
    QList<QUrl> opened;
    ModOpenFile::ShellOpenWith(address, QString(), ModOpenFile::kShowNoActivate,
                               [&](const QUrl& url) {
                                   opened.append(url);
                                   return true;
                               });
    // QCOMPARE leaves the test when it fails, so first() below is never called on an empty list.
    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened.first(), QUrl(expected));
}

void TestShellOpen::fileInWorkingDirectoryOpensAsLocalFile() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("manual.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The file stays empty; the test needs it only to exist in the directory passed below.
    file.close();

    QList<QUrl> opened;
    ModOpenFile::ShellOpenWith(QStringLiteral("manual.txt"), dir.path(), 1, [&](const QUrl& url) {
        opened.append(url);
        return true;
    });
    QCOMPARE(opened.size(), 1);
    QVERIFY(opened.first().isLocalFile());
    // cleanPath on both sides keeps redundant separators or dots in the temporary path from
    // failing the comparison.
    QCOMPARE(QDir::cleanPath(opened.first().toLocalFile()),
             QDir::cleanPath(dir.filePath(QStringLiteral("manual.txt"))));
}

// A desktop without a browser: the call returns, shows nothing and leaves no window.
void TestShellOpen::failureIsSilent() {
    // Counted before the call, so that a message window left behind would raise the number checked
    // at the end.
    const int windowsBefore = QApplication::topLevelWidgets().size();
    int attempts = 0;
    ModOpenFile::ShellOpenWith(QStringLiteral("www.example.com"), QString(),
                               ModOpenFile::kShowNoActivate, [&](const QUrl&) {
                                   ++attempts;
                                   return false;
                               });
    QCOMPARE(attempts, 1);
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QCOMPARE(QApplication::topLevelWidgets().size(), windowsBefore);
}

void TestShellOpen::emptyAddressOpensNothing() {
    int attempts = 0;
    ModOpenFile::ShellOpenWith(QString(), QString(), ModOpenFile::kShowNoActivate,
                               [&](const QUrl&) {
                                   ++attempts;
                                   return true;
                               });
    QCOMPARE(attempts, 0);
}

QTEST_MAIN(TestShellOpen)
#include "tst_shellopen.moc"
