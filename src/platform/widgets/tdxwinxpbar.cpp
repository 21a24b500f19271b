/*
 * Draws a captioned header above a column of clickable rows, each backed by an action or a plain
 * caption. m_shown holds a snapshot of every item at the same index as in m_items, and the layout
 * and captions follow that snapshot. A changed action only marks a sync as pending; sync then
 * compares live state with the snapshot and repaints what differs, either from the event loop or
 * at the end of a batch. Mouse positions become item indexes through itemRect, and a left press
 * and release on the same item activates it.
 */
#include "tdxwinxpbar.h"

#include <QAccessible>
#include <QAction>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

TdxWinXPBarItem::TdxWinXPBarItem(TdxWinXPBar *group, QAction *action, const QString &caption)
    : QObject(group)
    , m_action(action)
    , m_caption(caption)
{
}

QString TdxWinXPBarItem::text() const
{
    // The action's own text wins; the stored caption counts only for an item without an action.
    return m_action ? m_action->text() : m_caption;
}

TdxWinXPBar *TdxWinXPBarItem::group() const
{
    // The cast holds because the constructor accepts only a bar as parent; an item must not be
    // moved to another kind of parent.
    return static_cast<TdxWinXPBar *>(parent());
}

int TdxWinXPBarItem::index() const
{
    for (int i = 0; i < group()->count(); ++i) {
        if (group()->item(i) == this)
            return i;
    }
    return -1;
}

QIcon TdxWinXPBarItem::icon() const
{
    return m_action ? m_action->icon() : QIcon();
}

bool TdxWinXPBarItem::isEnabled() const
{
    return m_action ? m_action->isEnabled() : true;
}

bool TdxWinXPBarItem::isVisible() const
{
    return m_action ? m_action->isVisible() : true;
}

TdxWinXPBar::TdxWinXPBar(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    // Without tracking, moves arrive only while a button is held, and the hover mark would not
    // follow the pointer.
    setMouseTracking(true);
    // Qt no longer clears the background first, so paintEvent has to cover each exposed pixel
    // itself, including the corners beside the rounded header.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_headerFont = font();
    m_headerFont.setBold(true);
    setFixedHeight(sizeHint().height());
}

void TdxWinXPBar::setCaption(const QString &caption)
{
    if (m_caption == caption)
        return;
    m_caption = caption;
    update(0, 0, width(), kHeaderHeight);
}

void TdxWinXPBar::setHeaderIcon(const QIcon &icon)
{
    m_headerIcon = icon;
    update(0, 0, width(), kHeaderHeight);
}

void TdxWinXPBar::setHeaderFont(const QFont &font)
{
    m_headerFont = font;
    update();
}

void TdxWinXPBar::setFontColor(const QColor &color)
{
    m_fontColor = color;
    update();
}

void TdxWinXPBar::setHotTrackColor(const QColor &color)
{
    m_hotTrackColor = color;
    if (m_hovered >= 0)
        update(itemRect(m_hovered));
}

TdxWinXPBarItem *TdxWinXPBar::addItem(QAction *action)
{
    auto *item = append(new TdxWinXPBarItem(this, action, QString()));
    connect(action, &QAction::changed, this, &TdxWinXPBar::scheduleSync);
    connect(action, &QObject::destroyed, this, &TdxWinXPBar::scheduleSync);
    return item;
}

TdxWinXPBarItem *TdxWinXPBar::addItem(const QString &caption)
{
    return append(new TdxWinXPBarItem(this, nullptr, caption));
}

TdxWinXPBarItem *TdxWinXPBar::append(TdxWinXPBarItem *item)
{
    m_items.append(item);
    // Must stay in step with m_items, as both share one index, and must come before the height is
    // set, because sizeHint counts the visible entries of m_shown.
    m_shown.append(Shown{item->text(), item->icon().cacheKey(), item->isEnabled(), item->isVisible()});
    setFixedHeight(sizeHint().height());
    update();
    return item;
}

// Changes arrive one property at a time, and a caller may change a caption and
// change it back within one event (the step marker does so every tick). Taking
// stock once the event is over repaints only what really looks different.
void TdxWinXPBar::scheduleSync()
{
    if (m_syncPending)
        return;
    m_syncPending = true;
    // Inside a batch nothing is queued; the pending flag alone makes endChanges do the sync.
    if (m_batchDepth == 0)
        QMetaObject::invokeMethod(this, &TdxWinXPBar::sync, Qt::QueuedConnection);
}

