#include "advicelist.h"

#include "surfacecolours.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QPointer>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

namespace {

constexpr int kPadding = 4;
constexpr int kIconSize = 16;
constexpr int kLevelWidth = 84;
constexpr int kPlaceWidth = 130;
constexpr int kSourceWidth = 250;
// Above the 4.5:1 asked of text: the strokes of a small face are anti-aliased
// and rarely reach their colour in full.
constexpr double kReadable = 5.0;
const char *const kHeadings[] = {"Level", "Finding", "Concerns", "Source"};

// One finding: a list item named "Warning: sentence", described by its
// place and source; pressing it goes to the place, as Return does.
class AdviceItemAccessible : public QAccessibleObject, public QAccessibleActionInterface
{
public:
    AdviceItemAccessible(QObject *rowObject, AdviceList *list)
        : QAccessibleObject(rowObject)
        , m_list(list)
    {
    }

    int row() const { return m_list ? m_list->rowOf(object()) : -1; }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface *>(this);
        return QAccessibleObject::interface_cast(type);
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QString text(QAccessible::Text kind) const override
    {
        const int r = row();
        if (r < 0)
            return {};
        switch (kind) {
        case QAccessible::Name:
            return QStringLiteral("%1: %2").arg(m_list->text(r, AdviceList::LevelColumn),
                                                m_list->text(r, AdviceList::FindingColumn));
        case QAccessible::Description:
            return QStringLiteral("Concerns: %1. Source: %2")
                    .arg(m_list->text(r, AdviceList::PlaceColumn), m_list->text(r, AdviceList::SourceColumn));
        default:
            return {};
        }
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        const int r = row();
        s.selectable = true;
        s.focusable = true;
        s.selected = r >= 0 && r == m_list->currentRow();
        s.focused = s.selected && m_list->hasFocus();
        const QRect shown = m_list && r >= 0 ? m_list->rowRect(r) : QRect();
        s.invisible = !m_list || !m_list->isVisible() || r < 0;
        s.offscreen = s.invisible || !m_list->viewport()->rect().intersects(shown);
        return s;
    }
    QRect rect() const override
    {
        const int r = row();
        if (r < 0)
            return {};
        const QRect shown = m_list->rowRect(r);
        return QRect(m_list->viewport()->mapToGlobal(shown.topLeft()), shown.size());
    }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_list); }
    int childCount() const override { return row() >= 0 ? 1 : 0; }
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return child && child->object() && child->object()->parent() == object() ? 0 : -1;
    }
    QWindow *window() const override { return m_list ? m_list->window()->windowHandle() : nullptr; }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &name) override
    {
        // After the reply: going to a page closes the modal companion.
        if (name != pressAction() || row() < 0)
            return;
        QPointer<AdviceList> list = m_list;
        const int r = row();
        QMetaObject::invokeMethod(list, [list, r] {
            if (list && r < list->count()) {
                list->setCurrentRow(r);
                emit list->activated(r);
            }
        }, Qt::QueuedConnection);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {QStringLiteral("Return")}; }

private:
    QPointer<AdviceList> m_list;
};

// A finding's source: a link named by its address that opens it.
class AdviceSourceAccessible : public QAccessibleObject, public QAccessibleActionInterface
{
public:
    AdviceSourceAccessible(QObject *link, AdviceList *list)
        : QAccessibleObject(link)
        , m_list(list)
    {
    }

    int row() const { return m_list ? m_list->rowOf(object()->parent()) : -1; }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface *>(this);
        return QAccessibleObject::interface_cast(type);
    }
    QAccessible::Role role() const override { return QAccessible::Link; }
    QString text(QAccessible::Text kind) const override
    {
        const int r = row();
        if (r < 0 || (kind != QAccessible::Name && kind != QAccessible::Value))
            return {};
        return m_list->text(r, AdviceList::SourceColumn);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        const int r = row();
        s.invisible = !m_list || !m_list->isVisible() || r < 0;
        s.offscreen = s.invisible
                || !m_list->viewport()->rect().intersects(m_list->cellRect(r, AdviceList::SourceColumn));
        return s;
    }
    QRect rect() const override
    {
        const int r = row();
        if (r < 0)
            return {};
        const QRect cell = m_list->cellRect(r, AdviceList::SourceColumn);
        return QRect(m_list->viewport()->mapToGlobal(cell.topLeft()), cell.size());
    }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(object()->parent()); }
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QWindow *window() const override { return m_list ? m_list->window()->windowHandle() : nullptr; }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &name) override
    {
        if (name != pressAction() || row() < 0)
            return;
        QPointer<AdviceList> list = m_list;
        const int r = row();
        QMetaObject::invokeMethod(list, [list, r] {
            if (list && r < list->count())
                emit list->sourceClicked(r);
        }, Qt::QueuedConnection);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QPointer<AdviceList> m_list;
};

