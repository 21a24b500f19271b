#include "pagereader.h"

#include "asciitext.h"

#include <gumbo.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <ctime>
#include <map>
#include <unordered_map>

namespace velloran {

namespace {

using ascii::lowerTrimmed;

const GumboAttribute *attributeOf(const GumboElement &element, const char *name)
{
    return gumbo_get_attribute(&element.attributes, name);
}

bool hasToken(const std::string &list, const std::string &token)
{
    std::size_t pos = 0;
    while (pos < list.size()) {
        const std::size_t end = std::min(list.find_first_of(" \t\n\f\r", pos), list.size());
        if (list.compare(pos, end - pos, token) == 0)
            return true;
        pos = end + 1;
    }
    return false;
}

// The elements the page itself wrote; those the parser implied have no tag text.
bool fromSource(const GumboNode *node)
{
    return node->type == GUMBO_NODE_ELEMENT && node->v.element.original_tag.length > 0;
}

struct Reader
{
    const std::string &text;
    TPageRead &out;

    std::size_t offsetOf(const char *data) const { return std::size_t(data - text.data()); }

    std::size_t elementEnd(const GumboElement &e) const
    {
        if (e.original_end_tag.length > 0)
            return offsetOf(e.original_end_tag.data) + e.original_end_tag.length;
        std::size_t end = offsetOf(e.original_tag.data) + e.original_tag.length;
        for (unsigned i = 0; i < e.children.length; ++i) {
            const auto *child = static_cast<const GumboNode *>(e.children.data[i]);
            if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_WHITESPACE
                || child->type == GUMBO_NODE_CDATA || child->type == GUMBO_NODE_COMMENT) {
                const GumboStringPiece &o = child->v.text.original_text;
                if (o.length > 0)
                    end = std::max(end, offsetOf(o.data) + o.length);
            } else if (fromSource(child)) {
                end = std::max(end, elementEnd(child->v.element));
            }
        }
        return end;
    }

    bool keyOf(const GumboElement &e, TPageTagKey &key, const GumboAttribute *&valueAttribute) const
    {
        valueAttribute = nullptr;
        if (e.tag == GUMBO_TAG_TITLE) {
            key = {PageTagKind::Title, {}};
            return true;
        }
        if (e.tag == GUMBO_TAG_LINK) {
            const GumboAttribute *rel = attributeOf(e, "rel");
            if (rel && hasToken(lowerTrimmed(rel->value), "canonical")) {
                key = {PageTagKind::Link, "canonical"};
                valueAttribute = attributeOf(e, "href");
                return true;
            }
            return false;
        }
        if (e.tag != GUMBO_TAG_META)
            return false;
        valueAttribute = attributeOf(e, "content");
        if (const GumboAttribute *charset = attributeOf(e, "charset")) {
            key = {PageTagKind::Charset, {}};
            valueAttribute = charset;
            return true;
        }
        if (const GumboAttribute *equiv = attributeOf(e, "http-equiv")) {
            const std::string name = lowerTrimmed(equiv->value);
            if (name == "content-type") {
                key = {PageTagKind::Charset, {}};
                return true;
            }
            key = {PageTagKind::HttpEquiv, name};
        } else if (const GumboAttribute *name = attributeOf(e, "name")) {
            key = {PageTagKind::MetaName, lowerTrimmed(name->value)};
        } else if (const GumboAttribute *property = attributeOf(e, "property")) {
            key = {PageTagKind::Property, lowerTrimmed(property->value)};
        } else {
            return false;
        }
        return IsPageTagOfInterest(key);
    }

