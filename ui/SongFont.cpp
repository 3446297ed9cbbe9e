#include "SongFont.h"

#include <QStringList>

namespace {

const QString kSongFamily = QStringLiteral("宋体");

void installSubstitutes() {
    static const bool installed = [] {
        QFont::insertSubstitutions(
            kSongFamily,
            {QStringLiteral("SimSun"), QStringLiteral("NSimSun"),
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
