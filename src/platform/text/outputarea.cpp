#include "outputarea.h"

#include "textboundaries.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStringDecoder>
#include <QTextLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace Boundaries = velloran::TextBoundaries;

namespace {

constexpr int kMargin = 4;
constexpr int kWheelRows = 3;
// How many characters are measured for a row at first: half as many again
// as a row holds of average characters, as shaping costs by the character.
// The stretch grows fourfold while all of it fits, up to the cap (a run of
// zero-width characters would otherwise have a whole line measured).
constexpr int kMinStretch = 16;
constexpr int kMaxStretch = 1 << 16;
// Row ends remembered; scrolling up wraps a line from its start again, and
// a long line holds thousands of rows.
constexpr int kRememberedRows = 1 << 16;
// Laid-out rows remembered, a few views' worth.
constexpr int kRememberedLayouts = 256;

quint64 rowKey(int line, int start)
{
    return quint64(quint32(line)) << 32 | quint32(start);
}

// The next place a row may end after `at`: the next cluster boundary, or the
// end of a run of characters left undrawn (a million zero-width spaces are a
// million clusters, and none of them takes room).
int nextStop(const QString &text, int at)
{
    if (Boundaries::isLeftOut(text, at))
        return Boundaries::hiddenRunEnd(text, at);
    return Boundaries::nextGrapheme(text, at);
}

} // namespace

// A stretch of a line laid out on one line as the text box lays out its
// text, with the same shown characters and options, so that both put every
// cluster at the same x: as much of it as fits in the width, cut between any
// two clusters. A row is the stretch that fits, so it is drawn and hit as
// it was measured.
struct OutputArea::RowLayout
{
    RowLayout(const QString &text, int start, int end, const QFont &font, Qt::LayoutDirection direction, qreal width)
        : end(end)
        , shown(text, start, end)
    {
        layout.setText(shown.text());
        layout.setFont(font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAnywhere);
        option.setTextDirection(direction);
        option.setFlags(QTextOption::IncludeTrailingSpaces);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        // A selection fills the row's whole height, leading included.
        line.setLeadingIncluded(true);
        line.setLineWidth(width);
        layout.endLayout();
    }
    QTextLine line() const { return layout.lineAt(0); }

    // Where the row ends; the stretch laid out may go on past it, but the
    // line holds the row alone.
    int end;
    Boundaries::ShownStretch shown;
    QTextLayout layout;
};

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
    forgetRows();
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
    const int size = int(text.size());
    if (start >= size)
        return size;
    const int width = textWidth();
    if (width != m_rowEndsWidth || m_rowEnds.size() > kRememberedRows) {
        m_rowEnds.clear();
        m_rowLayouts.clear();
        m_rowEndsWidth = width;
    }
    const quint64 key = rowKey(line, start);
    if (const auto known = m_rowEnds.constFind(key); known != m_rowEnds.cend())
        return *known;
    const int end = measureRow(line, start, width);
    m_rowEnds.insert(key, end);
    return end;
}

std::shared_ptr<const OutputArea::RowLayout> OutputArea::rowLayout(const Row &row) const
{
    const quint64 key = rowKey(row.line, row.start);
    if (const auto known = m_rowLayouts.constFind(key); known != m_rowLayouts.cend() && (*known)->end == row.end)
        return *known;
    auto laid = std::make_shared<const RowLayout>(m_lines[row.line], row.start, row.end, font(), layoutDirection(),
                                                  textWidth());
    rememberLayout(key, laid);
    return laid;
}

void OutputArea::rememberLayout(quint64 key, const std::shared_ptr<const RowLayout> &laid) const
{
    if (m_rowLayouts.size() >= kRememberedLayouts)
        m_rowLayouts.clear();
    m_rowLayouts.insert(key, laid);
}

void OutputArea::forgetRows()
{
    m_rowEnds.clear();
    m_rowLayouts.clear();
}

int OutputArea::measureRow(int line, int start, int width) const
{
    const QString &text = m_lines[line];
    const int size = int(text.size());
    const int first = kMinStretch + 3 * width / (2 * std::max(1, fontMetrics().averageCharWidth()));
    for (int chunk = first;; chunk *= 4) {
        int end = int(std::min<qsizetype>(size, qsizetype(start) + chunk));
        if (end < size) {
            // Marks left undrawn take no room: a stretch takes their run whole.
            end = Boundaries::hiddenRunEnd(text, end);
            const int cut = Boundaries::graphemeStart(text, end);
            if (cut > start)
                end = cut;
        }
        auto laid = std::make_shared<RowLayout>(text, start, end, font(), layoutDirection(), width);
        const QTextLine row = laid->line();
        // Spaces hang past the width rather than start a row, so a stretch
        // may fit whole and still be too wide.
        if (row.textLength() < laid->shown.text().size() || row.naturalTextWidth() > width) {
            const int rowEnd = wrapPoint(text, start, end, laid->shown, row);
            // Where the layout's own line ends there too (a long word cut
            // anywhere), the row is drawn as measured.
            if (laid->shown.toShown(rowEnd - start) == row.textLength()) {
                laid->end = rowEnd;
                rememberLayout(rowKey(line, start), laid);
            }
            return rowEnd;
        }
        if (end >= size || chunk >= kMaxStretch) {
            // The row is the whole stretch, drawn as measured.
            rememberLayout(rowKey(line, start), laid);
            return end;
        }
        chunk = std::max(chunk, end - start);
    }
}