    void element(const GumboNode *node)
    {
        const GumboElement &e = node->v.element;
        const std::size_t begin = offsetOf(e.original_tag.data);
        const std::size_t end = elementEnd(e);
        TPageTagKey key;
        const GumboAttribute *valueAttribute = nullptr;
        if (!keyOf(e, key, valueAttribute)) {
            out.kept.push_back({gumbo_normalized_tagname(e.tag), {begin, end}, {begin, end}});
            if (out.kept.back().what.empty())
                out.kept.back().what = std::string(e.original_tag.data, e.original_tag.length);
            return;
        }
        TPageElement item;
        item.key = key;
        item.textRange = {begin, end};
        for (unsigned i = 0; i < e.attributes.length; ++i) {
            const auto *a = static_cast<const GumboAttribute *>(e.attributes.data[i]);
            item.attributes.emplace_back(a->name, a->value);
        }
        if (key.kind == PageTagKind::Title) {
            const std::size_t content = begin + e.original_tag.length;
            item.closed = e.original_end_tag.length > 0;
            item.valueRange = {content, item.closed ? offsetOf(e.original_end_tag.data) : end};
            for (unsigned i = 0; i < e.children.length; ++i) {
                const auto *child = static_cast<const GumboNode *>(e.children.data[i]);
                if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_WHITESPACE)
                    item.value += child->v.text.text;
            }
            item.hasValue = true;
        } else if (key.kind == PageTagKind::Charset && !attributeOf(e, "charset")) {
            if (valueAttribute) {
                // Only the label inside the content is the value here.
                const std::string content = lowerTrimmed(valueAttribute->value);
                const std::size_t at = content.find("charset=");
                item.value = at == std::string::npos ? std::string() : content.substr(at + 8);
                item.hasValue = !item.value.empty();
            }
        } else if (valueAttribute) {
            item.value = valueAttribute->value;
            item.hasValue = true;
            const GumboStringPiece &v = valueAttribute->original_value;
            // The parser points the value of a bare name at the name.
            if (v.length > 0 && v.data != valueAttribute->original_name.data) {
                item.valueRange = {offsetOf(v.data), offsetOf(v.data) + v.length};
            } else {
                // A bare attribute name: its value is written after it.
                const GumboStringPiece &n = valueAttribute->original_name;
                item.valueRange = {offsetOf(n.data), offsetOf(n.data) + n.length};
                item.valuePrefix = std::string(n.data, n.length) + '=';
            }
        }
        if (key.kind != PageTagKind::Title && key.kind != PageTagKind::Charset && !valueAttribute) {
            // A missing value attribute goes before the tag's closing, and
            // before a self-closing slash that stands apart from the attributes.
            std::size_t close = begin + e.original_tag.length - 1;
            if (close - begin >= 2 && text[close - 1] == '/'
                && (text[close - 2] == '"' || text[close - 2] == '\'' || text[close - 2] == ' '))
                --close;
            item.valueRange = {close, close};
            item.valuePrefix = key.kind == PageTagKind::Link ? " href=" : " content=";
        }
        out.elements.push_back(std::move(item));
    }

    void headChildren(const GumboNode *head, std::size_t &lastEnd)
    {
        const GumboVector &children = head->v.element.children;
        for (unsigned i = 0; i < children.length; ++i) {
            const auto *child = static_cast<const GumboNode *>(children.data[i]);
            if (child->type == GUMBO_NODE_COMMENT) {
                const GumboStringPiece &o = child->v.text.original_text;
                const std::size_t begin = offsetOf(o.data);
                out.kept.push_back({"comment", {begin, begin + o.length}, {begin, begin + o.length}});
                lastEnd = std::max(lastEnd, begin + o.length);
            } else if (fromSource(child)) {
                element(child);
                lastEnd = std::max(lastEnd, elementEnd(child->v.element));
            }
        }
    }
};

