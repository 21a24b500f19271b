#include "textboundaries.h"

#include <algorithm>

namespace velloran::TextBoundaries {

namespace {

// How far a search looks on either side; clusters are far shorter.
constexpr int kSpan = 64;
// How much further back a search may start so that it starts on a sure
// boundary: a run of regional indicators pairs up from its first one.
constexpr int kSafeStart = 1024;

// Characters that never join their neighbours into a cluster: Latin, Greek,
// Cyrillic letters without their combining marks, and CJK ideographs. Text
// made of them needs no boundary finder, which keeps long texts fast.
bool isStandalone(QChar c)
{
    const char16_t u = c.unicode();
    return u < 0x300 || (u >= 0x370 && u < 0x483) || (u >= 0x4E00 && u <= 0x9FFF);
}

// Whether a boundary between two neighbours is known without a finder.
bool plainBoundary(QChar before, QChar after)
{
    return isStandalone(before) && isStandalone(after) && !(before == u'\r' && after == u'\n');
}

// A stretch [from, to) around `position` that starts and ends on boundaries
// wherever the text allows it to be found cheaply.
std::pair<int, int> stretchAround(QStringView text, int position)
{
    const int size = int(text.size());
    int from = std::max(0, position - kSpan);
    const int floor = std::max(0, from - kSafeStart);
    while (from > floor && !plainBoundary(text[from - 1], text[from]))
        --from;
    if (from > 0 && text[from].isLowSurrogate() && text[from - 1].isHighSurrogate())
        --from;
    int to = std::min(size, position + kSpan);
    if (to < size && text[to].isLowSurrogate() && text[to - 1].isHighSurrogate())
        ++to;
    return {from, to};
}

enum class CharClass { Space, Word, Other };

CharClass classOf(QChar c)
{
    if (c.isSpace() || isShownAsSpace(c))
        return CharClass::Space;
    if (c.isLetterOrNumber() || c.isMark() || c.isSurrogate() || c == u'_')
        return CharClass::Word;
    return CharClass::Other;
}

// Past the run of `kind` from `position`; a cluster the run reaches into goes
// with it whole.
int runEnd(QStringView text, int position, CharClass kind)
{
    const int size = int(text.size());
    for (;;) {
        while (position < size && classOf(text[position]) == kind)
            ++position;
        if (position >= size || isGraphemeBoundary(text, position))
            return position;
        position = nextGrapheme(text, position);
    }
}

int runStart(QStringView text, int position, CharClass kind)
{
    for (;;) {
        while (position > 0 && classOf(text[position - 1]) == kind)
            --position;
        if (position <= 0 || isGraphemeBoundary(text, position))
            return position;
        position = graphemeStart(text, position);
    }
}

} // namespace

bool isShownAsSpace(QChar c)
{
    return c.unicode() < 0x20 || c == QChar::LineSeparator || c == QChar::ParagraphSeparator
           || c == QChar::ObjectReplacementCharacter;
}

bool isGraphemeBoundary(QStringView text, int position)
{
    const int size = int(text.size());
    if (position <= 0 || position >= size)
        return true;
    if (plainBoundary(text[position - 1], text[position]))
        return true;
    if (text[position].isLowSurrogate() && text[position - 1].isHighSurrogate())
        return false;
    const auto [from, to] = stretchAround(text, position);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.mid(from, to - from));
    finder.setPosition(position - from);
    return finder.isAtBoundary();
}

int nextGrapheme(QStringView text, int position)
{
    const int size = int(text.size());
    if (position >= size)
        return size;
    position = std::max(position, 0);
    if (position + 1 == size || plainBoundary(text[position], text[position + 1]))
        return position + 1;
    const auto [from, to] = stretchAround(text, position);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.mid(from, to - from));
    finder.setPosition(position - from);
    const qsizetype next = finder.toNextBoundary();
    return next > 0 ? from + int(next) : to;
}

int previousGrapheme(QStringView text, int position)
{
    // The start of the cluster holding the character before the position.
    return position <= 0 ? 0 : graphemeStart(text, std::min(position, int(text.size())) - 1);
}

int graphemeStart(QStringView text, int position)
{
    const int size = int(text.size());
    if (position <= 0 || position >= size)
        return std::clamp(position, 0, size);
    if (plainBoundary(text[position - 1], text[position]))
        return position;
    const auto [from, to] = stretchAround(text, position);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.mid(from, to - from));
    finder.setPosition(position - from);
    if (finder.isAtBoundary())
        return position;
    const qsizetype previous = finder.toPreviousBoundary();
    return previous >= 0 ? from + int(previous) : from;
}

int nextWord(QStringView text, int position)
{
    const int size = int(text.size());
    if (position < size && classOf(text[position]) != CharClass::Space)
        position = runEnd(text, position, classOf(text[position]));
    return runEnd(text, position, CharClass::Space);
}

int previousWord(QStringView text, int position)
{
    position = runStart(text, position, CharClass::Space);
    if (position > 0)
        position = runStart(text, position, classOf(text[position - 1]));
    return position;
}

std::pair<int, int> wordAt(QStringView text, int position)
{
    const int size = int(text.size());
    int probe = position < size ? position : position - 1;
    if (probe < 0)
        return {0, 0};
    probe = graphemeStart(text, probe);
    const CharClass kind = classOf(text[probe]);
    return {runStart(text, probe, kind), runEnd(text, probe, kind)};
}

} // namespace velloran::TextBoundaries

namespace velloran {

namespace {
// The first stretch a walker finds boundaries in; later ones grow, so that a
// short row costs little and a long walk few finders.
constexpr int kFirstWalk = 256;
constexpr int kLongestWalk = 8192;
}

GraphemeWalker::GraphemeWalker(QStringView text, int start)
    : m_text(text)
    , m_position(std::clamp(start, 0, int(text.size())))
    , m_stretch(kFirstWalk)
{
}

int GraphemeWalker::next()
{
    const int size = int(m_text.size());
    if (m_position >= size)
        return size;
    // Most steps are one character; the finder is kept for the others.
    if (m_position + 1 == size || TextBoundaries::plainBoundary(m_text[m_position], m_text[m_position + 1]))
        return ++m_position;
    for (;;) {
        if (m_position < m_from || m_position >= m_to) {
            // A stretch starting on a boundary is segmented as the whole text is.
            m_from = m_position;
            m_to = std::min(size, m_position + m_stretch);
            if (m_to < size && m_text[m_to].isLowSurrogate())
                ++m_to;
            m_stretch = std::min(kLongestWalk, m_stretch * 2);
            m_finder = QTextBoundaryFinder(QTextBoundaryFinder::Grapheme, m_text.mid(m_from, m_to - m_from));
        }
        m_finder.setPosition(m_position - m_from);
        const qsizetype next = m_finder.toNextBoundary();
        const int at = next > 0 ? m_from + int(next) : m_to;
        // The end of a stretch is no boundary of the text unless it is its end.
        if (at < m_to || m_to == size || m_position == m_from) {
            m_position = at;
            return m_position;
        }
        m_from = m_to = 0;
    }
}

} // namespace velloran
