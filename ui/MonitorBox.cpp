#include "MonitorBox.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextBlockUserData>
#include <QTextCursor>

namespace {

// Kept on each block a group added: when, and where in the block the shown
// time stands (length 0 when none was shown).
class LineStamp : public QTextBlockUserData {
public:
    LineStamp(qint64 msecs, int timeStart, int timeLength)
        : msecs(msecs), timeStart(timeStart), timeLength(timeLength) {}
    qint64 msecs;
    int timeStart;
    int timeLength;
};

} // namespace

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

QString MonitorBox::ShownTime(qint64 msecsSinceEpoch) {
    return QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch)
        .toString(QStringLiteral("HH:mm:ss.zzz "));
}

void MonitorBox::AddLine(const QString& text) {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // A CR LF pair is one line break in the document; a lone CR or LF is one too.
    QString line = text;
    line.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    line.replace(QLatin1Char('\r'), QLatin1Char('\n'));

    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    QTextBlock block = end.block();
    const int timeStart = end.positionInBlock();
    int timeLength = 0;
    if (showTimes_) {
        const QString shown = ShownTime(now);
        timeLength = static_cast<int>(shown.size());
        end.insertText(shown + line + QLatin1Char('\n'));
    } else {
        end.insertText(line + QLatin1Char('\n'));
    }
    // The group's blocks, up to the empty one the final line break opened.
    for (bool first = true; block.isValid() && block != end.block(); block = block.next()) {
        if (first || !block.userData())
            block.setUserData(new LineStamp(now, first ? timeStart : 0, first ? timeLength : 0));
        first = false;
    }
    setTextCursor(end);
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(bar->maximum());
    emit lineAdded(now, line);
}

void MonitorBox::Clear() {
    setPlainText(QStringLiteral(" "));
    moveCursor(QTextCursor::End);
}

QVector<MonitorBox::StampedLine> MonitorBox::stampedLines() const {
    QVector<StampedLine> lines;
    lines.reserve(document()->blockCount());
    qint64 last = -1;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        QString text = block.text();
        // The empty block after the last line break is no line.
        if (!block.next().isValid() && text.isEmpty())
            break;
        if (const auto* stamp = static_cast<const LineStamp*>(block.userData())) {
            last = stamp->msecs;
            if (stamp->timeLength > 0 && stamp->timeStart + stamp->timeLength <= text.size())
                text.remove(stamp->timeStart, stamp->timeLength);
        }
        lines.append({last, text});
    }
    // Lines typed before any line was added take the first added line's time.
    qint64 first = -1;
    for (const StampedLine& line : lines)
        if (line.msecsSinceEpoch >= 0) {
            first = line.msecsSinceEpoch;
            break;
        }
    if (first < 0)
        first = QDateTime::currentMSecsSinceEpoch();
    for (StampedLine& line : lines) {
        if (line.msecsSinceEpoch >= 0)
            break;
        line.msecsSinceEpoch = first;
    }
    return lines;
}
