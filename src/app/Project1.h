#pragma once

#include <QString>

class QApplication;

namespace velloran {

// The start-up sequence: creates the five windows hidden, in order, shows the
// splash modally, then runs the message loop until the program is asked to
// end. Returns the exit status. A page or folder given (`path`) is opened
// as a drop on the main window opens it, once that window shows.
int RunProject1(QApplication &app, const QString &path = QString());

// The five windows, created hidden in order and stored in Form1 ... Form5,
// and their destruction in reverse order.
void CreateWindows();
void DestroyWindows();

} // namespace velloran
