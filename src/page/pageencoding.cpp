/*
 * Finds the encoding of a page's bytes, decodes them to UTF-8 while recording where each character
 * stood in the file, and encodes new text for the same page. SniffEncoding tries a byte-order
 * mark, a declaration in the first 1024 bytes, a later declaration, a guess and at last
 * windows-1252. DecodePage runs the decoder for that result, which writes through TSink.
 * EncodeForPage goes the other way through encodeOne and decodes what it gets to check it.
 * Decoders and encoders share the same index tables, which the multi-byte encoders search through
 * reverse maps built on first use.
 */
#include "pageencoding.h"

#include "asciitext.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <utility>
#include <uchardet.h>

namespace velloran {

namespace {

// Generated at build time from third_party/encoding-standard by
// tools/gen_encoding_tables.py: kLabels, kSingleByteNames, kSingleByte and
// the multi-byte indexes.
#include "encodingtables.inc"

constexpr std::size_t kPrescanLength = 1024;
constexpr char32_t kReplacement = 0xFFFD;
// Also the result of a reverse lookup that finds no pointer, and the decoding error TSink counts.
// It cannot clash with a character, as code points end at 0x10FFFF.
constexpr char32_t kNone = 0xFFFFFFFF; // a pointer the index leaves out

using ascii::isSpace;
using ascii::startsWithNoCase;
constexpr auto lower = ascii::toLower;
constexpr auto isAsciiLetter = ascii::isAlpha;

// The encodings in the order of PageEncoding, by the standard's names.
constexpr const char *kNames[] = {
    "UTF-8",        "UTF-16LE",     "UTF-16BE",     "windows-1252", "IBM866",       "ISO-8859-2",
    "ISO-8859-3",   "ISO-8859-4",   "ISO-8859-5",   "ISO-8859-6",   "ISO-8859-7",   "ISO-8859-8",
    "ISO-8859-8-I", "ISO-8859-10",  "ISO-8859-13",  "ISO-8859-14",  "ISO-8859-15",  "ISO-8859-16",
    "KOI8-R",       "KOI8-U",       "macintosh",    "x-mac-cyrillic", "windows-874", "windows-1250",
    "windows-1251", "windows-1253", "windows-1254", "windows-1255", "windows-1256", "windows-1257",
    "windows-1258", "GBK",          "gb18030",      "Big5",         "EUC-JP",       "Shift_JIS",
    "EUC-KR",       "ISO-2022-JP",
};
constexpr std::size_t kEncodingCount = sizeof kNames / sizeof kNames[0];
// PageEncoding values index kNames, and a position in kNames is cast back to the enum, so both
// must keep the same order. This check catches a missing or surplus name, not two that are
// swapped.
static_assert(kEncodingCount == std::size_t(PageEncoding::Iso2022Jp) + 1, "a name for every encoding");

// The row of kSingleByte of a single-byte encoding (windows-1252 among
// them), or -1.
int singleByteRow(PageEncoding encoding)
{
    // Worked out once, by comparing names, so the generated table may list its rows in an order of
    // its own.
    static const std::array<int, kEncodingCount> rows = [] {
        std::array<int, kEncodingCount> r{};
        for (std::size_t e = 0; e < kEncodingCount; ++e) {
            r[e] = -1;
            for (std::size_t row = 0; row < sizeof kSingleByteNames / sizeof kSingleByteNames[0]; ++row) {
                if (std::strcmp(kNames[e], kSingleByteNames[row]) == 0)
                    r[e] = int(row);
            }
        }
        return r;
    }();
    return rows[std::size_t(encoding)];
}

bool keepsAscii(PageEncoding encoding)
{
    // UTF-16 needs two bytes for an ASCII character, and in ISO-2022-JP an ASCII byte can be half
    // of a two-byte character after an escape. encodeOne's one-byte shortcut therefore leaves them
    // out.
    return encoding != PageEncoding::Utf16Le && encoding != PageEncoding::Utf16Be
           && encoding != PageEncoding::Iso2022Jp;
}

// What the standard's "get an encoding" gives for a label: the encoding's
// name, or nullptr for a label of none.
const char *standardNameOf(std::string_view label)
{
    while (!label.empty() && isSpace(label.front()))
        label.remove_prefix(1);
    while (!label.empty() && isSpace(label.back()))
        label.remove_suffix(1);
    if (label.empty() || label.size() > 32)
        return nullptr;
    std::string l;
    for (char c : label)
        l += lower(c);
    // The binary search needs kLabels sorted by label in byte order and in small letters.
    // lower_bound only gives the first label not less than l, hence the test for equality after
    // it.
    const auto found = std::lower_bound(std::begin(kLabels), std::end(kLabels), l,
                                        [](const TLabel &a, const std::string &b) { return a.label < b; });
    return found != std::end(kLabels) && found->label == l ? found->name : nullptr;
}

bool encodingOfName(const char *name, PageEncoding &encoding)
{
    for (std::size_t e = 0; e < kEncodingCount; ++e) {
        if (std::strcmp(kNames[e], name) == 0) {
            // Set only on a match; on false the caller's value is left as it was, which
            // detectLikeBrowsers and SniffEncoding rely on.
            encoding = PageEncoding(e);
            return true;
        }
    }
    return false;
}

// The encoding a declaration in the page stands for, as the prescan and the
// parser take it: UTF-16 labels are read as UTF-8 (the bytes that held the
// label are not UTF-16) and x-user-defined as windows-1252. nullptr for a
// label of no encoding.
const char *declaredNameOf(std::string_view label)
{
    const char *name = standardNameOf(label);
    if (!name)
        return nullptr;
    if (std::strcmp(name, "UTF-16LE") == 0 || std::strcmp(name, "UTF-16BE") == 0)
        return "UTF-8";
    if (std::strcmp(name, "x-user-defined") == 0)
        return "windows-1252";
    return name;
}

// ---------------------------------------------------------------- prescan

enum class Attribute { Found, None, End };

// The prescan's "get an attribute". None leaves `pos` on the '>' that ends
// the tag; End means the bytes ran out.
Attribute getAttribute(std::string_view b, std::size_t &pos, std::string &name, std::string &value)
{
    // Callers pass the same two strings for each attribute, so what the last call left has to go
    // first.
    name.clear();
    value.clear();
    while (pos < b.size() && (isSpace(b[pos]) || b[pos] == '/'))
        ++pos;
    if (pos >= b.size())
        return Attribute::End;
    if (b[pos] == '>')
        return Attribute::None;
    for (;; ++pos) {
        if (pos >= b.size())
            return Attribute::End;
        const char c = b[pos];
        // A '=' with no name before it is taken as the first character of the name, so "=a=b"
        // gives the name "=a" and the value "b".
        if (c == '=' && !name.empty()) {
            ++pos;
            break;
        }
        if (isSpace(c)) {
            while (pos < b.size() && isSpace(b[pos]))
                ++pos;
            if (pos >= b.size())
                return Attribute::End;
            // The name had no value. `pos` is already on the first character of the next
            // attribute, or on the '/' or '>' after it, and the next call goes on from there.
            if (b[pos] != '=')
                return Attribute::Found;
            ++pos;
            break;
        }
        if (c == '/' || c == '>')
            return Attribute::Found;
        name += lower(c);
    }
    while (pos < b.size() && isSpace(b[pos]))
        ++pos;
    if (pos >= b.size())
        return Attribute::End;
    const char quote = b[pos];
    if (quote == '"' || quote == '\'') {
        for (++pos;; ++pos) {
            if (pos >= b.size())
                return Attribute::End;
            if (b[pos] == quote) {
                ++pos;
                return Attribute::Found;
            }
            // Values are put in small letters here, unlike in readTag, which keeps their case.
            // TMetaCharset lowers them once more, so both callers get the same answer.
            value += lower(b[pos]);
        }
    }
    // An empty value, as in "charset=>". `pos` stays on the '>', so the next call returns None and
    // the tag ends properly.
    if (quote == '>')
        return Attribute::Found;
    for (; pos < b.size(); ++pos) {
        if (isSpace(b[pos]) || b[pos] == '>')
            return Attribute::Found;
        value += lower(b[pos]);
    }
    return Attribute::End;
}

// The standard's "extract a character encoding from a meta element": the
// label after "charset=" in a content attribute, or false.
bool charsetFromContent(std::string_view s, std::string &label)
{
    std::size_t pos = 0;
    for (;;) {
        std::size_t found = std::string_view::npos;
        for (std::size_t i = pos; i + 7 <= s.size(); ++i) {
            if (startsWithNoCase(s, i, "charset")) {
                found = i;
                break;
            }
        }
        if (found == std::string_view::npos)
            return false;
        // The word "charset" without a '=' after it is passed over and the search goes on behind
        // it, so "charset charset=utf-8" still gives "utf-8".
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
        // An opening quote that is never closed gives no label, rather than the rest of the value.
        if (close == std::string_view::npos)
            return false;
        label = std::string(s.substr(pos + 1, close - pos - 1));
        return true;
    }
    std::size_t end = pos;
    // An unquoted label ends at a space or a semicolon: "text/html; charset=utf-8; x" gives
    // "utf-8".
    while (end < s.size() && !isSpace(s[end]) && s[end] != ';')
        ++end;
    label = std::string(s.substr(pos, end - pos));
    return true;
}

// The attributes of one <meta> as both the prescan and the parser weigh
// them: a charset attribute, or a content type with the http-equiv pragma.
struct TMetaCharset
{
    // The names met so far on this tag. A repeated attribute is ignored, so the first one counts.
    std::vector<std::string> seen;
    bool gotPragma = false;
    int needPragma = -1; // -1 unset, 0 false, 1 true
    const char *encoding = nullptr; // the standard's name
    std::string label; // as written, lower case
    std::string unusable; // the first label that names no encoding

