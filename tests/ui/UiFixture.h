#pragma once

#include "FakePortLayer.h"
#include "MessageBoxService.h"
#include "TickSource.h"
#include "frmMain.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

// A per-test settings folder: QSettings' user-scope INI files go below it.
class TempSettingsFolder {
public:
    TempSettingsFolder() { activate(); }

    // Points the user-scope INI files here (again).
    void activate() const {
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.path());
    }

    // The file the window reads and writes; the application name is the test's executable.
    QString iniPath() const {
        const QString app = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
        return dir_.path() + QLatin1Char('/') + app + QLatin1Char('/') + app +
               QLatin1String(".ini");
    }

    // Writes the file by hand, as a user or another program might.
    void writeIni(const QByteArray& content) const {
        QDir().mkpath(QFileInfo(iniPath()).path());
        QFile file(iniPath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

    QByteArray readIni() const {
        QFile file(iniPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QString value(const QString& key) const {
        QSettings settings(iniPath(), QSettings::IniFormat);
        return settings.value(QStringLiteral("Config/") + key).toString();
    }

    void clear() const { QFile::remove(iniPath()); }

private:
    QTemporaryDir dir_;
};

// One main window on a fake port layer. The window deletes itself on close.
// The channel measures reply gaps with the manual tick source unless the
// harness is told to use the system's clock.
struct WindowHarness {
    enum Clock { ManualClock, SystemClock };

    FakePortLayer layer;
    ManualTickSource ticks;
    SystemTickSource systemTicks;
    RecordingMessageBoxService messages;
    QPointer<frmMain> window;

    explicit WindowHarness(const QSet<int32_t>& ports = {1}, Clock clock = ManualClock) {
        layer.openablePorts = ports;
        TickSource& source = clock == SystemClock ? static_cast<TickSource&>(systemTicks)
                                                  : static_cast<TickSource&>(ticks);
        window = new frmMain(layer, source, messages);
    }
    ~WindowHarness() { destroyWindow(); }

    void show() { window->show(); }

    void destroyWindow() {
        if (window)
            delete window.data();
    }

    // Closes as the user would and lets the deferred deletion run.
    void closeWindow() {
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    template <typename T> T* control(const char* name) const {
        T* widget = window->findChild<T*>(QLatin1String(name));
        if (!widget)
            qWarning("no control %s", name);
        return widget;
    }
};
