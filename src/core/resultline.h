#pragma once

#include "snippetcut.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace velloran {

// The two texts of a page a result list shows under its address.
enum class ResultLine { Title, Description };

// The text as a result list shows it: a title as browsers read
// document.title (ASCII white space stripped and collapsed); a description
// with controls dropped (CleanHeadText), its white space collapsed too.
std::string ResultLineText(std::string_view value, ResultLine line);

// Characters as readers count them: extended grapheme clusters (Unicode
// UAX #29, https://www.unicode.org/reports/tr29/), so that a letter with
// its marks, a flag or a family of emoji is one. CR LF is one; bytes that
// are no UTF-8 are one each.
std::size_t CountGraphemes(std::string_view utf8);

struct TResultLineFit
{
    std::string text; // as ResultLineText gives it
    TSnippetFit fit; // characters counted by CountGraphemes; cut against the line's limit
};

// One measure for the preview, the folder check and velloran-check: the
// text as shown, its characters, and whether it runs past the line's limit
// (kTitleLimitPx, kDescriptionLimitPx) in the widths `measure` gives; the
// widths alone differ between them (the text layout in the program, a
// table of advances without a display). Without a measure nothing is
// judged cut and `fit.shown` is the whole text.
TResultLineFit FitResultLine(std::string_view value, ResultLine line, const MeasureRun &measure);

} // namespace velloran