    void attribute(const std::string &name, const std::string &value)
    {
        if (std::find(seen.begin(), seen.end(), name) != seen.end())
            return;
        seen.push_back(name);
        // The parser's values come with their case kept, and both "content-type" and the label are
        // compared in small letters.
        std::string v;
        for (char c : value)
            v += lower(c);
        if (name == "http-equiv") {
            if (v == "content-type")
                gotPragma = true;
        } else if (name == "content") {
            std::string l;
            if (!encoding && charsetFromContent(v, l)) {
                if (const char *e = declaredNameOf(l)) {
                    encoding = e;
                    label = l;
                    needPragma = 1;
                } else if (unusable.empty()) {
                    unusable = ascii::lowerTrimmed(l);
                }
            }
        } else if (name == "charset") {
            // When the label names no encoding this clears one that `content` had given, so the
            // tag then declares nothing.
            encoding = declaredNameOf(v);
            label = encoding ? v : std::string();
            if (!encoding && unusable.empty())
                unusable = ascii::lowerTrimmed(v);
            needPragma = 0;
        }
    }
    // The encoding this <meta> declares, or nullptr.
    const char *result() const
    {
        // Asked once all the attributes are in, so their order does not matter. -1 means that
        // nothing was declared; 1 means the encoding came from `content`, which counts only
        // together with http-equiv="content-type".
        if (needPragma == -1 || (needPragma == 1 && !gotPragma))
            return nullptr;
        return encoding;
    }
    // A label that would have declared the page's encoding had it named one.
    bool declaresUnusable() const
    {
        return !unusable.empty() && !result() && (gotPragma || seen.end() != std::find(seen.begin(), seen.end(), "charset"));
    }
};

struct TDeclaration
{
    // Null when no declaration was found; `unusable` can be filled all the same, and SniffEncoding
    // words its problem from it.
    const char *encoding = nullptr;
    std::string label;
    std::string unusable; // the first declaration's label that names no encoding
    std::size_t offset = 0;
};

// The standard's "prescan a byte stream to determine its encoding" over the
// first 1024 bytes.
TDeclaration prescan(std::string_view bytes)
{
    TDeclaration found;
    // substr stops at the end of a shorter page. What reaches past the limit is cut, and a tag or
    // comment cut this way ends the search.
    const std::string_view b = bytes.substr(0, kPrescanLength);
    std::size_t pos = 0;
    std::string name, value;
    for (; pos < b.size(); ++pos) {
        if (b.compare(pos, 4, "<!--") == 0) {
            // The "-->" may share its dashes with the "<!--".
            const std::size_t end = b.find("-->", pos + 2);
            if (end == std::string_view::npos)
                return found;
            // Left on the '>' of "-->", which the loop's own step then passes. The branches below
            // leave `pos` on their last byte for the same reason.
            pos = end + 2;
        } else if (startsWithNoCase(b, pos, "<meta") && pos + 5 < b.size()
                   && (isSpace(b[pos + 5]) || b[pos + 5] == '/')) {
            const std::size_t start = pos;
            // Past "<meta" and the space or slash behind it, five bytes and one.
            pos += 6;
            TMetaCharset meta;
            Attribute a;
            while ((a = getAttribute(b, pos, name, value)) == Attribute::Found)
                meta.attribute(name, value);
            // A tag the bytes end in declares nothing, even if its charset attribute was read in
            // full. An unusable label from an earlier tag is still returned.
            if (a == Attribute::End)
                return found;
            if (const char *encoding = meta.result()) {
                found.encoding = encoding;
                found.label = meta.label;
                found.offset = start;
                return found;
            }
            if (meta.declaresUnusable() && found.unusable.empty())
                found.unusable = meta.unusable;
        } else if (b[pos] == '<' && pos + 1 < b.size()
                   && (isAsciiLetter(b[pos + 1])
                       || (b[pos + 1] == '/' && pos + 2 < b.size() && isAsciiLetter(b[pos + 2])))) {
            // Attributes of other tags are read too, though nothing is kept of them: a "<meta
            // charset=...>" or a '>' inside a quoted value must not be taken for markup.
            while (pos < b.size() && !isSpace(b[pos]) && b[pos] != '>')
                ++pos;
            Attribute a;
            while ((a = getAttribute(b, pos, name, value)) == Attribute::Found) {
            }
            if (a == Attribute::End)
                return found;
        } else if (b.compare(pos, 2, "<!") == 0 || b.compare(pos, 2, "</") == 0 || b.compare(pos, 2, "<?") == 0) {
            // Doctypes, closing tags without a letter and processing instructions are skipped up
            // to the next '>', with no regard for quotes.
            const std::size_t end = b.find('>', pos + 2);
            if (end == std::string_view::npos)
                return found;
            pos = end;
        }
    }
    return found;
}

// ------------------------------------------------- the parser's late look

// A start or end tag as the HTML tokenizer reads it.
struct TTag
{
    bool end = false;
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
};

// Reads the tag that begins at `pos` (on its '<'); false when the bytes end
// first. `pos` is left after the tag.
bool readTag(std::string_view b, std::size_t &pos, TTag &tag)
{
    tag = TTag();
    ++pos;
    if (b[pos] == '/') {
        tag.end = true;
        ++pos;
    }
    auto addAttribute = [&](char first) {
        tag.attributes.emplace_back(std::string(1, lower(first)), std::string());
    };
    // One state for each place in a tag. Where a character ends one state but belongs to the next,
    // the code steps `pos` back, so that the loop's ++pos brings the same character round again
    // under the new state.
    enum { Name, BeforeAttr, AttrName, AfterAttrName, BeforeValue, Quoted, Unquoted, AfterQuoted, SelfClosing } state = Name;
    char quote = 0;
    for (; pos < b.size(); ++pos) {
        const char c = b[pos];
        switch (state) {
        case Name:
            if (isSpace(c))
                state = BeforeAttr;
            else if (c == '/')
                state = SelfClosing;
            else if (c == '>')
                return ++pos, true;
            else
                tag.name += lower(c);
            break;
        case BeforeAttr:
            if (isSpace(c))
                break;
            // The tag's end and the slash are handled in AfterAttrName alone, so the character is
            // handed on to that state.
            if (c == '/' || c == '>') {
                state = AfterAttrName;
                --pos;
                break;
            }
            addAttribute(c);
            state = AttrName;
            break;
        case AttrName:
            if (isSpace(c) || c == '/' || c == '>') {
                state = AfterAttrName;
                --pos;
            } else if (c == '=') {
                state = BeforeValue;
            } else {
                tag.attributes.back().first += lower(c);
            }
            break;
        case AfterAttrName:
            if (isSpace(c))
                break;
            if (c == '/')
                state = SelfClosing;
            else if (c == '=')
                state = BeforeValue;
            else if (c == '>')
                return ++pos, true;
            else {
                addAttribute(c);
                state = AttrName;
            }
            break;
        case BeforeValue:
            if (isSpace(c))
                break;
            if (c == '"' || c == '\'') {
                quote = c;
                state = Quoted;
            } else if (c == '>') {
                return ++pos, true;
            } else {
                state = Unquoted;
                --pos;
            }
            break;
        // Only the matching quote ends the value, so a '>' inside it does not end the tag. The
        // value keeps its case and its character references.
        case Quoted:
            if (c == quote)
                state = AfterQuoted;
            else
                tag.attributes.back().second += c;
            break;
        case Unquoted:
            if (isSpace(c))
                state = BeforeAttr;
            else if (c == '>')
                return ++pos, true;
            else
                tag.attributes.back().second += c;
            break;
        case AfterQuoted:
            if (isSpace(c))
                state = BeforeAttr;
            else if (c == '/')
                state = SelfClosing;
            else if (c == '>')
                return ++pos, true;
            else {
                // An attribute written straight after a closing quote, as in a="1"b="2", still
                // begins a new attribute.
                state = BeforeAttr;
                --pos;
            }
            break;
        // A slash that is not followed by '>' acts as a space between attributes.
        case SelfClosing:
            if (c == '>')
                return ++pos, true;
            state = BeforeAttr;
            --pos;
            break;
        }
    }
    return false;
}

// Where the raw text of a <script>, <style>, <title> and their kind ends:
// at the "</name" followed by a space, '/' or '>'.
std::size_t endOfRawText(std::string_view b, std::size_t pos, const std::string &name)
{
    for (;;) {
        pos = b.find("</", pos);
        if (pos == std::string_view::npos)
            return b.size();
        // The name must end there: inside a <script>, "</scripts>" is still text. Without a proper
        // end tag the raw text runs to the end of the page and the caller's loop stops.
        const std::size_t after = pos + 2 + name.size();
        if (startsWithNoCase(b, pos + 2, name) && after < b.size()
            && (isSpace(b[after]) || b[after] == '/' || b[after] == '>'))
            return pos;
        pos += 2;
    }
}

// The parser's side: every <meta> in the head as the tokenizer reads the
// page, until the first element that has no place in the head once 1024
// bytes are read, which is where browsers stop looking.
TDeclaration parserDeclaration(std::string_view b)
{
    TDeclaration found;
    // Turns false at the first tag outside kHeadTags and never turns back. While it is true the
    // search goes on past 1024 bytes, so a <meta> behind a long <style> in the head is still
    // found.
    bool inHead = true;
    std::size_t pos = 0;
    TTag tag;
    while (pos < b.size()) {
        if (!inHead && pos >= kPrescanLength)
            break;
        const std::size_t lt = b.find('<', pos);
        if (lt == std::string_view::npos || lt + 1 >= b.size())
            break;
        pos = lt;
        // The text before the tag counts as read.
        if (!inHead && pos >= kPrescanLength)
            break;
        if (b.compare(pos, 4, "<!--") == 0) {
            // "<!-->" and "<!--->" end at once; otherwise at "-->" or "--!>".
            if (b.compare(pos + 4, 1, ">") == 0 || b.compare(pos + 4, 2, "->") == 0) {
                // For "<!-->" and "<!--->" the '>' is at most one byte after the opening four, so
                // the comment ends before any text behind it.
                pos = b.find('>', pos + 4) + 1;
                continue;
            }
            std::size_t end = pos + 4;
            for (;; ++end) {
                // Moves one byte at a time from each "--", so in "--->" the first pair of dashes
                // fails and the second one matches.
                end = b.find("--", end);
                if (end == std::string_view::npos)
                    return found;
                if (b.compare(end + 2, 1, ">") == 0 || b.compare(end + 2, 2, "!>") == 0)
                    break;
            }
            pos = b.find('>', end + 2) + 1;
            continue;
        }
        const char next = b[pos + 1];
        if (next == '!' || next == '?' || (next == '/' && pos + 2 < b.size() && !isAsciiLetter(b[pos + 2]))) {
            // A bogus comment, a doctype, a processing instruction.
            const std::size_t end = b.find('>', pos + 1);
            if (end == std::string_view::npos)
                break;
            pos = end + 1;
            continue;
        }
        // A '<' before anything else, as in "a < b", is text; only that one byte is passed.
        if (!isAsciiLetter(next) && next != '/') {
            ++pos;
            continue;
        }
        const std::size_t start = pos;
        if (!readTag(b, pos, tag))
            break;
        static const char *const kHeadTags[] = {"script", "noscript", "style", "link", "meta",
                                               "object", "title",    "base",  "html", "head"};
        if (std::find_if(std::begin(kHeadTags), std::end(kHeadTags),
                         [&](const char *t) { return tag.name == t; })
            == std::end(kHeadTags))
            inHead = false;
        // An end tag such as </body> can close the head search above, but it carries no
        // declaration and opens no raw text.
        if (tag.end)
            continue;
        if (tag.name == "meta") {
            TMetaCharset meta;
            for (const auto &[name, value] : tag.attributes)
                meta.attribute(name, value);
            if (const char *encoding = meta.result()) {
                found.encoding = encoding;
                found.label = meta.label;
                found.offset = start;
                return found;
            }
            if (meta.declaresUnusable() && found.unusable.empty())
                found.unusable = meta.unusable;
        } else if (tag.name == "plaintext") {
            // Nothing ends <plaintext>: whatever follows it is text, so no later <meta> can count.
            break;
        } else if (tag.name == "script" || tag.name == "style" || tag.name == "title" || tag.name == "textarea"
                   || tag.name == "xmp" || tag.name == "iframe" || tag.name == "noembed"
                   || tag.name == "noframes" || tag.name == "noscript") {
            // A <meta> written inside a script, a title or the like is text there and must not be
            // read as a tag. `pos` lands on the "</", so the end tag is read as one in the next
            // round.
            pos = endOfRawText(b, pos, tag.name);
        }
    }
    return found;
}

// ---------------------------------------------------------------- indexes

char32_t gb18030Ranges(std::uint32_t pointer)
{
    // Pointers that stand for no character: the gap before the supplementary planes and all beyond
    // the last code point. 189000 stands for U+10000, and 1237575 is 1048575 further on, which is
    // U+10FFFF.
    if ((pointer > 39419 && pointer < 189000) || pointer > 1237575)
        return kNone;
    if (pointer == 7457)
        return 0xE7C7;
    constexpr std::size_t count = sizeof kGb18030Ranges / sizeof kGb18030Ranges[0] / 2;
    // The table holds pairs of first pointer and first code point. `lo` stays on a range that
    // begins at or before the pointer and `hi` on one past it, until they are neighbours.
    std::size_t lo = 0, hi = count; // the last range beginning at or before the pointer
    while (hi - lo > 1) {
        const std::size_t mid = (lo + hi) / 2;
        (kGb18030Ranges[2 * mid] <= pointer ? lo : hi) = mid;
    }
    // Within a range, pointers and code points rise together, so the distance from the range's
    // start is the same in both.
    return kGb18030Ranges[2 * lo + 1] + (pointer - kGb18030Ranges[2 * lo]);
}

// The inverse of gb18030Ranges, searching the second number of each pair, with the same single
// exception. It answers for any code point, so the two-byte index has to be tried first.
std::uint32_t gb18030RangesPointer(char32_t cp)
{
    if (cp == 0xE7C7)
        return 7457;
    constexpr std::size_t count = sizeof kGb18030Ranges / sizeof kGb18030Ranges[0] / 2;
    std::size_t lo = 0, hi = count;
    while (hi - lo > 1) {
        const std::size_t mid = (lo + hi) / 2;
        (kGb18030Ranges[2 * mid + 1] <= cp ? lo : hi) = mid;
    }
    return kGb18030Ranges[2 * lo] + (cp - kGb18030Ranges[2 * lo + 1]);
}

template <typename T, std::size_t N>
char32_t indexAt(const T (&index)[N], std::uint32_t pointer)
{
    // A zero in an index marks a pointer without a character, and a pointer past the table's end
    // is treated the same way.
    return pointer < N && index[pointer] ? char32_t(index[pointer]) : kNone;
}

// The way back from code points to pointers of one index, made once.
struct TReverse
{
    // Several pointers can share one code point. Sorting by pointer within a code point puts the
    // smallest first, and that is the one pointer() returns by default.
    std::vector<std::pair<char32_t, std::uint32_t>> entries; // sorted by code point, then pointer

