#pragma once

#include <QPlainTextEdit>

// The monitor box: an editable multi-line text into which frames are echoed.
// Lines are appended at the very end through a cursor, so adding a line costs
// the same however long the text already is; text the user typed stays.
//
// The box keeps the newest kMaxLines lines and drops the oldest beyond them:
// a line costs about 0.7 KB in the document, so an unbounded box would grow by
// some 140 MB every 100,000 echoed frames.
class MonitorBox : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr int kMaxLines = 100000;

    explicit MonitorBox(QWidget* parent = nullptr);

    // Appends the text and a line break at the end, wherever the caret is,
    // then puts the caret at the end so the box scrolls there.
    void AddLine(const QString& text);
    // Leaves a single blank, which the next line follows.
    void Clear();
};
