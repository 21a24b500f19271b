#pragma once

#include <QMessageBox>

namespace velloran {

// A message box with an OK button, modal to its owner, in the owner's font
// and with no icons on its buttons. A line of the text too long for the
// screen, a long file path say, is broken after a "/" or a space where it
// can be, and inside a name only where that name alone is wider than a line.
void ShowMessageBox(QWidget *owner, QMessageBox::Icon icon, const QString &title, const QString &text);

// The same box with a question's buttons; the button the user pressed, or
// Escape's answer (NoButton when the box has no button for it) when none.
QMessageBox::StandardButton AskMessageBox(QWidget *owner, QMessageBox::Icon icon, const QString &title,
                                          const QString &text, QMessageBox::StandardButtons buttons,
                                          QMessageBox::StandardButton defaultButton);

// Each line of the text broken into lines of at most maxWidth pixels,
// measured with the given font: after a "/" or a space where that is
// enough, else between two characters of a name that is wider than a line by
// itself.
// Lines that fit are returned unchanged.
QString BreakPathText(const QString &text, const QFont &font, int maxWidth);

} // namespace velloran
