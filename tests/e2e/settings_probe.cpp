// A helper for tst_e2esettings: the tool's main window as the program builds
// it (QSerialPort layer, the settings store and the port links found from this
// process's environment), shown once, then reported on stdout as key=value
// lines. With "--open COMN" it also picks that entry and clicks "打开". With
// "--stay" it then keeps running, as the program does, until a termination
// signal (SIGTERM, SIGINT, SIGHUP) ends it through the windows' close.

#include "QtSerialPortLayer.h"
#include "RecordingMessageBoxService.h"
#include "TerminationSignals.h"
#include "TickSource.h"
#include "cComm.h"
#include "frmMain.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <cstdio>

namespace {

void Report(const char* key, const QString& value) {
    std::printf("%s=%s\n", key, qPrintable(value));
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QtSerialPortLayer layer;
    SystemTickSource ticks;
    RecordingMessageBoxService messages;
    auto* window = new frmMain(layer, ticks, messages);
    window->show();

    auto* ports = window->findChild<QComboBox*>(QStringLiteral("ComboPort"));
    QStringList entries;
    for (int i = 0; i < ports->count(); ++i)
        entries << ports->itemText(i);
    Report("ports", entries.join(QLatin1Char(',')));
    Report("port", ports->currentText());
    Report("baud", window->findChild<QComboBox*>(QStringLiteral("Combt"))->currentText());
    Report("stop", window->findChild<QComboBox*>(QStringLiteral("StopBit"))->currentText());
    Report("parity", window->findChild<QComboBox*>(QStringLiteral("Parity"))->currentText());

    const QStringList args = QCoreApplication::arguments();
    const int open = args.indexOf(QStringLiteral("--open"));
    if (open > 0 && open + 1 < args.size()) {
        ports->setCurrentIndex(ports->findText(args[open + 1]));
        window->findChild<QPushButton*>(QStringLiteral("cmdOpenPort"))->click();
        Report("open", window->oComm()->PortOpen() ? QStringLiteral("1") : QStringLiteral("0"));
    }
    QStringList texts;
    for (const auto& message : messages.messages)
        texts << message.text;
    Report("messages", texts.join(QLatin1Char('|')));
    std::fflush(stdout);

    if (args.contains(QStringLiteral("--stay"))) {
        const TerminationSignals endOnSignals;
        Report("running", QStringLiteral("1"));
        std::fflush(stdout);
        const int result = QApplication::exec();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Report("ended", QString::number(result));
        return result;
    }

    window->close(); // deletes itself
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
