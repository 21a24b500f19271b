/*
 * Walks the path once from slash to slash, using the list of kept segments as a stack that ".."
 * pops.
 */
#include "urlpath.h"

#include <algorithm>

namespace velloran {

std::vector<std::string> ResolvedPathSegments(std::string_view path)
{
    std::vector<std::string> segments;
    std::size_t start = !path.empty() && path[0] == '/' ? 1 : 0;
    for (;;) {
        // With no further slash the segment runs to the end, so "" and "/" both give one empty
        // segment.
        const std::size_t slash = std::min(path.find('/', start), path.size());
        const std::string_view segment = path.substr(start, slash - start);
        const bool dot = segment == ".";
        const bool dotDot = segment == "..";
        if (dotDot && !segments.empty())
            segments.pop_back();
        if (!dot && !dotDot)
            segments.emplace_back(segment);
        if (slash == path.size()) {
            // "a/." and "a/.." name a folder, as "a/" does.
            if (dot || dotDot)
                segments.emplace_back();
            break;
        }
        start = slash + 1;
    }
    return segments;
}

} // namespace velloran
