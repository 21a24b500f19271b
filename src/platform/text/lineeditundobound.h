#pragma once

class QLineEdit;

namespace velloran {

// A line edit records one undo step per inserted character, so pasting a
// megabyte would keep some 24 MB of history for as long as the program runs.
// After a change of many characters at once the history is dropped (the
// text, cursor and selection stay), which leaves an ordinary edit control's
// undo for typing and costs nothing for large pastes.
void boundLineEditUndo(QLineEdit *edit);

} // namespace velloran
