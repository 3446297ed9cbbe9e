#include "HighlightFrame.h"

#include <QStyleOptionGroupBox>
#include <QStylePainter>

void HighlightFrame::paintEvent(QPaintEvent* /*event*/) {
    QStylePainter painter(this);
    QStyleOptionGroupBox option;
    initStyleOption(&option);
    // Styles differ in what they draw the caption with: some take textColor,
    // others (Fusion) the palette's window text, which only this option sees.
    // The active group's colour whatever the window's state: the Windows styles give
    // inactive windows a highlight equal to the window colour, which hides the caption.
    const QColor highlight = palette().color(QPalette::Active, QPalette::Highlight);
    option.textColor = highlight;
    option.palette.setColor(QPalette::WindowText, highlight);
    painter.drawComplexControl(QStyle::CC_GroupBox, option);
}
