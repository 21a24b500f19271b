/*
 * Parses markup with gumbo and flattens the tree into a list of elements plus loose text. The tree
 * is walked depth first, so elements appear in document order, parents before their children. The
 * result holds copies, so it outlives the parser's tree.
 */
#include "htmlcheck.h"

#include <gumbo.h>

namespace {

void walk(const GumboNode *node, ParsedHtml &out, bool insideElement)
{
    switch (node->type) {
    case GUMBO_NODE_DOCUMENT:
    case GUMBO_NODE_TEMPLATE:
    case GUMBO_NODE_ELEMENT: {
        const bool implied = node->parse_flags & GUMBO_INSERTION_BY_PARSER;
        const GumboVector *children = node->type == GUMBO_NODE_DOCUMENT
                ? &node->v.document.children : &node->v.element.children;
        // Taken before the push, so it names this element's slot. An index stays valid when the
        // recursion below appends descendants and the vector reallocates; a reference would not.
        std::size_t index = out.elements.size();
        if (node->type != GUMBO_NODE_DOCUMENT && !implied) {
            ParsedElement element;
            element.tag = gumbo_normalized_tagname(node->v.element.tag);
            const GumboVector &attributes = node->v.element.attributes;
            for (unsigned i = 0; i < attributes.length; ++i) {
                const auto *attribute = static_cast<const GumboAttribute *>(attributes.data[i]);
                element.attributes.emplace_back(attribute->name, attribute->value);
            }
            out.elements.push_back(std::move(element));
        }
        // Text directly under an element goes to that element. Under an implied one, such as a
        // body the parser added, it recurses and ends up in strayText, unless an outer explicit
        // element sets insideElement.
        const bool holdsText = node->type != GUMBO_NODE_DOCUMENT && !implied;
        for (unsigned i = 0; i < children->length; ++i) {
            const auto *child = static_cast<const GumboNode *>(children->data[i]);
            if (holdsText && (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_WHITESPACE
                              || child->type == GUMBO_NODE_CDATA))
                out.elements[index].text += child->v.text.text;
            else
                walk(child, out, holdsText || insideElement);
        }
        break;
    }
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_CDATA:
    case GUMBO_NODE_COMMENT:
        if (!insideElement)
            out.strayText += node->v.text.text;
        break;
    case GUMBO_NODE_WHITESPACE:
        break;
    }
}

} // namespace

ParsedHtml ParseHtml(const std::string &markup)
{
    // Errors are not looked at; their list costs the square of deep markup.
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;
    GumboOutput *output = gumbo_parse_with_options(&options, markup.data(), markup.size());
    ParsedHtml parsed;
    // The walk reads strings the tree owns, so it has to finish before the output is destroyed.
    walk(output->document, parsed, false);
    gumbo_destroy_output(&options, output);
    return parsed;
}