std::size_t afterDoctype(const std::string &text)
{
    std::size_t pos = 0;
    for (;;) {
        while (
            pos < text.size()
            && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\n' || text[pos] == '\r' || text[pos] == '\f'))
            ++pos;
        if (text.compare(pos, 4, "<!--") == 0) {
            const std::size_t end = text.find("-->", pos + 4);
            if (end == std::string::npos)
                return 0;
            pos = end + 3;
            continue;
        }
        if (lowerTrimmed(text.substr(pos, 9)) == "<!doctype") {
            const std::size_t end = text.find('>', pos);
            return end == std::string::npos ? 0 : end + 1;
        }
        return 0;
    }
}

// "revealTrans(Transition=N,Duration=D.000)", as the wizard writes it.
bool readTransition(const std::string &content, int &position, std::string &duration)
{
    const std::string opening = "revealTrans(Transition=", separator = ",Duration=", closing = ".000)";
    if (content.compare(0, opening.size(), opening) != 0 || content.size() < opening.size() + closing.size()
        || content.compare(content.size() - closing.size(), closing.size(), closing) != 0)
        return false;
    const std::size_t comma = content.find(separator, opening.size());
    if (comma == std::string::npos || comma == opening.size() || comma - opening.size() > 2)
        return false;
    int number = 0;
    for (std::size_t i = opening.size(); i < comma; ++i) {
        if (content[i] < '0' || content[i] > '9')
            return false;
        number = number * 10 + (content[i] - '0');
    }
    if (number + 1 >= int(TransitionEntries().size()))
        return false;
    position = number + 1;
    duration = content.substr(comma + separator.size(), content.size() - closing.size() - comma - separator.size());
    return true;
}

void mapValues(TPageRead &page)
{
    TMetaTagValues &m = page.metaValues;
    m.refreshtime.clear();
    m.languagefield.clear();
    m.robotsfield.clear();
    m.revisitfield.clear();
    m.ratingfield.clear();
    m.transtime1.clear();
    m.transtime2.clear();
    THeadTagValues &h = page.headValues;
    h.contenttype.clear();
    h.cardsize.clear();
    h.viewport = false;
    auto value = [&page](PageTagKind kind, const char *name) -> std::string {
        const TPageElement *e = page.find({kind, name});
        return e ? e->value : std::string();
    };
    m.keywordsfield = value(PageTagKind::MetaName, "keywords");
    m.descriptionfield = value(PageTagKind::MetaName, "description");
    m.languagefield = value(PageTagKind::MetaName, "language");
    m.robotsfield = value(PageTagKind::MetaName, "robots");
    // The wizard writes the image switch as this suffix of the robots line.
    const std::string noImages = ", NOIMAGEINDEX";
    if (m.robotsfield.size() >= noImages.size()
        && m.robotsfield.compare(m.robotsfield.size() - noImages.size(), noImages.size(), noImages) == 0) {
        m.robotsfield.resize(m.robotsfield.size() - noImages.size());
        m.indeximages = true;
    }
    m.revisitfield = value(PageTagKind::MetaName, "revisit-after");
    m.authorfield = value(PageTagKind::MetaName, "author");
    m.ratingfield = value(PageTagKind::MetaName, "rating");
    m.copyrightfield = value(PageTagKind::MetaName, "copyright");
    // "delay;URL=address", as the wizard writes it.
    const std::string refresh = value(PageTagKind::HttpEquiv, "refresh");
    const std::size_t url = refresh.find(";URL=");
    if (url != std::string::npos) {
        m.refreshtime = refresh.substr(0, url);
        m.refreshurl = refresh.substr(url + 5);
    }
    int position = 0;
    std::string duration;
    if (readTransition(value(PageTagKind::HttpEquiv, "page-enter"), position, duration)) {
        m.transenabled = true;
        m.transentindex = position;
        m.transent = TransitionEntries()[std::size_t(position)];
        m.transtime1 = duration;
    }
    if (readTransition(value(PageTagKind::HttpEquiv, "page-exit"), position, duration)) {
        m.transenabled = true;
        m.transexitindex = position;
        m.transexit = TransitionEntries()[std::size_t(position)];
        m.transtime2 = duration;
    }

    h.title = value(PageTagKind::Title, "");
    h.canonical = value(PageTagKind::Link, "canonical");
    h.image = value(PageTagKind::Property, "og:image");
    h.imagealt = value(PageTagKind::Property, "og:image:alt");
    h.sitename = value(PageTagKind::Property, "og:site_name");
    h.contenttype = value(PageTagKind::Property, "og:type");
    h.cardsize = value(PageTagKind::MetaName, "twitter:card");
    h.themecolour = value(PageTagKind::MetaName, "theme-color");
    h.viewport = page.find({PageTagKind::MetaName, "viewport"}) != nullptr;
    h.description = m.descriptionfield;
    page.ogTitle = value(PageTagKind::Property, "og:title");
    page.ogDescription = value(PageTagKind::Property, "og:description");
}

// The end of the first `<body` start tag's ">" in the text, or 0 when there
// is none: only a candidate, the parser decides whether it is one.
std::size_t afterBodyStartTag(const std::string &text)
{
    for (std::size_t at = text.find('<'); at != std::string::npos; at = text.find('<', at + 1)) {
        if (!ascii::startsWithNoCase(text, at + 1, "body") || at + 5 >= text.size())
            continue;
        const char next = text[at + 5];
        if (!ascii::isSpace(next) && next != '>' && next != '/')
            continue;
        const std::size_t close = text.find('>', at + 5);
        return close == std::string::npos ? 0 : close + 1;
    }
    return 0;
}

double processorSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Gumbo cannot be told to stop, and deep markup costs it time and memory
// with the square of its depth. Every block it allocates comes from here:
// past the page's time or memory, or once cancelled, the parse is left by
// a long jump out of the allocator (only gumbo's C frames lie between) and
// all its blocks are freed together.
struct ParseGuard
{
    struct alignas(std::max_align_t) Block
    {
        Block *prev;
        Block *next;
        std::size_t size;
    };

    std::jmp_buf escape;
    GumboOptions options = kGumboDefaultOptions;
    double deadline = 0;
    std::size_t limit = 0;
    const std::atomic<bool> *cancel = nullptr;
    std::size_t live = 0;
    unsigned calls = 0;
    Block *blocks = nullptr;
    bool stopped = false;
    bool cancelled = false;

    ParseGuard(const TPageReadLimits &limits, std::size_t pageBytes)
        : deadline(processorSeconds()
                   + std::min(limits.mostSeconds, limits.seconds + limits.secondsPerMegabyte * double(pageBytes) / 1e6))
        , limit(limits.parserBytes)
        , cancel(limits.cancel)
    {
        options.allocator = &ParseGuard::allocate;
        options.deallocator = &ParseGuard::deallocate;
        options.userdata = this;
        // The parser's error list keeps the stack of open elements with
        // each error: with deep markup that list is the quadratic part of
        // its memory, and nothing here shows the errors.
        options.max_errors = 0;
    }
    ParseGuard(const ParseGuard &) = delete;
    ParseGuard &operator=(const ParseGuard &) = delete;
    ~ParseGuard() { releaseAll(); }

    [[noreturn]] void stop(bool byCancel)
    {
        stopped = true;
        cancelled = byCancel;
        std::longjmp(escape, 1);
    }

    static void *allocate(void *userdata, std::size_t size)
    {
        auto *guard = static_cast<ParseGuard *>(userdata);
        // The clock is read now and then: each token allocates, so this
        // is often enough however deep the markup.
        if (++guard->calls % 512 == 0) {
            if (guard->cancel && guard->cancel->load(std::memory_order_relaxed))
                guard->stop(true);
            if (processorSeconds() > guard->deadline)
                guard->stop(false);
        }
        if (size > guard->limit - guard->live)
            guard->stop(false);
        auto *block = static_cast<Block *>(std::malloc(sizeof(Block) + size));
        if (!block)
            guard->stop(false);
        block->prev = nullptr;
        block->next = guard->blocks;
        block->size = size;
        if (guard->blocks)
            guard->blocks->prev = block;
        guard->blocks = block;
        guard->live += size;
        return block + 1;
    }

    static void deallocate(void *userdata, void *pointer)
    {
        if (!pointer)
            return;
        auto *guard = static_cast<ParseGuard *>(userdata);
        Block *block = static_cast<Block *>(pointer) - 1;
        (block->prev ? block->prev->next : guard->blocks) = block->next;
        if (block->next)
            block->next->prev = block->prev;
        guard->live -= block->size;
        std::free(block);
    }

    void releaseAll()
    {
        while (blocks) {
            Block *next = blocks->next;
            std::free(blocks);
            blocks = next;
        }
        live = 0;
    }

    // The first `length` bytes parsed, or null when the parse was stopped.
    GumboOutput *parse(const std::string &text, std::size_t length)
    {
        if (stopped)
            return nullptr;
        if (setjmp(escape) != 0) {
            releaseAll();
            return nullptr;
        }
        return gumbo_parse_with_options(&options, text.data(), length);
    }

    void destroy(GumboOutput *output) { gumbo_destroy_output(&options, output); }
};

// Text a parser reads at most this far past a token before it has the
// token: a named character reference, "<!DOCTYPE", an incomplete character
// at the end of a decoded prefix.
constexpr std::size_t kLookahead = 64;

// The head is complete once the body (or a frameset) is made: from then
// on even a <meta> goes into the body. A parse of a prefix has the whole
// page's head when the token that made the body began well before the end
// of the prefix, as the tokens up to it are the same then; one made at the
// prefix's end was made by its end.
bool headCompleteBefore(const GumboOutput *output, std::size_t cut)
{
    const GumboVector &children = output->root->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) {
        const auto *child = static_cast<const GumboNode *>(children.data[i]);
        if (child->type == GUMBO_NODE_ELEMENT
            && (child->v.element.tag == GUMBO_TAG_BODY || child->v.element.tag == GUMBO_TAG_FRAMESET))
            return child->v.element.start_pos.offset + kLookahead <= cut;
    }
    return false;
}

