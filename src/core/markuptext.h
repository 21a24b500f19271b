#pragma once

#include <string>
#include <string_view>

namespace velloran {

// Where a value is written as markup text.
enum class MarkupPlace {
    Attribute, // inside a double-quoted attribute value
    Text, // the text of an element such as the title
    Anywhere, // a line that may be pasted into either: both sets escaped
};

// Appends a value so that a parser reads it back exactly as typed: "&"
// everywhere, '"' in an attribute, "<" in text (and ">" too where the
// place is not known) become entities, and CR and LF become character
// references, so an element keeps to its one line and a raw CR is not
// read as LF. Every other byte is copied as it is.
void AppendMarkupText(std::string &out, std::string_view value, MarkupPlace place);

} // namespace velloran
