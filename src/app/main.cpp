#include "Project1.h"
#include "commandline.h"
#include "version.h"

#include <QApplication>
#include <QFile>

#include <cstdio>
#include <cstdlib>

namespace {

QtMessageHandler g_defaultHandler = nullptr;
QString g_platformComplaint;

// Until the application object stands, Qt reports a missing or unusable
// display as several lines and then aborts with a core dump. Say it in one
// line and end with an ordinary failure status instead.
void startupMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtFatalMsg) {
        const QString detail = (g_platformComplaint.isEmpty() ? message.section(QLatin1Char('\n'), 0, 0)
                                                              : g_platformComplaint).trimmed();
        std::fprintf(stderr, "velloran: cannot open a window, no usable display (%s)\n", qPrintable(detail));
        std::fflush(stderr);
        std::_Exit(EXIT_FAILURE);
    }
    if (context.category && QByteArray(context.category).startsWith("qt.qpa")) {
        if (g_platformComplaint.isEmpty())
            g_platformComplaint = message;
        return;
    }
    // The Wayland plugin says it in a line of its own, in the words of the
    // call that failed ("Failed to create wl_display (No such file or
    // directory)"), as though a file were missing. Said as for X11 instead.
    if (message.startsWith(QLatin1String("Failed to create wl_display"))) {
        if (g_platformComplaint.isEmpty()) {
            const QString display = qEnvironmentVariable("WAYLAND_DISPLAY", QStringLiteral("wayland-0"));
            g_platformComplaint = QStringLiteral("could not connect to Wayland display %1").arg(display);
        }
        return;
    }
    g_defaultHandler(type, context, message);
}

} // namespace

int main(int argc, char *argv[])
{
    // Answered before the application object exists: they need no display.
    switch (velloran::ReadCommandLine(argc, argv)) {
    case velloran::CommandLineRequest::Help:
        std::fputs(velloran::UsageText(), stdout);
        return EXIT_SUCCESS;
    case velloran::CommandLineRequest::Version:
        std::printf("Velloran %s\n", velloran::kVersion);
        return EXIT_SUCCESS;
    case velloran::CommandLineRequest::Run:
        break;
    }

    // Read before the application object takes Qt's options out of argv.
    const char *path = velloran::PathOnCommandLine(argc, argv);
    const QByteArray pathBytes = path ? QByteArray(path) : QByteArray();

    g_defaultHandler = qInstallMessageHandler(startupMessageHandler);
    QApplication app(argc, argv);
    qInstallMessageHandler(g_defaultHandler);
    return velloran::RunProject1(app, QFile::decodeName(pathBytes));
}
