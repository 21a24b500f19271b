#include "linklabel.h"

#include "clipboard.h"
#include "surfacecolours.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

namespace {

constexpr int kFocusMargin = 2;
// Above the 4.5:1 asked of text: the strokes of a small face are anti-aliased
// and rarely reach their colour in full.
constexpr double kReadable = 5.0;

} // namespace

LinkLabel::LinkLabel(QWidget *parent)
    : QWidget(parent)
{
    // A tab stop only with an address to open: an empty link would be
    // reached by Tab and read to a screen reader with no name.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void LinkLabel::setAddress(const QString &address)
{
    if (address == m_address)
        return;
    m_address = address;
    setFocusPolicy(address.isEmpty() ? Qt::NoFocus : Qt::StrongFocus);
    update();
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

void LinkLabel::copyAddress()
{
    if (!m_address.isEmpty() && !velloran::PlaceOnClipboard(m_address, velloran::ClipboardCheck::AtOnce))
        velloran::ShowClipboardFailure(window(), QStringLiteral("The address"));
}

QColor LinkLabel::linkColour() const
{
    return velloran::ReadableColour(palette().color(QPalette::Link), palette().color(backgroundRole()), kReadable);
}

QSize LinkLabel::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(m_address) + 2 * kFocusMargin, metrics.height() + 2 * kFocusMargin};
}

QSize LinkLabel::minimumSizeHint() const
{
    // Narrower than the address: it is elided then, never cut off unseen.
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(QStringLiteral("https://…")) + 2 * kFocusMargin,
            metrics.height() + 2 * kFocusMargin};
}

void LinkLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QFont underlined = font();
    underlined.setUnderline(true);
    painter.setFont(underlined);
    painter.setPen(linkColour());
    const QRect room = rect().adjusted(kFocusMargin, kFocusMargin, -kFocusMargin, -kFocusMargin);
    const QString shown = QFontMetrics(underlined).elidedText(m_address, Qt::ElideMiddle, room.width());
    painter.drawText(room, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = rect();
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}

void LinkLabel::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy)) {
        copyAddress();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (!m_address.isEmpty() && event->modifiers() == Qt::NoModifier) {
            emit activated(m_address);
            return;
        }
        break;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && !m_address.isEmpty())
        emit activated(m_address);
    else
        QWidget::mouseReleaseEvent(event);
}

void LinkLabel::contextMenuEvent(QContextMenuEvent *event)
{
    if (m_address.isEmpty())
        return;
    QMenu menu(this);
    connect(menu.addAction(QStringLiteral("&Open link")), &QAction::triggered, this,
            [this] { emit activated(m_address); });
    connect(menu.addAction(QStringLiteral("&Copy link address")), &QAction::triggered, this,
            &LinkLabel::copyAddress);
    const QPoint at = event->reason() == QContextMenuEvent::Mouse ? event->globalPos()
                                                                  : mapToGlobal(rect().bottomLeft());
    menu.exec(at);
}

void LinkLabel::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        updateGeometry();
}
