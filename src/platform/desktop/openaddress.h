#pragma once

class QString;
class QWidget;

namespace velloran {

// Asks the desktop to open a web address. Where nothing opens it (no browser
// set up, or the opener gives up) a message modal to the owner says so and
// holds the address, selectable and with a Copy button, so it can be opened
// by hand. The opener's verdict may come a moment later; an opener still
// running when the program ends is left to run.
void OpenAddress(QWidget *owner, const QString &address);

// The message itself: the address in a read-only line, "Copy" and "Close".
void ShowUnopenedAddress(QWidget *owner, const QString &address);

} // namespace velloran
