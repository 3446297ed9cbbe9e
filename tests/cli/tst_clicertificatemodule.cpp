// tqm6c250-cli finds its certificate writer (a module loaded only for a
// certificate) from its own folder: beside it, or in the package's private
// folder ../lib/<multiarch>/tqm6c250. A copy of the program in a folder of the
// test's own, with the module there, missing, or replaced by a file that is no
// such module: the checks run and print either way, and a writer that cannot
// be used is a failed write naming its path and why, never a crash.

#include "CliPrograms.h"
#include "SimProgram.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

constexpr int kOk = 0, kFailure = 1;

const QString kModuleName = QFileInfo(QStringLiteral(TQM_CERTIFICATE_WRITER)).fileName();

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.flush();
}

QByteArray head(const QString& path, qint64 size) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.read(size) : QByteArray();
}

// A shared library that is not the writer: it loads, but has no entry point.
QString someOtherLibrary() {
    for (const char* path :
         {"/lib/x86_64-linux-gnu/libz.so.1", "/usr/lib/x86_64-linux-gnu/libz.so.1",
          "/lib/aarch64-linux-gnu/libz.so.1", "/usr/lib/libz.so.1"}) {
        if (QFileInfo(QString::fromLatin1(path)).isFile())
            return QString::fromLatin1(path);
    }
    return QString();
}

} // namespace

class TestCliCertificateModule : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void writerFoundOrNamed_data();
    void writerFoundOrNamed();

private:
    QTemporaryDir config_;
};

void TestCliCertificateModule::initTestCase() {
    QVERIFY(config_.isValid());
    QVERIFY2(QFileInfo(QStringLiteral(TQM_CERTIFICATE_WRITER)).isFile(),
             "the writer module is built beside the program");
}

void TestCliCertificateModule::writerFoundOrNamed_data() {
    QTest::addColumn<QString>("place");    // beside, private, or none
    QTest::addColumn<QString>("contents"); // writer, text, other library
    QTest::addColumn<QStringList>("said"); // on stderr, besides the paths
    QTest::newRow("the writer in the private folder") << "private"
                                                      << "writer" << QStringList{};
    QTest::newRow("no writer anywhere")
        << "none"
        << "" << QStringList{"did not load", "No such file or directory", "nor is it in"};
    QTest::newRow("a text file in the writer's place beside the program")
        << "beside"
        << "text" << QStringList{"did not load", "Cannot load library"};
    QTest::newRow("another library in the writer's place in the private folder")
        << "private"
        << "other library" << QStringList{"has no entry point tqm6c250_write_certificate"};
}

void TestCliCertificateModule::writerFoundOrNamed() {
    QFETCH(QString, place);
    QFETCH(QString, contents);
    QFETCH(QStringList, said);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString bin = root.filePath(QStringLiteral("bin"));
    const QString privateDir =
        QDir::cleanPath(bin + QStringLiteral("/" TQM_CERTIFICATE_PRIVATE_DIR));
    QVERIFY(QDir().mkpath(bin));
    QVERIFY(QDir().mkpath(privateDir));
    const QString program = bin + QStringLiteral("/tqm6c250-cli");
    QVERIFY(QFile::copy(QStringLiteral(TQM_CLI_PROGRAM), program));

    const QString module =
        (place == QLatin1String("private") ? privateDir : bin) + QLatin1Char('/') + kModuleName;
    if (contents == QLatin1String("writer")) {
        QVERIFY(QFile::copy(QStringLiteral(TQM_CERTIFICATE_WRITER), module));
    } else if (contents == QLatin1String("text")) {
        QVERIFY(writeFile(module, "not a library\n"));
    } else if (contents == QLatin1String("other library")) {
        const QString other = someOtherLibrary();
        if (other.isEmpty())
            QSKIP("no libz.so.1 found to stand in for another library");
        QVERIFY(QFile::copy(other, module));
    }

    SimProgram sim;
    QVERIFY(sim.start({"--no-link", "--id", "4660"}, nullptr, config_.path()));
    const QString plan = root.filePath(QStringLiteral("plan.ini"));
    QVERIFY(writeFile(plan, "[limits]\nid = 4660\n"));
    const QString pdf = root.filePath(QStringLiteral("module.pdf"));
    const CliPrograms programs(config_.path());
    const CliResult r = programs.cli(
        {program, "--port", sim.device(), "check", plan, "--certificate", pdf}, 60000, program);

    // The checks ran and printed whatever became of the certificate.
    QCOMPARE(r.out, QStringLiteral("id: expected 4660, measured 4660, ok\nPASS\n"));
    if (said.isEmpty()) {
        QCOMPARE(r.exitCode, kOk);
        QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
        QCOMPARE(head(pdf, 5), QByteArray("%PDF-"));
        return;
    }
    QCOMPARE(r.exitCode, kFailure);
    QVERIFY2(r.err.startsWith(QStringLiteral("tqm6c250-cli: ") + pdf + QStringLiteral(": ")),
             qPrintable(r.err));
    // The writer it tried, where it was, and why it failed.
    const QString tried =
        place == QLatin1String("none") ? bin + QLatin1Char('/') + kModuleName : module;
    QVERIFY2(r.err.contains(tried), qPrintable(r.err));
    if (place == QLatin1String("none"))
        QVERIFY2(r.err.contains(privateDir + QLatin1Char('/') + kModuleName), qPrintable(r.err));
    for (const QString& text : said)
        QVERIFY2(r.err.contains(text), qPrintable(r.err));
    QVERIFY(!QFile::exists(pdf));
}

QTEST_GUILESS_MAIN(TestCliCertificateModule)
#include "tst_clicertificatemodule.moc"
