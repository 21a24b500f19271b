/*
 * Maps the editors' values to head tags and compares two such sets to get the edits a page needs.
 * PageTagsFor builds a set from the wizard's lines and the companion's fields; PageEditsBetween
 * takes an earlier and a later set and consults the page only for the Open Graph keys that follow
 * another value.
 */
#include "pageedits.h"

#include "csscolour.h"
#include "wizardblock.h"

#include <algorithm>

namespace velloran {

TPageTags PageTagsFor(const std::vector<std::string> &wizardLines, const THeadTagValues &head)
{
    TPageTags out;
    // The first value of a key wins. The wizard's tags are entered before the companion's, so a
    // companion field cannot replace a line the wizard wrote.
    const auto addKey = [&out](const TPageTagKey &key, const std::string &value) {
        // An empty value says nothing to a browser: the element is better gone.
        if (!value.empty() && !out.find(key))
            out.tags.push_back({key, value});
    };
    const auto add = [&addKey](HeadTagId id, const std::string &value) { addKey(KeyOf(id), value); };

    const TWizardBlock wizard = ReadWizardBlock(wizardLines);
    for (const TWizardTag &tag : wizard.tags)
        addKey(WizardLineKey(tag.name), tag.content);

    const std::string title = CleanHeadText(head.title);
    const std::string canonical = CleanHeadText(head.canonical);
    const std::string image = CleanHeadText(head.image);
    // The companion's description is the wizard's, as it reads it whenever it shows.
    const std::string *wizardDescription = wizard.find("description");
    const std::string description = wizardDescription ? CleanHeadText(*wizardDescription) : std::string();
    const std::string themecolour = CleanHeadText(head.themecolour);
    add(HeadTagId::Title, title);
    if (head.viewport)
        add(HeadTagId::Viewport, kMobileViewport);
    add(HeadTagId::Canonical, canonical);
    add(HeadTagId::OgType, CleanHeadText(head.contenttype));
    const auto own = [](const std::string &value, const std::string &followed) {
        return value.empty() ? followed : CleanHeadText(value);
    };
    add(HeadTagId::OgTitle, own(head.ogtitle, title));
    add(HeadTagId::OgDescription, own(head.ogdescription, description));
    add(HeadTagId::OgUrl, own(head.ogurl, canonical));
    add(HeadTagId::OgImage, image);
    // Alternative text is left out when there is no image for it to describe.
    if (!image.empty())
        add(HeadTagId::OgImageAlt, CleanHeadText(head.imagealt));
    add(HeadTagId::SiteName, CleanHeadText(head.sitename));
    add(HeadTagId::TwitterCard, CleanHeadText(head.cardsize));
    if (ParseCssColour(themecolour))
        add(HeadTagId::ThemeColour, themecolour);
    return out;
}

namespace {

// Keys that may be derived from another field, and so need the inStep test before they are changed
// or removed.
bool follows(const TPageTagKey &key)
{
    return key == KeyOf(HeadTagId::OgTitle) || key == KeyOf(HeadTagId::OgDescription)
           || key == KeyOf(HeadTagId::OgUrl);
}

// Whether the page's own element of a following key said what its source
// said when the page was read.
bool inStep(const TPageTagKey &key, const TPageTags &before, const TPageRead &page)
{
    const TPageElement *element = page.find(key);
    const std::string *old = before.find(key);
    return element && old && CleanHeadText(element->value) == *old;
}

} // namespace

std::vector<TPageEdit> PageEditsBetween(const TPageTags &before, const TPageTags &after, const TPageRead &page)
{
    std::vector<TPageEdit> edits;
    // If the title goes from "A" to "B", og:title goes with it where the page's og:title is "A". A
    // page with "C" there, or with no og:title, fails inStep and gets only the title edit.
    for (const auto &[key, value] : after.tags) {
        const std::string *old = before.find(key);
        if ((!old || *old != value) && (!follows(key) || inStep(key, before, page)))
            edits.push_back({key, value, false});
    }
    for (const auto &[key, value] : before.tags) {
        if (!after.find(key) && (!follows(key) || inStep(key, before, page)))
            edits.push_back({key, {}, true});
    }
    return edits;
}

} // namespace velloran
