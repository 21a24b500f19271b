#include "pageencoding.h"

#include "asciitext.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <iconv.h>
#include <memory>
#include <mutex>
#include <uchardet.h>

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

constexpr auto decodeUtf8 = DecodeUtf8;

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

struct TEncodingInfo
{
    PageEncoding encoding;
    const char *name; // as the encoding standard names it
    const char *iconvName; // glibc's name; none for those decoded here
    bool multiByte;
    const char *labels; // the standard's labels, space-separated
};

// clang-format off
const TEncodingInfo kEncodings[] = {
    {PageEncoding::Utf8, "UTF-8", nullptr, false,
     "unicode-1-1-utf-8 unicode11utf8 unicode20utf8 utf-8 utf8 x-unicode20utf8"},
    {PageEncoding::Utf16Le, "UTF-16LE", nullptr, false,
     "csunicode iso-10646-ucs-2 ucs-2 unicode unicodefeff utf-16 utf-16le"},
    {PageEncoding::Utf16Be, "UTF-16BE", nullptr, false, "unicodefffe utf-16be"},
    // x-user-defined is read as windows-1252 by the prescan.
    {PageEncoding::Windows1252, "windows-1252", nullptr, false,
     "ansi_x3.4-1968 ascii cp1252 cp819 csisolatin1 ibm819 iso-8859-1 iso-ir-100 iso8859-1 iso88591 iso_8859-1 "
     "iso_8859-1:1987 l1 latin1 us-ascii windows-1252 x-cp1252 x-user-defined"},
    {PageEncoding::Ibm866, "IBM866", "IBM866", false, "866 cp866 csibm866 ibm866"},
    {PageEncoding::Iso8859_2, "ISO-8859-2", "ISO-8859-2", false,
     "csisolatin2 iso-8859-2 iso-ir-101 iso8859-2 iso88592 iso_8859-2 iso_8859-2:1987 l2 latin2"},
    {PageEncoding::Iso8859_3, "ISO-8859-3", "ISO-8859-3", false,
     "csisolatin3 iso-8859-3 iso-ir-109 iso8859-3 iso88593 iso_8859-3 iso_8859-3:1988 l3 latin3"},
    {PageEncoding::Iso8859_4, "ISO-8859-4", "ISO-8859-4", false,
     "csisolatin4 iso-8859-4 iso-ir-110 iso8859-4 iso88594 iso_8859-4 iso_8859-4:1988 l4 latin4"},
    {PageEncoding::Iso8859_5, "ISO-8859-5", "ISO-8859-5", false,
     "csisolatincyrillic cyrillic iso-8859-5 iso-ir-144 iso8859-5 iso88595 iso_8859-5 iso_8859-5:1988"},
    {PageEncoding::Iso8859_6, "ISO-8859-6", "ISO-8859-6", false,
     "arabic asmo-708 csiso88596e csiso88596i csisolatinarabic ecma-114 iso-8859-6 iso-8859-6-e iso-8859-6-i "
     "iso-ir-127 iso8859-6 iso88596 iso_8859-6 iso_8859-6:1987"},
    {PageEncoding::Iso8859_7, "ISO-8859-7", "ISO-8859-7", false,
     "csisolatingreek ecma-118 elot_928 greek greek8 iso-8859-7 iso-ir-126 iso8859-7 iso88597 iso_8859-7 "
     "iso_8859-7:1987 sun_eu_greek"},
    {PageEncoding::Iso8859_8, "ISO-8859-8", "ISO-8859-8", false,
     "csiso88598e csisolatinhebrew hebrew iso-8859-8 iso-8859-8-e iso-ir-138 iso8859-8 iso88598 iso_8859-8 "
     "iso_8859-8:1988 visual"},
    {PageEncoding::Iso8859_8I, "ISO-8859-8-I", "ISO-8859-8", false, "csiso88598i iso-8859-8-i logical"},
    {PageEncoding::Iso8859_10, "ISO-8859-10", "ISO-8859-10", false,
     "csisolatin6 iso-8859-10 iso-ir-157 iso8859-10 iso885910 l6 latin6"},
    {PageEncoding::Iso8859_13, "ISO-8859-13", "ISO-8859-13", false, "iso-8859-13 iso8859-13 iso885913"},
    {PageEncoding::Iso8859_14, "ISO-8859-14", "ISO-8859-14", false, "iso-8859-14 iso8859-14 iso885914"},
    {PageEncoding::Iso8859_15, "ISO-8859-15", "ISO-8859-15", false,
     "csisolatin9 iso-8859-15 iso8859-15 iso885915 iso_8859-15 l9"},
    {PageEncoding::Iso8859_16, "ISO-8859-16", "ISO-8859-16", false, "iso-8859-16"},
    {PageEncoding::Koi8R, "KOI8-R", "KOI8-R", false, "cskoi8r koi koi8 koi8-r koi8_r"},
    {PageEncoding::Koi8U, "KOI8-U", "KOI8-U", false, "koi8-ru koi8-u"},
    {PageEncoding::Macintosh, "macintosh", "MACINTOSH", false, "csmacintosh mac macintosh x-mac-roman"},
    {PageEncoding::MacCyrillic, "x-mac-cyrillic", "MAC-CYRILLIC", false, "x-mac-cyrillic x-mac-ukrainian"},
    {PageEncoding::Windows874, "windows-874", "CP874", false,
     "dos-874 iso-8859-11 iso8859-11 iso885911 tis-620 windows-874"},
    {PageEncoding::Windows1250, "windows-1250", "CP1250", false, "cp1250 windows-1250 x-cp1250"},
    {PageEncoding::Windows1251, "windows-1251", "CP1251", false, "cp1251 windows-1251 x-cp1251"},
    {PageEncoding::Windows1253, "windows-1253", "CP1253", false, "cp1253 windows-1253 x-cp1253"},
    {PageEncoding::Windows1254, "windows-1254", "CP1254", false,
     "cp1254 csisolatin5 iso-8859-9 iso-ir-148 iso8859-9 iso88599 iso_8859-9 iso_8859-9:1989 l5 latin5 "
     "windows-1254 x-cp1254"},
    {PageEncoding::Windows1255, "windows-1255", "CP1255", false, "cp1255 windows-1255 x-cp1255"},
    {PageEncoding::Windows1256, "windows-1256", "CP1256", false, "cp1256 windows-1256 x-cp1256"},
    {PageEncoding::Windows1257, "windows-1257", "CP1257", false, "cp1257 windows-1257 x-cp1257"},
    {PageEncoding::Windows1258, "windows-1258", "CP1258", false, "cp1258 windows-1258 x-cp1258"},
    // The standard's GBK decoder is its gb18030 decoder.
    {PageEncoding::Gbk, "GBK", "GB18030", true,
     "chinese csgb2312 csiso58gb231280 gb2312 gb_2312 gb_2312-80 gbk iso-ir-58 x-gbk"},
    {PageEncoding::Gb18030, "gb18030", "GB18030", true, "gb18030"},
    // The standard's Big5 has the Hong Kong supplement.
    {PageEncoding::Big5, "Big5", "BIG5-HKSCS", true, "big5 big5-hkscs cn-big5 csbig5 x-x-big5"},
    {PageEncoding::EucJp, "EUC-JP", "EUC-JP", true, "cseucpkdfmtjapanese euc-jp x-euc-jp"},
    // Microsoft's Shift_JIS, which keeps 0x5C and 0x7E as the ASCII
    // backslash and tilde, as browsers read them; glibc's SHIFT_JIS reads
    // them as a yen sign and an overline.
    {PageEncoding::ShiftJis, "Shift_JIS", "CP932", true,
     "csshiftjis ms932 ms_kanji shift-jis shift_jis sjis windows-31j x-sjis"},
    // The standard's EUC-KR is Microsoft's extension of it.
    {PageEncoding::EucKr, "EUC-KR", "CP949", true,
     "cseuckr csksc56011987 euc-kr iso-ir-149 korean ks_c_5601-1987 ks_c_5601-1989 ksc5601 ksc_5601 windows-949"},
};
// clang-format on
constexpr std::size_t kEncodingCount = sizeof kEncodings / sizeof kEncodings[0];

