#pragma once

#include "SafeFile.h"

#include <QJsonArray>
#include <QString>
#include <QStringList>

// Where the certificate's PDF writer (a module, cli/certificate) is looked
// for, first to last: beside the program (the build tree, Windows), then,
// on Linux, in the package's private folder ../lib/<multiarch>/tqm6c250
// from the program's folder. Never from the environment or the current
// folder: the module runs as the program.
QStringList CertificateWriterPlaces(const QString& programFolder);

// The records written as a certificate at path by the module in the first
// of those places that holds one (or, with none, the first place). A module
// that is missing, does not load or lacks the entry point is a failed write
// naming its path and the loader's reason; it ends nothing else.
FileResult WriteCertificateThroughModule(const QJsonArray& records, const QString& path);
