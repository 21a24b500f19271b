#include "pixelfonts.h"

#include "tdxwinxpbar.h"

#include <QFontMetricsF>
#include <QLabel>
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

void FitLabelsWithin(QWidget *container, int right)
{
    for (QLabel *label : container->findChildren<QLabel *>()) {
        label->adjustSize();
        const int left = label->mapTo(container, QPoint()).x();
        const qreal room = right - left;
        QFont font = label->font();
        const qreal natural = QFontMetricsF(font).horizontalAdvance(label->text());
        if (natural <= room || room <= 0)
            continue;
        // No further than a glance would notice; a text that needs more
        // keeps the narrowest of these and is cut at the edge.
        for (int stretch = 99; stretch >= 90; --stretch) {
            font.setStretch(stretch);
            if (QFontMetricsF(font).horizontalAdvance(label->text()) <= room)
                break;
        }
        label->setFont(font);
        label->adjustSize();
    }
}

} // namespace velloran
