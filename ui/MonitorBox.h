#pragma once

#include <QDateTime>
#include <QPlainTextEdit>
#include <QString>
#include <QVector>

// The monitor box: an editable multi-line text into which frames are echoed.
// Lines are appended at the very end through a cursor, so adding a line costs
// the same however long the text already is; text the user typed stays.
//
// The box keeps the newest kMaxLines lines and drops the oldest beyond them:
// a line costs about 0.7 KB in the document, so an unbounded box would grow by
// some 140 MB every 100,000 echoed frames.
//
// Every line the box adds remembers when it was added, whether or not the
// time is shown, so a saved copy carries each line's time.
class MonitorBox : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr int kMaxLines = 100000;

    // A line of the box with the time its group was added; a line the user
    // typed takes the time of the added line before it.
    struct StampedLine {
        qint64 msecsSinceEpoch = 0;
        QString text;
    };

    explicit MonitorBox(QWidget* parent = nullptr);

    // Appends the text and a line break at the end, wherever the caret is,
    // then puts the caret at the end so the box scrolls there. With times
    // shown, the group starts with "HH:mm:ss.zzz ".
    void AddLine(const QString& text);
    // Leaves a single blank, which the next line follows.
    void Clear();

    // Off by default: the text is then exactly the lines added.
    void setShowTimes(bool show) { showTimes_ = show; }
    bool showTimes() const { return showTimes_; }

    // The lines the box holds, oldest first, without the shown times.
    QVector<StampedLine> stampedLines() const;

    // "HH:mm:ss.zzz ", the shown time of a line group.
    static QString ShownTime(qint64 msecsSinceEpoch);

signals:
    // Each added group, its line breaks made LF, without the shown time.
    void lineAdded(qint64 msecsSinceEpoch, const QString& text);

private:
    bool showTimes_ = false;
};
