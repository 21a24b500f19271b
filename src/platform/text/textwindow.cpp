#include "textwindow.h"

#include "textboundaries.h"

#include <QTextOption>

#include <algorithm>
#include <cmath>

using velloran::TextBoundaries::graphemeStart;
using velloran::TextBoundaries::hiddenRunEnd;
using velloran::TextBoundaries::hiddenRunStart;

namespace {

// How many characters a first laid-out stretch holds; it grows fourfold
// until it fills the view, up to the cap (a run of zero-width characters
// would otherwise have the whole text laid out).
constexpr int kFirstStretch = 256;
// Texts up to this length are laid out whole, as QLineEdit does: the cost is
// small and right-to-left runs then sit exactly where they belong.
constexpr int kWholeText = 4096;
constexpr int kMaxStretch = 1 << 16;
// Characters laid out after a position anchored at the right edge, so that
// glyphs joining across it are shaped as in the whole text.
constexpr int kTail = 16;

} // namespace

TextWindow::TextWindow(const QString &text)
    : m_text(text)
{
    m_layout.setCacheEnabled(true);
}

void TextWindow::setFrame(const QFont &font, int width, Qt::LayoutDirection boxDirection)
{
    if (font == m_font && width == m_width && boxDirection == m_boxDirection)
        return;
    m_font = font;
    m_width = width;
    m_boxDirection = boxDirection;
    invalidate();
}

void TextWindow::setCursor(int cursor)
{
    m_cursor = cursor;
    m_scrollStale = true;
}

void TextWindow::setPreedit(const QString &preedit, int preeditCursor)
{
    m_preedit = preedit;
    m_preeditCursor = preeditCursor;
    invalidate();
}

void TextWindow::reset()
{
    m_preedit.clear();
    m_windowStart = 0;
    m_scroll = 0;
    m_layoutValid = false;
}

void TextWindow::textReplaced(int from, int removed, int inserted)
{
    if (m_windowStart > from)
        m_windowStart = m_windowStart >= from + removed ? m_windowStart + inserted - removed : from;
    m_layoutValid = false;
}

void TextWindow::invalidate()
{
    m_layoutValid = false;
    m_scrollStale = true;
}

Qt::LayoutDirection TextWindow::paragraphDirection() const
{
    if (m_text.isEmpty() || m_text.size() > kWholeText)
        return m_boxDirection;
    return m_text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
}

void TextWindow::prepare()
{
    if (m_scrollStale) {
        m_scrollStale = false;
        scrollToCursor();
    }
    ensureLayout();
}

