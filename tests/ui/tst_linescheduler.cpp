// The window's line scheduler on its own: who goes next, what a request that
// does not go out does to the ones behind it, the listening for a late reply.

#include "LineScheduler.h"

#include <QtTest>

using Origin = LineScheduler::Origin;

class TestLineScheduler : public QObject {
    Q_OBJECT

private slots:
    void order_data();
    void order();
    void aRequestThatDoesNotGoOutLetsTheNextGo();
    void aTimedOutRequestHoldsTheLineWhileItIsListenedTo();
    void aLateReplyFreesTheLineAtOnce();
    void listeningLastsWhileALateReplyIsUnderWay();
    void helpersAreDroppedWhenThePortCloses();
};

namespace {

// Submits the requests named 'U' (a user's press) or 'H' (a helper's) in the
// order of the text, each recording its name when it goes out.
struct Line {
    LineScheduler scheduler;
    QString wentOut;
    quint64 submit(QChar who, bool goesOut = true) {
        const Origin origin = who == QLatin1Char('U') ? Origin::User : Origin::Helper;
        const QString name = QString(who) + QString::number(++count_);
        return scheduler.submit(origin, [this, name, goesOut](quint64) {
            if (goesOut)
                wentOut += name + QLatin1Char(' ');
            return goesOut;
        });
    }

private:
    int count_ = 0;
};

} // namespace

void TestLineScheduler::order_data() {
    QTest::addColumn<QString>("submitted"); // the first goes at once, the rest wait
    QTest::addColumn<QString>("wentOut");
    QTest::newRow("presses in a row") << "UUU"
                                      << "U1 U2 U3 ";
    QTest::newRow("a press behind a helper goes first") << "HHU"
                                                        << "H1 U3 H2 ";
    QTest::newRow("presses before helpers, each in its order") << "HHUHU"
                                                               << "H1 U3 U5 H2 H4 ";
    QTest::newRow("a helper waits for a press") << "UH"
                                                << "U1 H2 ";
}

void TestLineScheduler::order() {
    QFETCH(QString, submitted);
    QFETCH(QString, wentOut);
    Line line;
    for (const QChar who : submitted)
        QVERIFY(line.submit(who) != 0);
    QCOMPARE(line.scheduler.state(), LineScheduler::State::Awaiting);
    // One request on the line at a time: the next goes only when it is answered.
    for (int i = 1; i < submitted.size(); ++i) {
        QCOMPARE(line.wentOut.count(QLatin1Char(' ')), i);
        line.scheduler.answered();
    }
    QCOMPARE(line.wentOut, wentOut);
    line.scheduler.answered();
    QVERIFY(line.scheduler.isFree());
}

void TestLineScheduler::aRequestThatDoesNotGoOutLetsTheNextGo() {
    Line line;
    line.submit('H');
    line.submit('U', false); // the port closed meanwhile
    line.submit('H');
    line.scheduler.answered();
    QCOMPARE(line.wentOut, QStringLiteral("H1 H3 "));
    QCOMPARE(line.scheduler.state(), LineScheduler::State::Awaiting);
    line.scheduler.answered();
    // On a free line a request that does not go out has no ticket and leaves it free.
    QCOMPARE(line.submit('U', false), 0u);
    QVERIFY(line.scheduler.isFree());
}

void TestLineScheduler::aTimedOutRequestHoldsTheLineWhileItIsListenedTo() {
    Line line;
    const quint64 first = line.submit('U');
    line.submit('U');
    line.scheduler.timedOut(200);
    QCOMPARE(line.scheduler.state(), LineScheduler::State::Listening);
    QCOMPARE(line.scheduler.onLine(), first);
    QTest::qWait(100);
    QCOMPARE(line.wentOut, QStringLiteral("U1 "));
    QTRY_COMPARE_WITH_TIMEOUT(line.wentOut, QStringLiteral("U1 U2 "), 2000);
    QCOMPARE(line.scheduler.state(), LineScheduler::State::Awaiting);
}

void TestLineScheduler::aLateReplyFreesTheLineAtOnce() {
    Line line;
    line.submit('H');
    line.submit('U');
    line.scheduler.timedOut(10000);
    line.scheduler.lateReplyTaken();
    QCOMPARE(line.wentOut, QStringLiteral("H1 U2 "));
}

// Bytes under way when the listening is over: the next request waits until
// they are taken (as late), never to have them taken for its reply.
void TestLineScheduler::listeningLastsWhileALateReplyIsUnderWay() {
    Line line;
    bool underWay = true;
    line.scheduler.setLineBusy([&] { return underWay; });
    line.submit('U');
    line.submit('H');
    line.scheduler.timedOut(50);
    QTest::qWait(200);
    QCOMPARE(line.wentOut, QStringLiteral("U1 "));
    underWay = false;
    QTRY_COMPARE_WITH_TIMEOUT(line.wentOut, QStringLiteral("U1 H2 "), 2000);
}

void TestLineScheduler::helpersAreDroppedWhenThePortCloses() {
    Line line;
    line.submit('U');
    line.submit('H');
    line.submit('U');
    line.scheduler.dropHelpers();
    QCOMPARE(line.scheduler.waiting(Origin::Helper), 0);
    QCOMPARE(line.scheduler.waiting(Origin::User), 1);
    line.scheduler.answered();
    line.scheduler.answered();
    QCOMPARE(line.wentOut, QStringLiteral("U1 U3 "));
}

QTEST_GUILESS_MAIN(TestLineScheduler)
#include "tst_linescheduler.moc"
