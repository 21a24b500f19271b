#pragma once

#include "headtags.h"
#include "pagesplice.h"

#include <string>
#include <utility>
#include <vector>

namespace velloran {

// The head tags the wizard's block and the companion's fields stand for, as
// browsers would read each value; a key the two leave out, or give an empty
// value, is not there.
// The wizard's block as it stands (the lines its generator wrote) and the
// companion's values, mapped to the page's keys: the companion's Open Graph
// title, description and address follow the title, the wizard's
// description and the canonical address, as its own block writes them
// (`head.description` is not read: the block's description is the one). The
// character set is left out: a page keeps the one it declares.
TPageTags PageTagsFor(const std::vector<std::string> &wizardLines, const THeadTagValues &head);

// What turns a page saying `before` into one saying `after`: a set for each
// key whose value changed or came, a removal for each key that went, and
// nothing for a key both say alike. Comparing two states of the editors,
// rather than the editors with the page, means a page whose own values the
// editors cannot show exactly (a default, a shape the wizard does not
// write) is changed only where the user changed something. The Open Graph
// title, description and address, which no field of their own gives,
// follow their source only where `page` has them and they said the same as
// their source: a page that keeps them apart, or has none, keeps its own.
std::vector<TPageEdit> PageEditsBetween(const TPageTags &before, const TPageTags &after, const TPageRead &page);

} // namespace velloran
