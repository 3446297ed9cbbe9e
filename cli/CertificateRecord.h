#pragma once

#include <QJsonArray>
#include <QString>

class Console;
class Session;

// --certificate FILE: takes each record of the session (the session then
// makes its records, with or without --report) and, when the run is done,
// hands them to the certificate's PDF writer, a module loaded for that
// alone (CertificateWriterLoader). Without a file it does nothing.
class CertificateRecorder {
public:
    CertificateRecorder(Session& session, const QString& path);
    CertificateRecorder(const CertificateRecorder&) = delete;
    CertificateRecorder& operator=(const CertificateRecorder&) = delete;

    // The run's status after the write: a failed write (the writer missing
    // or broken too) is named and gives ExitCode::Failure when status was
    // Ok. No record (no module reached) writes nothing.
    int finish(int status, const Console& console) const;

private:
    QString path_;
    QJsonArray records_;
};
