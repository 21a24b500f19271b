#pragma once

#include <cstring>
#include <string>

// Letter case and white space as HTML and CSS define them: ASCII only, and
// the same whatever the user's locale, so that no byte of a UTF-8 text is
// ever taken for a letter.
namespace velloran::ascii {

// Space, tab, LF, FF and CR.
inline bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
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
inline std::string lowerTrimmed(const std::string &text)
{
    std::string::size_type begin = 0, end = text.size();
    while (begin < end && isSpace(text[begin]))
        ++begin;
    while (end > begin && isSpace(text[end - 1]))
        --end;
    return lower(text.substr(begin, end - begin));
}

// Whether the text holds `prefix`, given in lower case, at `at` in any case.
inline bool startsWithNoCase(const std::string &text, std::string::size_type at, const char *prefix)
{
    const std::size_t length = std::strlen(prefix);
    if (at > text.size() || text.size() - at < length)
        return false;
    for (std::size_t i = 0; i < length; ++i) {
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