// The interface of a row's object or its link, made at the first question.
QAccessibleInterface *rowInterface(QObject *object, AdviceList *list, bool link)
{
    if (QAccessibleInterface *known = QAccessible::queryAccessibleInterface(object))
        return known;
    QAccessibleInterface *made = link ? static_cast<QAccessibleInterface *>(new AdviceSourceAccessible(object, list))
                                      : new AdviceItemAccessible(object, list);
    QAccessible::registerAccessibleInterface(made);
    return made;
}

QAccessibleInterface *AdviceItemAccessible::child(int index) const
{
    if (index != 0 || row() < 0 || object()->children().isEmpty())
        return nullptr;
    return rowInterface(object()->children().first(), m_list, true);
}

// The list: its children are the findings, not the viewport and scroll bars.
class AdviceListAccessible : public QAccessibleWidget
{
public:
    explicit AdviceListAccessible(AdviceList *list)
        : QAccessibleWidget(list, QAccessible::List)
    {
    }

    AdviceList *list() const { return static_cast<AdviceList *>(widget()); }

    int childCount() const override { return list()->count(); }
    QAccessibleInterface *child(int index) const override
    {
        QObject *row = list()->rowObject(index);
        return row ? rowInterface(row, list(), false) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return child ? list()->rowOf(child->object()) : -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        return child(list()->rowAt(list()->viewport()->mapFromGlobal(QPoint(x, y))));
    }
};

QAccessibleInterface *adviceAccessibleFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("AdviceList") && object && object->isWidgetType())
        return new AdviceListAccessible(static_cast<AdviceList *>(object));
    return nullptr;
}

} // namespace

QAccessibleInterface *AdviceList::accessibleFactory(const QString &className, QObject *object)
{
    return adviceAccessibleFactory(className, object);
}

AdviceList::AdviceList(QWidget *parent)
    : QAbstractScrollArea(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setMouseTracking(true);
    m_warningIcon = style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(kIconSize, kIconSize);
    m_noteIcon = style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(kIconSize, kIconSize);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, viewport(), qOverload<>(&QWidget::update));
}

AdviceList::~AdviceList()
{
    qDeleteAll(m_rowObjects);
}

QObject *AdviceList::rowObject(int row) const
{
    return row >= 0 && row < int(m_rowObjects.size()) ? m_rowObjects[row] : nullptr;
}

int AdviceList::rowOf(const QObject *rowObject) const
{
    const auto found = std::find(m_rowObjects.begin(), m_rowObjects.end(), rowObject);
    return found == m_rowObjects.end() ? -1 : int(found - m_rowObjects.begin());
}

void AdviceList::setAdvice(const std::vector<velloran::TAdvice> &advice)
{
    // Screen readers drop the old findings and learn of the new ones.
    const bool telling = QAccessible::isActive();
    for (QObject *old : m_rowObjects) {
        if (telling) {
            QAccessibleEvent gone(old, QAccessible::ObjectDestroyed);
            QAccessible::updateAccessibility(&gone);
        }
        delete old;
    }
    m_rowObjects.clear();
    m_rows.clear();
    m_rows.reserve(advice.size());
    for (const velloran::TAdvice &finding : advice) {
        Row row;
        row.warning = finding.level == velloran::AdviceLevel::Warning;
        row.cells[LevelColumn] = row.warning ? QStringLiteral("Warning") : QStringLiteral("Note");
        row.cells[FindingColumn] = QString::fromStdString(finding.text);
        row.cells[PlaceColumn] = QString::fromStdString(velloran::PlaceName(finding.place));
        row.cells[SourceColumn] = QString::fromStdString(finding.source);
        m_rows.push_back(std::move(row));
        auto *object = new QObject;
        new QObject(object); // the source link
        m_rowObjects.push_back(object);
        if (telling) {
            QAccessibleEvent made(object, QAccessible::ObjectCreated);
            QAccessible::updateAccessibility(&made);
        }
    }
    layOutTexts();
    updateScrollBar();
    const int row = m_rows.empty() ? -1 : qBound(0, m_current, count() - 1);
    const bool changed = row != m_current;
    m_current = row;
    describeCurrent();
    tellCurrent();
    viewport()->update();
    if (changed || row >= 0)
        emit currentRowChanged(m_current);
}

void AdviceList::setCurrentRow(int row)
{
    row = m_rows.empty() ? -1 : qBound(0, row, count() - 1);
    if (row == m_current)
        return;
    m_current = row;
    describeCurrent();
    tellCurrent();
    ensureVisible(row);
    viewport()->update();
    emit currentRowChanged(row);
}

