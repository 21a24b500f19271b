/*
 * Escapes a value for markup in one pass, using a lookup table chosen by where the value will
 * stand. The tables mark the bytes that need a reference, and AppendMarkupText copies the
 * stretches between them whole. It appends to the caller's string and leaves what is already there
 * alone.
 */
#include "markuptext.h"

namespace velloran {

namespace {

// Which bytes markup would read otherwise in each place; the rest are
// copied in runs.
struct EscapeTable
{
    bool special[256] = {};
    constexpr explicit EscapeTable(MarkupPlace place)
    {
        // These three are special in every place; the quote and the angle brackets depend on the
        // place.
        for (unsigned char c : {'&', '\r', '\n'})
            special[c] = true;
        if (place != MarkupPlace::Text)
            special[static_cast<unsigned char>('"')] = true;
        if (place != MarkupPlace::Attribute)
            special[static_cast<unsigned char>('<')] = true;
        if (place == MarkupPlace::Anywhere)
            special[static_cast<unsigned char>('>')] = true;
    }
};
constexpr EscapeTable kAttribute(MarkupPlace::Attribute);
constexpr EscapeTable kText(MarkupPlace::Text);
constexpr EscapeTable kAnywhere(MarkupPlace::Anywhere);

} // namespace

void AppendMarkupText(std::string &out, std::string_view value, MarkupPlace place)
{
    const EscapeTable &table = place == MarkupPlace::Attribute ? kAttribute
                               : place == MarkupPlace::Text   ? kText
                                                              : kAnywhere;
    // Unsigned bytes keep UTF-8 bytes from 0x80 up as indexes 128 to 255; a signed char could give
    // a negative index.
    const auto *bytes = reinterpret_cast<const unsigned char *>(value.data());
    std::size_t from = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (!table.special[bytes[i]])
            continue;
        const char *entity = nullptr;
        switch (value[i]) {
        case '&': entity = "&amp;"; break;
        case '<': entity = "&lt;"; break;
        case '>': entity = "&gt;"; break;
        case '"': entity = "&quot;"; break;
        case '\r': entity = "&#13;"; break;
        // Of the bytes the tables mark, LF is the one left for the default. A byte newly marked in
        // EscapeTable needs its own case here, or it would be written as a line feed.
        default: entity = "&#10;"; break;
        }
        out.append(value, from, i - from);
        out += entity;
        from = i + 1;
    }
    // Adds what follows the last special byte, or the whole value if there was none. If the value
    // ends in a special byte, from equals its size and nothing is added.
    out.append(value, from, std::string_view::npos);
}

} // namespace velloran
