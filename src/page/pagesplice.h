#pragma once

#include "pagereader.h"

#include <string>
#include <string_view>
#include <vector>

namespace velloran {

// One change to the head: the key's value set (as typed, not markup), or
// every element of the key removed.
struct TPageEdit
{
    TPageTagKey key;
    std::string value;
    bool remove = false;
};

struct TPageSplice
{
    bool ok = false;
    std::string problem; // why nothing was written
    std::string note; // how it was written, when the user should know before saving
    std::string bytes; // the whole new file
    // The ranges of the old file that were replaced (empty ones for
    // insertions) and the ranges of the new file written in their place, in
    // the same order; every other byte is the old file's.
    std::vector<TByteRange> replaced;
    std::vector<TByteRange> written;
};

// Writes the edits into the page `read` came from. A set changes only the
// value of the used element (its attribute value or the title's text);
// a missing element is added inside the head, after the character set
// declaration when there is one, else after the head's last element, on a
// line of its own with its neighbour's line ending and indentation. A
// removal takes the element's line with it when the element stands alone
// there. Fails, writing nothing, when an edit cannot be made soundly: the
// character set declaration (read only), a title without its end tag, a
// value with controls no page can hold, or a change that would move the
// character set declaration past the bytes browsers look at.
TPageSplice SplicePage(std::string_view bytes, const TPageRead &read, const std::vector<TPageEdit> &edits);

} // namespace velloran