const TEncodingInfo &infoOf(PageEncoding encoding)
{
    for (const TEncodingInfo &info : kEncodings) {
        if (info.encoding == encoding)
            return info;
    }
    return kEncodings[0];
}

std::size_t indexOf(PageEncoding encoding)
{
    return std::size_t(&infoOf(encoding) - kEncodings);
}

bool isSingleByteTable(PageEncoding encoding)
{
    const TEncodingInfo &info = infoOf(encoding);
    return info.iconvName && !info.multiByte;
}

// Where glibc's tables differ from the encoding standard's indexes, the
// standard wins: it is what browsers read.
char32_t standardOverride(PageEncoding encoding, unsigned char byte, char32_t glibc)
{
    switch (encoding) {
    case PageEncoding::Koi8U: // the standard's KOI8-U has KOI8-RU's Belarusian letters
        return byte == 0xAE ? 0x045E : byte == 0xBE ? 0x040E : glibc;
    case PageEncoding::Macintosh: // Apple's current table
        return byte == 0xC6 ? 0x2206 : byte == 0xF0 ? 0xF8FF : glibc;
    case PageEncoding::MacCyrillic:
        return byte == 0xFF ? 0x20AC : glibc;
    case PageEncoding::Windows1255:
        return byte == 0xCA ? 0x05BA : glibc;
    default:
        return glibc;
    }
}

