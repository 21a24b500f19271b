#pragma once

#include <QString>

namespace velloran {

// The program's title: its task-bar text and the caption of its error boxes.
inline QString ApplicationTitle()
{
    return QStringLiteral("Velloran version 2.0");
}

// Registers the pictures compiled into the program; safe to call more than once.
void InitResources();

// Asks the program to end with status 0. Every running event loop, modal ones
// included, ends at once; when the request comes before the main loop has
// started, the start-up sequence sees it and does not enter the loop.
void Terminate();
bool TerminateRequested();
// A new start-up sequence begins with no request.
void ClearTerminateRequest();

} // namespace velloran