void TdxWinXPBar::endChanges()
{
    // With nested batches only the outermost end syncs, at once and not queued. A surplus call at
    // depth 0 does nothing.
    if (m_batchDepth > 0 && --m_batchDepth == 0 && m_syncPending)
        sync();
}

void TdxWinXPBar::sync()
{
    // Cleared first, so that a change signalled while this runs can schedule another sync.
    m_syncPending = false;
    bool visibilityChanged = false;
    QVector<int> changedRows;
    for (int i = 0; i < m_items.size(); ++i) {
        const TdxWinXPBarItem *item = m_items[i];
        // QIcon has no equality operator, so its cache key stands in for the comparison.
        Shown now{item->text(), item->icon().cacheKey(), item->isEnabled(), item->isVisible()};
        if (now == m_shown[i])
            continue;
        visibilityChanged = visibilityChanged || now.visible != m_shown[i].visible;
        m_shown[i] = now;
        changedRows.append(i);
    }
    // Showing or hiding a row shifts the rows below it and changes the height, so repainting
    // single rows would not be enough.
    if (visibilityChanged) {
        setFixedHeight(sizeHint().height());
        // Otherwise the row would come back drawn as hovered, wherever the pointer is by then.
        if (m_hovered >= 0 && !m_shown[m_hovered].visible)
            m_hovered = -1;
        update();
        return;
    }
    for (int row : changedRows)
        update(itemRect(row));
}

int TdxWinXPBar::visibleIndex(int index) const
{
    if (index < 0 || index >= m_shown.size() || !m_shown[index].visible)
        return -1;
    // Counts only the visible items before this one: with items 0, 1 and 2 and item 1 hidden, item
    // 2 gets position 1 and moves up into the gap.
    int position = 0;
    for (int i = 0; i < index; ++i)
        position += m_shown[i].visible ? 1 : 0;
    return position;
}

QRect TdxWinXPBar::itemRect(int index) const
{
    const int position = visibleIndex(index);
    if (position < 0)
        return QRect();
    return QRect(kItemInset, kHeaderHeight + position * kItemHeight, width() - 2 * kItemInset, kItemHeight);
}

int TdxWinXPBar::itemAt(const QPoint &pos) const
{
    for (int i = 0; i < m_items.size(); ++i) {
        // A hidden item has a null rectangle, which contains no point, so it can't be hit.
        if (itemRect(i).contains(pos))
            return i;
    }
    return -1;
}

QSize TdxWinXPBar::sizeHint() const
{
    int visible = 0;
    for (const Shown &shown : m_shown)
        visible += shown.visible ? 1 : 0;
    return QSize(151, kHeaderHeight + kBottomMargin + visible * kItemHeight);
}

