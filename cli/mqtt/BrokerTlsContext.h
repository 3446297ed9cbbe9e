#pragma once

#include <QByteArray>
#include <memory>
#include <string>
#include <vector>

struct ssl_ctx_st;

// The TLS context of a connection to one broker when the authorities to trust
// are certificates in memory (Windows' root store) rather than files: it
// trusts them beside OpenSSL's default paths, takes TLS 1.2 or later, verifies
// the broker's certificate and that it names the host (or IP address)
// connected to, and offers the client certificate when there is one. It is
// complete: libmosquitto is told to use it as it is.
struct BrokerTlsContext {
    struct Free {
        void operator()(ssl_ctx_st* context) const;
    };
    std::unique_ptr<ssl_ctx_st, Free> context; // null: error says why
    int unreadable = 0;                        // certificates left out: not DER
    std::string error;
};

struct BrokerTlsSettings {
    std::string host;
    std::vector<QByteArray> authorities; // DER
    std::string certFile;                // PEM, with keyFile; empty: none
    std::string keyFile;
};

BrokerTlsContext MakeBrokerTlsContext(const BrokerTlsSettings& settings);
