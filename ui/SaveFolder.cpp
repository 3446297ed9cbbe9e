/*
 * Chooses the folder for save dialogs and remembers the last one used. AskSaveFileName builds a
 * store and a SaveFolder for each dialog, takes the start path from suggestedPath() and gives the
 * answer to remember(). Both reading and remembering go through usable(), so a stored folder that
 * has since vanished is passed over.
 */
#include "SaveFolder.h"

#include "SettingsStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

const QString SaveFolder::kKey = QStringLiteral("SaveFolder");

namespace {

// The canonical path resolves links and "..", so two spellings of one folder compare equal. It is
// empty for a path that does not exist, hence the cleaned absolute path instead.
QString SameForm(const QString& folder) {
    const QFileInfo info(folder);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

} // namespace

SaveFolder::SaveFolder(SettingsStore& store)
    : SaveFolder(store, systemFallback(), QCoreApplication::applicationDirPath()) {}

// Only a reference to the store is kept, so the store must outlive this object.
SaveFolder::SaveFolder(SettingsStore& store, QString fallback, QString programFolder)
    : store_(store), fallback_(std::move(fallback)), programFolder_(std::move(programFolder)) {}

QString SaveFolder::systemFallback() {
#ifdef Q_OS_WIN
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
#endif
    return QDir::homePath();
}

bool SaveFolder::usable(const QString& folder) const {
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder) || !QFileInfo(folder).isDir())
        return false;
    // An empty program folder switches this test off. Case is ignored on every system, so
    // "/opt/App" also rules out "/opt/app".
    return programFolder_.isEmpty() ||
           SameForm(folder).compare(SameForm(programFolder_), Qt::CaseInsensitive) != 0;
}

QString SaveFolder::folder() const {
    const QString last = QDir::fromNativeSeparators(store_.readPath(kKey));
    if (usable(last))
        return last;
    return usable(fallback_) ? fallback_ : QDir::homePath();
}

QString SaveFolder::suggestedPath(const QString& name) const {
    if (QDir::isAbsolutePath(name))
        return name;
    return QDir(folder()).filePath(name);
}

void SaveFolder::remember(const QString& chosenFile) {
    if (chosenFile.isEmpty())
        return;
    // Compared with forward slashes on both sides, as the store holds native separators; an
    // unchanged folder then costs no rewrite of the settings file.
    const QString chosen = QDir::fromNativeSeparators(QFileInfo(chosenFile).absolutePath());
    if (!usable(chosen) || chosen == QDir::fromNativeSeparators(store_.readPath(kKey)))
        return;
    // A store that cannot be written says so itself; the dialog has its file anyway.
    store_.writeText(kKey, QDir::toNativeSeparators(chosen));
}

QString AskSaveFileName(QWidget* parent, const QString& caption, const QString& suggestedName,
                        const QString& filter, QFileDialog::Options options) {
    SettingsStore store;
    SaveFolder folder(store);
    const QString chosen = QFileDialog::getSaveFileName(
        parent, caption, folder.suggestedPath(suggestedName), filter, nullptr, options);
    folder.remember(chosen);
    return chosen;
}