// A single-byte encoding's 128 upper characters, read once through iconv,
// and the way back for the characters it holds.
struct TByteTable
{
    char32_t upper[128];
    std::vector<std::pair<char32_t, unsigned char>> back; // sorted by character
};

const TByteTable &byteTable(PageEncoding encoding)
{
    static std::array<std::unique_ptr<TByteTable>, kEncodingCount> tables;
    static std::array<std::once_flag, kEncodingCount> once;
    const std::size_t index = indexOf(encoding);
    std::call_once(once[index], [&] {
        auto table = std::make_unique<TByteTable>();
        const iconv_t cd = iconv_open("UTF-32LE", kEncodings[index].iconvName);
        for (int b = 0x80; b < 0x100; ++b) {
            char32_t cp = kReplacement;
            if (cd != iconv_t(-1)) {
                char in = char(b);
                unsigned char out[8];
                char *inPtr = &in, *outPtr = reinterpret_cast<char *>(out);
                std::size_t inLeft = 1, outLeft = sizeof out;
                // The flush gives what a converter that composes accents
                // (windows-1255, windows-1258) holds back for the next byte.
                if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != std::size_t(-1)
                    && iconv(cd, nullptr, nullptr, &outPtr, &outLeft) != std::size_t(-1) && outLeft == 4)
                    cp = out[0] | (out[1] << 8) | (out[2] << 16) | (char32_t(out[3]) << 24);
                iconv(cd, nullptr, nullptr, nullptr, nullptr);
            }
            // The standard's indexes fill the holes of 0x80-0x9F with the C1
            // controls; other holes are errors.
            if (cp == kReplacement && b < 0xA0)
                cp = char32_t(b);
            cp = standardOverride(encoding, static_cast<unsigned char>(b), cp);
            table->upper[b - 0x80] = cp;
            // The C1 controls are left to references, so that only
            // printable characters are written as raw bytes.
            if (cp != kReplacement && !(cp >= 0x80 && cp < 0xA0))
                table->back.emplace_back(cp, static_cast<unsigned char>(b));
        }
        if (cd != iconv_t(-1))
            iconv_close(cd);
        std::sort(table->back.begin(), table->back.end());
        tables[index] = std::move(table);
    });
    return *tables[index];
}

