#pragma once

#include <QStackedWidget>

// A stack of wizard pages without any tabs. Each page's caption is its
// windowTitle. Ctrl+Tab and Ctrl+Shift+Tab step through the pages with
// wrap-around while the focus is inside, and whenever a page change takes the
// focus away from the page being left, the new page's first control in tab
// order receives it.
class PageControl : public QStackedWidget
{
    Q_OBJECT

public:
    explicit PageControl(QWidget *parent = nullptr);

    // Activating the page already shown changes nothing.
    void activatePage(QWidget *page);
    void activatePage(int index);
    void selectNextPage(bool forward);

    // The first control of the page, in tab order, that can take the focus.
    QWidget *firstFocusWidget(QWidget *page) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
