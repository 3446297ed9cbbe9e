/*
 * Finds the PDF writer module, loads it and hands it the records as compact JSON. The program's
 * folder gives the list of places, the first place that exists is loaded, and its single entry
 * point is resolved and called with plain C buffers. Each step that fails gives a failed
 * FileResult with its own reason, so the caller has one result to look at whichever step stopped.
 */
#include "CertificateWriterLoader.h"

#include "CertificateWriterEntry.h"

#include <QByteArray>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLibrary>
#include <algorithm>
#include <iterator>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

// The running program's folder, as the system knows the file it started
// (never its arguments, which a caller chooses).
QString programFolder() {
#ifdef Q_OS_WIN
    wchar_t buffer[32768];
    const DWORD length = GetModuleFileNameW(nullptr, buffer, DWORD(std::size(buffer)));
    // GetModuleFileNameW gives 0 on failure and the buffer's size when the path was cut off; both
    // count as an unknown folder, since a cut path would name a wrong one.
    if (length == 0 || length >= std::size(buffer))
        return QString();
    return QFileInfo(QString::fromWCharArray(buffer, int(length))).absolutePath();
#else
    // An empty link target, as where /proc is not mounted, becomes an empty folder, which
    // CertificateWriterPlaces turns into an empty list.
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    return program.isEmpty() ? QString() : QFileInfo(program).absolutePath();
#endif
}

FileResult notWritten(const QString& why) {
    return FileResult::Failed(why + QStringLiteral("; no certificate written"));
}

} // namespace

QStringList CertificateWriterPlaces(const QString& programFolder) {
    if (programFolder.isEmpty())
        return {};
    const QString file = QStringLiteral(TQM_CERTIFICATE_WRITER_FILE);
    QStringList places{programFolder + QLatin1Char('/') + file};
#ifdef TQM_CERTIFICATE_PRIVATE_DIR
    places << QFileInfo(programFolder + QStringLiteral("/" TQM_CERTIFICATE_PRIVATE_DIR "/") + file)
                  .absoluteFilePath();
#endif
    return places;
}

FileResult WriteCertificateThroughModule(const QJsonArray& records, const QString& path) {
    const QStringList places = CertificateWriterPlaces(programFolder());
    if (places.isEmpty())
        return notWritten(QStringLiteral("the program's own folder is unknown, so its PDF writer "
                                         "is not found"));
    const auto found = std::find_if(places.begin(), places.end(),
                                    [](const QString& p) { return QFileInfo::exists(p); });
    // With the file in none of the places the first is still tried, so that the message has a path
    // and the loader's own error text.
    const QString module = found != places.end() ? *found : places.first();
    QLibrary library(module);
    if (!library.load()) {
        QString why =
            QStringLiteral("the PDF writer %1 did not load: %2").arg(module, library.errorString());
        // The other places are named only when none held the file; a module that was found but did
        // not load is reported by its own path alone.
        if (found == places.end() && places.size() > 1)
            why +=
                QStringLiteral(" (nor is it in %1)").arg(places.mid(1).join(QStringLiteral(", ")));
        return notWritten(why);
    }
    // Kept loaded to the end of the program: Qt Gui does not come apart cleanly.
    const auto write =
        reinterpret_cast<TqmWriteCertificate>(library.resolve(kWriteCertificateEntry));
    if (!write)
        return notWritten(QStringLiteral("the PDF writer %1 has no entry point %2")
                              .arg(module, QLatin1String(kWriteCertificateEntry)));
    const QByteArray json = QJsonDocument(records).toJson(QJsonDocument::Compact);
    const QByteArray target = path.toUtf8();
    // Zero-filled, so a module that returns something other than 1 without writing a reason gives
    // an empty text and not stray bytes.
    char reason[2048] = {};
    if (write(json.constData(), static_cast<std::size_t>(json.size()), target.constData(), reason,
              sizeof reason) == 1)
        return FileResult();
    return FileResult::Failed(QString::fromUtf8(reason));
}
