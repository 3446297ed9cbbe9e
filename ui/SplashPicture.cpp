/*
 * Paints the splash image in code, from the sky and titles to a module on its rail with a probe
 * and a serial plug. RenderSplashPicture makes the image and hands one painter to the draw
 * functions from back to front. They do not restore the pen, brush or font, so a later function
 * must set its own. Most coordinates are fixed pixels; only the background and the titles follow
 * the image's size, so another picture size needs the rest laid out again.
 */
#include "SplashPicture.h"

#include <QCoreApplication>
#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>

namespace {

const QColor kSkyTop(0x0c, 0x22, 0x37);
const QColor kSkyBottom(0x1f, 0x4d, 0x78);
const QColor kOutline(0x16, 0x1f, 0x29);
const QColor kCaseLight(0xec, 0xef, 0xf2);
const QColor kCaseDark(0xc3, 0xcb, 0xd3);
const QColor kTerminal(0x2f, 0x9e, 0x5b);
const QColor kScrew(0xd9, 0xde, 0xe4);
const QColor kPanel(0x22, 0x30, 0x3e);
// The background's trace repeats these three values with an alpha of its own; change both to keep
// them alike.
const QColor kLedOn(0x6c, 0xf0, 0x7a);
const QColor kLedAmber(0xff, 0xc1, 0x3b);
const QColor kTitle(0xff, 0xff, 0xff);
const QColor kSubtitle(0xcf, 0xe3, 0xf5);
const QColor kCaption(0x9f, 0xc0, 0xdd);

// Latin text in a plain sans face; Chinese glyphs fall back to an installed CJK face.
QFont pictureFont(int pixelSize, bool bold = false) {
    QFont font;
    font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Arial"),
                      QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"),
                      QStringLiteral("Microsoft YaHei"), QStringLiteral("SimHei")});
    // Pixels, not points, keep the text the same size at any screen resolution, so it goes on
    // fitting the fixed rectangles it is drawn in.
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

void drawBackground(QPainter& p, const QRect& area) {
    QLinearGradient sky(area.topLeft(), area.bottomLeft());
    sky.setColorAt(0, kSkyTop);
    sky.setColorAt(1, kSkyBottom);
    p.fillRect(area, sky);

    // An alpha of 18 out of 255 leaves the 40-pixel grid barely visible over the gradient.
    p.setPen(QPen(QColor(255, 255, 255, 18), 1));
    for (int x = 0; x < area.width(); x += 40) {
        p.drawLine(x, 0, x, area.height());
    }
    for (int y = 0; y < area.height(); y += 40) {
        p.drawLine(0, y, area.width(), y);
    }

    // A faint temperature trace along the bottom.
    QPainterPath trace;
    trace.moveTo(0, 600);
    for (int x = 0; x <= area.width(); x += 20) {
        // x / 20 is a whole step number. Odd steps rise above 590 and even ones dip below it, and
        // every seventh step swings 1.6 times as far: x = 0 gives 597.2, x = 20 gives 572 and x =
        // 60 gives 561.2.
        const qreal y = 590 - 18 * ((x / 20) % 7 == 3 ? 1.6 : 1.0) * ((x / 20) % 2 ? 1 : -0.4);
        trace.lineTo(x, y);
    }
    p.setPen(QPen(QColor(0x6c, 0xf0, 0x7a, 70), 2));
    // Relies on the new painter having no brush; with one set, the open path would be filled as an
    // area.
    p.drawPath(trace);
}

void drawTitles(QPainter& p, const QRect& area) {
    p.setPen(kTitle);
    p.setFont(pictureFont(46, true));
    p.drawText(QRect(0, 28, area.width(), 60), Qt::AlignCenter, QStringLiteral("TQM6C250"));
    p.setPen(kSubtitle);
    p.setFont(pictureFont(24));
    // Translated while painting, so a translator has to be installed before the picture is
    // rendered.
    p.drawText(QRect(0, 92, area.width(), 34), Qt::AlignCenter,
               QCoreApplication::translate("SplashPicture", "六通道 热电阻 / 热电偶 温度变送模块"));
    p.setPen(kCaption);
    p.setFont(pictureFont(15));
    p.drawText(
        QRect(0, 130, area.width(), 24), Qt::AlignCenter,
        QStringLiteral("6-channel RTD / thermocouple temperature transmitter  \u00b7  Modbus RTU"));
}

