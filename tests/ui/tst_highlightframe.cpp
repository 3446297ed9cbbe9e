#include "HighlightFrame.h"

#include <QApplication>
#include <QImage>
#include <QStyle>
#include <QStyleFactory>
#include <QtTest>

#include <memory>

// The captions of the channel panels keep their colour while another window is active,
// on every style: the caption band holds pixels of the active highlight colour.
class TestHighlightFrame : public QObject {
    Q_OBJECT

private slots:
    void captionKeepsColourInInactiveWindow_data();
    void captionKeepsColourInInactiveWindow();
};

namespace {

const QColor kActiveHighlight(0, 0, 255);

int pixelsNear(const QImage& image, const QColor& colour) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel(image.pixel(x, y));
            count +=
                pixel.hsvSaturation() >= 128 && std::abs(pixel.hsvHue() - colour.hsvHue()) <= 10
                    ? 1
                    : 0;
        }
    }
    return count;
}

} // namespace

void TestHighlightFrame::captionKeepsColourInInactiveWindow_data() {
    QTest::addColumn<QString>("style");
    for (const QString& key : QStyleFactory::keys())
        QTest::newRow(qPrintable(key)) << key;
}

void TestHighlightFrame::captionKeepsColourInInactiveWindow() {
    QFETCH(QString, style);
    std::unique_ptr<QStyle> theStyle(QStyleFactory::create(style));
    QVERIFY(theStyle);
    HighlightFrame frame(QStringLiteral("通道选择 CH"));
    frame.setStyle(theStyle.get());
    // The Windows styles' palette: an inactive highlight equal to the window colour.
    QPalette palette = frame.palette();
    palette.setColor(QPalette::Active, QPalette::Highlight, kActiveHighlight);
    palette.setColor(QPalette::Inactive, QPalette::Highlight,
                     palette.color(QPalette::Inactive, QPalette::Window));
    frame.setPalette(palette);
    QFont font = frame.font();
    font.setPointSize(14);
    frame.setFont(font);
    frame.resize(220, 80);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    QWidget other; // the window that is active meanwhile
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QVERIFY(!frame.isActiveWindow());
    const QImage caption = frame.grab(QRect(0, 0, frame.width(), 24)).toImage();
    QVERIFY2(pixelsNear(caption, kActiveHighlight) > 10, qPrintable(style));
}

QTEST_MAIN(TestHighlightFrame)
#include "tst_highlightframe.moc"
