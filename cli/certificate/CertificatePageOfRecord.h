#pragma once

#include "Certificate.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// A module's certificate page from its production record (the JSON object a
// command appends with --report), so the page shows what the record holds:
// the header fields, the plan or profile, a trim's reference, each check or
// write with what was expected and what was measured or read back, and the
// verdict. The host is the record's, else this machine's.
CertificatePage CertificatePageOfRecord(const QJsonObject& record);

// A page for each record of the JSON array, in its order.
Certificate CertificateOfRecords(const QJsonArray& records);

// The certificate of the records (a JSON array as text) written to path;
// text that is no such array is a failed write.
FileResult WriteCertificateOfRecords(const QByteArray& records, const QString& path);
