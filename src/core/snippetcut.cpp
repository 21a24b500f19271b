#include "snippetcut.h"

namespace velloran {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char kEllipsis[] = "\xE2\x80\xA6"; // U+2026

// Decodes the code point at `i` and moves `i` past it.
char32_t decode(std::string_view text, std::size_t &i)
{
    const auto c = static_cast<unsigned char>(text[i]);
    const int length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + length > text.size()) {
        ++i;
        return c < 0x80 ? c : kReplacement;
    }
    if (length == 1) {
        ++i;
        return c;
    }
    char32_t cp = c & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) {
            ++i;
            return kReplacement;
        }
        cp = (cp << 6) | (next & 0x3F);
    }
    static const char32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < minimum[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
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

std::size_t countCharacters(std::string_view text)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size();) {
        decode(text, i);
        ++count;
    }
    return count;
}

} // namespace

TSnippetFit FitSnippet(std::string_view text, double limit, const AdvanceOf &advance)
{
    TSnippetFit fit;
    const double ellipsis = advance(0x2026);
    double width = 0;
    // Ends of the longest prefix that leaves room for the ellipsis, and of
    // the longest such prefix that ends before a space.
    std::size_t fitEnd = 0, wordEnd = 0;
    double fitWidth = 0, wordWidth = 0;
    bool afterSpace = false;
    char32_t previous = 0;
    std::size_t i = 0, seen = 0;
    while (i < text.size()) {
        const std::size_t start = i;
        const char32_t cp = decode(text, i);
        ++seen;
        const bool space = isSpace(cp);
        // A joiner binds the characters on both of its sides.
        if (!joinsPrevious(cp) && previous != 0x200D && width + ellipsis <= limit) {
            fitEnd = start;
            fitWidth = width;
            if (space && !afterSpace) {
                wordEnd = start;
                wordWidth = width;
            }
        }
        afterSpace = space;
        previous = cp;
        width += advance(cp);
        if (width > limit) {
            fit.cut = true;
            break;
        }
    }
    if (!fit.cut) {
        fit.shown.assign(text);
        fit.width = width;
        fit.characters = seen;
        return fit;
    }
    const bool atWord = wordEnd > 0;
    std::size_t end = atWord ? wordEnd : fitEnd;
    fit.width = (atWord ? wordWidth : fitWidth) + ellipsis;
    fit.shown.reserve(end + 3);
    fit.shown.assign(text.substr(0, end));
    fit.shown += kEllipsis;
    fit.characters = seen + countCharacters(text.substr(i));
    return fit;
}

} // namespace velloran
