#include "pageencoding.h"

#include "asciitext.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace velloran {

namespace {

constexpr std::size_t kPrescanLength = 1024;
constexpr char32_t kReplacement = 0xFFFD;

// windows-1252's 0x80-0x9F; the five holes read as the C1 controls, as the
// encoding standard's index has them.
// clang-format off
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};
// clang-format on

using ascii::isSpace;
using ascii::startsWithNoCase;
constexpr auto lower = ascii::toLower;

// One code point of strict UTF-8 at `at`; returns its length, 0 when malformed.
std::size_t decodeUtf8(std::string_view bytes, std::size_t at, char32_t &cp)
{
    const auto b0 = static_cast<unsigned char>(bytes[at]);
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    std::size_t length;
    char32_t min;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2, cp = b0 & 0x1F, min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3, cp = b0 & 0x0F, min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (bytes.size() - at < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const auto b = static_cast<unsigned char>(bytes[at + i]);
        if ((b & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return length;
}

void append(TDecodedPage &page, char32_t cp, std::size_t fileOffset)
{
    const std::size_t before = page.text.size();
    AppendUtf8(page.text, cp);
    page.fileOffset.insert(page.fileOffset.end(), page.text.size() - before, fileOffset);
}

// The prescan's "get an attribute": false when the bytes run out or the
// tag ends, which ends the tag (or the prescan) for the caller.
bool getAttribute(std::string_view b, std::size_t &pos, std::string &name, std::string &value)
{
    name.clear();
    value.clear();
    while (pos < b.size() && (isSpace(b[pos]) || b[pos] == '/'))
        ++pos;
    if (pos >= b.size() || b[pos] == '>')
        return false;
    for (;; ++pos) {
        if (pos >= b.size())
            return false;
        const char c = b[pos];
        if (c == '=' && !name.empty()) {
            ++pos;
            break;
        }
        if (isSpace(c)) {
            while (pos < b.size() && isSpace(b[pos]))
                ++pos;
            if (pos >= b.size())
                return false;
            if (b[pos] != '=')
                return true;
            ++pos;
            break;
        }
        if (c == '/' || c == '>')
            return true;
        name += lower(c);
    }
    while (pos < b.size() && isSpace(b[pos]))
        ++pos;
    if (pos >= b.size())
        return false;
    const char quote = b[pos];
    if (quote == '"' || quote == '\'') {
        for (++pos;; ++pos) {
            if (pos >= b.size())
                return false;
            if (b[pos] == quote) {
                ++pos;
                return true;
            }
            value += lower(b[pos]);
        }
    }
    if (quote == '>')
        return true;
    for (; pos < b.size(); ++pos) {
        if (isSpace(b[pos]) || b[pos] == '>')
            return true;
        value += lower(b[pos]);
    }
    return false;
}

// The standard's "extract a character encoding from a meta element".
bool charsetFromContent(std::string_view s, std::string &label)
{
    std::size_t pos = 0;
    for (;;) {
        const std::size_t found = s.find("charset", pos);
        if (found == std::string_view::npos)
            return false;
        pos = found + 7;
        while (pos < s.size() && isSpace(s[pos]))
            ++pos;
        if (pos < s.size() && s[pos] == '=')
            break;
    }
    ++pos;
    while (pos < s.size() && isSpace(s[pos]))
        ++pos;
    if (pos >= s.size())
        return false;
    if (s[pos] == '"' || s[pos] == '\'') {
        const std::size_t close = s.find(s[pos], pos + 1);
        if (close == std::string_view::npos)
            return false;
        label = std::string(s.substr(pos + 1, close - pos - 1));
        return true;
    }
    std::size_t end = pos;
    while (end < s.size() && !isSpace(s[end]) && s[end] != ';')
        ++end;
    label = std::string(s.substr(pos, end - pos));
    return true;
}

} // namespace

const char *EncodingName(PageEncoding encoding)
{
    switch (encoding) {
    case PageEncoding::Utf8:
        return "UTF-8";
    case PageEncoding::Utf16Le:
        return "UTF-16LE";
    case PageEncoding::Utf16Be:
        return "UTF-16BE";
    case PageEncoding::Windows1252:
        return "windows-1252";
    }
    return "";
}

const char *EncodingRuleName(EncodingRule rule)
{
    switch (rule) {
    case EncodingRule::ByteOrderMark:
        return "byte-order mark";
    case EncodingRule::Declaration:
        return "character set declaration";
    case EncodingRule::ValidUtf8:
        return "valid UTF-8";
    case EncodingRule::Fallback:
        return "windows-1252 fallback";
    case EncodingRule::Chosen:
        return "chosen";
    }
    return "";
}

bool EncodingForLabel(std::string_view label, PageEncoding &encoding)
{
    while (!label.empty() && isSpace(label.front()))
        label.remove_prefix(1);
    while (!label.empty() && isSpace(label.back()))
        label.remove_suffix(1);
    std::string l;
    for (char c : label)
        l += lower(c);
    static const char *const utf8[] = {"unicode-1-1-utf-8", "unicode11utf8", "unicode20utf8", "utf-8", "utf8",
                                       "x-unicode20utf8"};
    // x-user-defined is read as windows-1252 by the prescan.
    static const char *const windows1252[] = {
        "ansi_x3.4-1968", "ascii",        "cp1252",   "cp819",         "csisolatin1",     "ibm819", "iso-8859-1",
        "iso-ir-100",     "iso8859-1",    "iso88591", "iso_8859-1",    "iso_8859-1:1987", "l1",     "latin1",
        "us-ascii",       "windows-1252", "x-cp1252", "x-user-defined"};
    static const char *const utf16le[] = {"csunicode",   "iso-10646-ucs-2", "ucs-2",   "unicode",
                                          "unicodefeff", "utf-16",          "utf-16le"};
    static const char *const utf16be[] = {"unicodefffe", "utf-16be"};
    auto in = [&l](const auto &names) { return std::find(std::begin(names), std::end(names), l) != std::end(names); };
    if (in(utf8))
        encoding = PageEncoding::Utf8;
    else if (in(windows1252))
        encoding = PageEncoding::Windows1252;
    else if (in(utf16le))
        encoding = PageEncoding::Utf16Le;
    else if (in(utf16be))
        encoding = PageEncoding::Utf16Be;
    else
        return false;
    return true;
}

std::vector<PageEncoding> PageEncodingChoices()
{
    return {PageEncoding::Utf8, PageEncoding::Windows1252, PageEncoding::Utf16Le, PageEncoding::Utf16Be};
}

TPageEncoding ChooseEncoding(std::string_view bytes, PageEncoding chosen)
{
    TPageEncoding result;
    result.encoding = chosen;
    result.rule = EncodingRule::Chosen;
    if (chosen == PageEncoding::Utf8 && bytes.substr(0, 3) == "\xEF\xBB\xBF")
        result.bomLength = 3;
    else if ((chosen == PageEncoding::Utf16Le && bytes.substr(0, 2) == "\xFF\xFE")
             || (chosen == PageEncoding::Utf16Be && bytes.substr(0, 2) == "\xFE\xFF"))
        result.bomLength = 2;
    return result;
}

std::string PrescanCharset(std::string_view bytes)
{
    const std::string_view b = bytes.substr(0, kPrescanLength);
    std::size_t pos = 0;
    std::string name, value;
    while (pos < b.size()) {
        if (b.compare(pos, 4, "<!--") == 0) {
            const std::size_t end = b.find("-->", pos + 2);
            if (end == std::string_view::npos)
                return {};
            pos = end + 3;
        } else if (startsWithNoCase(b, pos, "<meta") && pos + 5 < b.size()
                   && (isSpace(b[pos + 5]) || b[pos + 5] == '/')) {
            pos += 6;
            std::vector<std::string> seen;
            bool gotPragma = false;
            int needPragma = -1; // -1 unset, 0 false, 1 true
            std::string charset;
            while (getAttribute(b, pos, name, value)) {
                if (std::find(seen.begin(), seen.end(), name) != seen.end())
                    continue;
                seen.push_back(name);
                if (name == "http-equiv") {
                    if (value == "content-type")
                        gotPragma = true;
                } else if (name == "content") {
                    std::string label;
                    if (charset.empty() && charsetFromContent(value, label)) {
                        charset = label;
                        needPragma = 1;
                    }
                } else if (name == "charset") {
                    charset = value;
                    needPragma = 0;
                }
            }
            if (pos >= b.size())
                return {};
            if (needPragma == -1 || (needPragma == 1 && !gotPragma) || charset.empty())
                continue;
            return charset;
        } else if (b[pos] == '<' && pos + 1 < b.size()
                   && (std::isalpha(static_cast<unsigned char>(b[pos + 1]))
                       || (b[pos + 1] == '/' && pos + 2 < b.size()
                           && std::isalpha(static_cast<unsigned char>(b[pos + 2]))))) {
            while (pos < b.size() && !isSpace(b[pos]) && b[pos] != '>')
                ++pos;
            while (getAttribute(b, pos, name, value)) {
            }
            if (pos >= b.size())
                return {};
            ++pos;
        } else if (b.compare(pos, 2, "<!") == 0 || b.compare(pos, 2, "</") == 0 || b.compare(pos, 2, "<?") == 0) {
            const std::size_t end = b.find('>', pos + 2);
            if (end == std::string_view::npos)
                return {};
            pos = end + 1;
        } else {
            ++pos;
        }
    }
    return {};
}

bool IsValidUtf8(std::string_view bytes)
{
    char32_t cp;
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t length = decodeUtf8(bytes, i, cp);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

TPageEncoding SniffEncoding(std::string_view bytes)
{
    TPageEncoding result;
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        result.rule = EncodingRule::ByteOrderMark;
        result.bomLength = 3;
        return result;
    }
    if (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF") {
        result.encoding = bytes[0] == '\xFF' ? PageEncoding::Utf16Le : PageEncoding::Utf16Be;
        result.rule = EncodingRule::ByteOrderMark;
        result.bomLength = 2;
        return result;
    }
    const std::string label = PrescanCharset(bytes);
    if (!label.empty()) {
        result.label = label;
        PageEncoding declared;
        if (EncodingForLabel(label, declared)) {
            // Bytes that held an ASCII declaration are not UTF-16; the
            // prescan reads such a label as UTF-8.
            if (declared == PageEncoding::Utf16Le || declared == PageEncoding::Utf16Be)
                declared = PageEncoding::Utf8;
            result.encoding = declared;
            result.rule = EncodingRule::Declaration;
            return result;
        }
        result.problem = "unsupported encoding " + label;
    }
    if (IsValidUtf8(bytes)) {
        result.rule = EncodingRule::ValidUtf8;
        return result;
    }
    if (!result.problem.empty()) {
        // Reading it as windows-1252 would show some text wrongly and
        // writing it back would damage it.
        result.refused = true;
        return result;
    }
    result.encoding = PageEncoding::Windows1252;
    result.rule = EncodingRule::Fallback;
    return result;
}

TDecodedPage DecodePage(std::string_view bytes, const TPageEncoding &encoding)
{
    TDecodedPage page;
    page.text.reserve(bytes.size());
    page.fileOffset.reserve(bytes.size() + 1);
    std::size_t i = std::min(encoding.bomLength, bytes.size());
    switch (encoding.encoding) {
    case PageEncoding::Utf8:
        while (i < bytes.size()) {
            char32_t cp;
            const std::size_t length = decodeUtf8(bytes, i, cp);
            append(page, length ? cp : kReplacement, i);
            i += length ? length : 1;
        }
        break;
    case PageEncoding::Windows1252:
        for (; i < bytes.size(); ++i) {
            const auto b = static_cast<unsigned char>(bytes[i]);
            append(page, b >= 0x80 && b < 0xA0 ? kWindows1252High[b - 0x80] : b, i);
        }
        break;
    case PageEncoding::Utf16Le:
    case PageEncoding::Utf16Be: {
        const bool little = encoding.encoding == PageEncoding::Utf16Le;
        auto unit = [&](std::size_t at) -> char16_t {
            const auto lo = static_cast<unsigned char>(bytes[at + (little ? 0 : 1)]);
            const auto hi = static_cast<unsigned char>(bytes[at + (little ? 1 : 0)]);
            return char16_t(lo | (hi << 8));
        };
        while (i + 1 < bytes.size()) {
            const char16_t u = unit(i);
            if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
                const char16_t next = unit(i + 2);
                if (next >= 0xDC00 && next <= 0xDFFF) {
                    append(page, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (next - 0xDC00), i);
                    i += 4;
                    continue;
                }
            }
            append(page, u >= 0xD800 && u <= 0xDFFF ? kReplacement : u, i);
            i += 2;
        }
        if (i < bytes.size()) {
            append(page, kReplacement, i);
            i = bytes.size();
        }
        break;
    }
    }
    page.fileOffset.push_back(bytes.size());
    return page;
}

std::string EncodeForPage(std::string_view utf8, PageEncoding encoding)
{
    if (encoding == PageEncoding::Utf8)
        return std::string(utf8);
    std::string out;
    out.reserve(utf8.size() * (encoding == PageEncoding::Windows1252 ? 1 : 2));
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t cp;
        const std::size_t length = decodeUtf8(utf8, i, cp);
        if (length == 0)
            cp = kReplacement;
        i += length ? length : 1;
        if (encoding == PageEncoding::Windows1252) {
            if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
                out += char(cp);
                continue;
            }
            const auto found = std::find(std::begin(kWindows1252High), std::end(kWindows1252High), cp);
            // The C1 controls in the holes are left to references, so that
            // only printable characters are written as raw bytes.
            if (found != std::end(kWindows1252High) && *found > 0xFF) {
                out += char(0x80 + (found - std::begin(kWindows1252High)));
                continue;
            }
            out += "&#" + std::to_string(std::uint32_t(cp)) + ';';
            continue;
        }
        auto put = [&](char16_t u) {
            const char lo = char(u & 0xFF), hi = char(u >> 8);
            if (encoding == PageEncoding::Utf16Le)
                out += lo, out += hi;
            else
                out += hi, out += lo;
        };
        if (cp >= 0x10000) {
            put(char16_t(0xD800 + ((cp - 0x10000) >> 10)));
            put(char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            put(char16_t(cp));
        }
    }
    return out;
}

} // namespace velloran