// Nothing goes into the head once the body has begun (in the body, even a
// <meta> is the body's), so a page is parsed only up to its body's start
// tag, which spares parsing a long body. That holds only when the parser,
// given that much, made the body from that very tag: else the tag was in a
// comment, a script or an attribute, or the body began before it. Then
// ever longer prefixes are parsed until one has the whole head, so that
// markup after the head, however deep, costs little. `usable` is how much
// of `text` reads as the page does (all of it when `whole`, the page's
// whole text), `tried` how far a shorter text was parsed without finding
// the head's end; null when no prefix had the head or the guard stopped.
GumboOutput *parseThroughHead(const std::string &text, std::size_t usable, bool whole, std::size_t tried,
                              ParseGuard &guard)
{
    const std::size_t cut = afterBodyStartTag(text);
    if (cut > 0 && cut < text.size() && cut <= usable) {
        GumboOutput *output = guard.parse(text, cut);
        if (!output)
            return nullptr;
        const GumboVector &children = output->root->v.element.children;
        for (unsigned i = 0; i < children.length; ++i) {
            const auto *child = static_cast<const GumboNode *>(children.data[i]);
            if (child->type == GUMBO_NODE_ELEMENT && child->v.element.tag == GUMBO_TAG_BODY) {
                const GumboStringPiece &tag = child->v.element.original_tag;
                if (tag.length > 0 && tag.data + tag.length == text.data() + cut)
                    return output;
            }
        }
        guard.destroy(output);
    }
    for (std::size_t prefix = 8 * 1024; prefix < usable; prefix *= 4) {
        if (prefix <= tried)
            continue;
        GumboOutput *output = guard.parse(text, prefix);
        if (!output)
            return nullptr;
        if (headCompleteBefore(output, prefix))
            return output;
        guard.destroy(output);
    }
    GumboOutput *output = guard.parse(text, whole ? text.size() : usable);
    if (output && !whole && !headCompleteBefore(output, usable)) {
        guard.destroy(output);
        return nullptr;
    }
    return output;
}

} // namespace