    template <typename T, std::size_t N, typename Keep>
    TReverse(const T (&index)[N], Keep keep)
    {
        for (std::uint32_t p = 0; p < N; ++p) {
            if (index[p] && keep(p))
                entries.emplace_back(char32_t(index[p]), p);
        }
        std::sort(entries.begin(), entries.end());
    }
    // The first pointer, or with `last` the last, of the code point.
    std::uint32_t pointer(char32_t cp, bool last = false) const
    {
        // Pairing the code point with pointer 0 makes the search land on its first entry, whatever
        // that entry's pointer is.
        auto it = std::lower_bound(entries.begin(), entries.end(), std::make_pair(cp, std::uint32_t(0)));
        if (it == entries.end() || it->first != cp)
            return kNone;
        if (last) {
            while (it + 1 != entries.end() && (it + 1)->first == cp)
                ++it;
        }
        return it->second;
    }
};

const TReverse &reverseGb18030()
{
    // A function's static is made at the first call, and by one thread only, so pages in other
    // encodings do not pay for this table.
    static const TReverse r(kIndexGb18030, [](std::uint32_t) { return true; });
    return r;
}
const TReverse &reverseBig5()
{
    // The Hong Kong supplement below 0xA1 is read, never written.
    static const TReverse r(kIndexBig5, [](std::uint32_t p) { return p >= (0xA1 - 0x81) * 157; });
    return r;
}
const TReverse &reverseJis0208()
{
    static const TReverse r(kIndexJis0208, [](std::uint32_t) { return true; });
    return r;
}
const TReverse &reverseShiftJis()
{
    // The duplicates of NEC's row 13 and IBM's extensions in JIS X 0208's
    // pointers 8272 to 8835 are read, and written from their other place.
    static const TReverse r(kIndexJis0208, [](std::uint32_t p) { return p < 8272 || p > 8835; });
    return r;
}
const TReverse &reverseEucKr()
{
    static const TReverse r(kIndexEucKr, [](std::uint32_t) { return true; });
    return r;
}

// ---------------------------------------------------------------- decoders

// Appends decoded characters and where each began in the file.
struct TSink
{
    TDecodedPage &page;
    // kNone is a decoding error, shown as U+FFFD.
    void operator()(char32_t cp, std::size_t fileOffset)
    {
        // Errors are counted here and nowhere else, so a decoder reports one by passing kNone and
        // still has the right file offset recorded for the U+FFFD.
        if (cp == kNone) {
            ++page.errors;
            cp = kReplacement;
        }
        // The offsets need the character's length in UTF-8, which is how much the text grew. Text
        // and offsets are thus added to together.
        const std::size_t before = page.text.size();
        AppendUtf8(page.text, cp);
        page.fileOffset.add(page.text.size() - before, fileOffset);
    }
};

bool inRange(unsigned b, unsigned lo, unsigned hi)
{
    return b >= lo && b <= hi;
}

// The step each double-byte decoder begins with: an ASCII byte is itself,
// and a byte that leads nothing, or a lead the page ends on, is U+FFFD.
// True when it took the byte at `i`.
bool takeSingle(std::string_view bytes, std::size_t &i, TSink &out, bool lead)
{
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) {
        out(b, i++);
        return true;
    }
    // Also guarantees the callers that bytes[i + 1] exists whenever this returns false.
    if (!lead || i + 1 >= bytes.size()) {
        out(kNone, i++);
        return true;
    }
    return false;
}

// A lead byte and its trail read as one character, or as U+FFFD with the
// trail read again on its own where it is ASCII, as the standard's decoders
// put it back into the stream.
void takePair(TSink &out, std::size_t &i, char32_t cp, unsigned trail)
{
    if (cp != kNone) {
        out(cp, i);
        i += 2;
    } else {
        out(kNone, i);
        // A lead byte before '<' costs only the lead: the '<' is read again and still opens its
        // tag. A trail of 0x80 or above is used up with the lead as one error.
        i += trail < 0x80 ? 1 : 2;
    }
}

// The standard's UTF-8 decoder: one U+FFFD for each maximal subpart of a
// malformed sequence.
void decodeUtf8(std::string_view bytes, std::size_t i, TSink &out)
{
    while (i < bytes.size()) {
        char32_t cp;
        std::size_t skip = 1;
        // A length of 0 means malformed, and `skip` then says how many bytes the single U+FFFD
        // stands for.
        if (const std::size_t length = DecodeUtf8(bytes, i, cp, &skip)) {
            out(cp, i);
            i += length;
        } else {
            out(kNone, i);
            i += skip;
        }
    }
}

void decodeSingleByte(std::string_view bytes, std::size_t i, int row, TSink &out)
{
    for (; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        // A zero in the upper half of the table is a byte the encoding leaves undefined, and it
        // becomes an error. The lower half is ASCII and has no table.
        const char32_t cp = b < 0x80 ? b : kSingleByte[row][b - 0x80];
        out(cp ? cp : kNone, i);
    }
}

void decodeUtf16(std::string_view bytes, std::size_t i, bool bigEndian, TSink &out)
{
    auto unit = [&](std::size_t at) -> char32_t {
        const auto a = static_cast<unsigned char>(bytes[at]), b = static_cast<unsigned char>(bytes[at + 1]);
        return bigEndian ? (a << 8) | b : (b << 8) | a;
    };
    while (i + 1 < bytes.size()) {
        const char32_t u = unit(i);
        if (inRange(u, 0xD800, 0xDBFF)) {
            if (i + 3 < bytes.size() && inRange(unit(i + 2), 0xDC00, 0xDFFF)) {
                // The pair 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. Both
                // units get the file offset of the first.
                out(0x10000 + ((u - 0xD800) << 10) + (unit(i + 2) - 0xDC00), i);
                i += 4;
                continue;
            }
            // A lead surrogate at the end, or before anything else: the
            // next unit is read on its own.
            out(kNone, i);
            i += 2;
            if (i + 1 >= bytes.size())
                break;
            continue;
        }
        // A trail surrogate with no lead before it is an error of its own.
        out(inRange(u, 0xDC00, 0xDFFF) ? kNone : u, i);
        i += 2;
    }
    // An odd byte is left when the page does not end on a whole unit.
    if (i < bytes.size())
        out(kNone, i);
}

void decodeGb18030(std::string_view bytes, std::size_t i, TSink &out)
{
    // 0x100 stands for the end of the page. It lies outside every byte range tested below, so
    // reading ahead needs no bounds checks of its own.
    auto at = [&](std::size_t k) { return k < bytes.size() ? unsigned(static_cast<unsigned char>(bytes[k])) : 0x100u; };
    while (i < bytes.size()) {
        const unsigned b = at(i);
        if (b < 0x80) {
            out(b, i++);
            continue;
        }
        if (b == 0x80) {
            out(0x20AC, i++);
            continue;
        }
        if (b == 0xFF) {
            out(kNone, i++);
            continue;
        }
        const unsigned b2 = at(i + 1);
        // A digit as second byte marks a four-byte sequence; no two-byte character has a trail
        // below 0x40.
        if (inRange(b2, 0x30, 0x39)) {
            const unsigned b3 = at(i + 2), b4 = at(i + 3);
            if (b3 == 0x100 || (inRange(b3, 0x81, 0xFE) && b4 == 0x100)) {
                // A sequence the page ends in is one error.
                out(kNone, i);
                i = bytes.size();
                continue;
            }
            if (!inRange(b3, 0x81, 0xFE)) {
                // The second and third bytes are read again.
                out(kNone, i++);
                continue;
            }
            if (!inRange(b4, 0x30, 0x39)) {
                // Only the lead is used up. The digit is then read as ASCII, and the third byte
                // may begin a character of its own.
                out(kNone, i++);
                continue;
            }
            // A number with mixed bases: the second and fourth bytes have 10 values each and the
            // third has 126. 0x90 0x30 0x81 0x30 gives 15 * 12600 = 189000, the first pointer
            // after the gap in gb18030Ranges.
            const std::uint32_t pointer = ((b - 0x81) * 10 * 126 * 10) + ((b2 - 0x30) * 10 * 126) + ((b3 - 0x81) * 10) + (b4 - 0x30);
            const char32_t cp = gb18030Ranges(pointer);
            out(cp, i);
            i += 4;
            continue;
        }
        if (b2 == 0x100) {
            out(kNone, i++);
            continue;
        }
        char32_t cp = kNone;
        // Each lead has 190 trails, 0x40 to 0x7E and 0x80 to 0xFE. 0x7F is left out, so from 0x80
        // on one more is taken off: 0x7E gives 62 and 0x80 gives 63.
        if (inRange(b2, 0x40, 0x7E) || inRange(b2, 0x80, 0xFE))
            cp = indexAt(kIndexGb18030, (b - 0x81) * 190 + (b2 - (b2 < 0x7F ? 0x40 : 0x41)));
        takePair(out, i, cp, b2);
    }
}

void decodeBig5(std::string_view bytes, std::size_t i, TSink &out)
{
    while (i < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (takeSingle(bytes, i, out, inRange(b, 0x81, 0xFE)))
            continue;
        const auto t = static_cast<unsigned char>(bytes[i + 1]);
        std::uint32_t pointer = kNone;
        // Each lead has 157 trails in two blocks. Taking 0x62 off the second block joins it to the
        // first: 0x7E gives 62 and 0xA1 gives 63. So 0xA4 0x40 has pointer 35 * 157 = 5495.
        if (inRange(t, 0x40, 0x7E) || inRange(t, 0xA1, 0xFE))
            pointer = (b - 0x81) * 157 + (t - (t < 0x7F ? 0x40 : 0x62));
        // Four pointers stand for a letter and a combining mark.
        const char32_t pair = pointer == 1133 || pointer == 1135 ? 0xCA : pointer == 1164 || pointer == 1166 ? 0xEA : 0;
        if (pair) {
            // The letter and its mark are two characters with the same file offset, since both
            // come from one byte pair. 0x88 0x62 has pointer 7 * 157 + 34 = 1133 and gives U+00CA
            // with U+0304.
            out(pair, i);
            out(pointer == 1133 || pointer == 1164 ? 0x0304 : 0x030C, i);
            i += 2;
            continue;
        }
        const char32_t cp = pointer == kNone ? kNone : indexAt(kIndexBig5, pointer);
        takePair(out, i, cp, t);
    }
}

void decodeEucJp(std::string_view bytes, std::size_t i, TSink &out)
{
    while (i < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (takeSingle(bytes, i, out, b == 0x8E || b == 0x8F || inRange(b, 0xA1, 0xFE)))
            continue;
        const auto t = static_cast<unsigned char>(bytes[i + 1]);
        // 0x8E leads one half-width katakana: 0x8E 0xB1 gives 0xFF61 + 0x10 = 0xFF71.
        if (b == 0x8E && inRange(t, 0xA1, 0xDF)) {
            out(0xFF61 - 0xA1 + t, i);
            i += 2;
            continue;
        }
        if (b == 0x8F && inRange(t, 0xA1, 0xFE)) {
            // JIS X 0212 in three bytes.
            if (i + 2 >= bytes.size()) {
                out(kNone, i);
                i += 2;
                continue;
            }
            const auto t2 = static_cast<unsigned char>(bytes[i + 2]);
            const char32_t cp = inRange(t2, 0xA1, 0xFE) ? indexAt(kIndexJis0212, (t - 0xA1) * 94 + t2 - 0xA1) : kNone;
            out(cp, i);
            // On a failure with an ASCII third byte only two bytes are used up, so that a '<' or a
            // quote there is read again as itself.
            i += cp != kNone || t2 >= 0x80 ? 3 : 2;
            continue;
        }
        // Rows and columns of 94: 0xA4 0xA2 gives pointer 3 * 94 + 1 = 283. A 0x8E or 0x8F whose
        // trail did not fit above also comes here and ends as an error.
        const char32_t cp =
            inRange(b, 0xA1, 0xFE) && inRange(t, 0xA1, 0xFE) ? indexAt(kIndexJis0208, (b - 0xA1) * 94 + t - 0xA1) : kNone;
        takePair(out, i, cp, t);
    }
}

void decodeShiftJis(std::string_view bytes, std::size_t i, TSink &out)
{
    while (i < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b <= 0x80) {
            out(b, i++);
            continue;
        }
        if (inRange(b, 0xA1, 0xDF)) {
            out(0xFF61 - 0xA1 + b, i++);
            continue;
        }
        // The leads come in two blocks with the single-byte katakana between them. A lead that is
        // the last byte of the page is one error.
        if (!(inRange(b, 0x81, 0x9F) || inRange(b, 0xE0, 0xFC)) || i + 1 >= bytes.size()) {
            out(kNone, i++);
            continue;
        }
        const auto t = static_cast<unsigned char>(bytes[i + 1]);
        char32_t cp = kNone;
        if (inRange(t, 0x40, 0x7E) || inRange(t, 0x80, 0xFC)) {
            // Taking 0xC1 off the second block of leads makes it follow the first: 0x9F gives 30
            // and 0xE0 gives 31. 0x82 0xA0 has pointer 188 + 95 = 283, the same as 0xA4 0xA2 in
            // EUC-JP, as both use one index. 0xF0 0x40 has pointer 47 * 188 = 8836, which maps to
            // U+E000.
            const std::uint32_t pointer = (b - (b < 0xA0 ? 0x81 : 0xC1)) * 188 + t - (t < 0x7F ? 0x40 : 0x41);
            // The user-defined area.
            cp = inRange(pointer, 8836, 10715) ? 0xE000 - 8836 + pointer : indexAt(kIndexJis0208, pointer);
        }
        takePair(out, i, cp, t);
    }
}