void TdxWinXPBar::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    const QRect clip = event->rect();
    const QColor backdrop = parentWidget() ? parentWidget()->palette().color(QPalette::Window) : Qt::white;

    // Header band: a rounded bar under the icon, which stands out above it.
    const int bandTop = 12;
    if (clip.top() < kHeaderHeight) {
        p.fillRect(0, 0, width(), kHeaderHeight, backdrop);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath band;
        // The band runs 6 pixels past the header and the clip cuts that part off. With a corner
        // radius of 5, only the top corners appear round and the lower edge meets the item area
        // squarely.
        band.addRoundedRect(QRectF(0, bandTop, width(), kHeaderHeight - bandTop + 6), 5, 5);
        QLinearGradient gradient(0, 0, width(), 0);
        gradient.setColorAt(0, Qt::white);
        gradient.setColorAt(1, QColor(0xC6, 0xD3, 0xF7));
        p.save();
        p.setClipRect(0, 0, width(), kHeaderHeight);
        p.fillPath(band, gradient);
        p.restore();
        p.setRenderHint(QPainter::Antialiasing, false);
        int textLeft = 10;
        if (!m_headerIcon.isNull()) {
            m_headerIcon.paint(&p, QRect(2, 3, 32, 32));
            // The icon covers x 2 to 33, which leaves a gap of four pixels before the caption.
            textLeft = 38;
        }
        p.setFont(m_headerFont);
        p.setPen(m_fontColor);
        const QRect textRect(textLeft, bandTop, width() - textLeft - 6, kHeaderHeight - bandTop);
        p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(m_headerFont).elidedText(m_caption, Qt::ElideRight, textRect.width()));
    }

    // Item area.
    const QRect area(0, kHeaderHeight, width(), height() - kHeaderHeight);
    p.fillRect(area, QColor(0xD6, 0xDF, 0xF7));
    p.setPen(Qt::white);
    p.drawLine(area.left(), area.top(), area.left(), area.bottom());
    p.drawLine(area.right(), area.top(), area.right(), area.bottom());
    p.drawLine(area.left(), area.bottom(), area.right(), area.bottom());

    p.setFont(font());
    const QFontMetrics metrics(font());
    for (int i = 0; i < m_items.size(); ++i) {
        const QRect row = itemRect(i);
        if (row.isNull() || !row.intersects(clip))
            continue;
        const Shown &shown = m_shown[i];
        // The icon is read live, while caption and enabled state come from the snapshot.
        const QIcon icon = m_items[i]->icon();
        if (!icon.isNull()) {
            const QRect picture(row.left(), row.top() + (kItemHeight - kPictureSize) / 2, kPictureSize,
                                kPictureSize);
            icon.paint(&p, picture, Qt::AlignCenter, shown.enabled ? QIcon::Normal : QIcon::Disabled);
        }
        const QRect textRect = row.adjusted(kCaptionIndent, 0, 0, 0);
        QFont itemFont = font();
        const bool hot = i == m_hovered && shown.enabled;
        itemFont.setUnderline(hot);
        p.setFont(itemFont);
        p.setPen(!shown.enabled ? palette().color(QPalette::Disabled, QPalette::WindowText)
                                : hot ? m_hotTrackColor : m_fontColor);
        p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                   metrics.elidedText(shown.text, Qt::ElideRight, textRect.width()));
    }
}

void TdxWinXPBar::setHovered(int index)
{
    if (index == m_hovered)
        return;
    // Taken before m_hovered changes. Either index may be -1, which gives an empty rectangle that
    // update ignores.
    const QRect old = itemRect(m_hovered);
    m_hovered = index;
    update(old);
    update(itemRect(m_hovered));
}

void TdxWinXPBar::mouseMoveEvent(QMouseEvent *event)
{
    setHovered(itemAt(event->position().toPoint()));
}

void TdxWinXPBar::leaveEvent(QEvent *)
{
    setHovered(-1);
}

void TdxWinXPBar::mousePressEvent(QMouseEvent *event)
{
    // Pressing another button stores -1 and so cancels a left click already begun.
    m_pressed = event->button() == Qt::LeftButton ? itemAt(event->position().toPoint()) : -1;
}

void TdxWinXPBar::mouseReleaseEvent(QMouseEvent *event)
{
    // Taken and cleared before activating, so that a release handled while the action runs can't
    // activate the item again.
    const int pressed = m_pressed;
    m_pressed = -1;
    if (event->button() != Qt::LeftButton || pressed < 0 || itemAt(event->position().toPoint()) != pressed)
        return;
    activate(pressed);
}

void TdxWinXPBar::activate(int index)
{
    // An index out of range, -1 included, yields null here. The enabled state is the live one, so
    // an action disabled since the last sync does not fire.
    TdxWinXPBarItem *item = m_items.value(index);
    if (!item || !item->isEnabled())
        return;
    if (QAction *action = item->action())
        action->trigger();
    else
        emit item->clicked();
}

void TdxWinXPBar::setCurrentIndex(int index)
{
    if (index == m_current)
        return;
    const int old = m_current;
    // Stored before the events go out, so a screen reader asking back finds the new index. No
    // repaint follows, since paintEvent doesn't draw the current row differently.
    m_current = index;
    if (!QAccessible::isActive())
        return;
    QAccessible::State selected;
    selected.selected = true;
    // The event says which state changed, not its new value, so the item losing the selection and
    // the one gaining it get the same event.
    for (int changed : {old, index}) {
        if (TdxWinXPBarItem *item = m_items.value(changed)) {
            QAccessibleStateChangeEvent event(item, selected);
            QAccessible::updateAccessibility(&event);
        }
    }
}
