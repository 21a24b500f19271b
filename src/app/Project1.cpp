#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velloran"));
    QApplication::setApplicationVersion(QStringLiteral(VELLORAN_VERSION));
    QWidget window;
    window.setWindowTitle(QStringLiteral("Velloran version 2.0"));
    window.resize(650, 425);
    window.show();
    return app.exec();
}