void decodeEucKr(std::string_view bytes, std::size_t i, TSink &out)
{
    while (i < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (takeSingle(bytes, i, out, inRange(b, 0x81, 0xFE)))
            continue;
        const auto t = static_cast<unsigned char>(bytes[i + 1]);
        // A lead spans 190 trails from 0x41 up, with no gap taken out: 0xB0 0xA1 has pointer 47 *
        // 190 + 96 = 9026.
        const char32_t cp = inRange(t, 0x41, 0xFE) ? indexAt(kIndexEucKr, (b - 0x81) * 190 + t - 0x41) : kNone;
        takePair(out, i, cp, t);
    }
}

// The standard's ISO-2022-JP decoder, byte by byte with its states; a byte
// the standard puts back is read again by moving back to it.
void decodeIso2022Jp(std::string_view bytes, std::size_t i, TSink &out)
{
    enum State { Ascii, Roman, Katakana, LeadByte, TrailByte, EscapeStart, Escape };
    // `state` is where the decoder stands within a sequence, `outputState` the character set the
    // last good escape chose. A broken escape falls back to the latter.
    State state = Ascii, outputState = Ascii;
    unsigned lead = 0;
    bool outputFlag = false;
    std::size_t leadAt = 0, escapeAt = 0;
    for (;;) {
        const bool end = i >= bytes.size();
        const unsigned b = end ? 0x100 : static_cast<unsigned char>(bytes[i]);
        switch (state) {
        case Ascii:
        case Roman:
        case Katakana:
        case LeadByte:
            if (end)
                return;
            if (b == 0x1B) {
                // The place of the ESC is kept, since an error in the sequence is reported there
                // and reading may have to go back to just after it.
                escapeAt = i++;
                state = EscapeStart;
                continue;
            }
            // Any byte outside an escape clears the flag, so only two escapes that directly follow
            // each other count as an error.
            outputFlag = false;
            if (state == Ascii) {
                out(b < 0x80 && b != 0x0E && b != 0x0F ? b : kNone, i);
            } else if (state == Roman) {
                // The Roman set is ASCII but for two places, the yen sign at 0x5C and the overline
                // at 0x7E.
                out(b == 0x5C ? 0xA5 : b == 0x7E ? 0x203E : b < 0x80 && b != 0x0E && b != 0x0F ? b : kNone, i);
            } else if (state == Katakana) {
                out(inRange(b, 0x21, 0x5F) ? 0xFF61 - 0x21 + b : kNone, i);
            } else if (inRange(b, 0x21, 0x7E)) {
                lead = b;
                leadAt = i;
                state = TrailByte;
            } else {
                out(kNone, i);
            }
            ++i;
            continue;
        case TrailByte:
            if (b == 0x1B) {
                out(kNone, leadAt);
                escapeAt = i++;
                state = EscapeStart;
                continue;
            }
            // Set before the trail is judged, because the two-byte set stays chosen after a good
            // pair and a bad one alike, until another escape.
            state = LeadByte;
            if (inRange(b, 0x21, 0x7E)) {
                // 0x24 0x22 gives pointer 3 * 94 + 1 = 283, the same as in EUC-JP with the high
                // bits off. The character is recorded where its lead stood.
                const char32_t cp = indexAt(kIndexJis0208, (lead - 0x21) * 94 + b - 0x21);
                out(cp, leadAt);
                ++i;
                continue;
            }
            // A bad trail is used up together with its lead as one error. At the end of the page
            // the lead alone is the error.
            out(kNone, leadAt);
            if (end)
                return;
            ++i;
            continue;
        case EscapeStart:
            if (b == 0x24 || b == 0x28) {
                lead = b;
                ++i;
                state = Escape;
                continue;
            }
            outputFlag = false;
            // `i` is not moved, so the byte after the ESC is read again in the set that was chosen
            // before. At the end of the page this reports the lone ESC, and the next round
            // returns.
            state = outputState;
            out(kNone, escapeAt);
            continue;
        case Escape: {
            int next = -1;
            if (lead == 0x28 && b == 0x42)
                next = Ascii;
            else if (lead == 0x28 && b == 0x4A)
                next = Roman;
            else if (lead == 0x28 && b == 0x49)
                next = Katakana;
            else if (lead == 0x24 && (b == 0x40 || b == 0x42))
                next = LeadByte;
            if (next >= 0) {
                // Both are set, so that a later broken escape comes back to this set.
                state = outputState = State(next);
                // Two escape sequences with nothing between are an error.
                if (outputFlag)
                    out(kNone, escapeAt);
                outputFlag = true;
                ++i;
                continue;
            }
            // The two bytes after the ESC are read again.
            i = escapeAt + 1;
            outputFlag = false;
            state = outputState;
            out(kNone, escapeAt);
            continue;
        }
        }
    }
}