int OutputArea::wrapPoint(const QString &text, int start, int stretchEnd, const Boundaries::ShownStretch &shown,
                          const QTextLine &row) const
{
    const qreal width = textWidth();
    // A row holds whole clusters: an emoji with its modifiers, a letter with
    // its marks, and a run of undrawn marks whole.
    int end = Boundaries::graphemeStart(text, start + shown.fromShown(row.textLength()));
    if (end < text.size() && Boundaries::isLeftOut(text, end))
        end = Boundaries::hiddenRunEnd(text, end);
    // The layout lets spaces at a row's end hang past its width; a space
    // that does not fit goes to the next row, as in a text that is wrapped.
    if (layoutDirection() == Qt::LeftToRight) {
        while (end > start && text[end - 1].isSpace() && row.cursorToX(shown.toShown(end - start)) > width)
            --end;
    }
    // One cluster wider than the row, or spaces hanging right to left.
    if (end >= stretchEnd)
        return stretchEnd;
    if (end <= start)
        end = nextStop(text, start);
    // Wrap after the last space in the row when there is one, else anywhere.
    // Spaces are always drawn, so the short drawn text is searched, not a
    // run of a million marks.
    for (int i = shown.toShown(end - start) - 1; i >= 0; --i) {
        const int at = start + shown.fromShown(i);
        if (at < end && shown.text()[i].isSpace() && text[at].isSpace())
            return std::min(end, Boundaries::nextGrapheme(text, at));
    }
    return end;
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
    if (rows > 0) {
        // Only while something lies below the view: the rows from the top are
        // wrapped once, as many as the move and a view below it need.
        const int fit = (contentsRect().height() - 2 * kMargin) / rowHeight();
        QVector<Position> after;
        Position at = m_top;
        while (at.line < m_lines.size() && after.size() < rows + fit) {
            const int end = rowEnd(at.line, at.offset);
            at = end >= m_lines[at.line].size() ? Position{at.line + 1, 0} : Position{at.line, end};
            after.append(at);
        }
        const int steps = std::min(rows, std::max(0, int(after.size()) - fit));
        if (steps > 0) {
            m_top = after[steps - 1];
            moved = true;
        }
        rows = 0;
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
    const std::shared_ptr<const RowLayout> laid = rowLayout(row);
    const Boundaries::ShownStretch &shown = laid->shown;
    const QTextLine line = laid->line();
    const qreal x = point.x() - area.left();
    const int cursor = line.xToCursor(x, QTextLine::CursorBetweenCharacters);
    const int position = std::clamp(row.start + shown.fromShown(cursor), row.start, row.end);
    if (Boundaries::isGraphemeBoundary(text, position))
        return {row.line, position};
    // Positions fall between clusters only, or a selection could end inside
    // an emoji and copy half of it; the layout may put one inside a cluster
    // it draws as several glyphs (jamo, a CR LF): the nearer end it is.
    const int before = std::max(row.start, Boundaries::graphemeStart(text, position));
    const int after = std::min(row.end, Boundaries::nextGrapheme(text, position));
    const qreal xBefore = line.cursorToX(shown.toShown(before - row.start));
    const qreal xAfter = line.cursorToX(shown.toShown(after - row.start));
    return {row.line, std::abs(xBefore - x) <= std::abs(xAfter - x) ? before : after};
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
    const QPalette &colours = palette();
    p.setPen(colours.color(QPalette::Text));
    int y = area.top();
    for (const Row &row : visibleRows()) {
        const std::shared_ptr<const RowLayout> laid = rowLayout(row);
        const Boundaries::ShownStretch &shown = laid->shown;
        const QTextLine line = laid->line();
        QVector<QTextLayout::FormatRange> formats;
        if (showSelection) {
            const Position rowStart{row.line, row.start};
            const Position rowStop{row.line, row.end};
            const int selStart = from < rowStart ? row.start : from.line == row.line ? qMax(from.offset, row.start) : row.end;
            const int selEnd = rowStop < to ? row.end : to.line == row.line ? qMin(to.offset, row.end) : row.start;
            if (selStart < selEnd) {
                QTextLayout::FormatRange range;
                range.start = shown.toShown(selStart - row.start);
                range.length = shown.toShown(selEnd - row.start) - range.start;
                range.format.setBackground(colours.brush(QPalette::Highlight));
                range.format.setForeground(colours.brush(QPalette::HighlightedText));
                formats.append(range);
            }
        }
        // Every row on the font's own baseline, also where a fallback font
        // (an emoji's) makes its line taller.
        laid->layout.draw(&p, QPointF(area.left(), y + metrics.ascent() - line.ascent()), formats);
        y += rowHeight();
    }
}

void OutputArea::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    // Rows wrap differently now: start the view at the top row of its line.
    m_top.offset = 0;
    forgetRows();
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
    switch (event->type()) {
    case QEvent::FontChange:
        m_top.offset = 0;
        forgetRows();
        break;
    case QEvent::StyleChange:
    case QEvent::LayoutDirectionChange:
        forgetRows();
        break;
    default:
        break;
    }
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
