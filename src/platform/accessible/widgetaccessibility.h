#pragma once

class QAccessibleInterface;
class QObject;
class QString;

namespace velloran {

// What screen readers are told of our own widgets and of the windows built
// from plain widgets: the task-pane groups as named lists whose items can be
// pressed and show the current step as selected, lists named after their
// prompt (not their text), links named by their address that can be opened
// and copied, spin editors as spin buttons with a value, panels as panels,
// pictures as graphics, a top-level plain widget as a frame, and the pages
// of a page stack as named panels. Installed by InstallAccessibility().
QAccessibleInterface *WidgetAccessibleFactory(const QString &className, QObject *object);

} // namespace velloran
