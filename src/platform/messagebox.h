#pragma once

#include <QMessageBox>

namespace velloran {

// A message box with an OK button, modal to its owner, in the owner's font
// and with no icons on its buttons. A long file path in the text is broken
// only after a "/", never inside a folder name, and only when the whole text
// would not fit the screen.
void ShowMessageBox(QWidget *owner, QMessageBox::Icon icon, const QString &title, const QString &text);

// The text broken into lines of at most maxWidth pixels at "/" boundaries,
// measured with the given font; text that fits is returned unchanged.
QString BreakPathText(const QString &text, const QFont &font, int maxWidth);

} // namespace velloran
