#pragma once

#include <QGroupBox>

// A frame whose caption is drawn in the palette's highlight colour (of an active
// window, so it stays while another window is active), the colour
// that marks the panels that act on the chosen channel. Only the caption
// changes: the controls inside keep their usual colours.
class HighlightFrame : public QGroupBox {
    Q_OBJECT
public:
    explicit HighlightFrame(const QString& title, QWidget* parent = nullptr)
        : QGroupBox(title, parent) {}

protected:
    void paintEvent(QPaintEvent* event) override;
};
