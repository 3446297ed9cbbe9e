/*
 * Offers the text-file filter and leaves the question to AskSaveFileName, without the overwrite
 * prompt when the chooser was built for a file that is appended to.
 */
#include "FileChooser.h"

#include "SaveFolder.h"

#include <QCoreApplication>

QString DialogFileChooser::saveFileName(QWidget* parent, const QString& caption,
                                        const QString& suggestedName) {
    const QString filter =
        QCoreApplication::translate("FileChooser", "文本文件 (*.txt *.log);;所有文件 (*)");
    return AskSaveFileName(parent, caption, suggestedName, filter,
                           confirmOverwrite_ ? QFileDialog::Options()
                                             : QFileDialog::DontConfirmOverwrite);
}
