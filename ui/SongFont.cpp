#include "SongFont.h"

#include <QStringList>

namespace {

const QString kSongFamily = QStringLiteral("宋体");

void installSubstitutes() {
    static const bool installed = [] {
        // Song faces first, as the layout was drawn with one, then Hei faces. The layout's
        // narrow fields (COM90 in a 65-pixel list at 9 pt) fit only Latin letters of half
        // the Chinese width, as SimSun and AR PL UMing draw them; Noto Serif CJK's
        // proportional Latin is wider, as are the Hei faces'.
        QFont::insertSubstitutions(
            kSongFamily,
            {QStringLiteral("SimSun"), QStringLiteral("NSimSun"), QStringLiteral("AR PL UMing CN"),
             QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Sans CJK SC"),
             QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("WenQuanYi Zen Hei")});
        return true;
    }();
    (void)installed;
}

} // namespace

QFont SongFont(double pointSize, bool bold) {
    installSubstitutes();
    QFont font(kSongFamily);
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}
