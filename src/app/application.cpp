#include "application.h"

#include <QApplication>
#include <QDialog>

// Resources linked from a static library are not registered by themselves.
static void initVelloranResources()
{
    Q_INIT_RESOURCE(velloran);
}

namespace velloran {

namespace {
bool g_terminateRequested = false;
bool g_mainLoopRunning = false;
}

void InitResources()
{
    static bool done = false;
    if (!done) {
        done = true;
        initVelloranResources();
    }
}

void Terminate()
{
    g_terminateRequested = true;
    if (g_mainLoopRunning) {
        QCoreApplication::exit(0);
        return;
    }
    // Before the main loop, QCoreApplication::exit() would also make every
    // later loop return at once; closing the modal windows ends just theirs.
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        auto *dialog = qobject_cast<QDialog *>(window);
        if (dialog && dialog->isVisible() && dialog->isModal())
            dialog->reject();
    }
}

void ClearTerminateRequest()
{
    g_terminateRequested = false;
}

int RunMainLoop()
{
    g_mainLoopRunning = true;
    const int status = QApplication::exec();
    g_mainLoopRunning = false;
    return status;
}

bool TerminateRequested()
{
    return g_terminateRequested;
}

} // namespace velloran
