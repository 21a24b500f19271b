#include "pagesplice.h"

#include "asciitext.h"
#include "markuptext.h"

#include <algorithm>

namespace velloran {

namespace {

struct Replacement
{
    std::size_t begin; // in the decoded text
    std::size_t end;
    std::string text; // UTF-8
};

bool isLineBreak(char c)
{
    return c == '\r' || c == '\n';
}

// A parser reads U+0000, the other controls but tab, LF, FF and CR, and
// the noncharacters as U+FFFD (raw or as references), and references to
// U+0080-U+009F as windows-1252 characters: no page can hold them.
bool writable(const std::string &value)
{
    if (!IsValidUtf8(value))
        return false;
    for (std::size_t i = 0; i < value.size();) {
        char32_t cp;
        const std::size_t length = DecodeUtf8(value, i, cp);
        if (length == 0)
            return false;
        i += length;
        const bool control = (cp < 0x20 && cp != '\t' && cp != '\n' && cp != '\f' && cp != '\r')
                             || (cp >= 0x7F && cp < 0xA0);
        const bool nonCharacter = (cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFE) == 0xFFFE;
        if (control || nonCharacter)
            return false;
    }
    return true;
}

// Line breaks become references so that each element keeps to its line
// (and a parser would read a raw CR as LF).
std::string escaped(const std::string &value, bool attribute)
{
    std::string out;
    out.reserve(value.size());
    AppendMarkupText(out, value, attribute ? MarkupPlace::Attribute : MarkupPlace::Text);
    return out;
}

std::string newElement(const TPageEdit &edit, const std::string &voidClose)
{
    const std::string value = escaped(edit.value, edit.key.kind != PageTagKind::Title);
    const std::string name = escaped(edit.key.name, true);
    switch (edit.key.kind) {
    case PageTagKind::Title:
        return "<title>" + value + "</title>";
    case PageTagKind::MetaName:
        return "<meta name=\"" + name + "\" content=\"" + value + '"' + voidClose;
    case PageTagKind::HttpEquiv: {
        // Spelt as the wizard writes them.
        const THeadTagRow *row = HeadTagRowOf(edit.key);
        const std::string equiv = row && *row->spelling ? row->spelling : name;
        return "<meta http-equiv=\"" + equiv + "\" content=\"" + value + '"' + voidClose;
    }
    case PageTagKind::Property:
        return "<meta property=\"" + name + "\" content=\"" + value + '"' + voidClose;
    case PageTagKind::Link:
        return "<link rel=\"" + name + "\" href=\"" + value + '"' + voidClose;
    case PageTagKind::Charset:
        break;
    }
    return {};
}

std::string indentBefore(const std::string &text, std::size_t at)
{
    std::size_t start = at;
    while (start > 0 && (text[start - 1] == ' ' || text[start - 1] == '\t'))
        --start;
    if (start > 0 && !isLineBreak(text[start - 1]))
        return {};
    return text.substr(start, at - start);
}

std::string lineEndingAfter(const TPageRead &read, std::size_t at)
{
    const std::string &text = read.decoded.text;
    const std::size_t eol = text.find_first_of("\r\n", at);
    if (eol == std::string::npos)
        return read.lineEnding;
    return text.compare(eol, 2, "\r\n") == 0 ? "\r\n" : text.substr(eol, 1);
}

// The element with its indentation and line ending when nothing else
// shares its line.
TByteRange removalRange(const std::string &text, TByteRange range)
{
    std::size_t start = range.begin;
    while (start > 0 && (text[start - 1] == ' ' || text[start - 1] == '\t'))
        --start;
    std::size_t end = range.end;
    while (end < text.size() && (text[end] == ' ' || text[end] == '\t'))
        ++end;
    if ((start > 0 && !isLineBreak(text[start - 1])) || (end < text.size() && !isLineBreak(text[end])))
        return range;
    if (text.compare(end, 2, "\r\n") == 0)
        end += 2;
    else if (end < text.size())
        ++end;
    return {start, end};
}

// The elements HTML keeps in the head (its "in head" insertion mode), and
// comments; any other element there begins the body in browsers.
bool isHeadContent(const std::string &what)
{
    static const char *const names[] = {"base",   "basefont", "bgsound",  "link",  "meta",     "noframes",
                                        "script", "style",    "template", "title", "noscript", "comment"};
    return std::find(std::begin(names), std::end(names), what) != std::end(names);
}

bool keepsAscii(PageEncoding encoding)
{
    return encoding != PageEncoding::Utf16Le && encoding != PageEncoding::Utf16Be;
}

bool isAscii(const std::string &bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return (c & 0x80) == 0; });
}

