#include "SettingsStore.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>

const QString SettingsStore::kComPortKey = QStringLiteral("ComPort");
const QString SettingsStore::kBaudrateKey = QStringLiteral("Baudrate");

static const QString kSection = QStringLiteral("Config");

// Longer texts cannot be a position of any list the window has; they are not parsed.
static constexpr int kMaxPositionTextLength = 16;

SettingsStore::SettingsStore() : SettingsStore(executableBaseName()) {}

SettingsStore::SettingsStore(const QString& applicationName) : applicationName_(applicationName) {}

QString SettingsStore::executableBaseName() {
    const QString path = QCoreApplication::applicationFilePath();
    const QString base = path.isEmpty() ? QString() : QFileInfo(path).completeBaseName();
    return base.isEmpty() ? QCoreApplication::applicationName() : base;
}

int SettingsStore::readPosition(const QString& key, int count) const {
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, applicationName_,
                       applicationName_);
    const QVariant stored = settings.value(kSection + QLatin1Char('/') + key);
    // A value written by hand as a list ("1,2") is not a text and is not a position.
    if (!stored.isValid() || stored.typeId() != QMetaType::QString)
        return 0;
    const QString text = stored.toString();
    if (text.size() > kMaxPositionTextLength)
        return 0;
    bool ok = false;
    const int position = text.toInt(&ok, 10);
    if (!ok || position < 0 || position >= count)
        return 0;
    return position;
}

void SettingsStore::writePosition(const QString& key, int position) {
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, applicationName_,
                       applicationName_);
    settings.setValue(kSection + QLatin1Char('/') + key, QString::number(position));
    settings.sync();
}
