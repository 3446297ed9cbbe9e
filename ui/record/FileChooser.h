#pragma once

#include <QString>

class QWidget;

// Asks the user for a file to write; tests answer instead of a dialog.
class FileChooser {
public:
    virtual ~FileChooser() = default;
    // Empty when the user cancelled.
    virtual QString saveFileName(QWidget* parent, const QString& caption,
                                 const QString& suggestedName) = 0;
};

// QFileDialog's save dialog; the file is not replaced by the dialog itself, so
// it asks no overwrite question for a capture that appends.
class DialogFileChooser : public FileChooser {
public:
    explicit DialogFileChooser(bool confirmOverwrite) : confirmOverwrite_(confirmOverwrite) {}
    QString saveFileName(QWidget* parent, const QString& caption,
                         const QString& suggestedName) override;

private:
    bool confirmOverwrite_;
};
