#pragma once

#include <QByteArray>
#include <optional>
#include <string>
#include <vector>

// The certificate authorities the operating system trusts, where OpenSSL's
// default paths do not hold them: on Windows the certificates of its "ROOT"
// store (OpenSSL does not read Windows' stores).
struct SystemAuthorities {
    std::vector<QByteArray> certificates; // each one DER-encoded
    std::string problem;                  // the store could not be read or held none
};

// nullopt where OpenSSL's default paths are the system's authorities (Linux).
std::optional<SystemAuthorities> ReadSystemAuthorities();
