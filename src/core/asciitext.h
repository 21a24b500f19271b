#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Letter case and white space as HTML and CSS define them: ASCII only, and
// the same whatever the user's locale, so that no byte of a UTF-8 text is
// ever taken for a letter.
namespace velloran::ascii {

// Space, tab, LF, FF and CR.
inline bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

inline bool isAlpha(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

inline char toLower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

inline std::string lower(std::string text)
{
    for (char &c : text)
        c = toLower(c);
    return text;
}

// Lower case, without the white space at both ends.
inline std::string lowerTrimmed(std::string_view text)
{
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return lower(std::string(text));
}

// Whether the text holds `prefix`, given in lower case, at `at` in any case.
inline bool startsWithNoCase(std::string_view text, std::size_t at, std::string_view prefix)
{
    if (at > text.size() || text.size() - at < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (toLower(text[at + i]) != prefix[i])
            return false;
    }
    return true;
}

// The value of a hexadecimal digit in either case, or -1.
inline int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace velloran::ascii

namespace velloran {

// One code point, which the caller has checked is a scalar value, in UTF-8.
inline void AppendUtf8(std::string &out, char32_t cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// One code point of well-formed UTF-8 at `at` (Unicode table 3-7: no
// overlong forms, no surrogates, nothing past U+10FFFF): its length in
// bytes, or 0 when the bytes there are not one, `cp` then undefined. Then
// `skip`, when given, is the length of the malformed sequence's maximal
// subpart (at least 1), the bytes a decoder replaces with one U+FFFD, as
// the Encoding Standard's UTF-8 decoder does.
inline std::size_t DecodeUtf8(std::string_view bytes, std::size_t at, char32_t &cp, std::size_t *skip = nullptr)
{
    const auto b0 = static_cast<unsigned char>(bytes[at]);
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    std::size_t needed;
    unsigned lower = 0x80, upper = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        needed = 1, cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        needed = 2, cp = b0 & 0x0F;
        lower = b0 == 0xE0 ? 0xA0 : 0x80, upper = b0 == 0xED ? 0x9F : 0xBF;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        needed = 3, cp = b0 & 0x07;
        lower = b0 == 0xF0 ? 0x90 : 0x80, upper = b0 == 0xF4 ? 0x8F : 0xBF;
    } else {
        if (skip)
            *skip = 1;
        return 0;
    }
    std::size_t seen = 0;
    for (std::size_t i = at + 1; seen < needed && i < bytes.size(); ++seen, ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < lower || b > upper)
            break;
        lower = 0x80, upper = 0xBF;
        cp = (cp << 6) | (b & 0x3F);
    }
    if (seen == needed)
        return needed + 1;
    if (skip)
        *skip = seen + 1;
    return 0;
}

} // namespace velloran
