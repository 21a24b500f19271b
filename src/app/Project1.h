#pragma once

class QApplication;

namespace velloran {

// The start-up sequence: creates the five windows hidden, in order, shows the
// splash modally, then runs the message loop until the program is asked to
// end. Returns the exit status.
int RunProject1(QApplication &app);

// The five windows, created hidden in order and stored in Form1 ... Form5,
// and their destruction in reverse order.
void CreateWindows();
void DestroyWindows();

} // namespace velloran
