#pragma once

#include <QString>

// Why a file could not be written, in the window's language. files/ names
// its reasons in English (its own words and the system's); the known ones are
// given here in the window's texts, whole or in their parts ("not a regular
// file (a FIFO)"), and any other reason is shown as it came.
QString FileReasonText(const QString& reason);
