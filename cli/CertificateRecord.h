#pragma once

#include "Certificate.h"

#include <QJsonObject>
#include <QString>

class Console;
class Session;

// A module's certificate page from its production record (the JSON object a
// command appends with --report), so the page shows what the record holds:
// the header fields, the plan or profile, a trim's reference, each check or
// write with what was expected and what was measured or read back, and the
// verdict. The host is the record's, else this machine's.
CertificatePage CertificatePageOfRecord(const QJsonObject& record);

// --certificate FILE: takes each record of the session as a page (the
// session then makes its records, with or without --report) and writes the
// certificate when the run is done. Without a file it does nothing.
class CertificateRecorder {
public:
    CertificateRecorder(Session& session, const QString& path);
    CertificateRecorder(const CertificateRecorder&) = delete;
    CertificateRecorder& operator=(const CertificateRecorder&) = delete;

    // The run's status after the write: a failed write is named and gives
    // ExitCode::Failure when status was Ok. No page (no module reached)
    // writes nothing.
    int finish(int status, const Console& console) const;

private:
    QString path_;
    Certificate certificate_;
};
