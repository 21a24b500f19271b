#pragma once

class QWidget;

namespace velloran {

// Enter and Return press the push button that has the keyboard focus, as
// Space does, for every push button the window holds now. Qt presses a focused button on Return only when it may become a
// dialog's default; the windows here have no default buttons, so Return
// would otherwise go to the window and, in a dialog, to whichever button
// last had the focus.
void PressFocusedButtonOnReturn(QWidget *window);

} // namespace velloran
