#include "MessageBoxService.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

// The real message box: modal, with the given text, icon and title and one OK
// button, and the caller waits until the user has pressed it.
class TestMessageBox : public QObject {
    Q_OBJECT

private slots:
    void showsAndWaitsForOk_data();
    void showsAndWaitsForOk();
};

void TestMessageBox::showsAndWaitsForOk_data() {
    QTest::addColumn<int>("icon");
    QTest::addColumn<int>("qtIcon");
    QTest::newRow("information") << int(MessageBoxService::Icon::Information)
                                 << int(QMessageBox::Information);
    QTest::newRow("none") << int(MessageBoxService::Icon::None) << int(QMessageBox::NoIcon);
    QTest::newRow("warning") << int(MessageBoxService::Icon::Warning) << int(QMessageBox::Warning);
}

void TestMessageBox::showsAndWaitsForOk() {
    QFETCH(int, icon);
    QFETCH(int, qtIcon);
    QString seenText, seenTitle;
    int seenIcon = -1;
    QStringList buttons;
    bool wasModal = false;
    // Presses OK from inside the box's own event loop, once it is up.
    QTimer presser;
    presser.setInterval(10);
    QObject::connect(&presser, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        presser.stop();
        seenText = box->text();
        seenTitle = box->windowTitle();
        seenIcon = box->icon();
        wasModal = box->isModal();
        for (QAbstractButton* button : box->buttons())
            buttons << button->text();
        box->button(QMessageBox::Ok)->click();
    });
    presser.start();

    QtMessageBoxService service;
    service.showMessage(QStringLiteral("未发现串口!"), MessageBoxService::Icon(icon),
                        QStringLiteral("警告"));

    QVERIFY(!presser.isActive()); // returned only after the box was answered
    QCOMPARE(seenText, QStringLiteral("未发现串口!"));
    QCOMPARE(seenTitle, QStringLiteral("警告"));
    QCOMPARE(seenIcon, qtIcon);
    QVERIFY(wasModal);
    QCOMPARE(buttons.size(), 1);
    QCOMPARE(kApplicationTitle, QStringLiteral("TQM6C250 调试软件"));
}

QTEST_MAIN(TestMessageBox)
#include "tst_messagebox.moc"
