#include "pagediff.h"

#include <algorithm>
#include <cstdint>

namespace velloran {

namespace {

std::vector<std::string_view> splitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n' && text[i] != '\r')
            continue;
        lines.push_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

// The longest common subsequence's table grows with the product of the
// two runs; past this the run is shown as all removed, then all added,
// which is still right, only less exact.
constexpr std::size_t kMaxTableCells = 4'000'000;

// A line marked, still pointing into its text: the whole file's lines are
// marked, only those shown are copied.
struct Marked
{
    DiffMark mark;
    std::string_view text;
    std::size_t oldLine, newLine;
};

// A minified page is one line: shown whole, each side of its change would
// be the whole file, which no list lays out in time. Long lines are shown
// around where they change, in whole characters.
constexpr std::size_t kShownBytes = 600;

std::string shownAround(std::string_view line, std::size_t focus)
{
    if (line.size() <= 2 * kShownBytes)
        return std::string(line);
    std::size_t from = std::min(focus, line.size()) > kShownBytes / 3 ? std::min(focus, line.size()) - kShownBytes / 3 : 0;
    std::size_t to = std::min(line.size(), from + kShownBytes);
    while (from > 0 && (static_cast<unsigned char>(line[from]) & 0xC0) == 0x80)
        --from;
    while (to < line.size() && (static_cast<unsigned char>(line[to]) & 0xC0) == 0x80)
        ++to;
    std::string shown = from > 0 ? "\u2026" : "";
    shown.append(line.substr(from, to - from));
    if (to < line.size())
        shown += "\u2026";
    return shown;
}

std::size_t firstDifference(std::string_view a, std::string_view b)
{
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    return i;
}

} // namespace

std::vector<TDiffLine> DiffLines(std::string_view oldText, std::string_view newText, std::size_t context)
{
    const std::vector<std::string_view> a = splitLines(oldText), b = splitLines(newText);
    // The splice changes a few lines of a long file: the equal ends are
    // taken off before the quadratic part.
    std::size_t prefix = 0;
    while (prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix])
        ++prefix;
    std::size_t suffix = 0;
    while (suffix < a.size() - prefix && suffix < b.size() - prefix
           && a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix])
        ++suffix;
    const std::size_t n = a.size() - prefix - suffix, m = b.size() - prefix - suffix;

    // Every line of both texts marked, in order.
    std::vector<Marked> all;
    all.reserve(a.size() + m);
    for (std::size_t i = 0; i < prefix; ++i)
        all.push_back({DiffMark::Same, a[i], i + 1, i + 1});
    if ((n + 1) * (m + 1) <= kMaxTableCells) {
        std::vector<std::uint32_t> table((n + 1) * (m + 1), 0);
        const auto at = [&table, m](std::size_t i, std::size_t j) -> std::uint32_t & {
            return table[i * (m + 1) + j];
        };
        for (std::size_t i = n; i-- > 0;) {
            for (std::size_t j = m; j-- > 0;)
                at(i, j) = a[prefix + i] == b[prefix + j] ? at(i + 1, j + 1) + 1
                                                          : std::max(at(i + 1, j), at(i, j + 1));
        }
        std::size_t i = 0, j = 0;
        while (i < n || j < m) {
            if (i < n && j < m && a[prefix + i] == b[prefix + j]) {
                all.push_back({DiffMark::Same, a[prefix + i], prefix + i + 1, prefix + j + 1});
                ++i;
                ++j;
            } else if (i < n && (j == m || at(i + 1, j) >= at(i, j + 1))) {
                all.push_back({DiffMark::Removed, a[prefix + i], prefix + i + 1, 0});
                ++i;
            } else {
                all.push_back({DiffMark::Added, b[prefix + j], 0, prefix + j + 1});
                ++j;
            }
        }
    } else {
        for (std::size_t i = 0; i < n; ++i)
            all.push_back({DiffMark::Removed, a[prefix + i], prefix + i + 1, 0});
        for (std::size_t j = 0; j < m; ++j)
            all.push_back({DiffMark::Added, b[prefix + j], 0, prefix + j + 1});
    }
    for (std::size_t k = 0; k < suffix; ++k) {
        const std::size_t i = a.size() - suffix + k, j = b.size() - suffix + k;
        all.push_back({DiffMark::Same, a[i], i + 1, j + 1});
    }

    // Only the changes and their context are kept.
    std::vector<bool> keep(all.size(), false);
    bool changed = false;
    for (std::size_t k = 0; k < all.size(); ++k) {
        if (all[k].mark == DiffMark::Same)
            continue;
        changed = true;
        const std::size_t from = k >= context ? k - context : 0;
        const std::size_t to = std::min(all.size(), k + context + 1);
        std::fill(keep.begin() + std::ptrdiff_t(from), keep.begin() + std::ptrdiff_t(to), true);
    }
    std::vector<TDiffLine> out;
    if (!changed)
        return out;
    // Where each changed line differs from its counterpart in its run of
    // changes (the i-th removed line against the i-th added one).
    std::vector<std::size_t> focus(all.size(), 0);
    for (std::size_t k = 0; k < all.size();) {
        if (all[k].mark == DiffMark::Same) {
            ++k;
            continue;
        }
        std::vector<std::size_t> removed, added;
        for (; k < all.size() && all[k].mark != DiffMark::Same; ++k)
            (all[k].mark == DiffMark::Removed ? removed : added).push_back(k);
        for (std::size_t t = 0; t < std::min(removed.size(), added.size()); ++t)
            focus[removed[t]] = focus[added[t]] = firstDifference(all[removed[t]].text, all[added[t]].text);
    }
    for (std::size_t k = 0; k < all.size(); ++k) {
        if (keep[k]) {
            out.push_back({all[k].mark, shownAround(all[k].text, focus[k]), all[k].oldLine, all[k].newLine});
        } else if (!out.empty() && out.back().mark != DiffMark::Skipped) {
            out.push_back({DiffMark::Skipped, {}, 0, 0});
        }
    }
    if (!out.empty() && out.back().mark == DiffMark::Skipped)
        out.pop_back();
    return out;
}

} // namespace velloran
