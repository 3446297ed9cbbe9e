// The certificate writer's module: the entry point the command line resolves
// by name, over the static PDF library.

#include "CertificatePageOfRecord.h"
#include "CertificateWriterEntry.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <algorithm>
#include <cstring>
#include <exception>
#include <type_traits>

namespace {

// As much of the text as fits, never half a UTF-8 character.
void copyReason(const QString& text, char* reason, std::size_t size) {
    if (!reason || size == 0)
        return;
    const QByteArray bytes = text.toUtf8();
    std::size_t length = std::min<std::size_t>(static_cast<std::size_t>(bytes.size()), size - 1);
    if (length < static_cast<std::size_t>(bytes.size())) {
        while (length > 0 && (static_cast<unsigned char>(bytes[length]) & 0xC0) == 0x80)
            --length;
    }
    std::memcpy(reason, bytes.constData(), length);
    reason[length] = '\0';
}

} // namespace

extern "C" Q_DECL_EXPORT int tqm6c250_write_certificate(const char* records,
                                                        std::size_t recordsSize, const char* path,
                                                        char* reason, std::size_t reasonSize) {
    // Nothing may be thrown across the C boundary.
    try {
        const FileResult written = WriteCertificateOfRecords(
            QByteArray(records, static_cast<qsizetype>(recordsSize)), QString::fromUtf8(path));
        if (written.ok)
            return 1;
        copyReason(written.reason, reason, reasonSize);
    } catch (const std::exception& e) {
        copyReason(QStringLiteral("the PDF writer failed: %1").arg(QString::fromUtf8(e.what())),
                   reason, reasonSize);
    } catch (...) {
        copyReason(QStringLiteral("the PDF writer failed"), reason, reasonSize);
    }
    return 0;
}

static_assert(std::is_same_v<decltype(&tqm6c250_write_certificate), TqmWriteCertificate>,
              "the entry point has the type the command line resolves");
