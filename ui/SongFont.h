#pragma once

#include <QFont>

// The windows' texts use the Song face ("宋体"). Where it is missing, the
// substitutes installed here give a face with the Chinese glyphs instead of a
// Latin-only one: another Song face where one is installed, else a Hei face.
// Installing happens once, on the first SongFont().
QFont SongFont(double pointSize, bool bold = false);
