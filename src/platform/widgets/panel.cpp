/*
 * Fills a frame's whole background from the palette's Button role.
 */
#include "panel.h"

Panel::Panel(QWidget *parent)
    : QFrame(parent)
{
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
}
