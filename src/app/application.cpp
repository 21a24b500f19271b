#include "application.h"

#include <QCoreApplication>

// Resources linked from a static library are not registered by themselves.
static void initVelloranResources()
{
    Q_INIT_RESOURCE(velloran);
}

namespace velloran {

namespace {
bool g_terminateRequested = false;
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
    // exit() ends every loop running now but not one started later, hence the flag.
    QCoreApplication::exit(0);
}

void ClearTerminateRequest()
{
    g_terminateRequested = false;
}

bool TerminateRequested()
{
    return g_terminateRequested;
}

} // namespace velloran
