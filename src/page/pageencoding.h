#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velloran {

// The encodings of the Encoding Standard a page is read in, decoded with its
// indexes as browsers decode them. ISO-8859-1 and US-ASCII labels are read
// as windows-1252 and ISO-8859-9 as windows-1254, as browsers read them.
// ISO-2022-JP is read but never written: a byte spliced in where the page
// has shifted to another character set would mean something else there.
// The labels the standard reads as "replacement" are refused.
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
    Iso2022Jp, // read only
};

// What decided the encoding, in the order browsers try them.
enum class EncodingRule {
    ByteOrderMark,
    Declaration, // <meta charset> or the http-equiv content type in the first 1024 bytes
    ValidUtf8, // nothing declared, the bytes are UTF-8 and the browser's detector reads them so
    Fallback, // nothing declared: windows-1252, as browsers read such a page
    Chosen, // the user chose it over what the page says
    Detected, // nothing declared: the guess browsers make from the bytes
    LateDeclaration, // a declaration in the head the prescan of the first 1024 bytes does not see; the parser
                     // switches to it and the browser reads the page again
};

struct TPageEncoding
{
    PageEncoding encoding = PageEncoding::Utf8;
    EncodingRule rule = EncodingRule::ValidUtf8;
    std::size_t bomLength = 0;
    std::string label; // the declared label as written, when a declaration decided or was unsupported
    std::string problem; // e.g. "unsupported encoding shift_jis"; empty when none
    bool refused = false; // a label browsers read as nothing ("replacement")
    // Text can be written into the page in its encoding (not ISO-2022-JP).
    bool writable = true;
    // Neither a byte-order mark nor a declaration decided it: browsers read
    // the page by its bytes, so new bytes outside ASCII could change how.
    bool guessed = false;
};

// For every byte of a decoded text (and one past its end) the offset in the
// file of the character it came from, so that a range found in the text is
// a range of the file. Kept as runs of characters of the same length in
// the text and in the file, so that a page's ASCII costs nothing.
class TFileOffsets
{
public:
    std::size_t operator[](std::size_t textOffset) const;
    std::size_t size() const { return m_textSize + 1; }
    std::size_t back() const { return m_fileSize; }

    // One character of textLength bytes of UTF-8 read from fileOffset.
    void add(std::size_t textLength, std::size_t fileOffset);
    void finish(std::size_t fileSize) { m_fileSize = fileSize; }
    std::size_t runCount() const { return m_runs.size(); }

private:
    // Sixteen bytes: a file of 2^48 bytes is beyond any page.
    struct Run
    {
        std::uint64_t text;
        std::uint64_t file : 48;
        std::uint64_t textStep : 8;
        std::uint64_t fileStep : 8; // kUnknownStep while the run has one character
    };
    static constexpr unsigned kUnknownStep = 0xFF;
    std::vector<Run> m_runs;
    std::size_t m_textSize = 0, m_fileSize = 0;
};

// The page's bytes as UTF-8, and where each of its characters is in the file.
struct TDecodedPage
{
    std::string text;
    TFileOffsets fileOffset;
    std::size_t errors = 0; // bytes the encoding does not read, each shown as U+FFFD
};

const char *EncodingName(PageEncoding encoding);
const char *EncodingRuleName(EncodingRule rule);

// The encoding of a label as the encoding standard names them, trimmed and
// case-insensitive; false for a label this reader cannot decode.
bool EncodingForLabel(std::string_view label, PageEncoding &encoding);

// The label of the first character set declaration naming an encoding the
// HTML prescan finds in the first 1024 bytes, or an empty string. UTF-16
// labels are reported as they are; the caller reads them as UTF-8, as the
// prescan does.
std::string PrescanCharset(std::string_view bytes);


bool IsValidUtf8(std::string_view bytes);

// The page's encoding as browsers decide it: byte-order mark, declaration
// in the first 1024 bytes, a declaration the prescan does not see that the
// parser finds in the head (a <meta> after the first 1024 bytes, before the
// first element that has no place in the head, outside comments and raw
// text; the browser then reads the page again in it), and for pages that
// declare nothing what browsers read them as.
TPageEncoding SniffEncoding(std::string_view bytes);

// The encodings a user may choose to read a page in, in the order a list shows them.
std::vector<PageEncoding> PageEncodingChoices();

// The page read in the chosen encoding; a byte-order mark of that
// encoding is skipped, any other is read as characters.
TPageEncoding ChooseEncoding(std::string_view bytes, PageEncoding chosen);

// Decodes the bytes after the byte-order mark. Malformed sequences become
// U+FFFD, as a browser shows them.
TDecodedPage DecodePage(std::string_view bytes, const TPageEncoding &encoding);

// UTF-8 text in the page's encoding, by the Encoding Standard's encoder.
// Characters the encoding cannot hold, or holds only as bytes that read
// back as another character, become numeric character references, which
// is right only where markup reads references: in attribute values and in
// the title. ISO-2022-JP is not written: everything outside ASCII becomes a
// reference (see TPageEncoding::writable).
std::string EncodeForPage(std::string_view utf8, PageEncoding encoding);

// UTF-8 text as ASCII, every other character a numeric character reference:
// right in any ASCII-compatible encoding, where the same places read references.
std::string EncodeAsReferences(std::string_view utf8);

} // namespace velloran
