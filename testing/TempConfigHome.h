#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// Sets an environment variable (or unsets it, for a null value) and puts the
// old value back when it goes out of scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    bool hadValue_;
    QByteArray oldValue_;
};

// A throw-away per-user config folder for one test. XDG_CONFIG_HOME points
// into it (the comN links are found there) and QSettings' user-scope INI
// files go below it (the window's settings), so nothing the user has is read
// or written.
class TempConfigHome {
public:
    TempConfigHome();
    bool isValid() const { return dir_.isValid(); }
    QString path() const { return dir_.path(); }
    QString filePath(const QString& name) const { return dir_.filePath(name); }

    // Points the user-scope INI files here (again).
    void activate() const;

    // The settings file the window reads and writes; the application name is
    // the test's executable.
    QString iniPath() const;
    // Writes the file by hand, as a user or another program might.
    void writeIni(const QByteArray& content) const;
    QByteArray readIni() const;
    // A value of the file's [Config] group.
    QString value(const QString& key) const;
    void clear() const;

private:
    QTemporaryDir dir_;
    ScopedEnv env_;
};
