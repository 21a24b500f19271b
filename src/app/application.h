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

// Asks the program to end with status 0. Every modal window open now closes
// and its loop ends; the main loop ends when it is running, and when it has
// not started yet the start-up sequence sees the request and never enters it.
void Terminate();
bool TerminateRequested();
// A new start-up sequence begins with no request.
void ClearTerminateRequest();

// Runs the application's main loop, with Terminate() in mind.
int RunMainLoop();

} // namespace velloran
