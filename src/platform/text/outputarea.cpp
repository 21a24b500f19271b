#include "outputarea.h"

#include "textboundaries.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStringDecoder>
#include <QWheelEvent>

namespace Boundaries = velloran::TextBoundaries;

namespace {

constexpr int kMargin = 4;
constexpr int kWheelRows = 3;

// The next place a walk along a row stops: the next cluster boundary, or the
// end of a run of characters left undrawn (a million zero-width spaces are a
// million clusters, and none of them takes room).
int nextStop(const QString &text, int at, velloran::GraphemeWalker &clusters)
{
    if (!Boundaries::isLeftOut(text, at))
        return clusters.next();
    const int end = Boundaries::hiddenRunEnd(text, at);
    clusters = velloran::GraphemeWalker(text, end);
    return end;
}

// The characters [from, to) of a line as they are drawn.
QString shown(const QString &text, int from, int to)
{
    return Boundaries::ShownStretch(text, from, to).text();
}

} // namespace

OutputArea::OutputArea(QWidget *parent)
    : QFrame(parent)
{
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setFocusPolicy(Qt::StrongFocus);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    setCursor(Qt::IBeamCursor);
    setAttribute(Qt::WA_InputMethodEnabled, false);
}

void OutputArea::setLines(const QStringList &lines)
{
    m_lines = lines;
    m_top = m_anchor = m_cursor = Position();
    m_selecting = false;
    update();
}