TPageSplice failed(std::string problem)
{
    TPageSplice result;
    result.problem = std::move(problem);
    return result;
}

} // namespace

TPageSplice SplicePage(std::string_view bytes, const TPageRead &read, const std::vector<TPageEdit> &edits)
{
    if (!read.ok)
        return failed(read.encoding.problem.empty() ? "the page was not read" : read.encoding.problem);
    if (read.cutShort)
        return failed("the page's head nests too deep to be read in full");
    if (bytes.size() != read.fileSize)
        return failed("the page changed since it was read");
    const std::string &text = read.decoded.text;

    std::vector<TPageEdit> removals;
    for (const TPageEdit &edit : edits) {
        if (edit.remove)
            removals.push_back(edit);
    }
    auto removed = [&removals](const TPageTagKey &key) {
        return std::any_of(removals.begin(), removals.end(), [&key](const TPageEdit &e) { return e.key == key; });
    };

    // New elements follow the character set declaration, else the head's
    // last element that stays. What the file leaves open (a comment, a
    // script or a title running to the end) would swallow them.
    const auto closed = [&text](const TByteRange &range) {
        return range.end > range.begin && text[range.end - 1] == '>';
    };
    // Browsers end the head at the first element that does not belong
    // there, which the parser here may still have put in it: what follows
    // is the body's.
    std::size_t bodyFrom = text.size();
    for (const TPageKept &k : read.kept) {
        if (!isHeadContent(k.what))
            bodyFrom = std::min(bodyFrom, k.textRange.begin);
    }
    const auto inHead = [&bodyFrom](const TByteRange &range) { return range.end <= bodyFrom; };
    const TPageElement *charset = read.find({PageTagKind::Charset, {}});
    bool hasAnchor = false;
    TByteRange anchor;
    if (charset && closed(charset->textRange) && inHead(charset->textRange)) {
        hasAnchor = true;
        anchor = charset->textRange;
    } else {
        for (const TPageElement &e : read.elements) {
            if (!removed(e.key) && closed(e.textRange) && inHead(e.textRange)
                && (!hasAnchor || e.textRange.end > anchor.end))
                anchor = e.textRange, hasAnchor = true;
        }
        for (const TPageKept &k : read.kept) {
            if (closed(k.textRange) && inHead(k.textRange) && (!hasAnchor || k.textRange.end > anchor.end))
                anchor = k.textRange, hasAnchor = true;
        }
    }
    const std::size_t insertAt = hasAnchor ? anchor.end : read.headText.begin;
    const std::string eol = lineEndingAfter(read, insertAt);
    const std::string indent = hasAnchor ? indentBefore(text, anchor.begin) : std::string();
    const std::string voidClose = hasAnchor && anchor.end - anchor.begin >= 2
                                          && text.compare(anchor.end - 2, 2, "/>") == 0
                                      ? " />"
                                      : ">";

    std::vector<Replacement> replacements;
    std::string inserted;
    for (const TPageEdit &edit : edits) {
        if (edit.key.kind == PageTagKind::Charset)
            return failed("the character set declaration is not changed here");
        if (!IsPageTagOfInterest(edit.key))
            return failed("not an element of the head this writes");
        if (edit.remove) {
            for (const TPageElement &e : read.elements) {
                if (e.key == edit.key) {
                    // The rest of the file would go with it.
                    if (!e.closed)
                        return failed("the title has no end tag");
                    const TByteRange range = removalRange(text, e.textRange);
                    replacements.push_back({range.begin, range.end, {}});
                }
            }
            continue;
        }
        if (!writable(edit.value))
            return failed("the value holds characters a page cannot hold");
        if (const TPageElement *e = read.find(edit.key)) {
            if (e->hasValue && e->value == edit.value)
                continue;
            if (!e->closed)
                return failed("the title has no end tag");
            const bool attribute = e->key.kind != PageTagKind::Title;
            std::string value = escaped(edit.value, attribute);
            if (attribute)
                value = e->valuePrefix + '"' + value + '"';
            replacements.push_back({e->valueRange.begin, e->valueRange.end, std::move(value)});
            continue;
        }
        const std::string element = newElement(edit, voidClose);
        if (hasAnchor || insertAt > 0)
            inserted += eol + indent + element;
        else
            inserted += element + eol;
    }
    if (!inserted.empty())
        replacements.push_back({insertAt, insertAt, std::move(inserted)});

    std::stable_sort(replacements.begin(), replacements.end(), [](const Replacement &a, const Replacement &b) {
        return a.begin != b.begin ? a.begin < b.begin : a.end < b.end;
    });
    // A key removed twice lists its ranges twice.
    replacements.erase(std::unique(replacements.begin(), replacements.end(),
                                   [](const Replacement &a, const Replacement &b) {
                                       return a.begin == b.begin && a.end == b.end && a.text.empty() && b.text.empty()
                                              && a.begin != a.end;
                                   }),
                       replacements.end());
    for (std::size_t i = 1; i < replacements.size(); ++i) {
        if (replacements[i].begin < replacements[i - 1].end)
            return failed("two edits change the same element");
    }

    const TFileOffsets &map = read.decoded.fileOffset;
    auto assemble = [&](bool asReferences) {
        TPageSplice result;
        std::size_t cursor = 0;
        for (const Replacement &r : replacements) {
            const std::size_t begin = map[r.begin], end = map[r.end];
            result.bytes.append(bytes.substr(cursor, begin - cursor));
            const std::size_t writtenBegin = result.bytes.size();
            result.bytes += asReferences ? EncodeAsReferences(r.text) : EncodeForPage(r.text, read.encoding.encoding);
            result.replaced.push_back({begin, end});
            result.written.push_back({writtenBegin, result.bytes.size()});
            cursor = end;
        }
        result.bytes.append(bytes.substr(cursor));
        return result;
    };
    // A page the user chose to read in another encoding than browsers
    // find is still read by browsers as they find it: what is written must
    // read the same both ways, and references are read alike by every
    // encoding that keeps ASCII as it is.
    const bool chosen = read.encoding.rule == EncodingRule::Chosen;
    const TPageEncoding found = chosen ? SniffEncoding(bytes) : read.encoding;
    const bool readAlike = found.encoding == read.encoding.encoding;
    if (chosen && !readAlike && (!keepsAscii(found.encoding) || !keepsAscii(read.encoding.encoding)))
        return failed("the page is read in " + std::string(EncodingName(read.encoding.encoding)) + " but browsers read it in "
                      + EncodingName(found.encoding) + ", and no change can be written that both read alike");
    if (!read.encoding.writable || !found.writable)
        return failed("the page is read in " + std::string(EncodingName(found.encoding))
                      + " but not written in it: a byte written where the page has shifted to another character set "
                        "would mean something else there");
    // Where browsers guess the encoding, every new character outside ASCII
    // goes in as a reference, which adds no byte they weigh.
    TPageSplice result = assemble((chosen && !readAlike) || found.guessed);
    if (found.guessed)
        result.note = "Where the encoding is not declared, nothing is written that changes how browsers read the page: "
                      "characters outside ASCII are written as character references.";

    TPageEncoding after = SniffEncoding(result.bytes);
    if (found.rule == EncodingRule::Declaration
        && (after.rule != EncodingRule::Declaration || after.label != found.label))
        return failed("the change would move the character set declaration past the first 1024 bytes");
    // A page that no longer has a byte outside ASCII reads the same in any
    // encoding, so UTF-8 now is no change.
    const bool guessed = found.rule == EncodingRule::Fallback || found.rule == EncodingRule::Detected;
    if (guessed && after.encoding != found.encoding && !isAscii(result.bytes)) {
        // The guess rests on the page's bytes, and new letters can tip it.
        // As references they add no byte the detector weighs.
        const std::string note = result.note;
        result = assemble(true);
        result.note = note;
        after = SniffEncoding(result.bytes);
    }
    const bool asciiNow = guessed && isAscii(result.bytes);
    if (after.encoding != found.encoding && !asciiNow)
        return failed("the change would alter how the page's encoding is read");
    // Markup broken in ways the placement rules do not foresee could still
    // read the new bytes otherwise; nothing is written then.
    const TPageRead again = chosen ? ReadPage(result.bytes, read.encoding.encoding) : ReadPage(result.bytes);
    for (const TPageEdit &edit : edits) {
        const TPageElement *e = again.find(edit.key);
        if (edit.remove ? e != nullptr : (!e || e->value != edit.value))
            return failed("the page's markup would not read the change back");
    }
    result.ok = true;
    return result;
}

} // namespace velloran
