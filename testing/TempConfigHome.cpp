/*
 * Redirects a test's per-user settings into a temporary folder, through the environment variable
 * and through QSettings' own path, and reads or edits the INI file there directly.
 */
#include "TempConfigHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTest>

// Keeps the pointer, not a copy, so the name must outlive the object. hadValue_ tells a variable
// that was set but empty from one that was not set.
ScopedEnv::ScopedEnv(const char* name, const QByteArray& value)
    : name_(name), hadValue_(qEnvironmentVariableIsSet(name)), oldValue_(qgetenv(name)) {
    if (value.isNull())
        qunsetenv(name_);
    else
        qputenv(name_, value);
}

ScopedEnv::~ScopedEnv() {
    if (hadValue_)
        qputenv(name_, oldValue_);
    else
        qunsetenv(name_);
}

// dir_ is declared before env_, so the folder exists when its path is exported and is removed only
// after the old value is back.
TempConfigHome::TempConfigHome() : env_("XDG_CONFIG_HOME", QFile::encodeName(dir_.path())) {
    activate();
}

void TempConfigHome::activate() const {
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.path());
}

QString TempConfigHome::iniPath() const {
    // An executable tst_x gives tst_x/tst_x.ini below the folder.
    const QString app = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    return dir_.path() + QLatin1Char('/') + app + QLatin1Char('/') + app + QLatin1String(".ini");
}

void TempConfigHome::writeIni(const QByteArray& content) const {
    QDir().mkpath(QFileInfo(iniPath()).path());
    QFile file(iniPath());
    // On failure this leaves only writeIni(); the test is marked failed but its caller goes on.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

QByteArray TempConfigHome::readIni() const {
    QFile file(iniPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString TempConfigHome::value(const QString& key) const {
    QSettings settings(iniPath(), QSettings::IniFormat);
    return settings.value(QStringLiteral("Config/") + key).toString();
}

void TempConfigHome::clear() const {
    QFile::remove(iniPath());
}