void TextWindow::layoutStretch(int start, int end)
{
    m_shown = velloran::TextBoundaries::ShownStretch(m_text, start, end);
    m_layout.clearLayout();
    m_layout.setText(m_shown.text());
    m_layout.setFont(m_font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(paragraphDirection());
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    m_layout.setTextOption(option);
    if (!m_preedit.isEmpty() && m_cursor >= start && m_cursor <= end)
        m_layout.setPreeditArea(m_shown.toShown(m_cursor - start), m_preedit);
    else
        m_layout.setPreeditArea(-1, QString());
    m_layout.beginLayout();
    m_layout.createLine();
    m_layout.endLayout();
    m_layoutStart = start;
    m_layoutEnd = end;
}

void TextWindow::ensureLayout()
{
    if (m_layoutValid && m_layoutStart == m_windowStart)
        return;
    const int size = m_text.size();
    if (size <= kWholeText) {
        layoutStretch(0, size);
        m_layoutValid = true;
        return;
    }
    const qreal needed = m_scroll + m_width + 1;
    for (int chunk = kFirstStretch;; chunk *= 4) {
        int end = int(std::min<qsizetype>(size, qsizetype(m_windowStart) + chunk));
        if (end < size) {
            // Marks left undrawn fill no view: a stretch takes their run whole.
            end = hiddenRunEnd(m_text, end);
            const int cut = graphemeStart(m_text, end);
            if (cut > m_windowStart)
                end = cut;
        }
        layoutStretch(m_windowStart, end);
        if (end >= size || chunk >= kMaxStretch || m_layout.lineAt(0).naturalTextWidth() >= needed)
            break;
        chunk = std::max(chunk, end - m_windowStart);
    }
    m_layoutValid = true;
}

bool TextWindow::preeditShown() const
{
    return !m_preedit.isEmpty() && m_cursor >= m_layoutStart && m_cursor <= m_layoutEnd;
}

qreal TextWindow::xOf(int position) const
{
    int inLayout = m_shown.toShown(position - m_layoutStart);
    if (preeditShown() && position > m_cursor)
        inLayout += m_preedit.size();
    else if (preeditShown() && position == m_cursor)
        inLayout += m_preeditCursor;
    return m_layout.lineAt(0).cursorToX(inLayout);
}

void TextWindow::anchorRight(int position)
{
    const int size = m_text.size();
    int end = std::min(size, position + kTail);
    if (end < size)
        end = std::max(position, graphemeStart(m_text, end));
    for (int chunk = kFirstStretch;; chunk *= 4) {
        // Never from inside a run of marks left undrawn: its letter and the
        // marks drawn with it would be missing.
        const int start = position - chunk <= 0
                ? 0
                : graphemeStart(m_text, hiddenRunStart(m_text, position - chunk));
        layoutStretch(start, end);
        const qreal x = xOf(position);
        if (x >= m_width || start == 0 || chunk >= kMaxStretch) {
            m_windowStart = start;
            m_scroll = std::max<qreal>(0, x - m_width);
            break;
        }
        chunk = std::max(chunk, position - start);
    }
    // Kept as laid out: with right-to-left runs a longer stretch would move
    // the position just placed.
    m_layoutValid = true;
}

void TextWindow::scrollToCursor()
{
    const int width = m_width;
    if (m_text.size() <= kWholeText) {
        m_windowStart = 0;
        ensureLayout();
        const int x = qRound(xOf(m_cursor));
        const int used = qRound(m_layout.lineAt(0).naturalTextWidth()) + 1;
        const int scroll = qRound(m_scroll);
        if (used <= width + 1)
            m_scroll = paragraphDirection() == Qt::RightToLeft ? used - width : 0;
        else if (x - scroll > width)
            m_scroll = x - width;
        else if (x < scroll)
            m_scroll = x;
        else if (used - scroll <= width)
            m_scroll = used - width;
        return;
    }
    if (m_cursor < m_windowStart) {
        m_windowStart = graphemeStart(m_text, hiddenRunStart(m_text, m_cursor));
        m_scroll = 0;
        m_layoutValid = false;
    }
    ensureLayout();
    if (m_cursor > m_layoutEnd) {
        anchorRight(m_cursor);
    } else {
        const qreal x = xOf(m_cursor);
        if (x < m_scroll)
            m_scroll = x;
        else if (x > m_scroll + width)
            anchorRight(m_cursor);
    }
    // No empty space after the end while text is hidden on the left.
    ensureLayout();
    if (m_layoutEnd == m_text.size() && (m_windowStart > 0 || m_scroll > 0)
        && m_layout.lineAt(0).naturalTextWidth() - m_scroll < width) {
        anchorRight(m_text.size());
    }
}

int TextWindow::positionAt(qreal x) const
{
    int inLayout = m_layout.lineAt(0).xToCursor(x + m_scroll, QTextLine::CursorBetweenCharacters);
    if (preeditShown()) {
        const int preeditAt = m_shown.toShown(m_cursor - m_layoutStart);
        if (inLayout > preeditAt)
            inLayout = std::max<int>(preeditAt, inLayout - m_preedit.size());
    }
    const int position = std::clamp(m_layoutStart + m_shown.fromShown(inLayout), m_layoutStart, m_layoutEnd);
    if (velloran::TextBoundaries::isGraphemeBoundary(m_text, position))
        return position;
    // The layout may put a position inside a cluster it draws as several
    // glyphs (jamo, a line break's CR LF shown as two spaces): the nearer end
    // of the cluster it is.
    const int before = std::max(m_layoutStart, graphemeStart(m_text, position));
    const int after = std::min(m_layoutEnd, velloran::TextBoundaries::nextGrapheme(m_text, position));
    const qreal at = x + m_scroll;
    return std::abs(xOf(before) - at) <= std::abs(xOf(after) - at) ? before : after;
}

int TextWindow::firstVisiblePosition() const
{
    return m_layoutStart + m_shown.fromShown(m_layout.lineAt(0).xToCursor(m_scroll, QTextLine::CursorOnCharacter));
}

int TextWindow::lastVisiblePosition(int width) const
{
    const int last = m_layout.lineAt(0).xToCursor(m_scroll + width, QTextLine::CursorOnCharacter);
    return std::min(m_layoutEnd, m_layoutStart + m_shown.fromShown(last + 1));
}
