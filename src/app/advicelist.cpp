#include "advicelist.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>

namespace {

constexpr int kPadding = 4;
constexpr int kIconSize = 16;
constexpr int kLevelWidth = 84;
constexpr int kPlaceWidth = 130;
constexpr int kSourceWidth = 250;
const char *const kHeadings[] = {"Level", "Finding", "Concerns", "Source"};

} // namespace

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

void AdviceList::setAdvice(const std::vector<velloran::TAdvice> &advice)
{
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
    }
    layOutTexts();
    updateScrollBar();
    const int row = m_rows.empty() ? -1 : qBound(0, m_current, count() - 1);
    const bool changed = row != m_current;
    m_current = row;
    describeCurrent();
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
    return QSize(kLevelWidth + 400 + kPlaceWidth + kSourceWidth, rowHeight() * 9 + 2 * frameWidth());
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
        const QColor text = pal.color(group, current ? QPalette::HighlightedText : QPalette::Text);
        const QColor link = current ? text : pal.color(group, QPalette::Link);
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
    painter.setPen(pal.color(QPalette::ButtonText));
    for (int c = 0; c < ColumnCount; ++c) {
        painter.drawStaticText(columnLeft(Column(c)) + kPadding, textTop, m_headings[c]);
        if (c > 0) {
            painter.setPen(pal.color(QPalette::Mid));
            painter.drawLine(columnLeft(Column(c)), 0, columnLeft(Column(c)), height - 1);
            painter.setPen(pal.color(QPalette::ButtonText));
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
