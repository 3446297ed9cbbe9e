// Runs the inputs kept for one fuzz target through that target's code: the
// seeds, and the inputs that once broke a property or tripped a sanitizer.

#include <QDir>
#include <QFile>
#include <QObject>
#include <QTest>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

class TestFuzzReplay : public QObject {
    Q_OBJECT

private:
    // "corpus" holds the seeds, "regress" the inputs of past findings.
    static QStringList inputKinds() {
        return {QStringLiteral("corpus"), QStringLiteral("regress")};
    }

    static QString inputFolder(const QString& kind) {
        return QStringLiteral(TQM_FUZZ_DIR "/") + kind + QStringLiteral("/" TQM_FUZZ_TARGET);
    }

private slots:
    void initTestCase() {
        // A wrong path must not pass as "nothing to replay".
        const QDir seeds(inputFolder(QStringLiteral("corpus")));
        QVERIFY2(seeds.exists(), qPrintable(seeds.path()));
        QVERIFY2(!seeds.entryList(QDir::Files).isEmpty(), qPrintable(seeds.path()));
    }

    void replay_data() {
        QTest::addColumn<QString>("path");
        for (const QString& kind : inputKinds()) {
            const QDir dir(inputFolder(kind));
            for (const QString& name : dir.entryList(QDir::Files, QDir::Name))
                QTest::newRow(qPrintable(kind + QLatin1Char('/') + name)) << dir.filePath(name);
        }
    }

    void replay() {
        QFETCH(QString, path);
        QFile file(path);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
        const QByteArray input = file.readAll();
        // Properties that fail abort the run; the crash report names this row.
        QCOMPARE(LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.constData()),
                                        static_cast<size_t>(input.size())),
                 0);
    }
};

QTEST_GUILESS_MAIN(TestFuzzReplay)
#include "tst_fuzzreplay.moc"
