#include "FileChooser.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>

QString DialogFileChooser::saveFileName(QWidget* parent, const QString& caption,
                                        const QString& suggestedName) {
    const QString filter =
        QCoreApplication::translate("FileChooser", "文本文件 (*.txt *.log);;所有文件 (*)");
    return QFileDialog::getSaveFileName(
        parent, caption, QDir::home().filePath(suggestedName), filter, nullptr,
        confirmOverwrite_ ? QFileDialog::Options() : QFileDialog::DontConfirmOverwrite);
}
