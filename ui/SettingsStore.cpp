#include "SettingsStore.h"

#include "SafeFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryFile>
#include <cstdio>

const QString SettingsStore::kComPortKey = QStringLiteral("ComPort");
const QString SettingsStore::kComPortNameKey = QStringLiteral("ComPortName");
const QString SettingsStore::kBaudrateKey = QStringLiteral("Baudrate");
const QString SettingsStore::kLanguageKey = QStringLiteral("Language");

static const QString kSection = QStringLiteral("Config");

// Longer texts cannot be a position or a port name the window wrote; they are not used.
static constexpr int kMaxStoredTextLength = 16;

SettingsStore::SettingsStore() : SettingsStore(executableBaseName()) {}

SettingsStore::SettingsStore(const QString& applicationName) : applicationName_(applicationName) {}

SettingsStore SettingsStore::withoutRefusalReport() {
    SettingsStore store;
    store.refusalReported_ = true;
    return store;
}

QString SettingsStore::executableBaseName() {
    const QString path = QCoreApplication::applicationFilePath();
    const QString base = path.isEmpty() ? QString() : QFileInfo(path).completeBaseName();
    return base.isEmpty() ? QCoreApplication::applicationName() : base;
}

QString SettingsStore::filePath() const {
    // QSettings tells its per-user folder (which QSettings::setPath may move)
    // only through a store's file name, and opening a store reads its files.
    // A store of a name nobody uses has no file to read and shows the folder.
    const QSettings probe(QSettings::IniFormat, QSettings::UserScope,
                          QStringLiteral("tqm6c250-settings-folder"), QStringLiteral("unused"));
    const QString folder = QFileInfo(QFileInfo(probe.fileName()).absolutePath()).absolutePath();
    return folder + QLatin1Char('/') + applicationName_ + QLatin1Char('/') + applicationName_ +
           QStringLiteral(".ini");
}

bool SettingsStore::fileIsUsable(const QString& path) const {
    const QFileInfo file(path);
    // isFile() and size() follow a link to the file it names.
    if (!file.exists() && !file.isSymLink())
        return true; // created on the first write
    if (file.isFile() && file.size() <= kMaxFileBytes)
        return true;
    if (!refusalReported_) {
        refusalReported_ = true;
        std::fprintf(stderr,
                     "%s: the settings file %s is not a regular file of at most 1 MiB; "
                     "starting from the defaults and leaving it as it is\n",
                     qPrintable(applicationName_), qPrintable(path));
        std::fflush(stderr);
    }
    return false;
}

QString SettingsStore::readText(const QString& key) const {
    return readTexts({key}).constFirst();
}

QStringList SettingsStore::readTextList(const QString& key, int maxParts, int maxLength) const {
    const QString path = filePath();
    if (!fileIsUsable(path))
        return {};
    const QSettings settings(path, QSettings::IniFormat);
    const QVariant stored = settings.value(kSection + QLatin1Char('/') + key);
    QStringList parts;
    if (stored.typeId() == QMetaType::QStringList)
        parts = stored.toStringList();
    else if (stored.typeId() == QMetaType::QString)
        parts = stored.toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
    QStringList kept;
    for (const QString& part : parts) {
        if (kept.size() < maxParts && part.trimmed().size() <= maxLength)
            kept << part.trimmed();
    }
    return kept;
}

QStringList SettingsStore::readTexts(const QStringList& keys) const {
    QStringList texts;
    texts.reserve(keys.size());
    const QString path = filePath();
    if (!fileIsUsable(path)) {
        for (qsizetype i = 0; i < keys.size(); ++i)
            texts.append(QString());
        return texts;
    }
    const QSettings settings(path, QSettings::IniFormat);
    for (const QString& key : keys) {
        const QVariant stored = settings.value(kSection + QLatin1Char('/') + key);
        // A value written by hand as a list ("1,2") is not a text.
        if (!stored.isValid() || stored.typeId() != QMetaType::QString) {
            texts.append(QString());
            continue;
        }
        const QString text = stored.toString();
        texts.append(text.size() > kMaxStoredTextLength ? QString() : text);
    }
    return texts;
}

int SettingsStore::readPosition(const QString& key, int count) const {
    return positionFromText(readText(key), count);
}

int SettingsStore::positionFromText(const QString& text, int count) {
    bool ok = false;
    const int position = text.toInt(&ok, 10);
    if (!ok || position < 0 || position >= count)
        return 0;
    return position;
}

bool SettingsStore::writeText(const QString& key, const QString& text) {
    return writeTexts({{key, text}});
}

bool SettingsStore::writeTexts(const QList<QPair<QString, QString>>& keysAndTexts) {
    const QString path = filePath();
    if (!fileIsUsable(path))
        return false;
    QString reason;
    if (rewrite(path, keysAndTexts, reason))
        return true;
    std::fprintf(stderr, "%s: %s: %s; the settings file is left as it was\n",
                 qPrintable(applicationName_), qPrintable(path), qPrintable(reason));
    std::fflush(stderr);
    return false;
}

// QSettings writes its file through QSaveFile, which on a full disk can report
// success over a truncated file. So QSettings writes a copy beside it, the copy
// is read back, and only a copy that holds every key goes over the file.
bool SettingsStore::rewrite(const QString& path, const QList<QPair<QString, QString>>& keysAndTexts,
                            QString& reason) const {
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        reason = QStringLiteral("cannot make the folder %1").arg(folder);
        return false;
    }
    QByteArray old;
    if (QFileInfo::exists(path)) {
        const FileResult read = ReadRegularFile(path, kMaxFileBytes, old);
        if (!read.ok) {
            reason = read.reason;
            return false;
        }
    }
    // The copy's name is taken by a QTemporaryFile that is then let go: on
    // Windows, QSettings cannot replace a file another object still holds.
    QString copyPath;
    {
        QTemporaryFile copy(folder + QStringLiteral("/.settings-XXXXXX"));
        copy.setAutoRemove(false);
        if (!copy.open()) {
            reason = copy.errorString();
            return false;
        }
        copyPath = copy.fileName();
        if (copy.write(old) != old.size() || !copy.flush()) {
            reason = copy.errorString();
            copy.remove();
            return false;
        }
    }
    struct RemovedAtEnd {
        QString path;
        ~RemovedAtEnd() { QFile::remove(path); }
    } copyRemoved{copyPath};
    {
        QSettings settings(copyPath, QSettings::IniFormat);
        for (const auto& [key, text] : keysAndTexts)
            settings.setValue(kSection + QLatin1Char('/') + key, text);
        settings.sync();
        if (settings.status() != QSettings::NoError) {
            reason = QStringLiteral("the settings could not be written");
            return false;
        }
    }
    const QSettings check(copyPath, QSettings::IniFormat);
    for (const auto& [key, text] : keysAndTexts) {
        if (check.value(kSection + QLatin1Char('/') + key).toString() != text) {
            reason = QStringLiteral("the settings could not be written in full (disk full?)");
            return false;
        }
    }
    QByteArray written;
    const FileResult read = ReadRegularFile(copyPath, 2 * kMaxFileBytes, written);
    if (!read.ok) {
        reason = read.reason;
        return false;
    }
    const FileResult replaced = ReplaceFile(path, written);
    reason = replaced.reason;
    return replaced.ok;
}

bool SettingsStore::writePosition(const QString& key, int position) {
    return writeText(key, QString::number(position));
}
