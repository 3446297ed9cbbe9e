/*
 * Reads the files named by the broker options and checks that they can be used. Each function
 * loads its file whole through readFile, which caps the size, and the certificate checks then
 * parse that text from memory. A refusal returns false with a message naming the option and path.
 * OpenSSL's error queue is emptied after parsing, so an old entry is not taken later for the cause
 * of another failure.
 */
#include "MqttFiles.h"

#include "SafeFile.h"

#include <QFile>
#include <QFileInfo>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>

namespace {

// Certificates and keys are a few kilobytes; a chain of authorities somewhat more.
constexpr qint64 kFileLimit = 4 * 1024 * 1024;

bool readFile(const QString& option, const QString& path, QByteArray& contents, QString& error) {
    const FileResult r = ReadRegularFile(path, kFileLimit, contents);
    // On success error keeps whatever it held before.
    if (!r.ok)
        error = QStringLiteral("%1 %2: %3").arg(option, path, r.reason);
    return r.ok;
}

struct BioFree {
    void operator()(BIO* b) const { BIO_free(b); }
};
struct X509Free {
    void operator()(X509* x) const { X509_free(x); }
};
struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using Bio = std::unique_ptr<BIO, BioFree>;
using Certificate = std::unique_ptr<X509, X509Free>;
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;

Bio memoryBio(const QByteArray& contents) {
    // The BIO reads straight from the array without copying it, so contents must outlive the
    // returned Bio.
    return Bio(BIO_new_mem_buf(contents.constData(), int(contents.size())));
}

// Never a prompt on the terminal for an encrypted key.
int noPassPhrase(char*, int, int, void*) {
    // A negative length makes the load fail, so an encrypted key ends in the "no private key that
    // loads" message.
    return -1;
}

} // namespace

bool ReadPasswordFile(const QString& path, bool emptyAllowed, std::string& password,
                      QStringList& warnings, QString& error) {
    QByteArray contents;
    if (!readFile(QStringLiteral("--password-file"), path, contents, error))
        return false;
    // Open permissions only add a warning; the password is still read and used.
    const QFileDevice::Permissions p = QFileInfo(path).permissions();
    if (p & (QFileDevice::ReadGroup | QFileDevice::ReadOther))
        warnings << QStringLiteral("--password-file %1 can be read by other users; "
                                   "chmod 600 %1")
                        .arg(path);
    // Without a line feed the whole file is the line. "secret\r\nnote" gives "secret"; other
    // trailing blanks stay part of the password.
    const qsizetype end = contents.indexOf('\n');
    QByteArray line = end < 0 ? contents : contents.left(end);
    while (line.endsWith('\r'))
        line.chop(1);
    if (line.isEmpty() && !emptyAllowed) {
        error = QStringLiteral("--password-file %1 holds no password on its first line").arg(path);
        return false;
    }
    password = line.toStdString();
    return true;
}

bool CheckCaFile(const QString& path, QString& error) {
    QByteArray contents;
    if (!readFile(QStringLiteral("--ca-file"), path, contents, error))
        return false;
    const Bio bio = memoryBio(contents);
    // Parsing stops at the first certificate, so the rest of a bundle is not looked at here.
    const Certificate first(PEM_read_bio_X509(bio.get(), nullptr, noPassPhrase, nullptr));
    ERR_clear_error();
    if (!first) {
        error =
            QStringLiteral("--ca-file %1 holds no PEM certificate (-----BEGIN CERTIFICATE-----)")
                .arg(path);
        return false;
    }
    return true;
}

bool CheckClientCertificate(const QString& certPath, const QString& keyPath, QString& error) {
    QByteArray certText, keyText;
    // The certificate is read first, so its message is the one given when both files fail.
    if (!readFile(QStringLiteral("--cert"), certPath, certText, error) ||
        !readFile(QStringLiteral("--key"), keyPath, keyText, error))
        return false;
    const Bio certBio = memoryBio(certText);
    const Certificate cert(PEM_read_bio_X509(certBio.get(), nullptr, noPassPhrase, nullptr));
    const Bio keyBio = memoryBio(keyText);
    const Key key(PEM_read_bio_PrivateKey(keyBio.get(), nullptr, noPassPhrase, nullptr));
    ERR_clear_error();
    if (!cert) {
        error = QStringLiteral("--cert %1 holds no PEM certificate").arg(certPath);
        return false;
    }
    if (!key) {
        error = QStringLiteral("--key %1 holds no private key that loads (PEM, not encrypted)")
                    .arg(keyPath);
        return false;
    }
    // Both files may load and still not belong together; this compares the certificate's public
    // key with the private key.
    if (X509_check_private_key(cert.get(), key.get()) != 1) {
        ERR_clear_error();
        error = QStringLiteral("--key %1 is not the key of --cert %2").arg(keyPath, certPath);
        return false;
    }
    return true;
}
