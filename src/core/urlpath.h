#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velloran {

// The segments of a URL's path with its dot segments resolved as RFC 3986
// (section 5.2.4) and the URL standard resolve them: "." is dropped, ".."
// takes the segment before it away but never climbs above the root, and
// empty segments ("a//b") are kept. A leading "/" is not a segment; a path
// that names a folder (ending in "/", "." or "..") ends with an empty
// segment, and so does the root, so "/" + the segments joined by "/" is the
// resolved path.
std::vector<std::string> ResolvedPathSegments(std::string_view path);

} // namespace velloran