QString AdviceList::text(int row, Column column) const
{
    return row >= 0 && row < count() ? m_rows[row].cells[column] : QString();
}

int AdviceList::rowHeight() const
{
    return qMax(fontMetrics().height(), kIconSize) + kPadding;
}

int AdviceList::columnLeft(Column column) const
{
    switch (column) {
    case LevelColumn: return 0;
    case FindingColumn: return kLevelWidth;
    case PlaceColumn: return viewport()->width() - kSourceWidth - kPlaceWidth;
    case SourceColumn: return viewport()->width() - kSourceWidth;
    case ColumnCount: break;
    }
    return 0;
}

int AdviceList::columnWidth(Column column) const
{
    switch (column) {
    case LevelColumn: return kLevelWidth;
    case FindingColumn: return qMax(0, columnLeft(PlaceColumn) - kLevelWidth);
    case PlaceColumn: return kPlaceWidth;
    case SourceColumn: return kSourceWidth;
    case ColumnCount: break;
    }
    return 0;
}

QRect AdviceList::rowRect(int row) const
{
    return QRect(0, rowHeight() * (row + 1) - verticalScrollBar()->value(), viewport()->width(), rowHeight());
}

QRect AdviceList::cellRect(int row, Column column) const
{
    const QRect r = rowRect(row);
    return QRect(columnLeft(column), r.top(), columnWidth(column), r.height());
}

int AdviceList::rowAt(const QPoint &point) const
{
    if (point.y() < rowHeight())
        return -1; // the headings
    const int row = (point.y() + verticalScrollBar()->value()) / rowHeight() - 1;
    return row >= 0 && row < count() ? row : -1;
}

void AdviceList::layOutTexts()
{
    const QFontMetrics metrics(font());
    for (int c = 0; c < ColumnCount; ++c) {
        m_headings[c].setText(QString::fromLatin1(kHeadings[c]));
        m_headings[c].setTextFormat(Qt::PlainText);
        m_headings[c].prepare(QTransform(), font());
    }
    for (Row &row : m_rows) {
        for (int c = 0; c < ColumnCount; ++c) {
            const int room = columnWidth(Column(c)) - 2 * kPadding - (c == LevelColumn ? kIconSize + kPadding : 0);
            row.shown[c].setText(metrics.elidedText(row.cells[c], Qt::ElideRight, qMax(0, room)));
            row.shown[c].setTextFormat(Qt::PlainText);
            row.shown[c].prepare(QTransform(), font());
        }
    }
}

void AdviceList::updateScrollBar()
{
    const int rowsHeight = count() * rowHeight();
    const int room = viewport()->height() - rowHeight();
    verticalScrollBar()->setRange(0, qMax(0, rowsHeight - room));
    verticalScrollBar()->setSingleStep(rowHeight());
    verticalScrollBar()->setPageStep(qMax(rowHeight(), room));
}

void AdviceList::ensureVisible(int row)
{
    if (row < 0)
        return;
    const int top = row * rowHeight();
    const int room = viewport()->height() - rowHeight();
    QScrollBar *bar = verticalScrollBar();
    if (top < bar->value())
        bar->setValue(top);
    else if (top + rowHeight() > bar->value() + room)
        bar->setValue(top + rowHeight() - room);
}

QSize AdviceList::sizeHint() const
{
    // A few rows; the window gives it whatever height it has to spare, and
    // a small screen scrolls the window rather than cut the rows below it.
    return QSize(kLevelWidth + 400 + kPlaceWidth + kSourceWidth, rowHeight() * 5 + 2 * frameWidth());
}

