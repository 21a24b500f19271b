/*
 * Turns the tags of a page's head into a list of findings. The wizard's lines and the companion's
 * fields are first merged into one TPageTags, which BuildAdvice then reads by key, testing its
 * rules in a fixed order. The functions before it parse robots, language, refresh and address
 * values, so that the rules compare what a value means and not how it is spelled. They work on
 * their arguments alone and keep no state between calls.
 */
#include "advice.h"
#include "asciitext.h"

#include "csscolour.h"
#include "urlpath.h"

#include <cctype>
#include <algorithm>
#include <climits>
#include <utility>

namespace velloran {

namespace {

using ascii::lowerTrimmed;


// "INDEX, FOLLOW" in any case and spacing: what crawlers do unasked.
bool isDefaultRobots(const std::string &robots)
{
    // Leaving out the white space and raising the case makes "index , Follow" match. The order
    // still counts: "FOLLOW, INDEX" does not.
    std::string compact;
    for (char c : robots) {
        if (!ascii::isSpace(c))
            compact += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return compact == "INDEX,FOLLOW";
}

// Whether one of the robots directives keeps the page out of the index;
// "none" stands for "noindex, nofollow".
bool asksNoIndex(const std::string &robots)
{
    std::string::size_type from = 0;
    for (;;) {
        const std::string::size_type comma = robots.find(',', from);
        // With no comma left, comma is npos and the count npos - from reaches past the end, so
        // substr takes the rest. Whole directives are compared, so "noindexing" does not match.
        const std::string directive = lowerTrimmed(robots.substr(from, comma - from));
        if (directive == "noindex" || directive == "none")
            return true;
        if (comma == std::string::npos)
            return false;
        // After a trailing comma this equals robots.size(), which substr still accepts: the last
        // directive is then empty and the loop ends.
        from = comma + 1;
    }
}

// Whether the text has anything but white space and controls, without
// copying a long title.
bool isBlank(const std::string &text)
{
    for (std::string::size_type i = 0; i < text.size(); ++i) {
        // Where char is signed, bytes above 0x7F are negative and would pass for controls below;
        // the cast keeps UTF-8 letters counted as text.
        const auto u = static_cast<unsigned char>(text[i]);
        // U+0080 to U+009F are written in UTF-8 as 0xC2 and a byte up to 0x9F. Without this test
        // the lead byte alone would count as visible text. A no-break space, 0xC2 0xA0, is not
        // skipped and so makes the text not blank.
        if (u == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            ++i; // a C1 control
            continue;
        }
        if (u > ' ' && u != 0x7F)
            return false;
    }
    return true;
}

// Joins what ResolvedPathSegments leaves, with a slash before each segment. An empty result
// becomes "/", so an address without a path compares equal to one with a bare slash.
std::string removeDotSegments(const std::string &path)
{
    std::string out;
    for (const std::string &segment : ResolvedPathSegments(path))
        out += "/" + segment;
    return out.empty() ? "/" : out;
}

} // namespace

// Rests on the order of the enum: the wizard's pages must be declared before TitleField and the
// companion's editors from it on. A wizard page added after TitleField would be taken for an
// editor.
bool IsWizardPage(AdvicePlace place)
{
    return place < AdvicePlace::TitleField;
}

std::string PlaceName(AdvicePlace place)
{
    switch (place) {
    case AdvicePlace::KeywordsPage: return "Keywords page";
    case AdvicePlace::DescriptionPage: return "Description page";
    case AdvicePlace::LanguagePage: return "Language page";
    case AdvicePlace::RobotsPage: return "Robots page";
    case AdvicePlace::RevisitPage: return "Revisit page";
    case AdvicePlace::AuthorPage: return "Author page";
    case AdvicePlace::RatingPage: return "Rating page";
    case AdvicePlace::CopyrightPage: return "Copyright page";
    case AdvicePlace::RefreshPage: return "Refresh page";
    case AdvicePlace::TransitionsPage: return "Transitions page";
    case AdvicePlace::TitleField: return "Page title";
    case AdvicePlace::CanonicalField: return "Canonical address";
    case AdvicePlace::ImageField: return "Social image address";
    case AdvicePlace::ImageAltField: return "Image description";
    case AdvicePlace::ThemeColourField: return "Theme colour";
    }
    // Reached only by a value with no case above, so a new place without a case shows an empty
    // name.
    return {};
}

std::string LanguageCode(const std::string &language)
{
    // The wizard's list, with each language's ISO 639-1 code.
    static const std::pair<const char *, const char *> codes[] = {
        {"bulgarian", "bg"}, {"catalan", "ca"},    {"chinese", "zh"},    {"croatian", "hr"},
        {"czech", "cs"},     {"danish", "da"},     {"dutch", "nl"},      {"english", "en"},
        {"estonian", "et"},  {"finnish", "fi"},    {"french", "fr"},     {"german", "de"},
        {"greek", "el"},     {"hebrew", "he"},     {"hungarian", "hu"},  {"icelandic", "is"},
        {"indonesian", "id"}, {"italian", "it"},   {"japanese", "ja"},   {"korean", "ko"},
        {"latvian", "lv"},   {"lithuanian", "lt"}, {"norwegian", "no"},  {"polish", "pl"},
        {"portuguese", "pt"}, {"romanian", "ro"},  {"russian", "ru"},    {"serbian", "sr"},
        {"slovenian", "sl"}, {"spanish", "es"},    {"swedish", "sv"},    {"turkish", "tr"},
    };
    // No language name is long; a pasted megabyte is no language either.
    if (language.size() > 64)
        return {};
    // The key must equal a whole name in the list: " German " gives "de", while "de" itself or
    // "German (Austria)" gives nothing. The length test comes before this copy and counts
    // surrounding spaces too.
    const std::string key = lowerTrimmed(language);
    for (const auto &entry : codes) {
        if (key == entry.first)
            return entry.second;
    }
    return {};
}

// Reads leading digits, skips a fraction and then checks what follows the number. "5;URL=a.html"
// gives 5, "2.75" gives 2, and "5x", "-3" and an empty text give -1.
long long RefreshDelaySeconds(const std::string &delay)
{
    // The steps browsers take with a refresh's content, up to the delay's end;
    // the generator follows the delay with ";URL=", which counts as its end.
    std::string::size_type i = 0;
    while (i < delay.size() && ascii::isSpace(delay[i]))
        ++i;
    long long seconds = 0;
    const std::string::size_type digitsStart = i;
    while (i < delay.size() && std::isdigit(static_cast<unsigned char>(delay[i]))) {
        const int digit = delay[i] - '0';
        // The limit is tested before multiplying, because signed overflow is undefined. A number
        // too large sticks at LLONG_MAX however many digits follow, so it still counts as a
        // positive delay.
        seconds = seconds > (LLONG_MAX - digit) / 10 ? LLONG_MAX : seconds * 10 + digit;
        ++i;
    }
    // A number may begin with its point: ".5" has no whole digits but passes, with 0 seconds.
    if (i == digitsStart && (i >= delay.size() || delay[i] != '.'))
        return -1;
    // Further digits and points are passed over without changing seconds, so the fraction is cut
    // off, not rounded.
    while (i < delay.size() && (std::isdigit(static_cast<unsigned char>(delay[i])) || delay[i] == '.'))
        ++i;
    // The number must end at the text's end, a semicolon, a comma or white space; anything else
    // makes the whole delay invalid.
    if (i < delay.size() && delay[i] != ';' && delay[i] != ',' && !ascii::isSpace(delay[i]))
        return -1;
    return seconds;
}

bool IsAbsoluteHttpAddress(const std::string &address)
{
    // Index of the first character after the two slashes, where the host begins.
    std::string::size_type rest;
    if (ascii::startsWithNoCase(address, 0, "https://"))
        rest = 8;
    else if (ascii::startsWithNoCase(address, 0, "http://"))
        rest = 7;
    else
        return false;
    // A space or control anywhere rejects the address, in the query as well as the host. Bytes
    // above 0x7F pass, thanks to the unsigned cast.
    for (char c : address) {
        if (static_cast<unsigned char>(c) <= ' ')
            return false;
    }
    const std::string::size_type hostEnd = address.find_first_of("/?#", rest);
    return (hostEnd == std::string::npos ? address.size() : hostEnd) > rest;
}

// Walks past the delay, a separator and an optional "url=" in turn, then strips quotes and spaces:
// "0; URL='a.html'" gives "a.html". The delay is not checked here; BuildAdvice asks
// RefreshDelaySeconds for that.
std::string RefreshTarget(const std::string &content)
{
    std::string::size_type i = 0;
    const auto skipSpace = [&] {
        while (i < content.size() && ascii::isSpace(content[i]))
            ++i;
    };
    skipSpace();
    while (i < content.size() && (std::isdigit(static_cast<unsigned char>(content[i])) || content[i] == '.'))
        ++i;
    skipSpace();
    if (i < content.size() && (content[i] == ';' || content[i] == ','))
        ++i;
    skipSpace();
    // Remembers where the address starts if "url" turns out to be part of it. In "0;urls.html" no
    // equals sign follows "url", so start stays put and the result is "urls.html".
    std::string::size_type start = i;
    if (ascii::startsWithNoCase(content, i, "url")) {
        i += 3;
        skipSpace();
        if (i < content.size() && content[i] == '=') {
            ++i;
            skipSpace();
            start = i;
        }
    }
    i = start;
    char quote = 0;
    if (i < content.size() && (content[i] == '\'' || content[i] == '"'))
        quote = content[i++];
    // Each step forward is bounded by the size, so i is at most content.size() and substr gives an
    // empty text there rather than throwing.
    std::string target = content.substr(i);
    // Only the same kind of quote closes the address, and what follows it is dropped. Without a
    // closing quote the rest is kept.
    if (quote && target.find(quote) != std::string::npos)
        target.erase(target.find(quote));
    // Trimming comes after the quotes are gone, so spaces just inside them go too.
    std::string::size_type begin = 0, end = target.size();
    while (begin < end && ascii::isSpace(target[begin]))
        ++begin;
    while (end > begin && ascii::isSpace(target[end - 1]))
        --end;
    return target.substr(begin, end - begin);
}

std::string ResolveAddress(const std::string &base, const std::string &reference)
{
    const std::string::size_type schemeEnd = base.find("://");
    // Without a usable base the reference comes back as it was, not normalised, so callers who
    // compare results need to check the base first.
    if (!IsAbsoluteHttpAddress(base) || schemeEnd == std::string::npos)
        return reference;
    // A search that finds nothing gives npos, which min turns into the end of the text; the other
    // cuts in this function do the same.
    const std::string::size_type hostEnd = std::min(base.find_first_of("/?#", schemeEnd + 3), base.size());
    const std::string scheme = lowerTrimmed(base.substr(0, schemeEnd));
    std::string target;
    // The order of the tests matters: "//host/x" also begins with "/", so it must be caught before
    // the branch that keeps the base's host.
    if (IsAbsoluteHttpAddress(reference))
        target = reference;
    else if (reference.compare(0, 2, "//") == 0)
        target = scheme + ":" + reference;
    else if (!reference.empty() && reference[0] == '/')
        target = base.substr(0, hostEnd) + reference;
    else if (reference.empty() || reference[0] == '#')
        target = base.substr(0, std::min(base.find('#'), base.size())) + reference;
    else if (reference[0] == '?')
        target = base.substr(0, std::min(base.find_first_of("?#"), base.size())) + reference;
    else {
        // The path ends before the query, so a slash in "?next=/x" is not mistaken for the end of
        // a directory.
        const std::string::size_type pathEnd = std::min(base.find_first_of("?#", hostEnd), base.size());
        const std::string::size_type lastSlash = base.rfind('/', pathEnd == 0 ? 0 : pathEnd - 1);
        const std::string directory
                = lastSlash == std::string::npos || lastSlash < hostEnd ? base.substr(0, hostEnd) + "/"
                                                                        : base.substr(0, lastSlash + 1);
        target = directory + reference;
    }
    // Joining can still give an address with no host or with a space in it, such as "a b.html" on
    // a good base; that is returned without normalising.
    if (!IsAbsoluteHttpAddress(target))
        return target;
    // Scheme and host in small letters, and the path without dot segments.
    const std::string::size_type targetSchemeEnd = target.find("://");
    const std::string::size_type targetHostEnd
            = std::min(target.find_first_of("/?#", targetSchemeEnd + 3), target.size());
    const std::string::size_type pathEnd = std::min(target.find_first_of("?#", targetHostEnd), target.size());
    // Only the part up to the host is lowered, since letter case can matter in a path or query.
    // The query and fragment are appended untouched, so dots in them are not resolved.
    return lowerTrimmed(target.substr(0, targetHostEnd))
            + removeDotSegments(target.substr(targetHostEnd, pathEnd - targetHostEnd)) + target.substr(pathEnd);
}

TPageTags AdviceTagsOf(const TWizardBlock &wizard, const THeadTagValues &head)
{
    TPageTags tags;
    for (const TWizardTag &tag : wizard.tags)
        tags.tags.push_back({WizardLineKey(tag.name), tag.content});
    // Added even when empty: BuildAdvice reports a blank title and a missing one alike.
    tags.tags.push_back({KeyOf(HeadTagId::Title), head.title});
    // Pointers into head save copying the values that turn out empty; head outlives the loop that
    // reads them.
    const std::pair<HeadTagId, const std::string *> fields[] = {
        {HeadTagId::Canonical, &head.canonical},  {HeadTagId::OgImage, &head.image},
        {HeadTagId::OgImageAlt, &head.imagealt},  {HeadTagId::ThemeColour, &head.themecolour},
        {HeadTagId::TwitterCard, &head.cardsize},
    };
    // An empty editor adds no tag, so the rules see it as a tag the page does not have.
    for (const auto &[id, value] : fields) {
        if (!value->empty())
            tags.tags.push_back({KeyOf(id), *value});
    }
    return tags;
}

std::vector<TAdvice> BuildAdvice(const TWizardBlock &wizard, const THeadTagValues &head,
                                 const TPreviewLimits &preview)
{
    return BuildAdvice(AdviceTagsOf(wizard, head), preview);
}

std::vector<TAdvice> BuildAdvice(const TPageTags &tags, const TPreviewLimits &preview)
{
    // Two lists let the rules below run in order of subject and still put the warnings first at
    // the end.
    std::vector<TAdvice> warnings, notes;
    // The id, level and source are the rule's, from the one table of rules.
    const auto add = [&warnings, &notes](Rule rule, AdvicePlace place, std::string text) {
        // The table's level picks the list, so changing a rule's level there moves its finding
        // without a change here.
        const TRuleRow &row = RuleRowOf(rule);
        (row.level == AdviceLevel::Warning ? warnings : notes)
            .push_back({row.level, std::move(text), place, SourceAddress(row.source), row.id});
    };
    // Gives a pointer into tags, or null when the tag is absent, so the result must be tested
    // before use.
    const auto find = [&tags](HeadTagId id) { return tags.find(id); };
    // The values as the companion writes them.
    const auto cleaned = [&find](HeadTagId id) {
        // An absent tag and one that cleans to nothing both become an empty string, which lets the
        // rules below test empty() alone.
        const std::string *value = find(id);
        return value ? CleanHeadText(*value) : std::string();
    };
    const std::string canonical = cleaned(HeadTagId::Canonical);
    const std::string image = cleaned(HeadTagId::OgImage);
    const std::string imagealt = cleaned(HeadTagId::OgImageAlt);
    const std::string themecolour = cleaned(HeadTagId::ThemeColour);
    const std::string *title = find(HeadTagId::Title);
    const std::string *description = find(HeadTagId::Description);

    // The title gets one finding at most: the preview's flag counts only when there is a title to
    // cut. The description below follows the same pattern.
    if (!title || isBlank(*title))
        add(Rule::TitleMissing, AdvicePlace::TitleField,
            "The page has no title, which search results and browser tabs show first.");
    else if (preview.titlePastLimit)
        add(Rule::TitleCut, AdvicePlace::TitleField,
            "The title runs past about 600 pixels, where search results cut it.");
    if (!description || isBlank(*description))
        add(Rule::DescriptionMissing, AdvicePlace::DescriptionPage,
            "The page has no description, so search engines make up its snippet from the page's text.");
    else if (preview.descriptionPastLimit)
        add(Rule::DescriptionCut, AdvicePlace::DescriptionPage,
            "The description runs past about 920 pixels, where search results cut it.");
    // Kept for the test for the default value further down. The two robots findings exclude each
    // other, as "INDEX,FOLLOW" holds no directive that asksNoIndex looks for.
    const std::string *robots = find(HeadTagId::Robots);
    if (robots && asksNoIndex(*robots))
        add(Rule::RobotsNoindex, AdvicePlace::RobotsPage,
            "The robots tag holds NOINDEX: this page asks to be kept out of search results.");
    // An empty canonical address is no finding; only one that is filled in and not absolute is.
    if (!canonical.empty() && !IsAbsoluteHttpAddress(canonical))
        add(Rule::CanonicalNotAbsolute, AdvicePlace::CanonicalField,
            "The canonical address is not an absolute http or https address, such as https://example.org/page.");
    if (!image.empty() && !IsAbsoluteHttpAddress(image))
        add(Rule::ImageNotAbsolute, AdvicePlace::ImageField,
            "The social image address is not an absolute http or https address, the only kind social sites fetch.");
    // This rule and the next are opposites: an image without a description or a description
    // without an image. With both or neither filled in, none is added.
    if (!image.empty() && imagealt.empty())
        add(Rule::ImageAltMissing, AdvicePlace::ImageAltField,
            "The social image has no description for readers who cannot see it.");
    if (image.empty() && !imagealt.empty())
        add(Rule::ImageAltWithoutImage, AdvicePlace::ImageAltField,
            "The image description says nothing without a social image address, so the block leaves it out.");
    if (image.empty() && cleaned(HeadTagId::TwitterCard) == kCardLargeImage)
        add(Rule::CardWithoutImage, AdvicePlace::ImageField,
            "The large image card shows no image without a social image address.");
    // Only whether the colour parses is used, not the parsed value. The empty test comes first so
    // that an unset colour is not reported as invalid.
    if (!themecolour.empty() && !ParseCssColour(themecolour))
        add(Rule::ThemeColourInvalid, AdvicePlace::ThemeColourField,
            "The theme colour is no CSS colour browsers read, so the block leaves it out.");

    if (find(HeadTagId::Keywords))
        add(Rule::KeywordsUnused, AdvicePlace::KeywordsPage, "Google does not use the keywords tag.");
    // A language tag gives two findings: that it goes unread, and what to write instead. "German"
    // puts lang="de" in the second, while a name without a code gets the general wording.
    if (const std::string *language = find(HeadTagId::Language)) {
        add(Rule::LanguageUnused, AdvicePlace::LanguagePage,
            "Google does not read the language tag; search engines detect the language from the content.");
        const std::string code = LanguageCode(*language);
        add(Rule::LanguageAttribute, AdvicePlace::LanguagePage,
            code.empty() ? std::string("Browsers and screen readers read the language from <html lang=\"…\">; "
                                       "no code is known for this language, so give its ISO 639 code there.")
                         : "Browsers and screen readers read the language from <html lang=\"" + code
                               + "\">, so write that on the page's html element.");
    }
    // With images kept out the line says more than the default.
    if (robots && isDefaultRobots(*robots))
        add(Rule::RobotsDefault, AdvicePlace::RobotsPage,
            "INDEX, FOLLOW is what search engines do by default, so the robots tag need not be written.");
    if (find(HeadTagId::Revisit))
        add(Rule::RevisitUnused, AdvicePlace::RevisitPage, "Google does not read the revisit-after tag.");
    if (find(HeadTagId::Author))
        add(Rule::AuthorUnused, AdvicePlace::AuthorPage, "Google does not read the author tag.");
    const std::string *rating = find(HeadTagId::Rating);
    // Letter case and outer spaces are ignored, so "Adult" adds no finding.
    if (rating && lowerTrimmed(*rating) != "adult")
        add(Rule::RatingNoEffect, AdvicePlace::RatingPage,
            "Only the rating \"adult\" has a documented effect: SafeSearch filters such pages.");
    if (find(HeadTagId::Copyright))
        add(Rule::CopyrightUnused, AdvicePlace::CopyrightPage, "Google does not read the copyright tag.");
    if (const std::string *refresh = find(HeadTagId::Refresh)) {
        // Negative means no number, so the three branches cover every result. A delay of "0.9"
        // reads as 0 and counts as instant.
        const long long delay = RefreshDelaySeconds(*refresh);
        if (delay < 0)
            add(Rule::RefreshDelayInvalid, AdvicePlace::RefreshPage,
                "Browsers ignore the whole refresh tag, as its delay is no number of seconds.");
        else if (delay > 0)
            add(Rule::RefreshTimed, AdvicePlace::RefreshPage,
                "A refresh after a delay moves readers on before they may have finished, which fails WCAG 2.2.1.");
        else
            add(Rule::RefreshInstant, AdvicePlace::RefreshPage,
                "A refresh with a delay of 0 is an instant redirect, which readers are not hurried by.");
        // Both say which address is the page's own; search engines get two answers.
        const std::string target = RefreshTarget(*refresh);
        if (delay >= 0 && !target.empty() && IsAbsoluteHttpAddress(canonical)
            && ResolveAddress(canonical, target) != ResolveAddress(canonical, canonical))
            add(Rule::RefreshCanonicalConflict, AdvicePlace::RefreshPage,
                "The refresh sends readers to another address than the canonical one, which gives search "
                "engines two answers about the page's address.");
        // Added for any refresh, even one with an invalid delay.
        add(Rule::RefreshServerRedirect, AdvicePlace::RefreshPage,
            "A redirect made by the server is best: search engines and browsers follow it before any page loads.");
    }
    // Either tag is enough, and a page with both still gets this pair of findings once.
    if (find(HeadTagId::PageEnter) || find(HeadTagId::PageExit)) {
        add(Rule::TransitionsUnused, AdvicePlace::TransitionsPage,
            "Google does not read the Page-Enter and Page-Exit tags.");
        add(Rule::TransitionsRetired, AdvicePlace::TransitionsPage,
            "Only Internet Explorer 4 to 8 ever showed page transitions, and Internet Explorer is retired.");
    }

    // Moving hands over the notes' strings without copying; notes is not read afterwards. Each
    // list keeps the order in which its rules ran.
    warnings.insert(warnings.end(), std::make_move_iterator(notes.begin()), std::make_move_iterator(notes.end()));
    return warnings;
}

} // namespace velloran
