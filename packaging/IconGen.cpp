// Writes the application icon as PNG files into a freedesktop icon-theme tree:
//   tqm6c250-icongen <theme-dir> <size>...
// gives <theme-dir>/<size>x<size>/apps/tqm6c250.png for every size. The icon is drawn in code,
// so the build renders it instead of keeping binary copies in the repository.
#include "AppIcon.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <cstdio>

namespace {

constexpr int kSmallestSize = 8;
constexpr int kLargestSize = 1024;

int fail(const QString& message) {
    QTextStream(stderr) << "tqm6c250-icongen: " << message << '\n';
    return 1;
}

} // namespace

int main(int argc, char* argv[]) {
    // Drawing text into a QImage needs the font database, which needs a GUI application.
    QGuiApplication app(argc, argv);
    const QStringList args = QGuiApplication::arguments();
    if (args.size() < 3) {
        return fail(QStringLiteral("usage: tqm6c250-icongen <theme-dir> <size>..."));
    }
    const QDir themeDir(args.at(1));
    for (int i = 2; i < args.size(); ++i) {
        bool isNumber = false;
        const int px = args.at(i).toInt(&isNumber);
        if (!isNumber || px < kSmallestSize || px > kLargestSize) {
            return fail(QStringLiteral("not an icon size: %1").arg(args.at(i)));
        }
        const QImage icon = RenderAppIcon(px);
        // A theme lookup trusts the folder name, so a picture of another size would be drawn
        // scaled or cropped in menus.
        if (icon.width() != px || icon.height() != px) {
            return fail(QStringLiteral("icon for %1 px came out %2 x %3")
                            .arg(px)
                            .arg(icon.width())
                            .arg(icon.height()));
        }
        const QString folder = QStringLiteral("%1x%1/apps").arg(px);
        if (!themeDir.mkpath(folder)) {
            return fail(QStringLiteral("cannot create %1").arg(themeDir.filePath(folder)));
        }
        const QString file = themeDir.filePath(folder + QStringLiteral("/tqm6c250.png"));
        if (!icon.save(file, "PNG")) {
            return fail(QStringLiteral("cannot write %1").arg(file));
        }
    }
    return 0;
}
