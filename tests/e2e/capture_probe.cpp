// A helper for tst_e2ecapture: the tool's real window on the QSerialPort layer
// and a pty to the simulated module, capturing its monitor to the file named
// on the command line ("记录到文件..." from the monitor's menu, the dialog
// answered). It then reads the module's ID over and over and prints each line
// the monitor has shown, once it was shown, until it is killed.

#include "InProcessModule.h"
#include "MonitorBox.h"
#include "WindowMenus.h"
#include "WindowRig.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fputs("usage: tqm6c250-capture-probe FILE\n", stderr);
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    RealPortWindow tool;
    InProcessModule sim;
    QString error;
    if (!sim.plug(tool.ports(), kSimPort, &error)) {
        std::fprintf(stderr, "no simulated line: %s\n", qPrintable(error));
        return 1;
    }
    tool.show();
    tool.set("Combt", QStringLiteral("9600"));
    if (!tool.openPort()) {
        std::fputs("the port did not open\n", stderr);
        return 1;
    }
    tool.set("Slaveaddr", QStringLiteral("1"));
    auto* monitor = tool.control<MonitorBox>("txtMonitor");
    AnswerNextFileDialog(path);
    if (!TriggerContextMenuEntry(monitor, "actionMonitorCapture")) {
        std::fputs("no capture entry in the monitor's menu\n", stderr);
        return 1;
    }
    // Lines from here on are captured; each is printed once the window has shown it.
    qsizetype printed = monitor->stampedLines().size();
    // The last block is the one a further line goes on with; it is printed once finished.
    const auto printShown = [&] {
        const QVector<MonitorBox::StampedLine> lines = monitor->stampedLines();
        for (; printed < lines.size(); ++printed)
            std::printf("%s\n", lines[printed].text.toUtf8().constData());
        std::fflush(stdout);
    };
    QObject::connect(tool.window, &frmMain::ReplyFinished, [&] {
        printShown();
        tool.click("Command29");
        printShown();
    });
    tool.click("Command29");
    printShown();
    return QApplication::exec();
}
