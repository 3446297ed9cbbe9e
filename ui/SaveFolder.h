#pragma once

#include <QFileDialog>
#include <QString>

class SettingsStore;
class QWidget;

// The folder a save dialog opens in: the one the user saved into last (kept in the
// settings), else the user's own files (Documents on Windows, the home folder
// elsewhere). Never the program's own folder: on Windows a standard user cannot
// write there, and the uninstaller would leave the file and the folder behind.
class SaveFolder {
public:
    static const QString kKey;

    // The program's folder and the fallback of this system.
    explicit SaveFolder(SettingsStore& store);
    SaveFolder(SettingsStore& store, QString fallback, QString programFolder);

    QString folder() const;
    // A bare name in folder(); a path the caller made itself stays as it is.
    QString suggestedPath(const QString& name) const;
    // Keeps the folder of a chosen file for the next dialog; an empty choice (a
    // cancelled dialog) keeps the folder as it was.
    void remember(const QString& chosenFile);

    // Documents on Windows, the home folder elsewhere (or the home folder where a
    // Windows user has no Documents).
    static QString systemFallback();

private:
    bool usable(const QString& folder) const;

    SettingsStore& store_;
    QString fallback_;
    QString programFolder_;
};

// The save dialog of every window: opens in SaveFolder's folder with the suggested
// name, and keeps the folder of the file chosen. Empty when the user cancelled.
QString AskSaveFileName(QWidget* parent, const QString& caption, const QString& suggestedName,
                        const QString& filter,
                        QFileDialog::Options options = QFileDialog::Options());
