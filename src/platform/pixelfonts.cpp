#include "pixelfonts.h"

#include "tdxwinxpbar.h"

#include <QWidget>

namespace velloran {

namespace {

QFont inPixels(QFont font)
{
    if (font.pointSizeF() > 0)
        font.setPixelSize(qRound(font.pointSizeF() * 96.0 / 72.0));
    return font;
}

} // namespace

void UsePixelFontSizes(QWidget *window)
{
    QList<QWidget *> widgets = window->findChildren<QWidget *>();
    widgets.prepend(window);
    for (QWidget *widget : widgets) {
        if (widget->testAttribute(Qt::WA_SetFont))
            widget->setFont(inPixels(widget->font()));
        if (auto *group = qobject_cast<TdxWinXPBar *>(widget))
            group->setHeaderFont(inPixels(group->headerFont()));
    }
}

} // namespace velloran
