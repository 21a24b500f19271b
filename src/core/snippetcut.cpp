#include "snippetcut.h"

#include "asciitext.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace velloran {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char kEllipsis[] = "\xE2\x80\xA6"; // U+2026

// Decodes the code point at `i` and moves `i` past it; a byte that starts
// no UTF-8 character is one U+FFFD.
char32_t decode(std::string_view text, std::size_t &i)
{
    char32_t cp;
    const std::size_t length = DecodeUtf8(text, i, cp);
    if (length == 0) {
        ++i;
        return kReplacement;
    }
    i += length;
    return cp;
}

// Code points that belong to the character before them: cutting in front of
// one would leave a mark, a joiner or a modifier hanging.
bool joinsPrevious(char32_t cp)
{
    return (cp >= 0x0300 && cp <= 0x036F) || (cp >= 0x1AB0 && cp <= 0x1AFF) || (cp >= 0x1DC0 && cp <= 0x1DFF)
            || (cp >= 0x20D0 && cp <= 0x20FF) || (cp >= 0xFE20 && cp <= 0xFE2F) || (cp >= 0xFE00 && cp <= 0xFE0F)
            || cp == 0x200C || cp == 0x200D || (cp >= 0x1F3FB && cp <= 0x1F3FF)
            || (cp >= 0xE0100 && cp <= 0xE01EF) || (cp >= 0xE0020 && cp <= 0xE007F);
}

bool isSpace(char32_t cp)
{
    return cp == ' ' || cp == '\t' || cp == '\n' || cp == '\r' || cp == '\f' || cp == 0xA0 || cp == 0x3000
            || (cp >= 0x2000 && cp <= 0x200A);
}

// A place the text may be cut, and whether a word ends there (the first of
// a run of spaces after other characters).
struct Stop
{
    std::size_t at;
    bool wordEnd;
};

// Initial number of stops measured before halving: a title's worth of
// characters in most faces, so short texts take one measure.
constexpr std::size_t kFirstStops = 96;

} // namespace

MeasureRun AdvancesAdded(AdvanceOf advance)
{
    return [advance = std::move(advance)](std::string_view run) {
        double width = 0;
        for (std::size_t i = 0; i < run.size();)
            width += advance(decode(run, i));
        return width;
    };
}

std::size_t CountCodePoints(std::string_view text)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size();) {
        decode(text, i);
        ++count;
    }
    return count;
}

TSnippetFit FitSnippet(std::string_view text, double limit, const MeasureRun &measure, const CountCharacters &count)
{
    TSnippetFit fit;
    fit.characters = count(text);
    if (text.empty())
        return fit;

    // The places a cut may fall, found as far as the measuring needs them
    // and never past the measured stretch; the last one is the end of the
    // text when the text ends within it.
    const std::size_t reach = std::min(text.size(), kMeasuredBytes);
    const bool wholeText = reach == text.size();
    std::vector<Stop> stops;
    std::vector<double> widths;
    std::size_t scanned = 0;
    bool afterSpace = false, closed = false;
    char32_t previous = 0;
    // Whether stop `k` exists, finding stops up to it.
    const auto reaches = [&](std::size_t k) {
        while (stops.size() <= k && scanned < reach) {
            const std::size_t start = scanned;
            const char32_t cp = decode(text, scanned);
            const bool space = isSpace(cp);
            // A joiner binds the characters on both of its sides.
            if (start > 0 && !joinsPrevious(cp) && previous != 0x200D)
                stops.push_back({start, space && !afterSpace});
            afterSpace = space;
            previous = cp;
        }
        // The end of the measured stretch is no place to cut unless the text
        // ends there: it may fall inside a character or before its marks.
        // With no place at all, only the empty prefix is left.
        if (stops.size() <= k && !closed) {
            closed = true;
            if (wholeText)
                stops.push_back({text.size(), false});
            else if (stops.empty())
                stops.push_back({0, false});
        }
        return k < stops.size();
    };
    const auto widthTo = [&](std::size_t k) {
        if (widths.size() < stops.size())
            widths.resize(stops.size(), -1);
        if (widths[k] < 0)
            widths[k] = measure(text.substr(0, stops[k].at));
        return widths[k];
    };

    // Longer and longer prefixes until one passes the limit: the first stop
    // known to pass it, or none.
    std::size_t past = std::size_t(-1);
    std::ptrdiff_t within = -1;
    for (std::size_t k = kFirstStops;; k = 2 * k + 1) {
        if (!reaches(k))
            k = stops.size() - 1;
        if (widthTo(k) > limit) {
            past = k;
            break;
        }
        within = std::ptrdiff_t(k);
        if (closed && k == stops.size() - 1)
            break;
    }
    const std::size_t last = stops.size() - 1;
    if (past == std::size_t(-1) && wholeText) {
        fit.shown.assign(text);
        fit.width = widths[last];
        return fit;
    }
    fit.cut = true;

    // The longest prefix before `past` that leaves room for the ellipsis;
    // index -1 stands for the empty prefix.
    const double ellipsis = measure(kEllipsis);
    std::ptrdiff_t fits = within >= 0 && widths[std::size_t(within)] + ellipsis <= limit ? within : -1;
    std::ptrdiff_t fails = std::ptrdiff_t(past == std::size_t(-1) ? last + 1 : past);
    while (fails - fits > 1) {
        const std::ptrdiff_t middle = fits + (fails - fits) / 2;
        if (widthTo(std::size_t(middle)) + ellipsis <= limit)
            fits = middle;
        else
            fails = middle;
    }
    // The last word break among the prefixes that fit, else the longest prefix.
    std::ptrdiff_t end = fits;
    while (end >= 0 && !stops[std::size_t(end)].wordEnd)
        --end;
    if (end < 0)
        end = fits;
    const std::size_t bytes = end < 0 ? 0 : stops[std::size_t(end)].at;
    fit.width = (end < 0 ? 0 : widthTo(std::size_t(end))) + ellipsis;
    fit.shown.reserve(bytes + 3);
    fit.shown.assign(text.substr(0, bytes));
    fit.shown += kEllipsis;
    return fit;
}

} // namespace velloran
