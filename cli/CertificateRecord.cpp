/*
 * Gathers the session's records during a run and writes them as a certificate at its end.
 */
#include "CertificateRecord.h"

#include "CertificateWriterLoader.h"
#include "CommandSession.h"
#include "Console.h"
#include "ExitCodes.h"

CertificateRecorder::CertificateRecorder(Session& session, const QString& path) : path_(path) {
    if (path_.isEmpty())
        return;
    // The callback holds this, so the recorder must stay in place while the session can call it.
    session.onRecord([this](const QJsonObject& record) { records_.append(record); });
}

int CertificateRecorder::finish(int status, const Console& console) const {
    if (path_.isEmpty() || records_.isEmpty())
        return status;
    const FileResult written = WriteCertificateThroughModule(records_, path_);
    if (written.ok)
        return status;
    console.error(QStringLiteral("%1: %2").arg(path_, written.reason));
    // A failed write spoils a success but keeps an earlier failure's own code.
    return status == ExitCode::Ok ? ExitCode::Failure : status;
}
