#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace velloran {

// The widths a search engine gives a result on a desktop screen, in pixels:
// the title in a 20 px face, the description in a 14 px face over two lines.
// Engines publish no figures; these are the ones snippet tools agree on.
inline constexpr double kTitleLimitPx = 600;
inline constexpr double kDescriptionLimitPx = 920;

// The advance of one character in pixels, in the face the result is drawn in.
using AdvanceOf = std::function<double(char32_t)>;

struct TSnippetFit
{
    std::string shown;          // the text as listed: whole, or cut and ended with "…"
    bool cut = false;           // the text runs past the limit
    double width = 0;           // of the whole text when it fits, else of `shown`
    std::size_t characters = 0; // code points of the whole text
};

// Lays the text out against the limit the way a result list shortens it:
// when it runs past the limit it is cut at the last word break where the
// rest and "…" still fit, or inside the word when a single word is too
// long, never inside a character or before a combining mark. Only the part
// up to the limit is measured, so the cost does not grow with the length of
// the text beyond it (counting its characters aside). Bytes that are no
// UTF-8 count as one character each and are measured as U+FFFD.
TSnippetFit FitSnippet(std::string_view text, double limit, const AdvanceOf &advance);

} // namespace velloran
