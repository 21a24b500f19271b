#include "charrefs.h"
#include "asciitext.h"

#include <algorithm>
#include <cstring>

namespace velloran {

namespace {

struct TNamedReference
{
    const char *name; // with its semicolon, if it has one
    const char *text; // UTF-8
};

const TNamedReference kNamedReferences[] = {
#include "namedreferences.inc"
};

// The longest name, "CounterClockwiseContourIntegral;".
constexpr std::size_t kLongestName = 32;

// What browsers read for a numeric reference to 0x80-0x9F: the text was
// most likely written in windows-1252. Zero where the reference keeps its
// number.
const char32_t kWindows1252[32] = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

bool isAsciiAlphanumeric(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

using ascii::hexValue;

const TNamedReference *findName(const char *name, std::size_t length)
{
    const auto less = [](const TNamedReference &entry, const std::pair<const char *, std::size_t> &key) {
        const std::size_t entryLength = std::strlen(entry.name);
        const int order = std::memcmp(entry.name, key.first, std::min(entryLength, key.second));
        return order < 0 || (order == 0 && entryLength < key.second);
    };
    const auto key = std::make_pair(name, length);
    const TNamedReference *end = std::end(kNamedReferences);
    const TNamedReference *found = std::lower_bound(std::begin(kNamedReferences), end, key, less);
    if (found != end && std::strlen(found->name) == length && std::memcmp(found->name, name, length) == 0)
        return found;
    return nullptr;
}

// A numeric reference starting at text[at] == '&' with text[at + 1] == '#':
// its code point and where it ends, or false when no digit follows.
bool numericReference(const std::string &text, std::size_t at, char32_t &cp, std::size_t &end)
{
    std::size_t i = at + 2;
    const bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
    if (hex)
        ++i;
    const std::size_t digitsStart = i;
    unsigned long value = 0;
    for (; i < text.size(); ++i) {
        const int digit = hex ? hexValue(text[i]) : (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -1);
        if (digit < 0)
            break;
        // Past U+10FFFF every number reads the same; stop counting there.
        value = std::min<unsigned long>(value * (hex ? 16 : 10) + digit, 0x110000);
    }
    if (i == digitsStart)
        return false;
    if (i < text.size() && text[i] == ';')
        ++i;
    end = i;
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        cp = 0xFFFD;
    else if (value >= 0x80 && value <= 0x9F && kWindows1252[value - 0x80])
        cp = kWindows1252[value - 0x80];
    else
        cp = char32_t(value);
    return true;
}

} // namespace

std::string DecodeAttributeText(const std::string &text)
{
    std::string out;
    std::size_t from = 0;
    for (std::size_t amp = text.find('&'); amp != std::string::npos; amp = text.find('&', amp + 1)) {
        if (amp + 1 >= text.size())
            break;
        std::size_t end = 0;
        if (text[amp + 1] == '#') {
            char32_t cp;
            if (!numericReference(text, amp, cp, end))
                continue;
            out.append(text, from, amp - from);
            AppendUtf8(out, cp);
        } else {
            // The longest name that the text starts with, as the parser
            // consumes as many characters as still match a name.
            std::size_t run = amp + 1;
            while (run < text.size() && run - amp <= kLongestName && isAsciiAlphanumeric(text[run]))
                ++run;
            if (run < text.size() && text[run] == ';')
                ++run;
            const TNamedReference *found = nullptr;
            for (std::size_t length = run - amp - 1; length > 0 && !found; --length)
                found = findName(text.data() + amp + 1, length);
            if (!found)
                continue;
            end = amp + 1 + std::strlen(found->name);
            // In an attribute, "&copy=1" or "&copyx" stays as written: old
            // pages put such text in their addresses' queries.
            if (found->name[end - amp - 2] != ';' && end < text.size()
                && (text[end] == '=' || isAsciiAlphanumeric(text[end])))
                continue;
            out.append(text, from, amp - from);
            out += found->text;
        }
        from = end;
        amp = end - 1;
    }
    if (from == 0)
        return text;
    out.append(text, from, std::string::npos);
    return out;
}

} // namespace velloran