void OutputArea::setLines(const std::vector<std::string> &utf8Lines)
{
    // Decoded into the buffers of the lines shown so far: a block that holds
    // megabytes and changes at every keystroke then costs the decoding, not
    // fresh memory the system must hand over page by page.
    QStringList lines = std::move(m_lines);
    lines.resize(qsizetype(utf8Lines.size()));
    for (std::size_t i = 0; i < utf8Lines.size(); ++i) {
        const std::string &utf8 = utf8Lines[i];
        QStringDecoder decoder(QStringDecoder::Utf8,
                               QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        QString &line = lines[qsizetype(i)];
        line.resize(decoder.requiredSpace(qsizetype(utf8.size())));
        const QChar *end = decoder.appendToBuffer(line.data(), QByteArrayView(utf8.data(), qsizetype(utf8.size())));
        line.truncate(end - line.constData());
        if (line.capacity() > 2 * line.size() + 4096)
            line.squeeze();
    }
    setLines(lines);
}

QString OutputArea::toPlainText() const
{
    return m_lines.join(QLatin1Char('\n'));
}

void OutputArea::selectAll()
{
    m_anchor = Position();
    m_cursor = m_lines.isEmpty() ? Position() : Position{int(m_lines.size()) - 1, int(m_lines.last().size())};
    update();
}

QString OutputArea::selectedText() const
{
    const Position from = qMin(m_anchor, m_cursor);
    const Position to = qMax(m_anchor, m_cursor);
    if (from == to)
        return QString();
    // Taken as one text, every line of the block ends in CR LF, the last one
    // included; a selection that reaches the end takes that line end too.
    const QLatin1String lineEnd("\r\n");
    QString text;
    if (from.line == to.line) {
        text = m_lines[from.line].mid(from.offset, to.offset - from.offset);
    } else {
        text = m_lines[from.line].mid(from.offset);
        for (int line = from.line + 1; line < to.line; ++line)
            text += lineEnd + m_lines[line];
        text += lineEnd + m_lines[to.line].left(to.offset);
    }
    if (to.line == m_lines.size() - 1 && to.offset == m_lines.last().size())
        text += lineEnd;
    return text;
}

void OutputArea::copy() const
{
    if (hasSelection())
        QApplication::clipboard()->setText(selectedText());
}

qreal OutputArea::clusterAdvance(const QString &text, int from, int to) const
{
    if (to == from + 1 && !Boundaries::isShownAsSpace(text[from]))
        return fontMetrics().horizontalAdvance(text[from]);
    return fontMetrics().horizontalAdvance(shown(text, from, to));
}

int OutputArea::textWidth() const
{
    return qMax(1, contentsRect().width() - 2 * kMargin);
}

int OutputArea::rowHeight() const
{
    return fontMetrics().lineSpacing();
}

int OutputArea::rowEnd(int line, int start) const
{
    const QString &text = m_lines[line];
    const qreal width = textWidth();
    qreal x = 0;
    int lastBreak = -1;
    // A row holds whole clusters: an emoji with its modifiers, a letter with
    // its marks.
    velloran::GraphemeWalker clusters(text, start);
    for (int i = start; i < text.size();) {
        const int next = nextStop(text, i, clusters);
        const qreal w = clusterAdvance(text, i, next);
        if (x + w > width && i > start) {
            // Wrap after the last space in the row when there is one, else anywhere.
            return lastBreak > start ? lastBreak : i;
        }
        x += w;
        if (text[i].isSpace())
            lastBreak = next;
        i = next;
    }
    return text.size();
}

QVector<OutputArea::Row> OutputArea::visibleRows(int extra) const
{
    QVector<Row> rows;
    const int wanted = (contentsRect().height() - 2 * kMargin) / rowHeight() + 1 + extra;
    Position at = m_top;
    while (at.line < m_lines.size() && rows.size() < wanted) {
        const int end = rowEnd(at.line, at.offset);
        rows.append({at.line, at.offset, end});
        if (end >= m_lines[at.line].size())
            at = {at.line + 1, 0};
        else
            at.offset = end;
    }
    return rows;
}

bool OutputArea::scrollRows(int rows)
{
    bool moved = false;
    for (; rows > 0; --rows) {
        // Only while something lies below the view.
        const int fit = (contentsRect().height() - 2 * kMargin) / rowHeight();
        const QVector<Row> next = visibleRows(1);
        if (next.size() <= fit)
            break;
        const Row &first = next.first();
        m_top = first.end >= m_lines[first.line].size() ? Position{first.line + 1, 0} : Position{first.line, first.end};
        moved = true;
    }
    for (; rows < 0; ++rows) {
        if (m_top.line == 0 && m_top.offset == 0)
            break;
        Position previous = m_top.offset > 0 ? Position{m_top.line, 0} : Position{m_top.line - 1, 0};
        const int limit = m_top.offset > 0 ? m_top.offset : int(m_lines[previous.line].size());
        // Wrap the line from its start to find the row just above the top.
        for (int start = 0;;) {
            const int end = rowEnd(previous.line, start);
            if (end >= limit || end == start) {
                previous.offset = start;
                break;
            }
            start = end;
        }
        m_top = previous;
        moved = true;
    }
    if (moved)
        update();
    return moved;
}

void OutputArea::scrollToEnd()
{
    // The last rows that fill the view, found by wrapping lines from the end:
    // stepping row by row from the top would wrap everything above too.
    int needed = qMax(1, (contentsRect().height() - 2 * kMargin) / rowHeight());
    Position top;
    for (int line = int(m_lines.size()) - 1; line >= 0; --line) {
        QVector<int> starts;
        const int length = int(m_lines[line].size());
        for (int start = 0;;) {
            starts.append(start);
            const int end = rowEnd(line, start);
            if (end >= length || end == start)
                break;
            start = end;
        }
        if (starts.size() >= needed) {
            top = Position{line, starts[starts.size() - needed]};
            break;
        }
        needed -= starts.size();
    }
    m_top = top;
    update();
}

OutputArea::Position OutputArea::positionAt(const QPoint &point) const
{
    const QVector<Row> rows = visibleRows();
    if (rows.isEmpty())
        return Position();
    const QRect area = contentsRect().adjusted(kMargin, kMargin, -kMargin, -kMargin);
    int index = (point.y() - area.top()) / rowHeight();
    if (point.y() < area.top())
        index = 0;
    if (index >= rows.size())
        return {rows.last().line, rows.last().end};
    const Row &row = rows[qMax(0, index)];
    const QString &text = m_lines[row.line];
    qreal x = area.left();
    // Positions fall between clusters only, or a selection could end inside
    // an emoji and copy half of it.
    velloran::GraphemeWalker clusters(text, row.start);
    for (int i = row.start; i < row.end;) {
        const int next = nextStop(text, i, clusters);
        const qreal w = clusterAdvance(text, i, next);
        if (point.x() < x + w / 2)
            return {row.line, i};
        x += w;
        i = next;
    }
    return {row.line, row.end};
}

void OutputArea::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    QPainter p(this);
    const QRect area = contentsRect().adjusted(kMargin, kMargin, -kMargin, -kMargin);
    p.setClipRect(contentsRect());
    const Position from = qMin(m_anchor, m_cursor);
    const Position to = qMax(m_anchor, m_cursor);
    const bool showSelection = hasFocus() && from != to;
    const QFontMetrics metrics = fontMetrics();
    int y = area.top();
    for (const Row &row : visibleRows()) {
        const QString &text = m_lines[row.line];
        p.setPen(palette().color(QPalette::Text));
        if (showSelection) {
            const Position rowStart{row.line, row.start};
            const Position rowStop{row.line, row.end};
            const int selStart = from < rowStart ? row.start : from.line == row.line ? qMax(from.offset, row.start) : row.end;
            const int selEnd = rowStop < to ? row.end : to.line == row.line ? qMin(to.offset, row.end) : row.start;
            if (selStart < selEnd) {
                const QString before = shown(text, row.start, selStart);
                const QString selected = shown(text, selStart, selEnd);
                const int x0 = area.left() + metrics.horizontalAdvance(before);
                const int x1 = area.left() + metrics.horizontalAdvance(shown(text, row.start, selEnd));
                p.fillRect(QRect(x0, y, x1 - x0, rowHeight()), palette().color(QPalette::Highlight));
                p.drawText(QPoint(area.left(), y + metrics.ascent()), before);
                p.setPen(palette().color(QPalette::HighlightedText));
                p.drawText(QPoint(x0, y + metrics.ascent()), selected);
                p.setPen(palette().color(QPalette::Text));
                p.drawText(QPoint(x1, y + metrics.ascent()), shown(text, selEnd, row.end));
                y += rowHeight();
                continue;
            }
        }
        p.drawText(QPoint(area.left(), y + metrics.ascent()), shown(text, row.start, row.end));
        y += rowHeight();
    }
}