// One character of a multi-byte encoding at `at`, through iconv: the
// output is given room for one character only, so that iconv stops after
// it and tells its length; the flush then gives the second character of the
// few sequences that are two (some of Big5's Hong Kong additions). Returns
// 0 when the bytes there are malformed.
std::size_t decodeMultiByte(iconv_t cd, std::string_view bytes, std::size_t at, char32_t out[2], int &count)
{
    unsigned char buffer[8];
    char *in = const_cast<char *>(bytes.data() + at);
    char *outPtr = reinterpret_cast<char *>(buffer);
    std::size_t inLeft = std::min<std::size_t>(4, bytes.size() - at), outLeft = 4;
    const std::size_t offered = inLeft;
    iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    const std::size_t consumed = offered - inLeft;
    count = 0;
    if (consumed > 0) {
        outLeft += 4;
        iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
        count = int((8 - outLeft) / 4);
        for (int i = 0; i < count; ++i) {
            const unsigned char *u = buffer + 4 * i;
            out[i] = u[0] | (u[1] << 8) | (u[2] << 16) | (char32_t(u[3]) << 24);
        }
    }
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    return count > 0 ? consumed : 0;
}

struct TIconv
{
    iconv_t cd;
    TIconv(const char *to, const char *from)
        : cd(iconv_open(to, from))
    {
    }
    ~TIconv()
    {
        if (ok())
            iconv_close(cd);
    }
    bool ok() const { return cd != iconv_t(-1); }
};

bool isStateful(const std::string &name)
{
    return name.rfind("iso-2022", 0) == 0 || name == "hz-gb-2312" || name == "utf-7";
}

// The detector's answer as an encoding this reader has, by the standard's
// labels and the few names of its own. UTF-16 without a byte-order mark is
// not read as such by browsers, nor here.
bool detectorEncoding(const std::string &name, PageEncoding &encoding)
{
    if (name == "mac-cyrillic")
        encoding = PageEncoding::MacCyrillic;
    else if (name == "uhc")
        encoding = PageEncoding::EucKr;
    else if (!EncodingForLabel(name, encoding))
        return false;
    return encoding != PageEncoding::Utf16Le && encoding != PageEncoding::Utf16Be;
}

// On a few accented letters the detector often names a Latin encoding
// other than windows-1252 that reads them as the same characters; the
// fallback browsers use then decides, and says so.
bool readsAsWindows1252(std::string_view bytes, PageEncoding detected)
{
    if (detected == PageEncoding::Windows1252)
        return false;
    if (!isSingleByteTable(detected))
        return false;
    const TByteTable &table = byteTable(detected);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x80 && table.upper[b - 0x80] != (b < 0xA0 ? char32_t(kWindows1252High[b - 0x80]) : char32_t(b)))
            return false;
    }
    return true;
}

// A character in a multi-byte encoding, or nothing when the encoding does
// not hold it. What iconv writes is read back, so that a character only
// an approximation exists for (a yen sign for the backslash) is left to a
// reference rather than changed.
std::string encodeMultiByte(const TIconv &encoder, const TIconv &decoder, PageEncoding encoding, char32_t cp)
{
    if (!encoder.ok() || !decoder.ok())
        return {};
    unsigned char in[4] = {static_cast<unsigned char>(cp), static_cast<unsigned char>(cp >> 8),
                           static_cast<unsigned char>(cp >> 16), static_cast<unsigned char>(cp >> 24)};
    char buffer[16];
    char *inPtr = reinterpret_cast<char *>(in), *outPtr = buffer;
    std::size_t inLeft = 4, outLeft = sizeof buffer;
    const bool converted = iconv(encoder.cd, &inPtr, &inLeft, &outPtr, &outLeft) != std::size_t(-1)
                           && iconv(encoder.cd, nullptr, nullptr, &outPtr, &outLeft) != std::size_t(-1);
    iconv(encoder.cd, nullptr, nullptr, nullptr, nullptr);
    if (!converted || outPtr == buffer)
        return {};
    const std::string bytes(buffer, std::size_t(outPtr - buffer));
    // The standard's GBK writes no four-byte gb18030 sequences.
    if (encoding == PageEncoding::Gbk && bytes.size() > 2)
        return {};
    char32_t back[2];
    int count = 0;
    if (decodeMultiByte(decoder.cd, bytes, 0, back, count) != bytes.size() || count != 1 || back[0] != cp)
        return {};
    return bytes;
}

} // namespace

const char *EncodingName(PageEncoding encoding)
{
    return infoOf(encoding).name;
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
    case EncodingRule::Detected:
        return "detected";
    }
    return "";
}

