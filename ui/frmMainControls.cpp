/*
 * Creates the child widgets of a main window and hands them back as a struct of plain pointers.
 * build() goes through the window panel by panel; small helpers in the unnamed namespace create
 * each kind of control, and place() gives it object name, geometry and font. Positions are written
 * in twips and pass through toPixels(). A frame has to exist before the controls inside it, since
 * they take it as parent. Tool tips for shortened captions and the tab order come last, because
 * they work on finished controls. No signal is connected here.
 */
#include "frmMainControls.h"

#include "HighlightFrame.h"
#include "MonitorBox.h"
#include "PcPortEntries.h"
#include "Registers.h"
#include "SongFont.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

namespace {

// Point sizes. This one is the default in button() and the fixed choice in textBox(); the other
// helpers are told a size on each call.
constexpr double kWindowPointSize = 14.25;
constexpr double kSmallPointSize = 9;
constexpr double kFramePointSize = 10.5;

// Every control gets its font explicitly: a control inside a frame takes the
// window's font, not the frame's.
template <typename W>
W* place(W* widget, const char* name, int left, int top, int width, int height, double pointSize) {
    // The name is read as Latin-1, so it must stay plain ASCII. build() passes the name of the
    // struct member, which lets findChild() or a style sheet reach the same control.
    widget->setObjectName(QLatin1String(name));
    // Geometry is relative to the parent. ComboPort at left 120 (8 pixels) in a frame at left 240
    // (16 pixels) therefore starts 24 pixels from the window's left edge.
    widget->setGeometry(frmMainControls::toPixels(left), frmMainControls::toPixels(top),
                        frmMainControls::toPixels(width), frmMainControls::toPixels(height));
    widget->setFont(SongFont(pointSize));
    return widget;
}

// HighlightFrame is used through its QGroupBox base, so callers hold the same pointer type for
// both kinds of frame. build() asks for the highlighted kind for Frame4, Frame1 and Frame12.
QGroupBox* frame(QWidget* parent, const char* name, const QString& caption, int left, int top,
                 int width, int height, double pointSize, bool highlightCaption = false) {
    QGroupBox* box =
        highlightCaption ? new HighlightFrame(caption, parent) : new QGroupBox(caption, parent);
    return place(box, name, left, top, width, height, pointSize);
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption, int left, int top,
                    int width, int height, double pointSize = kWindowPointSize) {
    return place(new QPushButton(caption, parent), name, left, top, width, height, pointSize);
}

// A list-only drop-down that starts without a selection.
QComboBox* list(QWidget* parent, const char* name, const QStringList& entries, int left, int top,
                int width, int height, double pointSize, const QString& toolTip = {}) {
    auto* combo = place(new QComboBox(parent), name, left, top, width, height, pointSize);
    combo->setEditable(false);
    combo->addItems(entries);
    // Has to follow addItems(): a combo box that was empty selects its first entry when entries
    // are added. Until the user or other code picks one, currentIndex() is -1 and currentText() is
    // empty, so readers of a list must expect "nothing chosen".
    combo->setCurrentIndex(-1);
    combo->setToolTip(toolTip);
    return combo;
}

QLineEdit* textBox(QWidget* parent, const char* name, const QString& text, int left, int top,
                   int width, int height, const QString& toolTip = {}) {
    // The text is only the starting content; the user can edit the box, as no read-only flag is
    // set here.
    auto* edit =
        place(new QLineEdit(text, parent), name, left, top, width, height, kWindowPointSize);
    edit->setAlignment(Qt::AlignCenter);
    edit->setToolTip(toolTip);
    return edit;
}

// A caption whose translation had to be shortened to fit its control gets the full text as
// its tool tip. The full text is the translation of the same source under "full caption";
// where none was needed (and in Chinese) it is the caption itself and nothing is added.
void tipFullCaption(QPushButton* button, const QString& full) {
    // Compares with the caption already on the button, so the text must be set before the call.
    // With no translation loaded both lookups return the Chinese source, the strings are equal and
    // no tip is added. A tip that the button already has is kept.
    if (full != button->text() && button->toolTip().isEmpty())
        button->setToolTip(full);
}

} // namespace

// Reads the check box at the moment of the call and caches nothing. It needs a struct filled by
// build(); in a default-constructed one temp_High is null.
bool frmMainControls::tempHighTicked() const {
    return temp_High->checkState() == Qt::Checked;
}

