/*
 * Parses UTF-8 markup with gumbo and flattens the tree into indented text lines. TreeLines owns
 * the parse; walk goes through it depth first, appending to one shared vector, and asks skipped at
 * each element whether to drop it with all below it.
 */
#include "pagetree.h"

#include <gumbo.h>

#include <strings.h>

using velloran::PageTagKind;
using velloran::TPageTagKey;

namespace {

const char *attribute(const GumboElement &e, const char *name)
{
    const GumboAttribute *a = gumbo_get_attribute(&e.attributes, name);
    return a ? a->value : nullptr;
}

bool skipped(const GumboElement &e, const TPageTagKey &skip)
{
    // A missing attribute arrives as null and never matches. The whole value is compared, ignoring
    // case, so rel="canonical nofollow" is not "canonical".
    auto is = [](const char *value, const std::string &name) {
        return value && strcasecmp(value, name.c_str()) == 0;
    };
    switch (skip.kind) {
    case PageTagKind::Title:
        return e.tag == GUMBO_TAG_TITLE;
    case PageTagKind::MetaName:
        return e.tag == GUMBO_TAG_META && is(attribute(e, "name"), skip.name);
    case PageTagKind::HttpEquiv:
        return e.tag == GUMBO_TAG_META && is(attribute(e, "http-equiv"), skip.name);
    case PageTagKind::Property:
        return e.tag == GUMBO_TAG_META && is(attribute(e, "property"), skip.name);
    case PageTagKind::Link:
        return e.tag == GUMBO_TAG_LINK && is(attribute(e, "rel"), skip.name);
    case PageTagKind::Charset:
        return false;
    }
    return false;
}

void walk(const GumboNode *node, int depth, bool inHead, const TPageTagKey &skip, std::vector<std::string> &lines)
{
    const std::string indent(std::size_t(depth), ' ');
    switch (node->type) {
    case GUMBO_NODE_DOCUMENT:
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE: {
        const GumboVector *children = &node->v.document.children;
        bool head = false;
        if (node->type != GUMBO_NODE_DOCUMENT) {
            const GumboElement &e = node->v.element;
            // Returning here drops the element's children too, so a skipped title takes its text
            // with it.
            if (skipped(e, skip))
                return;
            children = &e.children;
            // Set for direct children only: white space inside an element of the head still
            // counts.
            head = e.tag == GUMBO_TAG_HEAD;
            std::string line = indent + '<' + gumbo_normalized_tagname(e.tag);
            // Gumbo's normalized name is empty for a tag it doesn't know, so the tag as written
            // stands in to tell such elements apart.
            if (e.tag == GUMBO_TAG_UNKNOWN)
                line += std::string(e.original_tag.data, e.original_tag.length);
            for (unsigned i = 0; i < e.attributes.length; ++i) {
                const auto *a = static_cast<const GumboAttribute *>(e.attributes.data[i]);
                line += std::string(" ") + a->name + "=\"" + a->value + '"';
            }
            lines.push_back(line + '>');
        }
        for (unsigned i = 0; i < children->length; ++i)
            walk(static_cast<const GumboNode *>(children->data[i]), depth + 1, head, skip, lines);
        break;
    }
    case GUMBO_NODE_WHITESPACE:
        // Removing an element along with its line break changes this white space; elsewhere it is
        // compared like other text.
        if (inHead)
            break;
        [[fallthrough]];
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_CDATA:
        lines.push_back(indent + "#text " + node->v.text.text);
        break;
    case GUMBO_NODE_COMMENT:
        lines.push_back(indent + "#comment " + node->v.text.text);
        break;
    }
}

} // namespace

std::vector<std::string> TreeLines(const std::string &utf8, const TPageTagKey &skip)
{
    // Errors are not looked at; their list costs the square of deep markup.
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;
    GumboOutput *output = gumbo_parse_with_options(&options, utf8.data(), utf8.size());
    std::vector<std::string> lines;
    walk(output->document, 0, false, skip, lines);
    // The lines hold copies of the names and text, so the tree can go now.
    gumbo_destroy_output(&options, output);
    return lines;
}
