#include "FileReasonText.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace {

struct KnownReason {
    const char* english;
    const char* shown; // Chinese, through the translations
};

// The system's texts for the failures a write meets, and files/'s own words.
constexpr KnownReason kKnownReasons[] = {
    {"No space left on device", QT_TRANSLATE_NOOP("FileReason", "磁盘空间不足")},
    {"Disk quota exceeded", QT_TRANSLATE_NOOP("FileReason", "超出磁盘配额")},
    {"Permission denied", QT_TRANSLATE_NOOP("FileReason", "没有权限")},
    {"Read-only file system", QT_TRANSLATE_NOOP("FileReason", "文件系统只读")},
    {"No such file or directory", QT_TRANSLATE_NOOP("FileReason", "文件或文件夹不存在")},
    {"Is a directory", QT_TRANSLATE_NOOP("FileReason", "是文件夹")},
    {"Input/output error", QT_TRANSLATE_NOOP("FileReason", "输入输出错误")},
    {"File too large", QT_TRANSLATE_NOOP("FileReason", "文件过大")},
    {"write failed", QT_TRANSLATE_NOOP("FileReason", "写入失败")},
    {"not open", QT_TRANSLATE_NOOP("FileReason", "文件未打开")},
    {"not a regular file", QT_TRANSLATE_NOOP("FileReason", "不是普通文件")},
    {"a FIFO", QT_TRANSLATE_NOOP("FileReason", "管道")},
    {"a folder", QT_TRANSLATE_NOOP("FileReason", "文件夹")},
    {"a character device", QT_TRANSLATE_NOOP("FileReason", "字符设备")},
    {"a block device", QT_TRANSLATE_NOOP("FileReason", "块设备")},
    {"a socket", QT_TRANSLATE_NOOP("FileReason", "套接字")},
    {"not a plain file", QT_TRANSLATE_NOOP("FileReason", "特殊文件")},
};

QString Known(const QString& english) {
    for (const KnownReason& known : kKnownReasons)
        if (english.compare(QLatin1String(known.english), Qt::CaseInsensitive) == 0)
            return QCoreApplication::translate("FileReason", known.shown);
    return {};
}

} // namespace

QString FileReasonText(const QString& reason) {
    const QString whole = Known(reason);
    if (!whole.isEmpty())
        return whole;
    // "not a regular file (a FIFO)", "not a regular file (a link to PATH (a FIFO))"
    static const QRegularExpression refusal(
        QStringLiteral("^not a regular file \\((?:a link to (.*) \\()?([^()]*)\\)?\\)$"));
    const QRegularExpressionMatch match = refusal.match(reason);
    if (!match.hasMatch())
        return reason;
    const QString what = Known(match.captured(2));
    const QString kind = what.isEmpty() ? match.captured(2) : what;
    const QString target = match.captured(1);
    return target.isEmpty()
               ? QCoreApplication::translate("FileReason", "不是普通文件 (%1)").arg(kind)
               : QCoreApplication::translate("FileReason", "不是普通文件 (链接到 %1, %2)")
                     .arg(target, kind);
}
