#pragma once

#include "headtags.h"
#include "headtagtable.h"
#include "metatags.h"
#include "pageencoding.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velloran {

// A half-open range of bytes: of the file in the fields the reader reports.
struct TByteRange
{
    std::size_t begin = 0;
    std::size_t end = 0;
};

struct TPageElement
{
    TPageTagKey key;
    TByteRange source; // start tag to end tag (the start tag alone for void elements), in the file
    std::string value; // content, href, charset or the title's text, references decoded
    bool hasValue = false;
    std::vector<std::pair<std::string, std::string>> attributes; // decoded, in source order
    // Browsers and search engines use the first element of a key that
    // holds once; the later ones are read and kept, but not used. Of a key
    // that repeats (see TagRepeat) each element is used.
    bool used = false;

    // Positions in the decoded text, for the splice.
    TByteRange textRange; // the whole element
    TByteRange valueRange; // the value attribute with its quotes, or the title's text
    std::string valuePrefix; // written before a new value: "", "content=" after a bare name, " content=" when missing
    bool closed = true; // false for a title without its end tag
};

// Anything else in the head, kept as it is.
struct TPageKept
{
    std::string what; // "meta", "script", "comment", ...
    TByteRange source;
    TByteRange textRange;
};

struct TPageRead
{
    TPageEncoding encoding;
    bool ok = false; // false when the encoding was refused
    bool hasHeadStartTag = false;
    bool hasHeadEndTag = false;
    // The head's content in the file; empty at the point where the parser
    // would put head content when the source has no head.
    TByteRange headContent;
    TByteRange headText; // the same in the decoded text
    std::vector<TPageElement> elements; // in source order
    std::vector<TPageKept> kept;
    // Outside the head: the first title element, which browsers take for
    // the document's title when the head has none (hasValue false when
    // there is none, or the head has one), and the meta and link elements
    // of interest, which are not the head's.
    TPageElement titleOutsideHead;
    std::vector<TPageKept> inBody;
    bool hasBase = false;
    std::string baseHref; // the head's first <base href>, references decoded
    std::vector<std::string> duplicates; // "meta name=description: 2 elements, the first is used"
    std::vector<std::size_t> duplicateAt; // for each note, the index in elements of the first one not used

    // What the wizard's and the companion's editors would show: values of
    // the used elements, empty for what the page lacks. The refresh and
    // the transitions are read in the shape the wizard writes them; other
    // shapes leave those fields empty. Not mapped: the companion's og:url
    // (which follows the canonical link).
    TMetaTagValues metaValues;
    THeadTagValues headValues;
    std::string ogTitle;
    std::string ogDescription;

    // The head could not be read in full: its parse ran past the reader's
    // processor time or memory (markup nested many thousands deep), or it
    // was cancelled. Nothing of the page was read then, and it cannot be
    // changed safely.
    bool cutShort = false;
    bool cancelled = false;

    TDecodedPage decoded; // the whole page, or only as far as the head needs (see TPageReadLimits)
    std::size_t fileSize = 0;
    std::string lineEnding = "\n"; // the file's first line ending, LF when it has none

    // The used element of a key, or null.
    const TPageElement *find(const TPageTagKey &key) const;
};

// How a key's kind reads before its name in a note, e.g. "meta name=" or
// "title".
const char *PageTagKindText(PageTagKind kind);

// What one page may cost the reader. The parser's time and memory grow
// with the square of how deep markup nests before the head is over, so a
// page of a few hundred kilobytes could take minutes and gigabytes; past
// these bounds its read is cut short.
struct TPageReadLimits
{
    // Processor time of the parse: a page's own share grows with its size,
    // as what the parser does in linear time does, up to a ceiling.
    double seconds = 1;
    double secondsPerMegabyte = 0.5;
    double mostSeconds = 10;
    std::size_t parserBytes = std::size_t(512) << 20;
    const std::atomic<bool> *cancel = nullptr; // set: the read stops soon, cut short
    // Decode and keep only as much of the page as its head needs, rather
    // than the whole page (which a window shows and a splice copies).
    bool headOnly = false;
};

TPageRead ReadPage(std::string_view bytes);
TPageRead ReadPage(std::string_view bytes, const TPageReadLimits &limits);
// The same, read in the encoding the user chose rather than the one sniffed.
TPageRead ReadPage(std::string_view bytes, PageEncoding chosen);

} // namespace velloran
