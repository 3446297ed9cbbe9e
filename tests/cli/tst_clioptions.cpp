// The command line's options and commands as parsing and --help take them
// from their tables.

#include "CliOptions.h"
#include "CommandTable.h"
#include "MqttOptions.h"
#include "OptionTable.h"

#include <QtTest>

// Calls the parser and the help text directly, with no process or device. The parsing tests feed
// argument lists to ParseCliOptions() and check the filled options or the error text; the other
// two compare the option and command tables with what the user is shown, so that a new entry
// cannot be left out unnoticed.
class TestCliOptions : public QObject {
    Q_OBJECT
private slots:
    void shortAndLongNames_data();
    void shortAndLongNames();
    void refused_data();
    void refused();
    void helpListsEveryOptionAndCommand();
    void everyMqttOptionHasItsRow();
};

void TestCliOptions::shortAndLongNames_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("help");
    QTest::addColumn<bool>("version");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("-h") << QStringList{"-h"} << true << false << QString() << QStringList();
    // Help is a flag like any other here: the command and its argument are still recorded beside
    // it.
    QTest::newRow("--help after a command")
        << QStringList{"read", "id", "--help"} << true << false << "read" << QStringList{"id"};
    QTest::newRow("-V") << QStringList{"-V"} << false << true << QString() << QStringList();
    QTest::newRow("--version") << QStringList{"--version"} << false << true << QString()
                               << QStringList();
    // After "--" and for a negative value a leading '-' is an argument.
    QTest::newRow("-- -h") << QStringList{"write", "--", "-h"} << false << false << "write"
                           << QStringList{"-h"};
    QTest::newRow("negative offset") << QStringList{"write", "offset", "2", "-1.5"} << false
                                     << false << "write" << QStringList{"offset", "2", "-1.5"};
}

void TestCliOptions::shortAndLongNames() {
    QFETCH(QStringList, args);
    CliOptions o;
    QString error;
    QVERIFY2(ParseCliOptions(args, o, error), qPrintable(error));
    // QTEST compares the value with the column of that name in the current row, so these names
    // must match those in the data function.
    QTEST(o.help, "help");
    QTEST(o.version, "version");
    QTEST(o.command, "command");
    QTEST(o.arguments, "arguments");
}

void TestCliOptions::refused_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("error");
    QTest::newRow("unknown") << QStringList{"--bogus", "read", "id"} << "unknown option --bogus";
    QTest::newRow("a flag with a value") << QStringList{"--json=1"} << "--json takes no value";
    QTest::newRow("-h with a value") << QStringList{"--help=yes"} << "--help takes no value";
    QTest::newRow("no value at the end")
        << QStringList{"read", "id", "--timeout"} << "--timeout needs a value";
    // The error text is checked only for the option's name, so the wording of the range can change
    // freely.
    QTest::newRow("value out of range") << QStringList{"--retries", "11"} << "--retries";
}

void TestCliOptions::refused() {
    QFETCH(QStringList, args);
    QFETCH(QString, error);
    CliOptions o;
    QString said;
    // A refusal must both return false and fill in the error; each row then looks for its own part
    // of the text.
    QVERIFY(!ParseCliOptions(args, o, said));
    QVERIFY2(said.contains(error), qPrintable(said));
}

void TestCliOptions::helpListsEveryOptionAndCommand() {
    const QString help = HelpText();
    for (const CliOption& option : AllCliOptions()) {
        // An option that takes a value is expected with its placeholder after one space, a flag by
        // its name alone.
        const QString shown = option.argument.isEmpty()
                                  ? option.name
                                  : option.name + QLatin1Char(' ') + option.argument;
        // The leading space ties the match to the start of a word.
        QVERIFY2(help.contains(QLatin1Char(' ') + shown), qPrintable(shown));
        QVERIFY2(!option.help.isEmpty(), qPrintable(option.name));
    }
    // The line break and two spaces accept a command only at the head of its own line; a mention
    // inside another entry's text does not count.
    for (const CliCommand& command : CliCommandTable())
        QVERIFY2(help.contains(QStringLiteral("\n  ") + command.name), qPrintable(command.name));
    QVERIFY(help.contains(QStringLiteral("-h, --help")));
    QVERIFY(help.contains(QStringLiteral("-V, --version")));
}

// The MQTT options are parsed in cli/mqtt and shown from their rows: an
// option without its row would be refused with every command.
void TestCliOptions::everyMqttOptionHasItsRow() {
    QStringList rows;
    for (const CliOption& option : MqttOptionRows())
        rows << option.name;
    // Sorting both lists makes the order of the tables irrelevant. They stay lists and not sets,
    // so a name entered twice on one side fails as well as one that is missing.
    QStringList names = MqttOptionNames();
    names.sort();
    rows.sort();
    QCOMPARE(rows, names);
}

// No display is needed, and the moc file is included below because the Q_OBJECT class is declared
// in a source file.
QTEST_GUILESS_MAIN(TestCliOptions)
#include "tst_clioptions.moc"