bool EncodingForLabel(std::string_view label, PageEncoding &encoding)
{
    while (!label.empty() && isSpace(label.front()))
        label.remove_prefix(1);
    while (!label.empty() && isSpace(label.back()))
        label.remove_suffix(1);
    if (label.empty())
        return false;
    std::string l;
    for (char c : label)
        l += lower(c);
    for (const TEncodingInfo &info : kEncodings) {
        for (std::string_view labels = info.labels; !labels.empty();) {
            const std::size_t space = std::min(labels.find(' '), labels.size());
            if (labels.substr(0, space) == l) {
                encoding = info.encoding;
                return true;
            }
            labels.remove_prefix(std::min(space + 1, labels.size()));
        }
    }
    return false;
}

std::vector<PageEncoding> PageEncodingChoices()
{
    // Unicode and Western first, as before; then by script, each region's
    // Windows code page ahead of its ISO one, as pages use them.
    using E = PageEncoding;
    return {E::Utf8,        E::Windows1252, E::Utf16Le,     E::Utf16Be,     E::Iso8859_15,  E::Macintosh,
            E::Iso8859_14,  E::Iso8859_10,  E::Windows1250, E::Iso8859_2,   E::Iso8859_16,  E::Windows1257,
            E::Iso8859_13,  E::Iso8859_4,   E::Windows1254, E::Iso8859_3,   E::Windows1251, E::Koi8R,
            E::Koi8U,       E::Iso8859_5,   E::Ibm866,      E::MacCyrillic, E::Windows1253, E::Iso8859_7,
            E::Windows1255, E::Iso8859_8,   E::Iso8859_8I,  E::Windows1256, E::Iso8859_6,   E::Windows874,
            E::Windows1258, E::ShiftJis,    E::EucJp,       E::Gbk,         E::Gb18030,     E::Big5,
            E::EucKr};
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
    // ISO-2022-JP and its kind are seven-bit, so valid UTF-8 too; their
    // escape sequences tell them apart.
    const bool escapes = bytes.find('\x1B') != std::string_view::npos;
    if (IsValidUtf8(bytes)) {
        if (escapes && result.problem.empty()) {
            const std::string detected = DetectCharset(bytes);
            if (isStateful(detected))
                result.problem = "unsupported encoding " + detected;
        }
        // Reading it as UTF-8 would show the shifted text wrongly and a
        // splice could land inside it.
        result.refused = escapes && !result.problem.empty();
        result.rule = EncodingRule::ValidUtf8;
        return result;
    }
    if (!result.problem.empty()) {
        // Reading it otherwise would show some text wrongly and writing it
        // back would damage it.
        result.refused = true;
        return result;
    }
    PageEncoding detected;
    if (detectorEncoding(DetectCharset(bytes), detected) && !readsAsWindows1252(bytes, detected)) {
        result.encoding = detected;
        result.rule = EncodingRule::Detected;
        return result;
    }
    // What browsers do with bytes nothing else explains.
    result.encoding = PageEncoding::Windows1252;
    result.rule = EncodingRule::Fallback;
    return result;
}

std::string DetectCharset(std::string_view bytes)
{
    // Enough text to tell any of these encodings apart; the rest of a large
    // page only costs time (a quarter of a second for 700 KB of Cyrillic).
    constexpr std::size_t kDetectLength = 64 * 1024;
    const uchardet_t detector = uchardet_new();
    if (!detector)
        return {};
    std::string name;
    const std::string_view sample = bytes.substr(0, kDetectLength);
    if (uchardet_handle_data(detector, sample.data(), sample.size()) == 0) {
        uchardet_data_end(detector);
        if (const char *charset = uchardet_get_charset(detector))
            name = charset;
    }
    uchardet_delete(detector);
    for (char &c : name)
        c = lower(c);
    return name;
}

