#pragma once

#include <QString>
#include <chrono>
#include <optional>

// Across programs on one line: a program that ends while a late reply to
// its last request may still come leaves a note beside the line's lock, the
// wall-clock time until which it may come and that program's time-out,
// "UNTIL_MS TIMEOUT_MS"; the next program on the line waits it out before
// its first request.
class LateReplyNote {
public:
    // What a note asks of the program that found it.
    struct Wait {
        std::chrono::milliseconds left; // how long a late reply may still come
        int theirTimeoutMs;             // the time-out of the program that left it
    };

    explicit LateReplyNote(QString path) : path_(std::move(path)) {}

    // Reads and removes the note (the program that takes it holds the line
    // now and leaves its own); nothing when there is none or it has passed.
    std::optional<Wait> take() const;
    // A late reply may come for one more time-out from now.
    void leave(int timeoutMs) const;

private:
    QString path_;
};