// ---------------------------------------------------------------- encoders

// The bytes of one character by the standard's encoder, or nothing when
// the encoding has none for it.
std::string encodeOne(char32_t cp, PageEncoding encoding)
{
    std::string out;
    auto put = [&out](unsigned b) { out += char(b); };
    // Below this point cp is at least 0x80, except for UTF-16 and ISO-2022-JP.
    if (cp < 0x80 && keepsAscii(encoding)) {
        put(cp);
        return out;
    }
    switch (encoding) {
    case PageEncoding::Utf8:
        AppendUtf8(out, cp);
        return out;
    case PageEncoding::Utf16Le:
    case PageEncoding::Utf16Be: {
        auto unit = [&](char32_t u) {
            if (encoding == PageEncoding::Utf16Le)
                put(u & 0xFF), put(u >> 8);
            else
                put(u >> 8), put(u & 0xFF);
        };
        // A code point above 0xFFFF is split into two units: 0x1F600 less 0x10000 is 0xF600, whose
        // upper ten bits give 0xD83D and whose lower ten give 0xDE00.
        if (cp >= 0x10000) {
            unit(0xD800 + ((cp - 0x10000) >> 10));
            unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            unit(cp);
        }
        return out;
    }
    case PageEncoding::Gbk:
    case PageEncoding::Gb18030: {
        const bool gbk = encoding == PageEncoding::Gbk;
        // U+E5E5 gets no bytes, so EncodeForPage writes it as the reference &#58853;.
        if (cp == 0xE5E5)
            return out;
        // GBK writes the euro sign in one byte, which decodeGb18030 reads back for both encodings;
        // gb18030 goes on to the tables below.
        if (gbk && cp == 0x20AC) {
            put(0x80);
            return out;
        }
        // Code points GB18030-2005 wrote in two bytes that now read as others.
        static const std::pair<char32_t, std::uint16_t> kSide[] = {
            {0xE78D, 0xA6D9}, {0xE78E, 0xA6DA}, {0xE78F, 0xA6DB}, {0xE790, 0xA6DC}, {0xE791, 0xA6DD},
            {0xE792, 0xA6DE}, {0xE793, 0xA6DF}, {0xE794, 0xA6EC}, {0xE795, 0xA6ED}, {0xE796, 0xA6F3},
            {0xE81E, 0xFE59}, {0xE826, 0xFE61}, {0xE82B, 0xFE66}, {0xE82C, 0xFE67}, {0xE832, 0xFE6D},
            {0xE843, 0xFE7E}, {0xE854, 0xFE90}, {0xE864, 0xFEA0}};
        for (const auto &[c, bytes] : kSide) {
            if (c == cp) {
                put(bytes >> 8), put(bytes & 0xFF);
                return out;
            }
        }
        const std::uint32_t pointer = reverseGb18030().pointer(cp);
        if (pointer != kNone) {
            // The decoder's arithmetic turned round: trails 0 to 62 begin at 0x40 and the rest at
            // 0x41 plus their number, so 63 becomes 0x80 and 0x7F is never written.
            const unsigned trail = pointer % 190;
            put(pointer / 190 + 0x81), put(trail + (trail < 0x3F ? 0x40 : 0x41));
            return out;
        }
        // GBK has no four-byte sequences. A character outside the two-byte index ends as a
        // reference in EncodeForPage.
        if (gbk)
            return out;
        // The pointer is taken apart in the bases it was built from, the first byte first. 189000
        // is 15 * 12600 with nothing left over, which gives 0x90 0x30 0x81 0x30.
        std::uint32_t p = gb18030RangesPointer(cp);
        const unsigned b1 = p / (10 * 126 * 10);
        p %= 10 * 126 * 10;
        const unsigned b2 = p / (10 * 126);
        p %= 10 * 126;
        put(b1 + 0x81), put(b2 + 0x30), put(p / 10 + 0x81), put(p % 10 + 0x30);
        return out;
    }
    case PageEncoding::Big5: {
        // These six characters stand at more than one pointer and are written from the last one;
        // all others use the first.
        const bool last = cp == 0x2550 || cp == 0x255E || cp == 0x2561 || cp == 0x256A || cp == 0x5341 || cp == 0x5345;
        const std::uint32_t pointer = reverseBig5().pointer(cp, last);
        if (pointer == kNone)
            return out;
        const unsigned trail = pointer % 157;
        put(pointer / 157 + 0x81), put(trail + (trail < 0x3F ? 0x40 : 0x62));
        return out;
    }
    case PageEncoding::EucJp: {
        if (cp == 0xA5) {
            put(0x5C);
            return out;
        }
        if (cp == 0x203E) {
            put(0x7E);
            return out;
        }
        if (inRange(cp, 0xFF61, 0xFF9F)) {
            put(0x8E), put(cp - 0xFF61 + 0xA1);
            return out;
        }
        // The minus sign U+2212 is looked up as the full-width U+FF0D. It then reads back as
        // U+FF0D, so EncodeForPage discards the bytes and writes &#8722;. JIS X 0212 is read by
        // the decoder but not searched here.
        const std::uint32_t pointer = reverseJis0208().pointer(cp == 0x2212 ? 0xFF0D : cp);
        if (pointer == kNone)
            return out;
        put(pointer / 94 + 0xA1), put(pointer % 94 + 0xA1);
        return out;
    }
    case PageEncoding::ShiftJis: {
        // Only 0x80 stands for itself here. 0x5C and 0x7E read back as a backslash and a tilde, so
        // EncodeForPage writes &#165; and &#8254; in their place.
        if (cp == 0x80 || cp == 0xA5 || cp == 0x203E) {
            put(cp == 0x80 ? 0x80 : cp == 0xA5 ? 0x5C : 0x7E);
            return out;
        }
        if (inRange(cp, 0xFF61, 0xFF9F)) {
            put(cp - 0xFF61 + 0xA1);
            return out;
        }
        const std::uint32_t pointer = reverseShiftJis().pointer(cp == 0x2212 ? 0xFF0D : cp);
        if (pointer == kNone)
            return out;
        // Leads 0 to 30 begin at 0x81 and later ones at 0xC1 plus their number, which jumps over
        // the single-byte katakana: 30 becomes 0x9F and 31 becomes 0xE0.
        const unsigned lead = pointer / 188, trail = pointer % 188;
        put(lead + (lead < 0x1F ? 0x81 : 0xC1)), put(trail + (trail < 0x3F ? 0x40 : 0x41));
        return out;
    }
    case PageEncoding::EucKr: {
        const std::uint32_t pointer = reverseEucKr().pointer(cp);
        if (pointer == kNone)
            return out;
        put(pointer / 190 + 0x81), put(pointer % 190 + 0x41);
        return out;
    }
    case PageEncoding::Iso2022Jp:
        // No bytes are produced for ISO-2022-JP. EncodeForPage passes ASCII through without asking
        // here and writes everything else as references.
        return out;
    default: {
        const int row = singleByteRow(encoding);
        // A search through the 128 upper cells. Empty cells hold 0 and cannot match, since ASCII
        // was answered at the top.
        for (int b = 0; row >= 0 && b < 128; ++b) {
            if (kSingleByte[row][b] == cp) {
                put(0x80 + b);
                break;
            }
        }
        return out;
    }
    }
}

