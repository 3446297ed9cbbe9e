#pragma once

#include <QString>

// The two remembered list positions of the main window, kept per user in an
// INI file under section "Config". The application name is the executable's
// base name, so a renamed executable starts from fresh settings.
class SettingsStore {
public:
    // Uses the running executable's base name.
    SettingsStore();
    explicit SettingsStore(const QString& applicationName);

    // The stored position if it is one the window could have written itself
    // (a decimal number from 0 to count - 1), else 0.
    int readPosition(const QString& key, int count) const;
    // Stores the position as decimal text. A store that cannot be written is
    // left as it was and nothing is reported.
    void writePosition(const QString& key, int position);

    static QString executableBaseName();

    static const QString kComPortKey;
    static const QString kBaudrateKey;

private:
    QString applicationName_;
};
