#pragma once

#include <QAccessible>

#include <initializer_list>

namespace velloran {

// Gives screen readers every widget of ours: the text widgets, the task-pane
// groups, lists, spin editors, links, panels and pictures, and whatever the
// windows above this layer add in `more`. Call it once at start-up, before
// the first window is made: a screen reader keeps the first answer it gets
// about a widget, so a factory installed later is never asked about it.
// Later calls change nothing.
void InstallAccessibility(std::initializer_list<QAccessible::InterfaceFactory> more = {});

} // namespace velloran
