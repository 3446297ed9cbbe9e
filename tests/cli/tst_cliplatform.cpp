/*
 * Checks the wording that depends on the system: the help, filled in for Linux and for Windows,
 * and the result for a named COM port. Both systems' help is tested on either one, because
 * WithPlatformSentences takes the platform as an argument, while runningHelpIsTheSystemsOwn checks
 * the choice that the build itself makes. The Windows port lookup is handed the port's presence as
 * a flag, so no real port is needed.
 */
#include "CliOptions.h"
#include "ComPortPresence.h"
#include "PlatformHelp.h"
#include "PortResolver.h"

#include <QtTest>

// What the command line says of ports on each system: its help and a COM port that
// is not there.
class TestCliPlatform : public QObject {
    Q_OBJECT

private slots:
    void helpSpeaksOfTheSystem_data();
    void helpSpeaksOfTheSystem();
    void runningHelpIsTheSystemsOwn();
    void windowsComPort_data();
    void windowsComPort();
};

// The help's lines that name ports, as each system fills them in.
const QString kMarkedLines = QStringLiteral("Line options:\n{port-option}\n  --baud BPS\n"
                                            "Exit status:\n{port-refused}\n"
                                            "  tqm6c250-cli --port {device-example} --address 3\n");

void TestCliPlatform::helpSpeaksOfTheSystem_data() {
    QTest::addColumn<HelpPlatform>("platform");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");
    // The line breaks and spaces in the fragments are part of the check: "\n  3  port:" matches
    // just when the sentence starts its line at two spaces. The braces in the absent list show
    // that no mark was left unfilled.
    QTest::newRow("Linux") << HelpPlatform::Linux << QStringList{"\n  --port COMn|DEVICE|URL\n",
                                                                 "rtu+tcp://",
                                                                 "~/.config/tqm6c250/ports/",
                                                                 "join the group dialout",
                                                                 "--port /dev/ttyUSB0 ",
                                                                 "\n  3  port: it does not exist"}
                           << QStringList{"{", "}"};
    // The search is case-sensitive, so "comN" in the absent list does not clash with the "COMn"
    // that must be present.
    QTest::newRow("Windows") << HelpPlatform::Windows
                             << QStringList{"\n  --port COMn ", "COM10", "--port COM3 --address 3",
                                            "\n  3  port: it does not exist"}
                             << QStringList{"{",  "}",    "dialout", "/dev/",
                                            "~/", "comN", "DEVICE",  ".config"};
}

void TestCliPlatform::helpSpeaksOfTheSystem() {
    QFETCH(HelpPlatform, platform);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);
    const QString help = WithPlatformSentences(kMarkedLines, platform);
    for (const QString& text : present)
        QVERIFY2(help.contains(text), qPrintable(text));
    for (const QString& text : absent)
        QVERIFY2(!help.contains(text), qPrintable(text));
    // Each sentence keeps the help's columns: options at two spaces, their text at 23,
    // an exit status's second line at five.
    for (const QString& line : help.split('\n')) {
        // 23 leading spaces pick out the continuation lines of an option's text; these must fit in
        // 80 columns, indent included, which leaves 57 for the words.
        if (line.startsWith("                       "))
            QVERIFY2(line.size() <= 80, qPrintable(line));
    }
}

void TestCliPlatform::runningHelpIsTheSystemsOwn() {
    const QString help = HelpText();
    // A mark left in the text would mean that HelpText skipped the filling in, whichever system
    // this was built for.
    for (const char* mark : {"{port-option}", "{port-refused}", "{device-example}"})
        QVERIFY2(!help.contains(mark), mark);
#ifdef Q_OS_WIN
    QCOMPARE(RunningHelpPlatform(), HelpPlatform::Windows);
    QVERIFY(!help.contains("dialout"));
#else
    QCOMPARE(RunningHelpPlatform(), HelpPlatform::Linux);
    QVERIFY(help.contains("~/.config/tqm6c250/ports/"));
    QVERIFY(help.contains("(join the group dialout)"));
#endif
}

void TestCliPlatform::windowsComPort_data() {
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("error");
    QTest::newRow("there") << true << QString();
    QTest::newRow("not there") << false << "COM99 does not exist";
}

void TestCliPlatform::windowsComPort() {
    QFETCH(bool, present);
    QFETCH(QString, error);
    ResolvedPort port;
    port.device = "COM99";
    // The outcome rests on the flag, not on this machine's ports: false must give the error text
    // and make ok() false, true must leave the error empty.
    const ResolvedPort r = ResolveWindowsComPort(port, "COM99", present);
    QCOMPARE(r.label, QStringLiteral("COM99")); // not "COM99 (COM99)"
    QCOMPARE(r.device, QStringLiteral("COM99"));
    QCOMPARE(r.error, error);
    QCOMPARE(r.ok(), present);
}

QTEST_MAIN(TestCliPlatform)
#include "tst_cliplatform.moc"
