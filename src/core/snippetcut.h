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

// The width in pixels of a run of UTF-8 text in the face the result is drawn
// in, laid out as a whole: kerning pairs and ligatures change what a run
// measures, so widths of single characters do not add up to it.
using MeasureRun = std::function<double(std::string_view)>;
// How many characters a reader sees in a UTF-8 text.
using CountCharacters = std::function<std::size_t(std::string_view)>;
// The advance of one character in pixels, for faces without kerning.
using AdvanceOf = std::function<double(char32_t)>;

// A run measured as the sum of its characters' advances.
MeasureRun AdvancesAdded(AdvanceOf advance);
// Code points; bytes that are no UTF-8 count as one each.
std::size_t CountCodePoints(std::string_view text);

// Beyond this many bytes of the start of a text nothing is measured: a text
// whose first stretch this long still fits (zero-width characters) is shown
// cut there.
inline constexpr std::size_t kMeasuredBytes = 64 * 1024;

struct TSnippetFit
{
    std::string shown;          // the text as listed: whole, or cut and ended with "…"
    bool cut = false;           // the text runs past the limit
    double width = 0;           // of the whole text when it fits, else of `shown`
    std::size_t characters = 0; // of the whole text, as `count` counts them
};

// Lays the text out against the limit the way a result list shortens it:
// when it runs past the limit it is cut at the last word break where the
// rest and "…" still fit, or inside the word when a single word is too
// long, never inside a character or before a combining mark. Only prefixes
// up to about the limit are measured (a few runs, found by halving), so the
// cost does not grow with the length of the text beyond it; counting its
// characters aside. Bytes that are no UTF-8 are measured as U+FFFD.
TSnippetFit FitSnippet(std::string_view text, double limit, const MeasureRun &measure,
                       const CountCharacters &count = CountCodePoints);

} // namespace velloran