int frmMainControls::toPixels(int twips) {
    constexpr int kTwipsPerPixel = 15;
    // Adding 7 before the integer division rounds to the nearest pixel: 247 gives 254 / 15 = 16,
    // while 248 gives 255 / 15 = 17. This holds for zero and positive values only, since division
    // truncates toward zero: -15 would give -8 / 15 = 0 instead of -1.
    return (twips + kTwipsPerPixel / 2) / kTwipsPerPixel;
}

// The window must not be null, as it is used at once. It becomes the Qt parent of the top-level
// controls and, through the frames, the ancestor of the rest, so destroying it destroys them too.
frmMainControls frmMainControls::build(QWidget* w) {
    w->setFont(SongFont(kWindowPointSize));

    // Every pointer starts as null. Using a frame member as parent before it is assigned would
    // create a parentless widget, which Qt treats as a window of its own.
    frmMainControls c;

    c.Label5 = place(new QLabel(tr("TQM6C250调试软件"), w), "Label5", 240, 120, 7920, 615, 27.75);
    // Replaces the font that place() has just set, because place() cannot pass SongFont's second
    // argument. It must stay after the place() call.
    c.Label5->setFont(SongFont(27.75, true));
    c.Label5->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    {
        // Works on a copy of the palette, so the new colour takes effect only through
        // setPalette(). The other palette roles stay as they were.
        QPalette palette = c.Label5->palette();
        palette.setColor(QPalette::WindowText, QColor(0, 0, 255));
        c.Label5->setPalette(palette);
    }

    // PC port panel.
    c.StopBits = frame(w, "StopBits", tr("通迅口"), 240, 840, 3810, 1095, kSmallPointSize);
    // Starts with no entries at all; the port names have to be filled in by other code.
    c.ComboPort = list(c.StopBits, "ComboPort", {}, 120, 240, 975, 300, kSmallPointSize);
    c.Combt = list(c.StopBits, "Combt", PcBaudEntries(), 1200, 240, 1215, 330, kFramePointSize,
                   tr("不支持43000"));
    c.StopBit = list(c.StopBits, "StopBit", PcStopBitEntries(), 2520, 240, 1215, 330,
                     kFramePointSize, tr("不支持1.5位"));
    c.Parity = list(c.StopBits, "Parity", PcParityEntries(), 2520, 600, 1215, 330, kFramePointSize,
                    tr("不支持43000"));
    c.cmdClosePort =
        button(c.StopBits, "cmdClosePort", tr("关闭"), 480, 600, 555, 345, kSmallPointSize);
    c.cmdOpenPort =
        button(c.StopBits, "cmdOpenPort", tr("打开"), 1440, 585, 585, 345, kSmallPointSize);

    // Channel and address.
    c.Frame4 = frame(w, "Frame4", tr("通道选择"), 4200, 1080, 1575, 810, kFramePointSize, true);
    // The tool tip tells the user that items marked blue need a channel chosen here first. Since
    // list() leaves no selection, the channel is unset at start.
    c.CHx = list(c.Frame4, "CHx", ChannelEntries(), 120, 360, 1215, 330, kFramePointSize,
                 tr("蓝色项都需要先选定通道"));
    c.Frame15 = frame(w, "Frame15", tr("地址"), 5880, 1080, 975, 810, kFramePointSize);
    c.Slaveaddr = textBox(c.Frame15, "Slaveaddr", QStringLiteral("0"), 105, 315, 735, 375,
                          tr("需要配置的设备的站地址"));
    c.Command38 = button(w, "Command38", tr("重启模块"), 6960, 1200, 1335, 615);

    // Station address.
    c.Frame5 = frame(w, "Frame5", tr("站地址设置"), 240, 2160, 3135, 855, kFramePointSize);
    c.Command21 = button(c.Frame5, "Command21", tr("设置"), 120, 360, 855, 375);
    // Starts at "1", unlike Slaveaddr, which starts at "0". The two boxes are separate: this one
    // belongs to the set and read buttons of its frame, and nothing here keeps them equal.
    c.fhGPRSaddr = textBox(c.Frame5, "fhGPRSaddr", QStringLiteral("1"), 1080, 360, 855, 375,
                           QStringLiteral("1~254"));
    c.Command20 = button(c.Frame5, "Command20", tr("读取"), 2160, 360, 855, 375);

    // Channel temperatures; the resolution box sits in the frame's top border.
    c.Frame20 = frame(w, "Frame20", tr("实时温度"), 3600, 2160, 3375, 3735, kFramePointSize);
    c.temp_High =
        place(new QCheckBox(tr("0.01度"), c.Frame20), "temp_High", 2040, 0, 1215, 285, 12);
    c.temp_High->setToolTip(tr("0.01度与0.1度寄存器不同"));
    c.temp_High->setAutoFillBackground(true); // hides the border line behind it
    const QString temperatureTip = tr("实时温度");
    // Six rows follow, 480 twips (32 pixels) apart: tops at 360, 840, 1320 and so on to 2760.
    // PT_T1 to PT_T6 match CH1 to CH6, an order channelFields() relies on, but the button names do
    // not follow it: CH1 to CH6 are read by Command41, 43, 2, 3, 8 and 9.
    c.PT_T1 = textBox(c.Frame20, "PT_T1", QStringLiteral("0"), 120, 360, 2055, 375, temperatureTip);
    c.Command41 =
        button(c.Frame20, "Command41", tr("CH1读取"), 2280, 360, 975, 375, kFramePointSize);
    c.PT_T2 = textBox(c.Frame20, "PT_T2", QStringLiteral("0"), 120, 840, 2055, 375, temperatureTip);
    c.Command43 =
        button(c.Frame20, "Command43", tr("CH2读取"), 2280, 840, 975, 375, kFramePointSize);
    c.PT_T3 =
        textBox(c.Frame20, "PT_T3", QStringLiteral("0"), 120, 1320, 2055, 375, temperatureTip);
    c.Command2 =
        button(c.Frame20, "Command2", tr("CH3读取"), 2280, 1320, 975, 375, kFramePointSize);
    c.PT_T4 =
        textBox(c.Frame20, "PT_T4", QStringLiteral("0"), 120, 1800, 2055, 375, temperatureTip);
    c.Command3 =
        button(c.Frame20, "Command3", tr("CH4读取"), 2280, 1800, 975, 375, kFramePointSize);
    c.PT_T5 =
        textBox(c.Frame20, "PT_T5", QStringLiteral("0"), 120, 2280, 2055, 375, temperatureTip);
    c.Command8 =
        button(c.Frame20, "Command8", tr("CH5读取"), 2280, 2280, 975, 375, kFramePointSize);
    c.PT_T6 =
        textBox(c.Frame20, "PT_T6", QStringLiteral("0"), 120, 2760, 2055, 375, temperatureTip);
    c.Command9 =
        button(c.Frame20, "Command9", tr("CH6读取"), 2280, 2760, 975, 375, kFramePointSize);
    c.Command45 =
        button(c.Frame20, "Command45", tr("读取全部"), 960, 3240, 1335, 375, kFramePointSize);

    // Device baud rate.
    c.Frame7 = frame(w, "Frame7", tr("波特率"), 240, 3120, 3135, 855, kFramePointSize);
    c.Command6 = button(c.Frame7, "Command6", tr("设置"), 120, 360, 735, 375);
    // Filled from the device's own list, not from the PC list used for Combt, so an index taken
    // from one box should not be applied to the other.
    c.bt = list(c.Frame7, "bt", DeviceBaudEntries(), 960, 360, 1215, 330, kFramePointSize,
                tr("PC端不支持43000 56000"));
    c.Command7 = button(c.Frame7, "Command7", tr("读取"), 2280, 360, 735, 375);

    // Device stop bits.
    c.Frame24 = frame(w, "Frame24", tr("停止位"), 240, 4080, 3135, 855, kFramePointSize);
    c.Command64 = button(c.Frame24, "Command64", tr("设置"), 120, 360, 735, 375);
    c.usart_stop = list(c.Frame24, "usart_stop", DeviceStopBitEntries(), 960, 360, 1215, 330,
                        kFramePointSize, tr("PC端不支持1.5，可使用2.0停止位测试"));
    c.Command65 = button(c.Frame24, "Command65", tr("读取"), 2280, 360, 735, 375);

    // Device parity.
    c.Frame23 = frame(w, "Frame23", tr("校验"), 240, 5040, 3135, 885, kFramePointSize);
    c.Command60 = button(c.Frame23, "Command60", tr("设置"), 120, 360, 735, 375);
    c.usart_PS =
        list(c.Frame23, "usart_PS", DeviceParityEntries(), 960, 360, 1215, 330, kFramePointSize);
    c.Command55 = button(c.Frame23, "Command55", tr("读取"), 2280, 360, 735, 375);

    // Channel offset.
    c.Frame1 = frame(w, "Frame1", tr("偏移值"), 240, 6000, 3135, 855, kFramePointSize, true);
    c.Command10 = button(c.Frame1, "Command10", tr("设置"), 120, 360, 735, 375);
    c.TM_User_revise = textBox(c.Frame1, "TM_User_revise", QStringLiteral("1"), 960, 360, 855, 375,
                               QStringLiteral("-12.8~12.7"));
    c.Command11 = button(c.Frame1, "Command11", tr("读取"), 2160, 360, 735, 375);

    // Identity number.
    c.Frame11 = frame(w, "Frame11", QStringLiteral("ID"), 3600, 6000, 3135, 810, kFramePointSize);
    c.random_ID =
        textBox(c.Frame11, "random_ID", QString(), 105, 315, 1695, 375, tr("硬件随机编号"));
    c.Command29 = button(c.Frame11, "Command29", tr("读取"), 2025, 315, 855, 375);

    // Channel input type.
    c.Frame12 = frame(w, "Frame12", tr("输入类型"), 240, 6960, 3135, 855, kFramePointSize, true);
    c.Command31 = button(c.Frame12, "Command31", tr("设置"), 120, 360, 735, 375);
    c.IN_Type =
        list(c.Frame12, "IN_Type", InputTypeEntries(), 960, 360, 1215, 330, kFramePointSize);
    c.Command30 = button(c.Frame12, "Command30", tr("读取"), 2280, 360, 735, 375);

    // Module temperature.
    c.Frame16 = frame(w, "Frame16", tr("设备温度"), 3600, 6960, 3375, 765, kFramePointSize);
    c.device_Temp =
        textBox(c.Frame16, "device_Temp", QString(), 105, 315, 1695, 375, tr("热电偶的冷端温度"));
    c.Command37 = button(c.Frame16, "Command37", tr("读取"), 2280, 315, 855, 375);

    // Monitor, with "CLR" drawn over its top edge.
    c.txtMonitor = place(new MonitorBox(w), "txtMonitor", 240, 7920, 7410, 1605, kSmallPointSize);
    // The line break is added outside tr(), so a translation cannot lose it.
    c.txtMonitor->setPlainText(tr("本软件不支持43000波特率") + QLatin1Char('\n'));
    c.Command23 = button(w, "Command23", QStringLiteral("CLR"), 6000, 7920, 825, 330);
    // Button and monitor are siblings on the window and overlap, so stacking order decides which
    // one is painted on top and gets the clicks there. Raising the button keeps this independent
    // of creation order.
    c.Command23->raise();

    // The second argument is tr()'s disambiguation: it selects a separate translation entry for
    // the same source text, so the short caption and the full one can differ.
    tipFullCaption(c.Command38, tr("重启模块", "full caption"));
    for (QPushButton* write :
         {c.Command21, c.Command6, c.Command64, c.Command60, c.Command10, c.Command31})
        tipFullCaption(write, tr("设置", "full caption"));

    // Holds each control of the struct once, except the frames and Label5. A new control has to be
    // added here as well, or its tab position is left to Qt's default, which follows creation
    // order.
    const QList<QWidget*> focusOrder = {
        c.txtMonitor, c.Command21,    c.Command20,   c.Command6,       c.Command7,  c.fhGPRSaddr,
        c.bt,         c.cmdClosePort, c.cmdOpenPort, c.ComboPort,      c.Combt,     c.Command23,
        c.random_ID,  c.Command29,    c.IN_Type,     c.Command30,      c.Command31, c.Slaveaddr,
        c.Command38,  c.PT_T1,        c.Command41,   c.PT_T2,          c.Command43, c.Command45,
        c.usart_PS,   c.Command55,    c.Command60,   c.Command64,      c.Command65, c.usart_stop,
        c.StopBit,    c.Parity,       c.CHx,         c.Command2,       c.PT_T3,     c.Command3,
        c.PT_T4,      c.Command10,    c.Command11,   c.TM_User_revise, c.temp_High, c.PT_T5,
        c.Command8,   c.PT_T6,        c.Command9,    c.device_Temp,    c.Command37};
    // setTabOrder() places its second widget right after its first, so the pairs must be chained
    // in sequence: 0 and 1, then 1 and 2. Starting at 1 keeps i - 1 in range.
    for (int i = 1; i < focusOrder.size(); ++i)
        QWidget::setTabOrder(focusOrder[i - 1], focusOrder[i]);

    // Returns addresses, not widgets. Copies of the struct refer to the same controls, and the
    // pointers are left dangling once the window is destroyed.
    return c;
}
