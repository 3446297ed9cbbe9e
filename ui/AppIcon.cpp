/*
 * Paints the window icon with QPainter in fixed grid coordinates. RenderAppIcon() sets the scale
 * and a line width, then draws the module and after it the thermometer, which therefore covers the
 * module where they overlap. Both drawing helpers also get the size in pixels, because they leave
 * out details below certain sizes. AppIcon() collects several such renderings in one icon.
 */
#include "AppIcon.h"

#include <QColor>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <algorithm>

namespace {

// The picture is laid out on a 256 x 256 grid and scaled to the size asked for.
constexpr qreal kGrid = 256.0;

const QColor kOutline(0x1b, 0x26, 0x33);
const QColor kModuleTop(0x3d, 0x74, 0xa8);
const QColor kModuleBottom(0x1f, 0x44, 0x6b);
const QColor kTerminal(0x2f, 0x9e, 0x5b);
const QColor kScrew(0xd8, 0xdd, 0xe3);
const QColor kGlass(0xf7, 0xf9, 0xfb);
const QColor kMercury(0xe0, 0x2b, 0x2b);
const QColor kLed(0x6c, 0xf0, 0x7a);

void drawModule(QPainter& p, int px, qreal stroke) {
    const QRectF body(20, 104, 216, 136);
    QLinearGradient fill(body.topLeft(), body.bottomLeft());
    fill.setColorAt(0, kModuleTop);
    fill.setColorAt(1, kModuleBottom);
    p.setPen(QPen(kOutline, stroke));
    p.setBrush(fill);
    p.drawRoundedRect(body, 18, 18);

    if (px < 32) {
        return;
    }
    // Terminal block with six screws along the bottom edge, one per channel.
    const QRectF block(32, 204, 192, 28);
    p.setPen(QPen(kOutline, stroke * 0.6));
    p.setBrush(kTerminal);
    p.drawRoundedRect(block, 5, 5);
    // The pitch is 192 / 6 = 32 units and the half step centres each screw in its share, so the
    // centres run from x = 48 to x = 208.
    const qreal pitch = block.width() / 6.0;
    for (int i = 0; i < 6; ++i) {
        const QPointF centre(block.left() + pitch * (i + 0.5), block.center().y());
        p.setBrush(kScrew);
        p.drawEllipse(centre, 9, 9);
        if (px >= 64) {
            p.drawLine(centre + QPointF(-6, 6), centre + QPointF(6, -6));
        }
    }
    // Status light.
    p.setPen(QPen(kOutline, stroke * 0.5));
    p.setBrush(kLed);
    p.drawEllipse(QPointF(206, 130), 10, 10);
}

void drawThermometer(QPainter& p, int px, qreal stroke) {
    const qreal tubeX = 100;
    const qreal tubeHalf = 22;
    const QPointF bulbCentre(tubeX, 158);
    const qreal bulbRadius = 38;

    QPainterPath glass;
    glass.addRoundedRect(QRectF(tubeX - tubeHalf, 12, 2 * tubeHalf, 150), tubeHalf, tubeHalf);
    glass.addEllipse(bulbCentre, bulbRadius, bulbRadius);
    // Merges tube and bulb into one outline; otherwise their edges would show where they overlap.
    glass = glass.simplified();
    p.setPen(QPen(kOutline, stroke));
    p.setBrush(kGlass);
    p.drawPath(glass);

    // The red column rising from the bulb.
    p.setPen(Qt::NoPen);
    p.setBrush(kMercury);
    // With the usual stroke of 7 the column is 15 units wide. At 16 px the stroke is 19.2, which
    // would leave 2.8, so the minimum of 10 applies.
    const qreal column = std::max<qreal>(10, tubeHalf - stroke);
    p.drawRoundedRect(QRectF(tubeX - column / 2, 56, column, 110), column / 2, column / 2);
    p.drawEllipse(bulbCentre, bulbRadius - stroke, bulbRadius - stroke);

    if (px < 48) {
        return;
    }
    // Scale marks on the right side of the tube.
    p.setPen(QPen(kOutline, stroke * 0.5, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 4; ++i) {
        const qreal y = 34 + i * 20;
        const qreal length = (i % 2 == 0) ? 22 : 14;
        p.drawLine(QPointF(tubeX + tubeHalf + 6, y), QPointF(tubeX + tubeHalf + 6 + length, y));
    }
}

} // namespace

QImage RenderAppIcon(int px) {
    QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // An image without a positive size is null and cannot be painted on, and the stroke below
    // divides by px.
    if (px <= 0) {
        return image;
    }
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(px / kGrid, px / kGrid);
    // Outlines never thinner than about one device pixel, so small icons keep their edges.
    const qreal stroke = std::max<qreal>(7, 1.2 * kGrid / px);
    // At 32 px the stroke is 9.6 units, scaled to 1.2 pixels; from 44 px up the 7 units win.
    drawModule(p, px, stroke);
    drawThermometer(p, px, stroke);
    return image;
}

QIcon AppIcon() {
    QIcon icon;
    // Each size is drawn anew and not scaled down, so the size limits in the helpers take effect.
    for (int px : {16, 22, 24, 32, 48, 64, 128, 256}) {
        icon.addPixmap(QPixmap::fromImage(RenderAppIcon(px)));
    }
    return icon;
}