std::string reference(char32_t cp)
{
    return "&#" + std::to_string(std::uint32_t(cp)) + ';';
}

} // namespace

// ---------------------------------------------------------------- offsets

void TFileOffsets::add(std::size_t textLength, std::size_t fileOffset)
{
    if (!m_runs.empty()) {
        Run &run = m_runs.back();
        // A run covers characters that all have the same length in the text and lie equally far
        // apart in the file. "abc" in UTF-16 after a byte-order mark is a single run, with 1 byte
        // of text and 2 of file for each character.
        if (run.textStep == textLength) {
            const std::size_t count = (m_textSize - run.text) / run.textStep;
            // The run has one character so far, and the second one fixes the distance. A distance
            // as large as kUnknownStep could not be told from the marker, so it starts a new run.
            if (run.fileStep == kUnknownStep && fileOffset >= run.file && fileOffset - run.file < kUnknownStep) {
                run.fileStep = fileOffset - run.file;
                m_textSize += textLength;
                return;
            }
            // Goes on only where the character lies exactly where the run predicts it: for "abc"
            // above, the third is expected at 2 + 2 * 2 = 6. Anything else begins a new run.
            if (run.fileStep != kUnknownStep && fileOffset == run.file + count * run.fileStep) {
                m_textSize += textLength;
                return;
            }
        }
    }
    m_runs.push_back({m_textSize, fileOffset, textLength, kUnknownStep});
    m_textSize += textLength;
}

