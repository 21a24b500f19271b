/*
 * Expands the head tag list into one table of rows and answers questions about it by key, by id
 * and by advice place. Lookups by key or place walk the rows in order, while a lookup by id
 * indexes them directly. WizardLineKey and IsPageTagOfInterest both rest on HeadTagRowOf, so a
 * name counts as known in the same way for each.
 */
#include "headtagtable.h"

#include <cstring>

namespace velloran {

const std::vector<THeadTagRow> &HeadTagRows()
{
// The place argument expands to two values, so nine arguments fill the ten members of a row in
// their declared order.
#define VELLORAN_HEAD_TAG_ROW(id, kind, name, match, value, repeat, field, place, spelling) \
    {HeadTagId::id, PageTagKind::kind, name, TagMatch::match, TagValue::value, TagRepeat::repeat, field, \
     place,         spelling},
    static const std::vector<THeadTagRow> rows = {VELLORAN_HEAD_TAGS(VELLORAN_HEAD_TAG_ROW)};
#undef VELLORAN_HEAD_TAG_ROW
    return rows;
}

const THeadTagRow *HeadTagRowOf(const TPageTagKey &key)
{
    const THeadTagRow *family = nullptr;
    for (const THeadTagRow &row : HeadTagRows()) {
        if (row.kind != key.kind)
            continue;
        if (row.match == TagMatch::Exact) {
            if (key.name == row.name)
                return &row;
            continue;
        }
        // A family needs a name of its own after the prefix.
        const std::size_t length = std::strlen(row.name);
        // For "og:image:width" both "og:" and "og:image:" fit, and the longer prefix wins whatever
        // the row order. A bare "og:" fits no family.
        if (key.name.size() > length && key.name.compare(0, length, row.name) == 0
            && (!family || length > std::strlen(family->name)))
            family = &row;
    }
    return family;
}

const THeadTagRow &HeadTagRowOf(HeadTagId id)
{
    // Ids and rows come from the same list, so an id's number is its row's index.
    return HeadTagRows()[std::size_t(id)];
}

TPageTagKey KeyOf(HeadTagId id)
{
    const THeadTagRow &row = HeadTagRowOf(id);
    return {row.kind, row.name};
}

bool IsPageTagOfInterest(const TPageTagKey &key)
{
    return HeadTagRowOf(key) != nullptr;
}

TPageTagKey WizardLineKey(const std::string &name)
{
    // Names are compared byte for byte, so the caller passes small letters: "refresh" stays
    // HttpEquiv, "keywords" becomes MetaName.
    TPageTagKey key{PageTagKind::HttpEquiv, name};
    if (!HeadTagRowOf(key))
        key.kind = PageTagKind::MetaName;
    return key;
}

TPageTagKey KeyOfPlace(AdvicePlace place)
{
    // Two rows share TransitionsPage; the earlier one, "page-enter", is returned.
    for (const THeadTagRow &row : HeadTagRows()) {
        if (row.hasPlace && row.place == place)
            return {row.kind, row.name};
    }
    // A default key equals the title's key, so a place without a row leads to the title.
    return {};
}

const std::string *TPageTags::find(const TPageTagKey &key) const
{
    for (const auto &[tagKey, value] : tags) {
        if (tagKey == key)
            return &value;
    }
    return nullptr;
}

} // namespace velloran
