#include <QApplication>
#include <QWidget>

// Until the windows exist the tool shows an empty window.
int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("TQM6C250"));
    window.show();
    return QApplication::exec();
}