// Bare metal lit across its width: dull at both edges, bright in the middle.
QLinearGradient metalShine(QPointF from, QPointF to, QColor edge, QColor shine, QColor farEdge) {
    QLinearGradient metal(from, to);
    metal.setColorAt(0, edge);
    metal.setColorAt(0.5, shine);
    metal.setColorAt(1, farEdge);
    return metal;
}

void drawRail(QPainter& p) {
    const QRectF rail(40, 330, 720, 44);
    p.setPen(QPen(kOutline, 2));
    p.setBrush(metalShine(rail.topLeft(), rail.bottomLeft(), QColor(0xb9, 0xc0, 0xc7),
                          QColor(0xf1, 0xf3, 0xf5), QColor(0x8d, 0x96, 0x9f)));
    p.drawRect(rail);
    p.setBrush(QColor(0x5d, 0x66, 0x70));
    p.setPen(Qt::NoPen);
    // Slots start at x = 60, 120 and so on up to 720, twelve in all. The last ends at 750, inside
    // the rail's right edge at 760; the module later covers those in the middle.
    for (qreal x = rail.left() + 20; x < rail.right() - 30; x += 60) {
        p.drawRoundedRect(QRectF(x, rail.center().y() - 5, 30, 10), 5, 5);
    }
}

// Spreads the labels evenly, each under its own screw. The pitch divides by their number, so the
// list must not be empty. Six labels on a 272-pixel strip give a pitch of about 45.3, which puts
// the first screw of a strip starting at 264 near x = 286.7.
void drawTerminalStrip(QPainter& p, const QRectF& strip, const QStringList& labels) {
    p.setPen(QPen(kOutline, 2));
    p.setBrush(kTerminal);
    p.drawRoundedRect(strip, 6, 6);
    const qreal pitch = strip.width() / labels.size();
    p.setFont(pictureFont(10, true));
    for (int i = 0; i < labels.size(); ++i) {
        const QPointF centre(strip.left() + pitch * (i + 0.5), strip.top() + 20);
        // Set again on each pass, because the label below leaves the pen white and the next screw
        // would get a white outline.
        p.setPen(QPen(kOutline, 1.5));
        p.setBrush(kScrew);
        p.drawEllipse(centre, 11, 11);
        // The slot's ends lie about 9.9 pixels from the centre, just within the screw's radius of
        // 11.
        p.drawLine(centre + QPointF(-7, 7), centre + QPointF(7, -7));
        p.setPen(Qt::white);
        p.drawText(QRectF(centre.x() - pitch / 2, strip.bottom() - 18, pitch, 16), Qt::AlignCenter,
                   labels.at(i));
    }
}

void drawFrontPanel(QPainter& p, const QRectF& panel) {
    p.setPen(QPen(kOutline, 2));
    p.setBrush(kPanel);
    p.drawRoundedRect(panel, 8, 8);

    p.setPen(Qt::white);
    p.setFont(pictureFont(24, true));
    p.drawText(QRectF(panel.left(), panel.top() + 12, panel.width(), 30), Qt::AlignCenter,
               QStringLiteral("TQM6C250"));
    p.setPen(kCaption);
    p.setFont(pictureFont(10));
    p.drawText(QRectF(panel.left(), panel.top() + 42, panel.width(), 16), Qt::AlignCenter,
               QStringLiteral("TEMPERATURE TRANSMITTER"));

    // One light per channel, then power and line activity.
    const qreal pitch = (panel.width() - 32) / 6.0;
    p.setFont(pictureFont(10, true));
    for (int i = 0; i < 6; ++i) {
        const QPointF led(panel.left() + 16 + pitch * (i + 0.5), panel.top() + 88);
        p.setPen(QPen(kOutline, 1.5));
        p.setBrush(kLedOn);
        p.drawEllipse(led, 7, 7);
        p.setPen(Qt::white);
        p.drawText(QRectF(led.x() - pitch / 2, led.y() + 10, pitch, 16), Qt::AlignCenter,
                   QStringLiteral("CH%1").arg(i + 1));
    }
    const QPointF power(panel.left() + 40, panel.bottom() - 26);
    const QPointF line(panel.left() + 120, panel.bottom() - 26);
    p.setPen(QPen(kOutline, 1.5));
    p.setBrush(kLedOn);
    p.drawEllipse(power, 6, 6);
    p.setBrush(kLedAmber);
    p.drawEllipse(line, 6, 6);
    p.setPen(Qt::white);
    p.drawText(QRectF(power.x() + 12, power.y() - 8, 60, 16), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("PWR"));
    p.drawText(QRectF(line.x() + 12, line.y() - 8, 60, 16), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("RS-485"));
}

