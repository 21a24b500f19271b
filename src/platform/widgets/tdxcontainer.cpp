/*
 * Insets one child widget by the border width and paints the background and edge lines around it.
 * A new border, mode, size or child leads to arrange, which places the child. With auto-size on,
 * the filter on the child brings its own resizes there too, so height flows from child to
 * container; otherwise it flows from container to child.
 */
#include "tdxcontainer.h"

#include <QChildEvent>
#include <QEvent>
#include <QPainter>

TdxContainer::TdxContainer(QWidget *parent)
    : QWidget(parent)
{
}

void TdxContainer::setColor(const QColor &color)
{
    if (m_color == color)
        return;
    m_color = color;
    update();
}

void TdxContainer::setBoundColor(const QColor &color)
{
    if (m_boundColor == color)
        return;
    m_boundColor = color;
    update();
}

void TdxContainer::setBoundLines(int lines)
{
    if (m_boundLines == lines)
        return;
    m_boundLines = lines;
    update();
}

void TdxContainer::setBorderWidth(int width)
{
    m_borderWidth = qMax(0, width);
    arrange();
}

void TdxContainer::setAutoSize(bool on)
{
    m_autoSize = on;
    arrange();
}

QSize TdxContainer::sizeHint() const
{
    if (QWidget *c = child())
        return c->size() + QSize(2 * m_borderWidth, 2 * m_borderWidth);
    return QWidget::sizeHint();
}

QWidget *TdxContainer::child() const
{
    for (QObject *object : children()) {
        // Top-level windows parented here, such as dialogs, are passed over; the first other
        // widget is the one laid out.
        if (object->isWidgetType() && !static_cast<QWidget *>(object)->isWindow())
            return static_cast<QWidget *>(object);
    }
    return nullptr;
}

void TdxContainer::arrange()
{
    QWidget *c = child();
    // Resizing the child or the container below sends resize events that lead back here; the flag
    // stops that recursion.
    if (!c || m_arranging)
        return;
    m_arranging = true;
    const int b = m_borderWidth;
    if (m_autoSize) {
        // The child keeps its own height; the container follows it.
        c->setGeometry(b, b, width() - 2 * b, c->height());
        // A child 40 high with a border of 3 gives 46.
        const int wanted = c->height() + 2 * b;
        if (height() != wanted) {
            // Equal bounds keep a surrounding layout from choosing another height.
            setMinimumHeight(wanted);
            setMaximumHeight(wanted);
            resize(width(), wanted);
        }
    } else {
        c->setGeometry(b, b, width() - 2 * b, height() - 2 * b);
    }
    m_arranging = false;
}

void TdxContainer::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), m_color);
    if (m_boundLines == NoLines)
        return;
    p.setPen(m_boundColor);
    // The last column lies inside the widget: at width 100 it is 99.
    const int r = width() - 1;
    const int bottom = height() - 1;
    if (m_boundLines & LeftLine)
        p.drawLine(0, 0, 0, bottom);
    if (m_boundLines & TopLine)
        p.drawLine(0, 0, r, 0);
    if (m_boundLines & RightLine)
        p.drawLine(r, 0, r, bottom);
    if (m_boundLines & BottomLine)
        p.drawLine(0, bottom, r, bottom);
}

void TdxContainer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange();
}

void TdxContainer::childEvent(QChildEvent *event)
{
    QWidget::childEvent(event);
    if (event->added() && event->child()->isWidgetType()) {
        event->child()->installEventFilter(this);
        arrange();
    }
}

bool TdxContainer::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize && watched == child() && m_autoSize)
        arrange();
    return QWidget::eventFilter(watched, event);
}
