#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <optional>

// Where the program's output goes: results on standard output, messages and
// progress on standard error (progress only when that is a terminal).
class Console {
public:
    using Sink = std::function<void(const QString&)>;

    // The process's own streams.
    static Console standard(bool json);
    Console(Sink out, Sink err, bool json, bool errIsTerminal);

    bool json() const { return json_; }
    // A write to the process's standard output failed (a closed pipe, a full
    // disk): what is printed goes nowhere.
    bool outputLost() const;
    void line(const QString& text) const { out_(text + QLatin1Char('\n')); }
    // "tqm6c250-cli: <text>"; the run's first failure is kept for finish().
    void error(const QString& text) const;
    // "tqm6c250-cli: <text>" on standard error, a remark that is no failure.
    void note(const QString& text) const;
    // What failed and at which station, for finish(), before its error() line:
    // "no reply within 500 ms", station 3.
    void noteFailure(const QString& failure, int station) const;
    // The end of the run: with --json a failed run ends with its failure as
    // one JSON object on standard output, {"error": ..., "station": ...,
    // "exit": ..., "message": the line on standard error}; station is null
    // when none was named.
    void finish(int exitStatus, std::optional<int> station = std::nullopt) const;
    // The run's first failure as finish() names it; empty before any.
    QString firstFailure() const { return failure_; }
    // The results on standard output already carry each failure (a list of
    // stations, each with its own): finish() adds nothing.
    void failuresShown() const { failuresShown_ = true; }
    // With --json, the results of a list of stations as one JSON array on
    // standard output, each station's failure in its entry: failuresShown().
    void stationResults(const QJsonArray& perStation) const;
    // Rewrites one status line on a terminal; nothing otherwise.
    void progress(const QString& text) const;
    void endProgress() const;

private:
    Sink out_;
    Sink err_;
    bool json_;
    bool errIsTerminal_;
    bool standard_ = false;
    // The first failure: the const Console of a run collects it as it goes.
    mutable QString failure_;
    mutable QString failureMessage_;
    mutable std::optional<int> failureStation_;
    mutable bool failuresShown_ = false;
};

// Values to print in order: as text lines, or as one JSON object. Values of a
// channel go into a map under their key ("temp": {"CH1": ...}).
class Report {
public:
    void add(const QString& key, const QJsonValue& json, const QString& text);
    void addChannel(const QString& key, int channel, const QJsonValue& json, const QString& text);
    bool isEmpty() const { return entries_.isEmpty(); }
    QJsonObject json() const;
    // The lines print() shows as text.
    QStringList textLines() const;
    // Text: a lone value alone, a lone key's channels as "CH1 value", else
    // "key value" and "key CH1 value" lines.
    void print(const Console& console) const;

private:
    struct Entry {
        QString key;
        int channel; // 0: none
        QJsonValue json;
        QString text;
    };
    QVector<Entry> entries_;
};