void drawModule(QPainter& p) {
    // The strips and the panel below are placed by hand to leave 14 pixels of case at either side.
    // The cables aim at the terminals by number too, so moving the body means moving all of these.
    const QRectF body(250, 184, 300, 336);
    QLinearGradient shade(body.topLeft(), body.topRight());
    shade.setColorAt(0, kCaseLight);
    shade.setColorAt(1, kCaseDark);
    p.setPen(QPen(kOutline, 3));
    p.setBrush(shade);
    p.drawRoundedRect(body, 14, 14);

    drawTerminalStrip(p, QRectF(264, 196, 272, 62),
                      {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                       QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6")});
    drawFrontPanel(p, QRectF(264, 270, 272, 166));
    drawTerminalStrip(p, QRectF(264, 446, 272, 62),
                      {QStringLiteral("24V"), QStringLiteral("0V"), QStringLiteral("A"),
                       QStringLiteral("B"), QStringLiteral("NC"), QStringLiteral("PE")});
}

// A cable drawn as one curve from start to end, bent towards c1 and c2.
void drawCable(QPainter& p, QPointF start, QPointF c1, QPointF c2, QPointF end, QColor colour) {
    QPainterPath cable;
    cable.moveTo(start);
    cable.cubicTo(c1, c2, end);
    // Without this the brush left by the previous drawing would fill the space between the curve
    // and its chord.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(colour, 5, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(cable);
}

void drawProbe(QPainter& p) {
    // Sensor cable from the first input terminal down to a sheathed probe.
    drawCable(p, {286, 216}, {200, 190}, {120, 260}, {130, 420}, QColor(0xe0, 0x2b, 0x2b));

    // Its top centre is (130, 420), exactly where the cable ends. Drawn after the cable, the
    // sheath hides the lower half of the line's round cap.
    const QRectF sheath(116, 420, 28, 110);
    p.setPen(QPen(kOutline, 2));
    p.setBrush(metalShine(sheath.topLeft(), sheath.topRight(), QColor(0x9a, 0xa3, 0xac),
                          QColor(0xf2, 0xf4, 0xf6), QColor(0x80, 0x89, 0x92)));
    p.drawRoundedRect(sheath, 12, 12);
    p.setPen(kSubtitle);
    p.setFont(pictureFont(14));
    p.drawText(QRectF(40, 540, 180, 22), Qt::AlignCenter, QStringLiteral("Pt100 / TC"));
}

void drawSerialLine(QPainter& p) {
    // Starts just below the screw marked B, whose centre is near (422.7, 466), and ends on the
    // plug's lower edge at y = 470.
    drawCable(p, {418, 488}, {470, 560}, {600, 560}, {650, 470}, QColor(0x3b, 0x8b, 0xd9));

    const QRectF plug(620, 420, 70, 50);
    p.setPen(QPen(kOutline, 2));
    p.setBrush(QColor(0x39, 0x46, 0x53));
    p.drawRoundedRect(plug, 6, 6);
    p.setPen(kSubtitle);
    p.setFont(pictureFont(14));
    p.drawText(QRectF(560, 480, 200, 22), Qt::AlignCenter, QStringLiteral("Modbus RTU"));
}

} // namespace

QImage RenderSplashPicture() {
    QImage image(kSplashPictureSize, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Must come first: a new QImage holds undefined pixels, and this fill covers the whole area.
    drawBackground(p, image.rect());
    drawTitles(p, image.rect());
    drawRail(p);
    drawProbe(p);
    drawSerialLine(p);
    // Comes after the rail and cables so that the case hides the rail behind it. It also paints
    // over the cables where they cross the case, so they seem to come out from behind it.
    drawModule(p);
    return image;
}