void AdviceList::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    painter.setFont(font()); // the texts were laid out in it
    const QPalette &pal = palette();
    const int height = rowHeight();
    const QFontMetrics metrics(font());
    const int textTop = (height - metrics.height()) / 2;

    // Rows first, below the headings.
    painter.save();
    painter.setClipRect(0, height, viewport()->width(), viewport()->height() - height);
    const int first = qMax(0, verticalScrollBar()->value() / height);
    for (int r = first; r < count(); ++r) {
        const QRect rect = rowRect(r);
        if (rect.top() >= viewport()->height())
            break;
        const Row &row = m_rows[r];
        const bool current = r == m_current;
        const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
        if (current)
            painter.fillRect(rect, pal.brush(group, QPalette::Highlight));
        // Schemes pair their link colour with no particular ground: a dark
        // scheme's blue on its grey reads at under 3:1.
        const QColor ground = pal.color(group, current ? QPalette::Highlight : QPalette::Base);
        const QColor text = velloran::ReadableColour(
                pal.color(group, current ? QPalette::HighlightedText : QPalette::Text), ground, kReadable);
        const QColor link =
                current ? text : velloran::ReadableColour(pal.color(group, QPalette::Link), ground, kReadable);
        painter.drawPixmap(kPadding, rect.top() + (height - kIconSize) / 2, row.warning ? m_warningIcon : m_noteIcon);
        for (int c = 0; c < ColumnCount; ++c) {
            painter.setPen(c == SourceColumn ? link : text);
            const int x = columnLeft(Column(c)) + kPadding + (c == LevelColumn ? kIconSize + kPadding : 0);
            painter.drawStaticText(x, rect.top() + textTop, row.shown[c]);
        }
        if (current && hasFocus()) {
            painter.setPen(QPen(text, 1, Qt::DotLine));
            painter.drawRect(rect.adjusted(0, 0, -1, -1));
        }
    }
    painter.restore();

    // The headings stay in place while the rows scroll.
    const QRect headings(0, 0, viewport()->width(), height);
    painter.fillRect(headings, pal.brush(QPalette::Button));
    painter.setPen(pal.color(QPalette::Mid));
    painter.drawLine(headings.bottomLeft(), headings.bottomRight());
    const QColor headingText =
            velloran::ReadableColour(pal.color(QPalette::ButtonText), pal.color(QPalette::Button), kReadable);
    painter.setPen(headingText);
    for (int c = 0; c < ColumnCount; ++c) {
        painter.drawStaticText(columnLeft(Column(c)) + kPadding, textTop, m_headings[c]);
        if (c > 0) {
            painter.setPen(pal.color(QPalette::Mid));
            painter.drawLine(columnLeft(Column(c)), 0, columnLeft(Column(c)), height - 1);
            painter.setPen(headingText);
        }
    }
}

void AdviceList::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    layOutTexts();
    updateScrollBar();
}

void AdviceList::keyPressEvent(QKeyEvent *event)
{
    const int page = qMax(1, (viewport()->height() - rowHeight()) / rowHeight());
    switch (event->key()) {
    case Qt::Key_Up: setCurrentRow(m_current - 1); break;
    case Qt::Key_Down: setCurrentRow(m_current + 1); break;
    case Qt::Key_PageUp: setCurrentRow(m_current - page); break;
    case Qt::Key_PageDown: setCurrentRow(m_current + page); break;
    case Qt::Key_Home: setCurrentRow(0); break;
    case Qt::Key_End: setCurrentRow(count() - 1); break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_current >= 0)
            emit activated(m_current);
        break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}

void AdviceList::mousePressEvent(QMouseEvent *event)
{
    const int row = rowAt(event->position().toPoint());
    if (event->button() != Qt::LeftButton || row < 0) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    setCurrentRow(row);
    if (cellRect(row, SourceColumn).contains(event->position().toPoint()))
        emit sourceClicked(row);
}

void AdviceList::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint point = event->position().toPoint();
    const int row = rowAt(point);
    viewport()->setCursor(row >= 0 && cellRect(row, SourceColumn).contains(point) ? Qt::PointingHandCursor
                                                                                  : Qt::ArrowCursor);
    QAbstractScrollArea::mouseMoveEvent(event);
}

void AdviceList::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QPoint point = event->position().toPoint();
    const int row = rowAt(point);
    if (event->button() == Qt::LeftButton && row >= 0 && !cellRect(row, SourceColumn).contains(point)) {
        setCurrentRow(row);
        emit activated(row);
        return;
    }
    QAbstractScrollArea::mouseDoubleClickEvent(event);
}

void AdviceList::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    tellCurrent();
    viewport()->update();
}

void AdviceList::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

void AdviceList::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        layOutTexts();
        updateScrollBar();
    }
}

void AdviceList::describeCurrent()
{
    // What a screen reader says of the list: the current finding, whole.
    if (m_current < 0) {
        setAccessibleDescription(QString());
        return;
    }
    const Row &row = m_rows[m_current];
    setAccessibleDescription(QStringLiteral("%1: %2 Concerns: %3. Source: %4")
                                     .arg(row.cells[LevelColumn], row.cells[FindingColumn], row.cells[PlaceColumn],
                                          row.cells[SourceColumn]));
}

void AdviceList::tellCurrent()
{
    // The current finding is the selected item, and with the focus in the
    // list, the focused one: a screen reader reads it as the arrows move.
    QObject *object = rowObject(m_current);
    if (!object || !QAccessible::isActive())
        return;
    rowInterface(object, this, false);
    QAccessibleEvent selected(object, QAccessible::Selection);
    QAccessible::updateAccessibility(&selected);
    if (hasFocus()) {
        QAccessibleEvent focused(object, QAccessible::Focus);
        QAccessible::updateAccessibility(&focused);
    }
}