TDecodedPage DecodePage(std::string_view bytes, const TPageEncoding &encoding)
{
    TDecodedPage page;
    page.text.reserve(bytes.size());
    page.fileOffset.reserve(bytes.size() + 1);
    std::size_t i = std::min(encoding.bomLength, bytes.size());
    const TEncodingInfo &info = infoOf(encoding.encoding);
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
    default:
        if (!info.multiByte) {
            const TByteTable &table = byteTable(encoding.encoding);
            for (; i < bytes.size(); ++i) {
                const auto b = static_cast<unsigned char>(bytes[i]);
                append(page, b < 0x80 ? char32_t(b) : table.upper[b - 0x80], i);
            }
            break;
        }
        const TIconv cd("UTF-32LE", info.iconvName);
        // Most characters of such a page are pairs of bytes that recur:
        // each pair goes through iconv once.
        constexpr char32_t kUnknownPair = 0, kNotAPair = 0xFFFFFFFF;
        std::vector<char32_t> pairs(65536, kUnknownPair);
        while (i < bytes.size()) {
            const auto b = static_cast<unsigned char>(bytes[i]);
            // Every one of these encodings keeps ASCII as it is.
            if (b < 0x80 || !cd.ok()) {
                append(page, b < 0x80 ? char32_t(b) : kReplacement, i++);
                continue;
            }
            // Single bytes the standard reads where glibc does not.
            if (b == 0x80 && encoding.encoding == PageEncoding::ShiftJis) {
                append(page, 0x80, i++);
                continue;
            }
            if (b == 0x80 && (encoding.encoding == PageEncoding::Gbk || encoding.encoding == PageEncoding::Gb18030)) {
                append(page, 0x20AC, i++);
                continue;
            }
            const std::size_t pair = i + 1 < bytes.size() ? (b << 8) | static_cast<unsigned char>(bytes[i + 1]) : 0;
            if (pair && pairs[pair] != kUnknownPair && pairs[pair] != kNotAPair) {
                append(page, pairs[pair], i);
                i += 2;
                continue;
            }
            char32_t cps[2];
            int count = 0;
            const std::size_t length = decodeMultiByte(cd.cd, bytes, i, cps, count);
            if (pair)
                pairs[pair] = length == 2 && count == 1 ? cps[0] : kNotAPair;
            if (length == 0) {
                append(page, kReplacement, i++);
                continue;
            }
            for (int k = 0; k < count; ++k)
                append(page, cps[k], i);
            i += length;
        }
        break;
    }
    page.fileOffset.push_back(bytes.size());
    return page;
}

std::string EncodeForPage(std::string_view utf8, PageEncoding encoding)
{
    if (encoding == PageEncoding::Utf8)
        return std::string(utf8);
    const TEncodingInfo &info = infoOf(encoding);
    const TByteTable *table = isSingleByteTable(encoding) ? &byteTable(encoding) : nullptr;
    std::unique_ptr<TIconv> encoder, decoder;
    if (info.multiByte) {
        encoder = std::make_unique<TIconv>(info.iconvName, "UTF-32LE");
        decoder = std::make_unique<TIconv>("UTF-32LE", info.iconvName);
    }
    std::string out;
    out.reserve(utf8.size() * (encoding == PageEncoding::Utf16Le || encoding == PageEncoding::Utf16Be ? 2 : 1));
    auto reference = [&out](char32_t cp) { out += "&#" + std::to_string(std::uint32_t(cp)) + ';'; };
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
            reference(cp);
            continue;
        }
        if (encoding == PageEncoding::Utf16Le || encoding == PageEncoding::Utf16Be) {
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
            continue;
        }
        if (cp < 0x80) {
            out += char(cp);
            continue;
        }
        if (table) {
            const auto found = std::lower_bound(table->back.begin(), table->back.end(),
                                                std::pair<char32_t, unsigned char>(cp, 0));
            if (found != table->back.end() && found->first == cp)
                out += char(found->second);
            else
                reference(cp);
            continue;
        }
        const std::string bytes = encodeMultiByte(*encoder, *decoder, encoding, cp);
        if (bytes.empty())
            reference(cp);
        else
            out += bytes;
    }
    return out;
}

std::string EncodeAsReferences(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t cp;
        const std::size_t length = decodeUtf8(utf8, i, cp);
        if (length == 0)
            cp = kReplacement;
        i += length ? length : 1;
        if (cp < 0x80)
            out += char(cp);
        else
            out += "&#" + std::to_string(std::uint32_t(cp)) + ';';
    }
    return out;
}

} // namespace velloran
