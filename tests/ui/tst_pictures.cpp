#include "AppIcon.h"
#include "SplashPicture.h"

#include <QtTest>

class TestPictures : public QObject {
    Q_OBJECT

private slots:
    void iconAtEachSize_data();
    void iconAtEachSize();
    void iconOffersTheUsualSizes();
    void splashPictureSize();
};

void TestPictures::iconAtEachSize_data() {
    QTest::addColumn<int>("px");
    for (int px : {16, 22, 24, 32, 48, 64, 128, 256}) {
        QTest::addRow("%d px", px) << px;
    }
}

// Every size is drawn at exactly that size, on a transparent ground, with the picture in
// it: a blank or a scaled copy of one size would show as wrong corners or an empty middle.
void TestPictures::iconAtEachSize() {
    QFETCH(int, px);
    const QImage icon = RenderAppIcon(px);
    QCOMPARE(icon.size(), QSize(px, px));
    QVERIFY(icon.hasAlphaChannel());
    QCOMPARE(qAlpha(icon.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(icon.pixel(px - 1, 0)), 0);

    int opaque = 0;
    for (int y = 0; y < px; ++y) {
        for (int x = 0; x < px; ++x) {
            opaque += qAlpha(icon.pixel(x, y)) == 255 ? 1 : 0;
        }
    }
    // The module and the thermometer cover a good part of the square.
    QVERIFY2(opaque > px * px / 3, qPrintable(QString::number(opaque)));
}

void TestPictures::iconOffersTheUsualSizes() {
    const QList<QSize> sizes = AppIcon().availableSizes();
    for (int px : {16, 24, 32, 48, 256}) {
        QVERIFY2(sizes.contains(QSize(px, px)), qPrintable(QString::number(px)));
    }
}

void TestPictures::splashPictureSize() {
    const QImage picture = RenderSplashPicture();
    QCOMPARE(picture.size(), QSize(800, 641));
    QVERIFY(!picture.hasAlphaChannel());
}

QTEST_MAIN(TestPictures)
#include "tst_pictures.moc"
