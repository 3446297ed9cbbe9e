// Windows: the certificates of the user's "ROOT" system store, which includes
// the machine's trusted roots.
#include "SystemAuthorities.h"

#include <QString>
#include <windows.h>

#include <wincrypt.h>

namespace {

std::string lastErrorText() {
    // Read before anything else, as a later system call may replace the code.
    const DWORD code = GetLastError();
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address in the pointer,
    // hence the cast here and LocalFree at the end.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string reason = "error " + std::to_string(code);
    if (length > 0 && text) {
        // System messages end in a line break, which trimmed() removes. Code 5 gives its message
        // followed by "(error 5)"; without a message only "error 5" is left.
        const QString message = QString::fromWCharArray(text, int(length)).trimmed();
        reason = message.toStdString() + " (" + reason + ")";
    }
    LocalFree(text);
    return reason;
}

} // namespace

std::optional<SystemAuthorities> ReadSystemAuthorities() {
    SystemAuthorities found;
    HCERTSTORE store = CertOpenSystemStoreW(0, L"ROOT");
    if (!store) {
        found.problem =
            "Windows' trusted root store (ROOT) could not be opened: " + lastErrorText();
        return found;
    }
    PCCERT_CONTEXT certificate = nullptr;
    // Each call frees the certificate passed in, so the loop frees none itself and must copy the
    // bytes before going on.
    while ((certificate = CertEnumCertificatesInStore(store, certificate)) != nullptr) {
        if (certificate->dwCertEncodingType & X509_ASN_ENCODING)
            found.certificates.emplace_back(
                reinterpret_cast<const char*>(certificate->pbCertEncoded),
                int(certificate->cbCertEncoded));
    }
    CertCloseStore(store, 0);
    // An empty store is reported like one that could not be opened, so the caller can show why no
    // authority is known.
    if (found.certificates.empty())
        found.problem = "Windows' trusted root store (ROOT) holds no certificates";
    return found;
}