void OutputArea::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    // Rows wrap differently now: start the view at the top row of its line.
    m_top.offset = 0;
}

void OutputArea::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
    } else if (event->matches(QKeySequence::Copy)) {
        copy();
    } else if (event->key() == Qt::Key_Down) {
        scrollRows(1);
    } else if (event->key() == Qt::Key_Up) {
        scrollRows(-1);
    } else if (event->key() == Qt::Key_PageDown) {
        scrollRows(qMax(1, contentsRect().height() / rowHeight() - 1));
    } else if (event->key() == Qt::Key_PageUp) {
        scrollRows(-qMax(1, contentsRect().height() / rowHeight() - 1));
    } else if (event->key() == Qt::Key_Home && (event->modifiers() & Qt::ControlModifier)) {
        m_top = Position();
        update();
    } else if (event->key() == Qt::Key_End && (event->modifiers() & Qt::ControlModifier)) {
        scrollToEnd();
    } else {
        QFrame::keyPressEvent(event);
    }
}

void OutputArea::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QFrame::mousePressEvent(event);
    const Position at = positionAt(event->position().toPoint());
    if (!(event->modifiers() & Qt::ShiftModifier))
        m_anchor = at;
    m_cursor = at;
    m_selecting = true;
    update();
}

void OutputArea::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_selecting || !(event->buttons() & Qt::LeftButton))
        return;
    const QPoint point = event->position().toPoint();
    if (point.y() > contentsRect().bottom())
        scrollRows(1);
    else if (point.y() < contentsRect().top())
        scrollRows(-1);
    m_cursor = positionAt(point);
    update();
}

void OutputArea::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A double click selects the line under the mouse.
    const Position at = positionAt(event->position().toPoint());
    if (at.line < m_lines.size()) {
        m_anchor = {at.line, 0};
        m_cursor = {at.line, int(m_lines[at.line].size())};
        update();
    }
}

void OutputArea::wheelEvent(QWheelEvent *event)
{
    const int notches = event->angleDelta().y() / 120;
    if (notches != 0)
        scrollRows(-notches * kWheelRows);
    event->accept();
}

void OutputArea::focusInEvent(QFocusEvent *event)
{
    QFrame::focusInEvent(event);
    update();
}

void OutputArea::focusOutEvent(QFocusEvent *event)
{
    QFrame::focusOutEvent(event);
    m_selecting = false;
    update();
}

void OutputArea::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange)
        m_top.offset = 0;
    QFrame::changeEvent(event);
}

QSize OutputArea::sizeHint() const
{
    return QSize(200, 100);
}

namespace {

// The flat offset of a place in lines joined by one line feed each, and back.
int flatOffset(const QStringList &lines, int line, int offset)
{
    int flat = 0;
    for (int i = 0; i < line && i < lines.size(); ++i)
        flat += int(lines[i].size()) + 1;
    return flat + offset;
}

} // namespace

void OutputArea::selectionOffsets(int *start, int *end) const
{
    const Position from = qMin(m_anchor, m_cursor);
    const Position to = qMax(m_anchor, m_cursor);
    *start = flatOffset(m_lines, from.line, from.offset);
    *end = flatOffset(m_lines, to.line, to.offset);
}

void OutputArea::selectOffsets(int start, int end)
{
    const auto place = [this](int flat) {
        flat = qMax(0, flat);
        for (int line = 0; line < m_lines.size(); ++line) {
            if (flat <= m_lines[line].size())
                return Position{line, flat};
            flat -= int(m_lines[line].size()) + 1;
        }
        return m_lines.isEmpty() ? Position() : Position{int(m_lines.size()) - 1, int(m_lines.last().size())};
    };
    m_anchor = place(start);
    m_cursor = place(end);
    update();
}
