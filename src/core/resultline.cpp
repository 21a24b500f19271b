#include "resultline.h"

#include "asciitext.h"
#include "headtags.h"

#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <cstdint>
#include <cstring>
#include <memory>

namespace velloran {

namespace {

// Strip and collapse ASCII white space, as document.title is read.
std::string collapsed(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    bool space = false;
    for (char c : text) {
        if (ascii::isSpace(c)) {
            space = !out.empty();
            continue;
        }
        if (space)
            out += ' ';
        space = false;
        out += c;
    }
    return out;
}

// Where a run of ASCII starting at `from` ends: the first byte of another
// character, or the end. Eight bytes at a time, as most long texts are ASCII.
std::size_t asciiEnd(std::string_view text, std::size_t from)
{
    const std::size_t size = text.size();
    while (from + 8 <= size) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + from, 8);
        if (word & 0x8080808080808080ull)
            break;
        from += 8;
    }
    while (from < size && static_cast<unsigned char>(text[from]) < 0x80)
        ++from;
    return from;
}

// Line ends written as CR LF within [from, to): each pair is one character.
std::size_t crLfPairs(std::string_view text, std::size_t from, std::size_t to)
{
    std::size_t pairs = 0;
    while (from + 1 < to) {
        const void *cr = std::memchr(text.data() + from, '\r', to - 1 - from);
        if (!cr)
            break;
        from = static_cast<const char *>(cr) - text.data() + 1;
        if (text[from] == '\n')
            ++pairs;
    }
    return pairs;
}

// A place between two ASCII characters that are no CR LF pair: always a
// cluster boundary, and nothing before it changes the boundaries after it.
bool sureBoundary(std::string_view text, std::size_t at)
{
    const auto before = static_cast<unsigned char>(text[at - 1]);
    const auto after = static_cast<unsigned char>(text[at]);
    return before < 0x80 && after < 0x80 && !(before == '\r' && after == '\n');
}

struct BreakIteratorClose
{
    void operator()(UBreakIterator *iterator) const { ubrk_close(iterator); }
};

// ICU's character break iterator, one for each thread that counts.
UBreakIterator *characterBreaks()
{
    thread_local std::unique_ptr<UBreakIterator, BreakIteratorClose> iterator;
    if (!iterator) {
        UErrorCode status = U_ZERO_ERROR;
        iterator.reset(ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status));
        if (U_FAILURE(status))
            iterator.reset();
    }
    return iterator.get();
}

std::size_t graphemesOfStretch(std::string_view stretch)
{
    UBreakIterator *breaks = characterBreaks();
    UErrorCode status = U_ZERO_ERROR;
    UText *text = breaks ? utext_openUTF8(nullptr, stretch.data(), int64_t(stretch.size()), &status) : nullptr;
    if (text && U_SUCCESS(status))
        ubrk_setUText(breaks, text, &status);
    if (!text || U_FAILURE(status)) {
        // No break data: code points, the nearest count without it.
        if (text)
            utext_close(text);
        return CountCodePoints(stretch);
    }
    std::size_t count = 0;
    ubrk_first(breaks);
    while (ubrk_next(breaks) != UBRK_DONE)
        ++count;
    utext_close(text);
    return count;
}

} // namespace

std::string ResultLineText(std::string_view value, ResultLine line)
{
    if (line == ResultLine::Title)
        return collapsed(value);
    return collapsed(CleanHeadText(std::string(value)));
}

std::size_t CountGraphemes(std::string_view text)
{
    // ASCII is counted as it stands; only the stretches around other
    // characters, from one sure boundary to the next, go to the iterator.
    std::size_t count = 0;
    std::size_t from = 0;
    const std::size_t size = text.size();
    while (from < size) {
        const std::size_t other = asciiEnd(text, from);
        if (other == size) {
            count += size - from - crLfPairs(text, from, size);
            break;
        }
        std::size_t start = other;
        while (start > from && !sureBoundary(text, start))
            --start;
        count += start - from - crLfPairs(text, from, start);
        std::size_t end = other + 1;
        while (end < size && !sureBoundary(text, end))
            ++end;
        count += graphemesOfStretch(text.substr(start, end - start));
        from = end;
    }
    return count;
}

TResultLineFit FitResultLine(std::string_view value, ResultLine line, const MeasureRun &measure)
{
    TResultLineFit result;
    result.text = ResultLineText(value, line);
    if (!measure) {
        result.fit.shown = result.text;
        result.fit.characters = CountGraphemes(result.text);
        return result;
    }
    result.fit = FitSnippet(result.text, line == ResultLine::Title ? kTitleLimitPx : kDescriptionLimitPx, measure,
                            CountGraphemes);
    return result;
}

} // namespace velloran
