#include "BrokerTlsContext.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

namespace {

std::string openSslError(const std::string& what) {
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0)
        return what;
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return what + " (" + text + ")";
}

// Adds each DER certificate to the store; returns how many were no certificate.
int trust(X509_STORE* store, const std::vector<QByteArray>& authorities) {
    int unreadable = 0;
    for (const QByteArray& der : authorities) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(der.constData());
        X509* certificate = d2i_X509(nullptr, &bytes, long(der.size()));
        if (!certificate) {
            ++unreadable;
            continue;
        }
        // A duplicate is no failure (OpenSSL 1.1.1 and later).
        X509_STORE_add_cert(store, certificate);
        X509_free(certificate);
    }
    ERR_clear_error();
    return unreadable;
}

// What libmosquitto's own verification does: the peer's chain and its name.
bool verifyBroker(SSL_CTX* context, const std::string& host) {
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    X509_VERIFY_PARAM* param = SSL_CTX_get0_param(context);
    // An address is matched against the certificate's IP entries, a name
    // against its DNS entries (or, without those, its common name).
    if (X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) == 1)
        return true;
    ERR_clear_error();
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    return X509_VERIFY_PARAM_set1_host(param, host.c_str(), host.size()) == 1;
}

bool offerCertificate(SSL_CTX* context, const BrokerTlsSettings& s, std::string& error) {
    if (s.certFile.empty())
        return true;
    if (SSL_CTX_use_certificate_chain_file(context, s.certFile.c_str()) != 1) {
        error = openSslError("the client certificate " + s.certFile + " does not load");
        return false;
    }
    if (SSL_CTX_use_PrivateKey_file(context, s.keyFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_check_private_key(context) != 1) {
        error = openSslError("the client key " + s.keyFile + " does not load");
        return false;
    }
    return true;
}

} // namespace

void BrokerTlsContext::Free::operator()(ssl_ctx_st* context) const {
    SSL_CTX_free(context);
}

BrokerTlsContext MakeBrokerTlsContext(const BrokerTlsSettings& s) {
    BrokerTlsContext made;
    made.context.reset(SSL_CTX_new(TLS_client_method()));
    SSL_CTX* context = made.context.get();
    if (!context) {
        made.error = openSslError("no TLS context");
        return made;
    }
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    SSL_CTX_set_options(context, SSL_OP_NO_COMPRESSION);
    // OpenSSL's default paths stay trusted, as they are with a context of libmosquitto's.
    SSL_CTX_set_default_verify_paths(context);
    ERR_clear_error();
    made.unreadable = trust(SSL_CTX_get_cert_store(context), s.authorities);
    if (!verifyBroker(context, s.host)) {
        made.error = openSslError("the broker's name " + s.host + " cannot be checked");
    } else if (offerCertificate(context, s, made.error)) {
        return made;
    }
    made.context.reset();
    return made;
}
