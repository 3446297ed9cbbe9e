#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// The remembered choices of the main window, kept per user in an INI file
// under section "Config". The application name is the executable's base name,
// so a renamed executable starts from fresh settings.
//
// The file is read and written only while it is a regular file of a sane size,
// or while nothing is there yet: a FIFO would block the read for good, and a
// huge file would be parsed and rewritten on every write. Anything else at the
// file's path is left exactly as it is, the defaults are used, and that is
// said once on stderr.
class SettingsStore {
public:
    static constexpr qint64 kMaxFileBytes = 1024 * 1024;

    // Uses the running executable's base name.
    SettingsStore();
    explicit SettingsStore(const QString& applicationName);

    // The stored position if it is one the window could have written itself
    // (a decimal number from 0 to count - 1), else 0.
    int readPosition(const QString& key, int count) const;
    // Stores the position as decimal text. A store that cannot be written is
    // left as it was, and that is said on stderr; gives whether it was written.
    bool writePosition(const QString& key, int position);
    // The stored text, or an empty one when it is missing, not a text or far
    // longer than anything the window writes.
    QString readText(const QString& key) const;
    // readText of each key, in the given order, from one read of the file.
    QStringList readTexts(const QStringList& keys) const;
    // The parts of a stored comma-separated text (written by hand without
    // quotes it is read as a list: the same parts); at most maxParts, none longer than maxLength.
    QStringList readTextList(const QString& key, int maxParts, int maxLength) const;
    // What readPosition makes of a stored text.
    static int positionFromText(const QString& text, int count);
    bool writeText(const QString& key, const QString& text);
    // Several keys in the given order, with one rewrite of the file: the whole
    // new file or, on a failure (a full disk), the old one as it was.
    bool writeTexts(const QList<QPair<QString, QString>>& keysAndTexts);

    // Where the file is, or would be.
    QString filePath() const;

    static QString executableBaseName();

    static const QString kComPortKey;
    static const QString kComPortNameKey;
    static const QString kBaudrateKey;
    // The window's language for the next start: "zh" or "en".
    static const QString kLanguageKey;

    // A store that never reports a refused file: for a read at start-up, before the window
    // whose own store says it once.
    static SettingsStore withoutRefusalReport();

private:
    // Whether the file may be opened; reports a refusal once.
    bool fileIsUsable(const QString& path) const;
    bool rewrite(const QString& path, const QList<QPair<QString, QString>>& keysAndTexts,
                 QString& reason) const;

    QString applicationName_;
    mutable bool refusalReported_ = false;
};
