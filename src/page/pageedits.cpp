#include "pageedits.h"

#include "csscolour.h"
#include "wizardblock.h"

#include <algorithm>

namespace velloran {

const std::string *TPageTags::find(const TPageTagKey &key) const
{
    for (const auto &[tagKey, value] : tags) {
        if (tagKey == key)
            return &value;
    }
    return nullptr;
}

TPageTags PageTagsFor(const std::vector<std::string> &wizardLines, const THeadTagValues &head)
{
    TPageTags out;
    const auto add = [&out](PageTagKind kind, const char *name, const std::string &value) {
        // An empty value says nothing to a browser: the element is better gone.
        if (!value.empty() && !out.find({kind, name}))
            out.tags.push_back({{kind, name}, value});
    };

    // The wizard's generator writes name= and HTTP-EQUIV= lines alike; its
    // names tell them apart.
    const TWizardBlock wizard = ReadWizardBlock(wizardLines);
    for (const TWizardTag &tag : wizard.tags) {
        const bool equiv = tag.name == "refresh" || tag.name == "page-enter" || tag.name == "page-exit";
        add(equiv ? PageTagKind::HttpEquiv : PageTagKind::MetaName, tag.name.c_str(), tag.content);
    }

    const std::string title = CleanHeadText(head.title);
    const std::string canonical = CleanHeadText(head.canonical);
    const std::string image = CleanHeadText(head.image);
    // The companion's description is the wizard's, as it reads it whenever it shows.
    const std::string *wizardDescription = wizard.find("description");
    const std::string description = wizardDescription ? CleanHeadText(*wizardDescription) : std::string();
    const std::string themecolour = CleanHeadText(head.themecolour);
    add(PageTagKind::Title, "", title);
    if (head.viewport)
        add(PageTagKind::MetaName, "viewport", kMobileViewport);
    add(PageTagKind::Link, "canonical", canonical);
    add(PageTagKind::Property, "og:type", CleanHeadText(head.contenttype));
    add(PageTagKind::Property, "og:title", title);
    add(PageTagKind::Property, "og:description", description);
    add(PageTagKind::Property, "og:url", canonical);
    add(PageTagKind::Property, "og:image", image);
    if (!image.empty())
        add(PageTagKind::Property, "og:image:alt", CleanHeadText(head.imagealt));
    add(PageTagKind::Property, "og:site_name", CleanHeadText(head.sitename));
    add(PageTagKind::MetaName, "twitter:card", CleanHeadText(head.cardsize));
    if (ParseCssColour(themecolour))
        add(PageTagKind::MetaName, "theme-color", themecolour);
    return out;
}

namespace {

bool follows(const TPageTagKey &key)
{
    return key.kind == PageTagKind::Property
           && (key.name == "og:title" || key.name == "og:description" || key.name == "og:url");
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
