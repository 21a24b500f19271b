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

// The code point starting at `i`, and the one ending at `i`; a lone
// surrogate stands for itself.
char32_t codePointAt(QStringView text, int i, int *length)
{
    const QChar c = text[i];
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        *length = 2;
        return QChar::surrogateToUcs4(c, text[i + 1]);
    }
    *length = 1;
    return c.unicode();
}

char32_t codePointBefore(QStringView text, int i, int *length)
{
    const QChar c = text[i - 1];
    if (c.isLowSurrogate() && i >= 2 && text[i - 2].isHighSurrogate()) {
        *length = 2;
        return QChar::surrogateToUcs4(text[i - 2], c);
    }
    *length = 1;
    return c.unicode();
}

// Answers for one code point at a time, remembering the last one: a run of
// a million marks is mostly the same mark, and looking each one up again
// would triple the cost of a pass.
class Classifier
{
public:
    explicit Classifier(bool formatToo)
        : m_formatToo(formatToo)
    {
    }
    bool operator()(char32_t cp)
    {
        if (cp != m_last) {
            m_last = cp;
            m_answer = classify(cp);
        }
        return m_answer;
    }

private:
    bool classify(char32_t cp) const
    {
        // Below the combining marks only the soft hyphen is a format character.
        if (cp < 0x300)
            return m_formatToo && cp == 0xAD;
        switch (QChar::category(cp)) {
        case QChar::Mark_NonSpacing:
        case QChar::Mark_SpacingCombining:
        case QChar::Mark_Enclosing:
            return true;
        case QChar::Other_Format:
            return m_formatToo;
        default:
            return false;
        }
    }

    bool m_formatToo;
    char32_t m_last = 0;
    bool m_answer = false;
};

// Past the run of what `is` accepts from `position`, or back to its start.
// Past the copies of the code unit at `position` that follow it, and back:
// a run is mostly one mark repeated, and comparing units is the fast way over it.
int sameUnitsForward(QStringView text, int position, int end)
{
    const QChar unit = text[position];
    while (position < end && text[position] == unit)
        ++position;
    return position;
}

int runForward(QStringView text, int position, Classifier &is)
{
    const int size = int(text.size());
    int length = 1;
    while (position < size && is(codePointAt(text, position, &length))) {
        position = length == 1 ? sameUnitsForward(text, position, size) : position + length;
    }
    return position;
}

int runBackward(QStringView text, int position, Classifier &is)
{
    int length = 1;
    while (position > 0 && is(codePointBefore(text, position, &length))) {
        position -= length;
        if (length == 1) {
            const QChar unit = text[position];
            while (position > 0 && text[position - 1] == unit)
                --position;
        }
    }
    return position;
}

// Whether the code points on both sides of a position are what `is` accepts.
bool insideRun(QStringView text, int position, Classifier &is)
{
    if (position <= 0 || position >= text.size())
        return false;
    int length;
    return is(codePointBefore(text, position, &length)) && is(codePointAt(text, position, &length));
}

// The ends of the run of marks (with `formatToo`, of marks and format
// characters) that a position lies inside; the position itself outside one.
int runEndAround(QStringView text, int position, bool formatToo)
{
    Classifier is(formatToo);
    return insideRun(text, position, is) ? runForward(text, position, is) : position;
}

int runStartAround(QStringView text, int position, bool formatToo)
{
    Classifier is(formatToo);
    return insideRun(text, position, is) ? runBackward(text, position, is) : position;
}

// Marks never start a cluster (a mark extends the one before it), so a run
// of them longer than a search's stretch still belongs to one cluster.
int markRunEnd(QStringView text, int position)
{
    return runEndAround(text, position, false);
}

int markRunStart(QStringView text, int position)
{
    return runStartAround(text, position, false);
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
    // A cluster longer than the stretch ends where its marks do.
    return next > 0 && from + int(next) < to ? from + int(next) : markRunEnd(text, to);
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
    const int start = previous >= 0 ? from + int(previous) : from;
    // A cluster longer than the stretch starts before its marks do.
    const int runStart = markRunStart(text, start);
    return runStart < start ? graphemeStart(text, runStart) : start;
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

ShownStretch::ShownStretch(QStringView text, int from, int to)
{
    Classifier hideable(true);
    // How much of a run reaching into the stretch lies before it.
    int run = 0;
    int length = 1;
    for (int i = from; i > 0 && run <= kShownMarks && hideable(codePointBefore(text, i, &length)); i -= length)
        ++run;
    m_text.reserve(std::min(to - from, 4096));
    for (int i = from; i < to; i += length) {
        const char32_t cp = codePointAt(text, i, &length);
        length = std::min(length, to - i);
        if (!hideable(cp)) {
            run = 0;
        } else if (++run > kShownMarks) {
            if (length == 1)
                length = sameUnitsForward(text, i, to) - i;
            if (!m_gaps.isEmpty() && m_gaps.last().at + m_gaps.last().length == i - from)
                m_gaps.last().length += length;
            else
                m_gaps.append({i - from, length, int(m_text.size())});
            continue;
        }
        if (length == 1 && isShownAsSpace(text[i]))
            m_text += u' ';
        else
            m_text += text.mid(i, length);
    }
}

int ShownStretch::toShown(int offset) const
{
    // The last gap starting before the offset.
    auto gap = std::upper_bound(m_gaps.cbegin(), m_gaps.cend(), offset,
                                [](int value, const Gap &g) { return value <= g.at; });
    if (gap == m_gaps.cbegin())
        return offset;
    --gap;
    if (offset < gap->at + gap->length)
        return gap->shownAt;
    return gap->shownAt + offset - (gap->at + gap->length);
}

int ShownStretch::fromShown(int index) const
{
    // The last gap drawn at or before the index.
    auto gap = std::upper_bound(m_gaps.cbegin(), m_gaps.cend(), index,
                                [](int value, const Gap &g) { return value < g.shownAt; });
    if (gap == m_gaps.cbegin())
        return index;
    --gap;
    return gap->at + gap->length + index - gap->shownAt;
}

int hiddenRunEnd(QStringView text, int position)
{
    return runEndAround(text, position, true);
}

int hiddenRunStart(QStringView text, int position)
{
    return runStartAround(text, position, true);
}

bool isLeftOut(QStringView text, int position)
{
    if (position <= 0 || position >= text.size())
        return false;
    Classifier hideable(true);
    int length;
    if (!hideable(codePointAt(text, position, &length)))
        return false;
    int run = 0;
    for (int i = position; i > 0 && run < kShownMarks && hideable(codePointBefore(text, i, &length)); i -= length)
        ++run;
    return run >= kShownMarks;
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
            m_position = at == m_to ? TextBoundaries::markRunEnd(m_text, at) : at;
            return m_position;
        }
        m_from = m_to = 0;
    }
}

} // namespace velloran
