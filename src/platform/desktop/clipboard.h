#pragma once

#include <QString>

class OutputArea;
class QWidget;

namespace velloran {

enum class ClipboardCheck {
    // Read back at once: catches a clipboard that another client would not
    // give up, which Qt only logs.
    AtOnce,
    // Also waits up to a tenth of a second, input held back, and reads back
    // again: catches a client that takes the clipboard back as soon as it
    // learns of its loss.
    Settled,
};

// Puts the text on the clipboard and reads it back. True only when the
// clipboard then holds exactly that text.
bool PlaceOnClipboard(const QString &text, ClipboardCheck check = ClipboardCheck::Settled);

// The message box for a copy that did not reach the clipboard; `what` is
// what was copied, "The block" say.
void ShowClipboardFailure(QWidget *owner, const QString &what);

// A Copy button's whole answer: places the text through PlaceOnClipboard,
// then tells the user in a message box over `owner` that it is there, or the
// failure box when it is not. True when the clipboard took it.
bool CopyAndConfirm(QWidget *owner, const QString &text, const QString &what);

// The area's Ctrl+C copies its selection through PlaceOnClipboard, read
// back at once, and shows the failure box when the clipboard did not take it.
void ReportFailedCopies(OutputArea *area, const QString &what);

} // namespace velloran
