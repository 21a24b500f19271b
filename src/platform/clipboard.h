#pragma once

#include <QString>

class OutputArea;
class QWidget;

namespace velloran {

// Puts the text on the clipboard and reads it back. True only when the
// clipboard then holds exactly that text: another client may hold the
// clipboard and refuse to give it up, and Qt then only logs a warning, or
// take it back at once. Takes up to a tenth of a second, input held back.
bool PlaceOnClipboard(const QString &text);

// The message box for a copy that did not reach the clipboard; `what` is
// what was copied, "The block" say.
void ShowClipboardFailure(QWidget *owner, const QString &what);

// The area's Ctrl+C copies its selection through PlaceOnClipboard and shows
// the failure box when the clipboard did not take it.
void ReportFailedCopies(OutputArea *area, const QString &what);

} // namespace velloran