std::size_t TFileOffsets::operator[](std::size_t textOffset) const
{
    if (textOffset >= m_textSize || m_runs.empty())
        return m_fileSize;
    // Finds the first run that begins past the offset; the run before it holds the character. This
    // needs the runs in text order, which add() keeps by only appending.
    const auto after = std::upper_bound(m_runs.begin(), m_runs.end(), textOffset,
                                        [](std::size_t t, const Run &run) { return t < run.text; });
    const Run &run = *(after - 1);
    // Rounded down, so an offset in the middle of a character gives the file offset where that
    // character begins.
    const std::size_t k = (textOffset - run.text) / run.textStep;
    return k == 0 ? run.file : run.file + k * run.fileStep;
}

// ---------------------------------------------------------------- public

const char *EncodingName(PageEncoding encoding)
{
    return std::size_t(encoding) < kEncodingCount ? kNames[std::size_t(encoding)] : "";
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
    case EncodingRule::LateDeclaration:
        return "late character set declaration";
    }
    return "";
}

bool EncodingForLabel(std::string_view label, PageEncoding &encoding)
{
    const char *name = standardNameOf(label);
    if (!name)
        return false;
    // kNames has no entry for x-user-defined, so without this the lookup below would fail. UTF-16
    // labels keep their meaning here, unlike in declaredNameOf, as this label does not come out of
    // the page's own bytes.
    if (std::strcmp(name, "x-user-defined") == 0)
        name = "windows-1252";
    return encodingOfName(name, encoding);
}

std::vector<PageEncoding> PageEncodingChoices()
{
    // Unicode and Western first, as before; then by script, each region's
    // Windows code page ahead of its ISO one, as pages use them.
    using E = PageEncoding;
    // Nothing checks this list against PageEncoding, so an encoding added to the enum has to be
    // entered here by hand.
    return {E::Utf8,        E::Windows1252, E::Utf16Le,     E::Utf16Be,     E::Iso8859_15,  E::Macintosh,
            E::Iso8859_14,  E::Iso8859_10,  E::Windows1250, E::Iso8859_2,   E::Iso8859_16,  E::Windows1257,
            E::Iso8859_13,  E::Iso8859_4,   E::Windows1254, E::Iso8859_3,   E::Windows1251, E::Koi8R,
            E::Koi8U,       E::Iso8859_5,   E::Ibm866,      E::MacCyrillic, E::Windows1253, E::Iso8859_7,
            E::Windows1255, E::Iso8859_8,   E::Iso8859_8I,  E::Windows1256, E::Iso8859_6,   E::Windows874,
            E::Windows1258, E::ShiftJis,    E::EucJp,       E::Iso2022Jp,   E::Gbk,         E::Gb18030,
            E::Big5,        E::EucKr};
}

TPageEncoding ChooseEncoding(std::string_view bytes, PageEncoding chosen)
{
    TPageEncoding result;
    result.encoding = chosen;
    result.rule = EncodingRule::Chosen;
    result.writable = chosen != PageEncoding::Iso2022Jp;
    // The mark is skipped only where it belongs to the chosen encoding; under another choice its
    // bytes are decoded as ordinary characters.
    if (chosen == PageEncoding::Utf8 && bytes.substr(0, 3) == "\xEF\xBB\xBF")
        result.bomLength = 3;
    else if ((chosen == PageEncoding::Utf16Le && bytes.substr(0, 2) == "\xFF\xFE")
             || (chosen == PageEncoding::Utf16Be && bytes.substr(0, 2) == "\xFE\xFF"))
        result.bomLength = 2;
    return result;
}

std::string PrescanCharset(std::string_view bytes)
{
    // Gives the label as the page spells it, in small letters, not the encoding's name, and an
    // empty string when the first 1024 bytes declare nothing usable.
    return prescan(bytes).label;
}

bool IsValidUtf8(std::string_view bytes)
{
    char32_t cp;
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t length = DecodeUtf8(bytes, i, cp);
        if (!length)
            return false;
        i += length;
    }
    return true;
}

