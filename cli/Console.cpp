/*
 * Sends results to one sink and messages to another, and remembers the first failure of a run so
 * that finish() can repeat it as JSON. error() and noteFailure() fill that memory and the first
 * one wins, so noteFailure() has to come before the error() line it belongs to. Report gathers
 * values in order and prints them through a Console, as text lines or as one JSON object. A failed
 * write to the process's standard output sets a flag shared by the whole process, which
 * outputLost() reads.
 */
#include "Console.h"

#include "WideConsole.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <cstdio>
#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

// Set once a write to standard output failed.
bool standardOutputLost = false;

// Tries the console writer first; when that declines, the text goes out as UTF-8 bytes.
void write(FILE* stream, const QString& text) {
    if (WriteToConsole(stream, text))
        return;
    const QByteArray bytes = text.toUtf8();
    const size_t written =
        std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    // Flushing after each write brings a closed pipe or a full disk to light now instead of at
    // exit. The flush stands first in the condition so that it runs even after a short write.
    // Losses on standard error are not recorded.
    if ((std::fflush(stream) != 0 || written != static_cast<size_t>(bytes.size())) &&
        stream == stdout)
        standardOutputLost = true;
}

// Whether progress lines, which rewrite themselves with terminal escapes, may go to stderr.
bool stderrTakesProgress() {
#ifdef Q_OS_WIN
    // A Windows console takes the escapes only once asked to; a pipe or file has no mode.
    const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
    // A console that refuses the escape mode fails the second call, so progress is left out
    // instead of showing raw escape characters.
    DWORD mode = 0;
    return GetConsoleMode(handle, &mode) &&
           SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
#else
    return isatty(STDERR_FILENO) == 1;
#endif
}

} // namespace

Console Console::standard(bool json) {
    Console console([](const QString& t) { write(stdout, t); },
                    [](const QString& t) { write(stderr, t); }, json, stderrTakesProgress());
    // Ties this console to the shared flag; one built on other sinks reports no lost output,
    // whatever happened to stdout.
    console.standard_ = true;
    return console;
}

bool Console::outputLost() const {
    return standard_ && standardOutputLost;
}

Console::Console(Sink out, Sink err, bool json, bool errIsTerminal)
    : out_(std::move(out)), err_(std::move(err)), json_(json), errIsTerminal_(errIsTerminal) {}

// Later errors are printed but not kept. After noteFailure("no reply within 500 ms", 3) the short
// failure stays and this text becomes the message; without it, this text serves as both.
void Console::error(const QString& text) const {
    if (failureMessage_.isEmpty()) {
        failureMessage_ = text;
        if (failure_.isEmpty())
            failure_ = text;
    }
    err_(QStringLiteral("tqm6c250-cli: ") + text + QLatin1Char('\n'));
}

void Console::note(const QString& text) const {
    err_(QStringLiteral("tqm6c250-cli: ") + text + QLatin1Char('\n'));
}

// Ignored once a failure is known, so the station kept belongs to the failure kept.
void Console::noteFailure(const QString& failure, int station) const {
    if (!failureMessage_.isEmpty() || !failure_.isEmpty())
        return;
    failure_ = failure;
    failureStation_ = station;
}

// Adds nothing on success or when the results already carry their failures. The station noted with
// the failure goes before the caller's. With exit status 4 and no failure noted, the error reads
// "failed (exit 4)".
void Console::finish(int exitStatus, std::optional<int> station) const {
    if (!json_ || exitStatus == 0 || failuresShown_)
        return;
    const std::optional<int> at = failureStation_ ? failureStation_ : station;
    QJsonObject failure{
        {QStringLiteral("error"),
         failure_.isEmpty() ? QStringLiteral("failed (exit %1)").arg(exitStatus) : failure_},
        {QStringLiteral("station"), at ? QJsonValue(*at) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("exit"), exitStatus}};
    if (!failureMessage_.isEmpty())
        failure.insert(QStringLiteral("message"), failureMessage_);
    line(QString::fromUtf8(QJsonDocument(failure).toJson(QJsonDocument::Compact)));
}

// Returns to the start of the line and clears it before writing. No newline follows, so the next
// call overwrites this text.
void Console::progress(const QString& text) const {
    if (errIsTerminal_)
        err_(QStringLiteral("\r\033[K") + text);
}

void Console::endProgress() const {
    if (errIsTerminal_)
        err_(QStringLiteral("\r\033[K"));
}

void Report::add(const QString& key, const QJsonValue& json, const QString& text) {
    entries_.push_back({key, 0, json, text});
}

void Report::addChannel(const QString& key, int channel, const QJsonValue& json,
                        const QString& text) {
    entries_.push_back({key, channel, json, text});
}

QJsonObject Report::json() const {
    QJsonObject top;
    for (const Entry& e : entries_) {
        if (e.channel == 0) {
            top.insert(e.key, e.json);
        } else {
            // toObject() gives a copy, or an empty object for a new key, so the enlarged map must
            // be put back. CH1 and then CH2 under "temp" end as one "temp" object with two
            // members.
            QJsonObject sub = top.value(e.key).toObject();
            sub.insert(QStringLiteral("CH%1").arg(e.channel), e.json);
            top.insert(e.key, sub);
        }
    }
    return top;
}

// Counts the distinct keys first, because the key is left out when there is just one. Channel 1 of
// "temp" reads "CH1 25.0" alone, but "temp CH1 25.0" once "offset" is there too.
QStringList Report::textLines() const {
    QSet<QString> keys;
    for (const Entry& e : entries_)
        keys.insert(e.key);
    QStringList lines;
    for (const Entry& e : entries_) {
        const QString channel = e.channel ? QStringLiteral("CH%1 ").arg(e.channel) : QString();
        if (keys.size() == 1)
            lines << channel + e.text;
        else
            lines << e.key + QLatin1Char(' ') + channel + e.text;
    }
    return lines;
}

// An empty report prints {} as JSON and no line at all as text.
void Report::print(const Console& console) const {
    if (console.json()) {
        console.line(QString::fromUtf8(QJsonDocument(json()).toJson(QJsonDocument::Compact)));
        return;
    }
    for (const QString& line : textLines())
        console.line(line);
}

void Console::stationResults(const QJsonArray& perStation) const {
    failuresShown();
    line(QString::fromUtf8(QJsonDocument(perStation).toJson(QJsonDocument::Compact)));
}