const TPageElement *TPageRead::find(const TPageTagKey &key) const
{
    for (const TPageElement &e : elements) {
        if (e.used && e.key == key)
            return &e;
    }
    return nullptr;
}

const char *PageTagKindText(PageTagKind kind)
{
    switch (kind) {
    case PageTagKind::Title:
        return "title";
    case PageTagKind::MetaName:
        return "meta name=";
    case PageTagKind::HttpEquiv:
        return "meta http-equiv=";
    case PageTagKind::Property:
        return "meta property=";
    case PageTagKind::Link:
        return "link rel=";
    case PageTagKind::Charset:
        return "character set declaration";
    }
    return "";
}

bool IsPageTagOfInterest(const TPageTagKey &key)
{
    static const char *const names[] = {"keywords", "description", "language",  "robots",   "revisit-after",
                                        "author",   "rating",      "copyright", "viewport", "theme-color"};
    switch (key.kind) {
    case PageTagKind::Title:
    case PageTagKind::Charset:
        return true;
    case PageTagKind::MetaName:
        return std::find(std::begin(names), std::end(names), key.name) != std::end(names)
               || key.name.compare(0, 8, "twitter:") == 0;
    case PageTagKind::HttpEquiv:
        return key.name == "refresh" || key.name == "page-enter" || key.name == "page-exit";
    case PageTagKind::Property:
        return key.name.compare(0, 3, "og:") == 0 && key.name.size() > 3;
    case PageTagKind::Link:
        return key.name == "canonical";
    }
    return false;
}

