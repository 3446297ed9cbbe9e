#pragma once

#include <QString>
#include <QUrl>
#include <cstdint>
#include <functional>

// Opening a file or web address with the user's default handler.
namespace ModOpenFile {

// Show command asking that the handler's window appear without taking the activation.
constexpr int32_t kShowNoActivate = 4;

// Hands an address to the desktop; false when nothing could open it.
using UrlOpener = std::function<bool(const QUrl&)>;

// What the shell would open for a file or address typed by a user: an existing file
// (relative to dir when dir is not empty) as a local file, anything else as a web
// address ("www.example.com" gives "http://www.example.com"). Invalid for empty text.
QUrl ShellOpenTarget(const QString& file, const QString& dir);

// Opens file with the user's default handler through the desktop services. showCmd is
// accepted for the callers' sake; how the handler's window shows is the desktop's choice.
// Failures are silent: there is no result and nothing is shown.
void ShellOpen(const QString& file, const QString& dir, int32_t showCmd);

// The same with the desktop hand-off supplied, so tests need not start a browser.
void ShellOpenWith(const QString& file, const QString& dir, int32_t showCmd,
                   const UrlOpener& openUrl);

} // namespace ModOpenFile
