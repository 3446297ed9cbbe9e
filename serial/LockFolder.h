#pragma once

#include <QString>

// The folder of our programs' lock files (serial devices and network
// lines), the same for every program: Debian's /run/lock (/var/lock links
// to it), else the temporary folder. On Windows always the temporary folder:
// a path like "/run/lock" there names a folder on the current drive, which
// differs between programs started from different places.
QString LockFolder();
