#include "pagereader.h"

#include "asciitext.h"

#include <gumbo.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <ctime>
#include <cstring>
#include <map>
#include <unordered_map>

namespace velloran {

namespace {

using ascii::lowerTrimmed;

const GumboAttribute *attributeOf(const GumboElement &element, const char *name)
{
    return gumbo_get_attribute(&element.attributes, name);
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
            if (!rel)
                return false;
            // The first of its link types that the table knows names it.
            const std::string types = lowerTrimmed(rel->value);
            std::size_t pos = 0;
            while (pos < types.size()) {
                const std::size_t end = std::min(types.find_first_of(" \t\n\f\r", pos), types.size());
                key = {PageTagKind::Link, types.substr(pos, end - pos)};
                if (end > pos && IsPageTagOfInterest(key)) {
                    valueAttribute = attributeOf(e, "href");
                    return true;
                }
                pos = end + 1;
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
            // Addresses resolve against the first base element with an href.
            const GumboAttribute *href = e.tag == GUMBO_TAG_BASE ? attributeOf(e, "href") : nullptr;
            if (href && !out.hasBase) {
                out.hasBase = true;
                out.baseHref = href->value;
            }
            out.kept.push_back({gumbo_normalized_tagname(e.tag), {begin, end}, {begin, end}});
            if (out.kept.back().what.empty())
                out.kept.back().what = std::string(e.original_tag.data, e.original_tag.length);
            return;
        }
        const TagValue how = HeadTagRowOf(key)->value;
        TPageElement item;
        item.key = key;
        item.textRange = {begin, end};
        for (unsigned i = 0; i < e.attributes.length; ++i) {
            const auto *a = static_cast<const GumboAttribute *>(e.attributes.data[i]);
            item.attributes.emplace_back(a->name, a->value);
        }
        if (how == TagValue::Text) {
            const std::size_t content = begin + e.original_tag.length;
            item.closed = e.original_end_tag.length > 0;
            item.valueRange = {content, item.closed ? offsetOf(e.original_end_tag.data) : end};
            for (unsigned i = 0; i < e.children.length; ++i) {
                const auto *child = static_cast<const GumboNode *>(e.children.data[i]);
                if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_WHITESPACE)
                    item.value += child->v.text.text;
            }
            item.hasValue = true;
        } else if (how == TagValue::Label && !attributeOf(e, "charset")) {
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
        if (how != TagValue::Text && how != TagValue::Label && !valueAttribute) {
            // A missing value attribute goes before the tag's closing, and
            // before a self-closing slash that stands apart from the attributes.
            std::size_t close = begin + e.original_tag.length - 1;
            if (close - begin >= 2 && text[close - 1] == '/'
                && (text[close - 2] == '"' || text[close - 2] == '\'' || text[close - 2] == ' '))
                --close;
            item.valueRange = {close, close};
            item.valuePrefix = how == TagValue::Href ? " href=" : " content=";
        }
        out.elements.push_back(std::move(item));
    }