namespace {

TPageRead readPageIn(std::string_view bytes, const TPageEncoding &encoding, const TPageReadLimits &limits)
{
    TPageRead page;
    page.fileSize = bytes.size();
    page.encoding = encoding;
    if (page.encoding.refused)
        return page;
    ParseGuard guard(limits, bytes.size());
    GumboOutput *output = nullptr;
    std::size_t tried = 0;
    // Only a prefix when the head is all that is wanted: four times as
    // much each time the head runs on past it.
    for (std::size_t prefix = limits.headOnly ? 64 * 1024 : bytes.size();; prefix *= 4) {
        const bool whole = prefix >= bytes.size();
        page.decoded = DecodePage(whole ? bytes : bytes.substr(0, prefix), page.encoding);
        // The last few characters of a prefix may decode otherwise once
        // the bytes after them follow.
        const std::size_t size = page.decoded.text.size();
        const std::size_t usable = whole ? size : size - std::min<std::size_t>(size, 16);
        output = parseThroughHead(page.decoded.text, usable, whole, tried, guard);
        if (output || whole || guard.stopped)
            break;
        tried = usable;
    }
    if (!output) {
        page.cutShort = true;
        page.cancelled = guard.cancelled;
        page.ok = true;
        return page;
    }
    const std::string &text = page.decoded.text;
    const std::size_t eol = text.find_first_of("\r\n");
    if (eol != std::string::npos)
        page.lineEnding = text.compare(eol, 2, "\r\n") == 0 ? "\r\n" : text.substr(eol, 1);

    Reader reader{text, page};
    const GumboNode *html = output->root;
    const GumboNode *head = nullptr;
    for (unsigned i = 0; i < html->v.element.children.length; ++i) {
        const auto *child = static_cast<const GumboNode *>(html->v.element.children.data[i]);
        if (child->type == GUMBO_NODE_ELEMENT && child->v.element.tag == GUMBO_TAG_HEAD) {
            head = child;
            break;
        }
    }
    std::size_t begin;
    if (head && head->v.element.original_tag.length > 0) {
        page.hasHeadStartTag = true;
        begin = reader.offsetOf(head->v.element.original_tag.data) + head->v.element.original_tag.length;
    } else if (html->v.element.original_tag.length > 0) {
        begin = reader.offsetOf(html->v.element.original_tag.data) + html->v.element.original_tag.length;
    } else {
        begin = afterDoctype(text);
    }
    std::size_t end = begin;
    if (head)
        reader.headChildren(head, end);
    if (head && head->v.element.original_end_tag.length > 0) {
        page.hasHeadEndTag = true;
        end = reader.offsetOf(head->v.element.original_end_tag.data);
    }
    guard.destroy(output);

    const TFileOffsets &map = page.decoded.fileOffset;
    page.headText = {begin, std::max(begin, end)};
    page.headContent = {map[begin], map[std::max(begin, end)]};
    for (TPageElement &e : page.elements)
        e.source = {map[e.textRange.begin], map[e.textRange.end]};
    for (TPageKept &k : page.kept)
        k.source = {map[k.source.begin], map[k.source.end]};

    // A head may hold thousands of distinct og: and twitter: names.
    std::vector<std::pair<const TPageTagKey *, int>> counts;
    std::unordered_map<TPageTagKey, std::size_t, TPageTagKeyHash> countOf;
    for (TPageElement &e : page.elements) {
        const auto [found, first] = countOf.emplace(e.key, counts.size());
        if (first) {
            e.used = true;
            counts.emplace_back(&e.key, 1);
        } else {
            ++counts[found->second].second;
        }
    }
    for (const auto &[key, count] : counts) {
        if (count > 1)
            page.duplicates.push_back(std::string(PageTagKindText(key->kind)) + key->name + ": "
                                      + std::to_string(count) + " elements, the first is used");
    }
    mapValues(page);
    page.ok = true;
    return page;
}

} // namespace

TPageRead ReadPage(std::string_view bytes)
{
    return readPageIn(bytes, SniffEncoding(bytes), {});
}

TPageRead ReadPage(std::string_view bytes, const TPageReadLimits &limits)
{
    return readPageIn(bytes, SniffEncoding(bytes), limits);
}

TPageRead ReadPage(std::string_view bytes, PageEncoding chosen)
{
    return readPageIn(bytes, ChooseEncoding(bytes, chosen), {});
}

} // namespace velloran
