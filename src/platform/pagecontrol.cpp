#include "pagecontrol.h"

#include <QApplication>
#include <QKeyEvent>
#include <QShortcut>

PageControl::PageControl(QWidget *parent)
    : QStackedWidget(parent)
{
    const auto bind = [this](QKeySequence keys, bool forward) {
        auto *shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, forward] { selectNextPage(forward); });
    };
    bind(QKeySequence(Qt::CTRL | Qt::Key_Tab), true);
    bind(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), false);
    bind(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), false);
    bind(QKeySequence(Qt::CTRL | Qt::Key_Backtab), false);
}

void PageControl::activatePage(int index)
{
    activatePage(widget(index));
}

void PageControl::activatePage(QWidget *page)
{
    QWidget *old = currentWidget();
    if (!page || page == old)
        return;
    QWidget *focused = QApplication::focusWidget();
    const bool focusWasOnOldPage = focused && old && old->isAncestorOf(focused);
    setCurrentWidget(page);
    if (focusWasOnOldPage) {
        if (QWidget *first = firstFocusWidget(page))
            first->setFocus(Qt::TabFocusReason);
        else
            page->setFocus(Qt::OtherFocusReason);
    }
}

void PageControl::selectNextPage(bool forward)
{
    const int n = count();
    if (n < 2)
        return;
    activatePage((currentIndex() + (forward ? 1 : n - 1)) % n);
}

QWidget *PageControl::firstFocusWidget(QWidget *page) const
{
    QWidget *start = window();
    QWidget *w = start;
    while ((w = w->nextInFocusChain()) != start) {
        if (page->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus
            && !w->focusProxy() && w->isVisibleTo(page) && w->isEnabled())
            return w;
    }
    return nullptr;
}