    // What lies outside the head: the first title element (browsers take
    // it for the document's title wherever it is) and the meta and link
    // elements of interest, which the head's readers pass over there.
    void outsideHead(const GumboNode *root, const GumboNode *head)
    {
        std::vector<const GumboNode *> stack{root};
        while (!stack.empty()) {
            const GumboNode *node = stack.back();
            stack.pop_back();
            if (node == head) {
                const GumboVector &children = head->v.element.children;
                const unsigned headEnds = headEnd(head);
                for (unsigned i = children.length; i-- > headEnds;)
                    stack.push_back(static_cast<const GumboNode *>(children.data[i]));
                continue;
            }
            if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE)
                continue;
            const GumboElement &e = node->v.element;
            if (fromSource(node) && e.tag_namespace == GUMBO_NAMESPACE_HTML
                && (e.tag == GUMBO_TAG_TITLE || e.tag == GUMBO_TAG_META || e.tag == GUMBO_TAG_LINK)) {
                TPageTagKey key;
                const GumboAttribute *valueAttribute = nullptr;
                const std::size_t begin = offsetOf(e.original_tag.data);
                if (e.tag == GUMBO_TAG_TITLE && !out.titleOutsideHead.hasValue) {
                    out.titleOutsideHead.key = {PageTagKind::Title, {}};
                    out.titleOutsideHead.textRange = {begin, elementEnd(e)};
                    for (unsigned i = 0; i < e.children.length; ++i) {
                        const auto *child = static_cast<const GumboNode *>(e.children.data[i]);
                        if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_WHITESPACE)
                            out.titleOutsideHead.value += child->v.text.text;
                    }
                    out.titleOutsideHead.hasValue = true;
                } else if (e.tag != GUMBO_TAG_TITLE && keyOf(e, key, valueAttribute)
                           && key.kind != PageTagKind::Charset) {
                    const std::size_t end = elementEnd(e);
                    out.inBody.push_back({gumbo_normalized_tagname(e.tag), {begin, end}, {begin, end}});
                }
            }
            // Children in reverse, so that they come off the stack in order.
            for (unsigned i = e.children.length; i-- > 0;)
                stack.push_back(static_cast<const GumboNode *>(e.children.data[i]));
        }
    }

    // Where the head ends for browsers among the children the parser gave
    // it: at a menuitem start tag, which this parser keeps in the head, as
    // an old draft of HTML did, and which begins the body for browsers now.
    // What follows it is the body's too, whatever the parser says.
    static unsigned headEnd(const GumboNode *head)
    {
        const GumboVector &children = head->v.element.children;
        for (unsigned i = 0; i < children.length; ++i) {
            const auto *child = static_cast<const GumboNode *>(children.data[i]);
            if (fromSource(child) && child->v.element.tag == GUMBO_TAG_MENUITEM)
                return i;
        }
        return children.length;
    }

    void headChildren(const GumboNode *head, std::size_t &lastEnd)
    {
        const GumboVector &children = head->v.element.children;
        const unsigned headEnds = headEnd(head);
        for (unsigned i = 0; i < headEnds; ++i) {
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

// Where head content goes in a page without html and head tags: after an
// XML declaration and a doctype (and the comments among them), which set
// the page's encoding and its mode; nothing may come ahead of them.
std::size_t afterDoctype(const std::string &text)
{
    std::size_t pos = 0, after = 0;
    for (;;) {
        while (pos < text.size() && ascii::isSpace(text[pos]))
            ++pos;
        if (text.compare(pos, 4, "<!--") == 0) {
            const std::size_t end = text.find("-->", pos + 4);
            if (end == std::string::npos)
                return after;
            pos = end + 3;
            continue;
        }
        // An XML declaration or another processing instruction, which
        // HTML reads as a comment running to the first ">".
        const bool declaration = text.compare(pos, 2, "<?") == 0;
        if (declaration || lowerTrimmed(text.substr(pos, 9)) == "<!doctype") {
            const std::size_t end = text.find('>', pos);
            if (end == std::string::npos)
                return after;
            pos = after = end + 1;
            continue;
        }
        return after;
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
    auto value = [&page](HeadTagId id) -> std::string {
        const TPageElement *e = page.find(KeyOf(id));
        return e ? e->value : std::string();
    };
    m.keywordsfield = value(HeadTagId::Keywords);
    m.descriptionfield = value(HeadTagId::Description);
    m.languagefield = value(HeadTagId::Language);
    m.robotsfield = value(HeadTagId::Robots);
    // The wizard writes the image switch as this suffix of the robots line.
    const std::string noImages = ", NOIMAGEINDEX";
    if (m.robotsfield.size() >= noImages.size()
        && m.robotsfield.compare(m.robotsfield.size() - noImages.size(), noImages.size(), noImages) == 0) {
        m.robotsfield.resize(m.robotsfield.size() - noImages.size());
        m.indeximages = true;
    }
    m.revisitfield = value(HeadTagId::Revisit);
    m.authorfield = value(HeadTagId::Author);
    m.ratingfield = value(HeadTagId::Rating);
    m.copyrightfield = value(HeadTagId::Copyright);
    // "delay;URL=address", as the wizard writes it.
    const std::string refresh = value(HeadTagId::Refresh);
    const std::size_t url = refresh.find(";URL=");
    if (url != std::string::npos) {
        m.refreshtime = refresh.substr(0, url);
        m.refreshurl = refresh.substr(url + 5);
    }
    int position = 0;
    std::string duration;
    if (readTransition(value(HeadTagId::PageEnter), position, duration)) {
        m.transenabled = true;
        m.transentindex = position;
        m.transent = TransitionEntries()[std::size_t(position)];
        m.transtime1 = duration;
    }
    if (readTransition(value(HeadTagId::PageExit), position, duration)) {
        m.transenabled = true;
        m.transexitindex = position;
        m.transexit = TransitionEntries()[std::size_t(position)];
        m.transtime2 = duration;
    }

    h.title = value(HeadTagId::Title);
    h.canonical = value(HeadTagId::Canonical);
    h.image = value(HeadTagId::OgImage);
    h.imagealt = value(HeadTagId::OgImageAlt);
    h.sitename = value(HeadTagId::SiteName);
    h.contenttype = value(HeadTagId::OgType);
    h.cardsize = value(HeadTagId::TwitterCard);
    h.themecolour = value(HeadTagId::ThemeColour);
    h.viewport = page.find(KeyOf(HeadTagId::Viewport)) != nullptr;
    h.description = m.descriptionfield;
    page.ogTitle = value(HeadTagId::OgTitle);
    page.ogDescription = value(HeadTagId::OgDescription);
    // Kept apart only where they differ from what they would follow, so a
    // page in step stays in step when its title changes.
    const auto own = [](const std::string &value, const std::string &followed) {
        return CleanHeadText(value) == CleanHeadText(followed) ? std::string() : value;
    };
    h.ogtitle = own(page.ogTitle, h.title);
    h.ogdescription = own(page.ogDescription, h.description);
    h.ogurl = own(value(HeadTagId::OgUrl), h.canonical);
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

// Which elements browsers read: of a key that holds once the first, of
// one that holds once for each media query the first for each query, of
// one that repeats all.
void markUsed(TPageRead &page)
{
    struct Group
    {
        std::size_t first;
        std::string media;
        std::size_t count;
        std::size_t second;
    };
    // A head may hold thousands of distinct og: and twitter: names: groups
    // are found by a hash of key and media, in the order they begin.
    std::vector<Group> groups;
    std::unordered_map<std::string, std::size_t> groupOf;
    for (std::size_t i = 0; i < page.elements.size(); ++i) {
        TPageElement &e = page.elements[i];
        const TagRepeat repeat = HeadTagRowOf(e.key)->repeat;
        if (repeat == TagRepeat::Many) {
            e.used = true;
            continue;
        }
        std::string media;
        if (repeat == TagRepeat::PerMedia) {
            for (const auto &[name, value] : e.attributes) {
                if (name == "media")
                    media = lowerTrimmed(value);
            }
        }
        std::string id = std::to_string(int(e.key.kind));
        id += '\0';
        id += e.key.name;
        id += '\0';
        id += media;
        const auto [found, fresh] = groupOf.emplace(std::move(id), groups.size());
        if (fresh) {
            e.used = true;
            groups.push_back({i, media, 1, 0});
        } else if (groups[found->second].count++ == 1) {
            groups[found->second].second = i;
        }
    }
    for (const Group &g : groups) {
        if (g.count < 2)
            continue;
        const TPageTagKey &key = page.elements[g.first].key;
        std::string what = std::string(PageTagKindText(key.kind)) + key.name;
        if (!g.media.empty())
            what += " for media " + g.media;
        page.duplicates.push_back(what + ": " + std::to_string(g.count) + " elements, the first is used");
        page.duplicateAt.push_back(g.second);
    }
}

// Whether a start tag of the name may stand in the text from `from` on.
bool mayHoldTag(const std::string &text, std::size_t from, const char *name)
{
    const std::size_t length = std::strlen(name);
    for (std::size_t at = text.find('<', from); at != std::string::npos; at = text.find('<', at + 1)) {
        if (ascii::startsWithNoCase(text, at + 1, name) && at + 1 + length < text.size()) {
            const char next = text[at + 1 + length];
            if (ascii::isSpace(next) || next == '>' || next == '/')
                return true;
        }
    }
    return false;
}

// Where the raw text a <noscript> start tag ending at `from` opens ends:
// at its end tag, or npos when it runs to the end of the file.
std::size_t noscriptEnd(const std::string &text, std::size_t from)
{
    for (std::size_t at = text.find("</", from); at != std::string::npos; at = text.find("</", at + 2)) {
        if (!ascii::startsWithNoCase(text, at + 2, "noscript") || at + 10 >= text.size())
            continue;
        const char next = text[at + 10];
        if (ascii::isSpace(next) || next == '>' || next == '/')
            return at;
    }
    return std::string::npos;
}

// Browsers run scripts, and then a <noscript> is raw text up to its end
// tag, in the head as anywhere: the tag managers' <noscript><img ...>
// </noscript> ahead of the title leaves the head open. The parser here
// has scripting off, where that <img> ends the head. So the content of
// each <noscript> found in `output` is masked with spaces (offsets kept):
// the text to parse again, or an empty string when the page has none.
std::string maskNoscripts(const GumboOutput *output, const std::string &text)
{
    std::vector<std::size_t> starts;
    std::vector<const GumboNode *> stack{output->root};
    while (!stack.empty()) {
        const GumboNode *node = stack.back();
        stack.pop_back();
        if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE)
            continue;
        const GumboElement &e = node->v.element;
        if (e.tag == GUMBO_TAG_NOSCRIPT && e.original_tag.length > 0)
            starts.push_back(std::size_t(e.original_tag.data - text.data()) + e.original_tag.length);
        for (unsigned i = 0; i < e.children.length; ++i)
            stack.push_back(static_cast<const GumboNode *>(e.children.data[i]));
    }
    if (starts.empty())
        return std::string();
    std::sort(starts.begin(), starts.end());
    std::string masked = text;
    std::size_t maskedTo = 0;
    for (const std::size_t start : starts) {
        if (start < maskedTo)
            continue;
        const std::size_t end = noscriptEnd(text, start);
        if (end == std::string::npos)
            break;
        for (std::size_t i = start; i < end; ++i) {
            if (!ascii::isSpace(masked[i]))
                masked[i] = ' ';
        }
        maskedTo = end;
    }
    return masked;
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
    std::size_t usable = 0;
    bool whole = false;
    // Only a prefix when the head is all that is wanted: four times as
    // much each time the head runs on past it.
    for (std::size_t prefix = limits.headOnly ? 64 * 1024 : bytes.size();; prefix *= 4) {
        whole = prefix >= bytes.size();
        page.decoded = DecodePage(whole ? bytes : bytes.substr(0, prefix), page.encoding);
        // The last few characters of a prefix may decode otherwise once
        // the bytes after them follow.
        const std::size_t size = page.decoded.text.size();
        usable = whole ? size : size - std::min<std::size_t>(size, 16);
        output = parseThroughHead(page.decoded.text, usable, whole, tried, guard);
        if (output || whole || guard.stopped)
            break;
        tried = usable;
    }
    // The head as browsers with scripting on build it; the parse through
    // the guard again, so the same bounds hold.
    std::string scripted;
    if (output) {
        scripted = maskNoscripts(output, page.decoded.text);
        if (!scripted.empty()) {
            guard.destroy(output);
            output = parseThroughHead(scripted, usable, whole, 0, guard);
        }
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

    Reader reader{scripted.empty() ? text : scripted, page};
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
    if (head && head->v.element.original_end_tag.length > 0
        && Reader::headEnd(head) == head->v.element.children.length) {
        page.hasHeadEndTag = true;
        end = reader.offsetOf(head->v.element.original_end_tag.data);
    }
    // Past the head only a title, meta or link start tag in the text can
    // matter, and most pages have none there: the rest is parsed only then,
    // through the guard (a page cut short there keeps what its head said).
    const std::string &parsed = scripted.empty() ? text : scripted;
    const bool titled = std::any_of(page.elements.begin(), page.elements.end(),
                                    [](const TPageElement &e) { return e.key.kind == PageTagKind::Title; });
    if ((!titled && mayHoldTag(parsed, end, "title")) || mayHoldTag(parsed, end, "meta")
        || mayHoldTag(parsed, end, "link")) {
        guard.destroy(output);
        output = guard.parse(parsed, usable);
        if (output) {
            const GumboNode *fullHead = nullptr;
            const GumboNode *root = output->root;
            for (unsigned i = 0; i < root->v.element.children.length; ++i) {
                const auto *child = static_cast<const GumboNode *>(root->v.element.children.data[i]);
                if (child->type == GUMBO_NODE_ELEMENT && child->v.element.tag == GUMBO_TAG_HEAD)
                    fullHead = child;
            }
            reader.outsideHead(root, fullHead);
            if (titled)
                page.titleOutsideHead = {};
        }
    }
    if (output)
        guard.destroy(output);

    const TFileOffsets &map = page.decoded.fileOffset;
    page.headText = {begin, std::max(begin, end)};
    page.headContent = {map[begin], map[std::max(begin, end)]};
    for (TPageElement &e : page.elements)
        e.source = {map[e.textRange.begin], map[e.textRange.end]};
    for (TPageKept &k : page.kept)
        k.source = {map[k.source.begin], map[k.source.end]};
    for (TPageKept &k : page.inBody)
        k.source = {map[k.source.begin], map[k.source.end]};
    if (page.titleOutsideHead.hasValue)
        page.titleOutsideHead.source = {map[page.titleOutsideHead.textRange.begin],
                                        map[page.titleOutsideHead.textRange.end]};

    markUsed(page);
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
