#pragma once

#include "Certificate.h"

#include <QJsonObject>

// A module's certificate page from its production record (the JSON object a
// command appends with --report), so the page shows what the record holds:
// the header fields, the plan or profile, a trim's reference, each check or
// write with what was expected and what was measured or read back, and the
// verdict. The host is the record's, else this machine's.
CertificatePage CertificatePageOfRecord(const QJsonObject& record);
