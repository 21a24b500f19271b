#include "accessibility.h"

#include "textaccessible.h"
#include "widgetaccessibility.h"

namespace velloran {

void InstallAccessibility(std::initializer_list<QAccessible::InterfaceFactory> more)
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    for (QAccessible::InterfaceFactory factory : more)
        QAccessible::installFactory(factory);
    QAccessible::installFactory(WidgetAccessibleFactory);
    QAccessible::installFactory(TextAccessibleFactory);
}

} // namespace velloran
