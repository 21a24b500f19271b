#include "pagecontrol.h"

#include <QApplication>
#include <QKeyEvent>

PageControl::PageControl(QWidget *parent)
    : QStackedWidget(parent)
{
    // Shortcuts cannot carry page switching: an X server sends Ctrl+Shift+Tab
    // as Backtab, which Qt's shortcut map matches against more than one key
    // sequence and then drops as ambiguous, and the focused widget would take
    // Backtab for a focus move. Looking at the key before anyone else does
    // works whatever has the focus.
    qApp->installEventFilter(this);
}

bool PageControl::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return QStackedWidget::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    const bool tab = key->key() == Qt::Key_Tab;
    if (!(tab || key->key() == Qt::Key_Backtab) || !(key->modifiers() & Qt::ControlModifier)
        || (key->modifiers() & (Qt::AltModifier | Qt::MetaModifier)))
        return QStackedWidget::eventFilter(watched, event);
    auto *target = static_cast<QWidget *>(watched);
    if (target != this && !isAncestorOf(target))
        return QStackedWidget::eventFilter(watched, event);
    selectNextPage(tab && !(key->modifiers() & Qt::ShiftModifier));
    return true;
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
