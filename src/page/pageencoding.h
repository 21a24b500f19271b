#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velloran {

// The encodings a page is read and written in: those of the encoding
// standard that are not stateful. ISO-8859-1 and US-ASCII labels are read as
// windows-1252 and ISO-8859-9 as windows-1254, as browsers read them.
// ISO-2022-JP and the encodings the standard reads as "replacement" are
// refused: a byte spliced in where the page has shifted to another
// character set would mean something else there.
enum class PageEncoding {
    Utf8,
    Utf16Le,
    Utf16Be,
    Windows1252,
    // single-byte
    Ibm866,
    Iso8859_2,
    Iso8859_3,
    Iso8859_4,
    Iso8859_5,
    Iso8859_6,
    Iso8859_7,
    Iso8859_8,
    Iso8859_8I,
    Iso8859_10,
    Iso8859_13,
    Iso8859_14,
    Iso8859_15,
    Iso8859_16,
    Koi8R,
    Koi8U,
    Macintosh,
    MacCyrillic,
    Windows874,
    Windows1250,
    Windows1251,
    Windows1253,
    Windows1254,
    Windows1255,
    Windows1256,
    Windows1257,
    Windows1258,
    // multi-byte
    Gbk,
    Gb18030,
    Big5,
    EucJp,
    ShiftJis,
    EucKr,
};

// What decided the encoding, in the order browsers try them.
enum class EncodingRule {
    ByteOrderMark,
    Declaration, // <meta charset> or the http-equiv content type in the first 1024 bytes
    ValidUtf8, // nothing declared (or an unsupported label) and the bytes are UTF-8
    Fallback, // nothing declared, the bytes are not UTF-8 and the detector named nothing readable: windows-1252
    Chosen, // the user chose it over what the page says
    Detected, // nothing declared, the bytes are not UTF-8: the detector's guess from the bytes
};

struct TPageEncoding
{
    PageEncoding encoding = PageEncoding::Utf8;
    EncodingRule rule = EncodingRule::ValidUtf8;
    std::size_t bomLength = 0;
    std::string label; // the declared label as written, when a declaration decided or was unsupported
    std::string problem; // e.g. "unsupported encoding shift_jis"; empty when none
    bool refused = false; // an unsupported label on bytes that are not UTF-8
};

// The page's bytes as UTF-8, and for every byte of it (and one past the
// end) the offset in the file of the character it came from, so that a
// range found in the text is a range of the file.
struct TDecodedPage
{
    std::string text;
    std::vector<std::size_t> fileOffset;
};

const char *EncodingName(PageEncoding encoding);
const char *EncodingRuleName(EncodingRule rule);

// The encoding of a label as the encoding standard names them, trimmed and
// case-insensitive; false for a label this reader cannot decode.
bool EncodingForLabel(std::string_view label, PageEncoding &encoding);

// The label of the first character set declaration the HTML prescan finds in
// the first 1024 bytes, or an empty string. UTF-16 labels are reported as
// they are; the caller reads them as UTF-8, as the prescan does.
std::string PrescanCharset(std::string_view bytes);

bool IsValidUtf8(std::string_view bytes);

// The character set a statistical detector (uchardet) guesses for bytes that
// declare none, in lower case as the detector names it; empty when it has
// no guess.
std::string DetectCharset(std::string_view bytes);

// The page's encoding as browsers decide it: byte-order mark, declaration,
// valid UTF-8, the detector's guess, windows-1252.
TPageEncoding SniffEncoding(std::string_view bytes);

// The encodings a user may choose to read a page in, in the order a list shows them.
std::vector<PageEncoding> PageEncodingChoices();

// The page read in the chosen encoding; a byte-order mark of that
// encoding is skipped, any other is read as characters.
TPageEncoding ChooseEncoding(std::string_view bytes, PageEncoding chosen);

// Decodes the bytes after the byte-order mark. Malformed sequences become
// U+FFFD, as a browser shows them.
TDecodedPage DecodePage(std::string_view bytes, const TPageEncoding &encoding);

// UTF-8 text in the page's encoding. Characters the encoding cannot hold
// become numeric character references, which is right only where markup
// reads references: in attribute values and in the title.
std::string EncodeForPage(std::string_view utf8, PageEncoding encoding);

// UTF-8 text as ASCII, every other character a numeric character reference:
// right in any ASCII-compatible encoding, where the same places read references.
std::string EncodeAsReferences(std::string_view utf8);

} // namespace velloran
