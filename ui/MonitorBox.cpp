#include "MonitorBox.h"

#include <QScrollBar>
#include <QTextCursor>

MonitorBox::MonitorBox(QWidget* parent) : QPlainTextEdit(parent) {
    // Long lines wrap; only the vertical scroll bar is offered.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setTabChangesFocus(true);
    // Echoed lines are not edits of the user's: keeping each one on the undo
    // stack would make the box's memory grow with every frame.
    setUndoRedoEnabled(false);
    setMaximumBlockCount(kMaxLines);
}

void MonitorBox::AddLine(const QString& text) {
    // A CR LF pair is one line break in the document; a lone CR or LF is one too.
    QString line = text;
    line.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    line.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    line.append(QLatin1Char('\n'));

    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    end.insertText(line);
    setTextCursor(end);
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(bar->maximum());
}

void MonitorBox::Clear() {
    setPlainText(QStringLiteral(" "));
    moveCursor(QTextCursor::End);
}
