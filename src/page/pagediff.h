#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velloran {

enum class DiffMark {
    Same, // a line around a change, shown for its place
    Removed, // a line of the old text only
    Added, // a line of the new text only
    Skipped, // stands for unchanged lines left out between two changes
};

struct TDiffLine
{
    DiffMark mark = DiffMark::Same;
    // Without its line ending. A line of more than 1,200 bytes (a minified
    // page) is shown as about 600 bytes around where it changes, cut in
    // whole characters and marked with "…" where cut.
    std::string text;
    std::size_t oldLine = 0; // 1-based; 0 for an added line or a gap
    std::size_t newLine = 0; // 1-based; 0 for a removed line or a gap
};

// The lines that differ between two texts, each run of changes with up to
// `context` unchanged lines around it, the unchanged stretches between runs
// standing as one Skipped line. CR LF, LF and CR all end a line. Empty when
// the texts have the same lines.
std::vector<TDiffLine> DiffLines(std::string_view oldText, std::string_view newText, std::size_t context = 2);

} // namespace velloran
