// Systems whose authorities are in OpenSSL's default paths (/etc/ssl/certs).
#include "SystemAuthorities.h"

std::optional<SystemAuthorities> ReadSystemAuthorities() {
    return std::nullopt;
}
