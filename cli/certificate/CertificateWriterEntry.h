#pragma once

#include <cstddef>

// The certificate's PDF writer is a module of its own that the command line
// loads only when it writes a certificate, so that no other run loads Qt Gui
// and its libraries. Its one entry point takes and gives plain C data: a
// module of another build cannot misread a Qt type across the boundary.
//
// records: the run's records, a JSON array in UTF-8 of recordsSize bytes;
// path: the certificate's file, UTF-8, NUL-terminated. Returns 1 when the
// certificate was written; otherwise 0, and the reason in reason (UTF-8,
// NUL-terminated, cut to reasonSize bytes).
extern "C" {
using TqmWriteCertificate = int (*)(const char* records, std::size_t recordsSize, const char* path,
                                    char* reason, std::size_t reasonSize);
}

// The entry point's name, resolved at run time.
inline constexpr char kWriteCertificateEntry[] = "tqm6c250_write_certificate";