namespace {

// Whether text uchardet takes for Central European is that and not Western
// text, which it often takes for Central European too (a French "naïve
// café", one Spanish sentence in five). Such text has letters that windows-1252
// reads as symbols or nothing (ISO-8859-2's š ž ť ą ł, windows-1250's ť ź),
// or ř and ě often; Western text has neither inside a word. Over the
// translations Debian ships, in 14 languages, no Western sentence passes.
bool looksCentralEuropean(std::string_view bytes)
{
    const auto byteAt = [&bytes](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const auto symbolIn1252 = [](unsigned char c) {
        switch (c) {
        case 0xA1: case 0xA3: case 0xA5: case 0xA6: case 0xA9: case 0xAA: case 0xAB: case 0xAC: case 0xAE:
        case 0xAF: case 0xB1: case 0xB3: case 0xB5: case 0xB6: case 0xB9: case 0xBA: case 0xBB: case 0xBC:
        case 0xBE: case 0xBF: case 0x8D: case 0x8F: case 0x9D: case 0x9F:
            return true;
        default:
            return false;
        }
    };
    // Decides only what may stand on either side of a byte. 0x8A, 0x8E, 0x9A and 0x9E are letters
    // in windows-1252 as well, so they count as neighbours but prove nothing themselves.
    const auto letter = [&symbolIn1252](unsigned char c) {
        return ascii::isAlpha(char(c)) || c >= 0xC0 || symbolIn1252(c) || c == 0x8A || c == 0x8E || c == 0x9A
               || c == 0x9E;
    };
    std::size_t rAndE = 0;
    // Starts at the second byte and stops before the last, so that both neighbours exist.
    for (std::size_t i = 1; i + 1 < bytes.size(); ++i) {
        const unsigned char c = byteAt(i);
        if (c < 0x80 || !letter(byteAt(i - 1)) || !letter(byteAt(i + 1)))
            continue;
        // A letter that windows-1252 would show as a symbol decides at once. 0xF8 and 0xEC are
        // letters in windows-1252 too, so two of them, of either kind, are needed.
        if (symbolIn1252(c) || ((c == 0xF8 || c == 0xEC) && ++rAndE >= 2))
            return true;
    }
    return false;
}

// What uchardet guesses for bytes that declare nothing, where browsers
// guess the same: Japanese, Chinese and Korean multi-byte text, Cyrillic,
// and Central European text that shows itself as such. For other Latin
// text its guesses are not what browsers show, which is windows-1252.
bool detectLikeBrowsers(std::string_view bytes, PageEncoding &encoding)
{
    // Enough text to tell any of these encodings apart; the rest of a large
    // page only costs time.
    constexpr std::size_t kDetectLength = 64 * 1024;
    const uchardet_t detector = uchardet_new();
    if (!detector)
        return false;
    std::string name;
    const std::string_view sample = bytes.substr(0, kDetectLength);
    // uchardet returns 0 for success. The result is complete only after uchardet_data_end.
    if (uchardet_handle_data(detector, sample.data(), sample.size()) == 0) {
        uchardet_data_end(detector);
        // Copied into `name` while the detector still exists, since the text may belong to it.
        if (const char *charset = uchardet_get_charset(detector))
            name = charset;
    }
    uchardet_delete(detector);
    name = ascii::lower(name);
    // uchardet's spelling is changed to the one used in kKinds, or the search there would turn the
    // guess down.
    if (name == "uhc")
        name = "euc-kr";
    else if (name == "mac-cyrillic")
        name = "x-mac-cyrillic";
    static const char *const kKinds[] = {"shift_jis", "euc-jp",  "gb18030", "big5",       "euc-kr",
                                         "koi8-r",    "windows-1251", "ibm866", "iso-8859-5", "x-mac-cyrillic"};
    // The two Central European guesses need the proof above as well; those in kKinds are taken as
    // they are, and any other guess is dropped.
    const bool centralEuropean = (name == "iso-8859-2" || name == "windows-1250") && looksCentralEuropean(sample);
    if (!centralEuropean
        && std::find_if(std::begin(kKinds), std::end(kKinds), [&](const char *k) { return name == k; })
               == std::end(kKinds))
        return false;
    return EncodingForLabel(name, encoding);
}

} // namespace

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
    TDeclaration declared = prescan(bytes);
    result.rule = EncodingRule::Declaration;
    if (!declared.encoding) {
        // The late search starts afresh with a result of its own, so the first unusable label is
        // saved across it and has precedence over one found further down.
        const std::string unusable = declared.unusable;
        declared = parserDeclaration(bytes);
        result.rule = EncodingRule::LateDeclaration;
        if (!unusable.empty())
            declared.unusable = unusable;
    }
    if (declared.encoding) {
        result.label = declared.label;
        // Has to be caught before encodingOfName: "replacement" is not among kNames, so that call
        // would leave the encoding as it was and the page would seem readable.
        if (std::strcmp(declared.encoding, "replacement") == 0) {
            // Browsers show such a page as one U+FFFD: there is nothing to read.
            result.problem = "unsupported encoding " + ascii::lowerTrimmed(declared.label)
                             + " (browsers read it as nothing)";
            result.refused = true;
            return result;
        }
        encodingOfName(declared.encoding, result.encoding);
        result.writable = result.encoding != PageEncoding::Iso2022Jp;
        return result;
    }
    if (!declared.unusable.empty())
        result.problem = "unsupported encoding " + declared.unusable;
    result.guessed = true;
    // Bytes that are valid UTF-8 are never handed to the detector, so a UTF-8 page without a
    // declaration goes to the fallback. A failed detection leaves result.encoding alone.
    if (!IsValidUtf8(bytes) && detectLikeBrowsers(bytes, result.encoding)) {
        result.rule = EncodingRule::Detected;
        return result;
    }
    // What browsers read a page in that declares nothing, UTF-8 or not, when
    // it comes from a web server that names no charset either.
    result.encoding = PageEncoding::Windows1252;
    result.rule = EncodingRule::Fallback;
    return result;
}

TDecodedPage DecodePage(std::string_view bytes, const TPageEncoding &encoding)
{
    TDecodedPage page;
    page.text.reserve(bytes.size());
    TSink out{page};
    // Decoding starts behind the byte-order mark, but in the full bytes, so the recorded offsets
    // count from the start of the file.
    const std::size_t i = std::min(encoding.bomLength, bytes.size());
    switch (encoding.encoding) {
    case PageEncoding::Utf8:
        decodeUtf8(bytes, i, out);
        break;
    case PageEncoding::Utf16Le:
    case PageEncoding::Utf16Be:
        decodeUtf16(bytes, i, encoding.encoding == PageEncoding::Utf16Be, out);
        break;
    case PageEncoding::Gbk:
    case PageEncoding::Gb18030:
        decodeGb18030(bytes, i, out);
        break;
    case PageEncoding::Big5:
        decodeBig5(bytes, i, out);
        break;
    case PageEncoding::EucJp:
        decodeEucJp(bytes, i, out);
        break;
    case PageEncoding::ShiftJis:
        decodeShiftJis(bytes, i, out);
        break;
    case PageEncoding::EucKr:
        decodeEucKr(bytes, i, out);
        break;
    case PageEncoding::Iso2022Jp:
        decodeIso2022Jp(bytes, i, out);
        break;
    default:
        // An encoding without a row gives -1, which is raised to 0 so that the table is never
        // indexed below its start.
        decodeSingleByte(bytes, i, std::max(singleByteRow(encoding.encoding), 0), out);
        break;
    }
    page.fileOffset.finish(bytes.size());
    return page;
}

std::string EncodeForPage(std::string_view utf8, PageEncoding encoding)
{
    // UTF-8 text is returned as it is, without the check or the references used below.
    if (encoding == PageEncoding::Utf8)
        return std::string(utf8);
    TPageEncoding in;
    in.encoding = encoding;
    std::string out;
    out.reserve(utf8.size() * (keepsAscii(encoding) ? 1 : 2));
    TDecodedPage characters;
    TSink sink{characters};
    // Malformed input becomes U+FFFD first, so the loop can trust the length and the lead byte of
    // each character.
    decodeUtf8(utf8, 0, sink);
    const std::string_view text = characters.text;
    for (std::size_t i = 0; i < text.size();) {
        // One character of the (now well-formed) text.
        std::size_t length = 1;
        while (i + length < text.size() && (static_cast<unsigned char>(text[i + length]) & 0xC0) == 0x80)
            ++length;
        const auto b0 = static_cast<unsigned char>(text[i]);
        // The lead byte gives its low bits and each further byte six more: 0xC3 0xA9 gives 0x03 <<
        // 6 | 0x29 = 0xE9.
        char32_t cp = length == 1 ? b0 : length == 2 ? b0 & 0x1F : length == 3 ? b0 & 0x0F : b0 & 0x07;
        for (std::size_t k = 1; k < length; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        i += length;
        // ASCII goes out as one byte in all but UTF-16. This includes ISO-2022-JP, for which
        // encodeOne has no bytes at all.
        if (cp < 0x80 && encoding != PageEncoding::Utf16Le && encoding != PageEncoding::Utf16Be) {
            out += char(cp);
            continue;
        }
        const std::string bytes = encodeOne(cp, encoding);
        // The C1 controls are left to references, so that only printable
        // characters are written as raw bytes; and bytes that read back as
        // another character (the standard writes a yen sign as Shift_JIS's
        // backslash) would change what was written.
        bool readsBack = !bytes.empty() && !(cp >= 0x80 && cp < 0xA0);
        if (readsBack) {
            // The bytes are decoded on their own, in the same encoding, and must give exactly this
            // character. `i` has already moved on, so the character begins at i - length.
            const TDecodedPage back = DecodePage(bytes, in);
            readsBack = back.text == text.substr(i - length, length);
        }
        out += readsBack ? bytes : reference(cp);
    }
    return out;
}

std::string EncodeAsReferences(std::string_view utf8)
{
    TDecodedPage characters;
    TSink sink{characters};
    // The result is pure ASCII whatever the input, with a malformed part written as &#65533; and
    // "é" as &#233;. It therefore reads the same in any encoding that keeps ASCII.
    decodeUtf8(utf8, 0, sink);
    std::string out;
    out.reserve(utf8.size());
    const std::string_view text = characters.text;
    for (std::size_t i = 0; i < text.size();) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        if (b0 < 0x80) {
            out += char(b0);
            ++i;
            continue;
        }
        std::size_t length = 1;
        while (i + length < text.size() && (static_cast<unsigned char>(text[i + length]) & 0xC0) == 0x80)
            ++length;
        char32_t cp = length == 2 ? b0 & 0x1F : length == 3 ? b0 & 0x0F : b0 & 0x07;
        for (std::size_t k = 1; k < length; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        out += reference(cp);
        i += length;
    }
    return out;
}

} // namespace velloran
