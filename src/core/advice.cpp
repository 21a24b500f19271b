#include "advice.h"

#include <cctype>
#include <climits>
#include <utility>

namespace velloran {

namespace {

// Where each finding's fact is written down.
const char kKeywordsSource[] = "https://developers.google.com/search/blog/2009/09/google-does-not-use-keywords-meta-tag";
const char kSpecialTagsSource[] = "https://developers.google.com/search/docs/crawling-indexing/special-tags";
const char kSafeSearchSource[] = "https://developers.google.com/search/docs/crawling-indexing/safesearch";
const char kTimedRefreshSource[] = "https://www.w3.org/WAI/WCAG22/Techniques/failures/F40";
const char kInstantRefreshSource[] = "https://www.w3.org/WAI/WCAG22/Techniques/html/H76";
const char kServerRedirectSource[] = "https://developers.google.com/search/docs/crawling-indexing/301-redirects";
const char kRefreshParsingSource[] = "https://developer.mozilla.org/en-US/docs/Web/HTML/Element/meta/http-equiv";
const char kRetiredBrowserSource[] = "https://learn.microsoft.com/en-us/lifecycle/announcements/internet-explorer-11-end-of-support";
const char kLangAttributeSource[] = "https://www.w3.org/International/questions/qa-html-language-declarations";
const char kTitleSource[] = "https://developers.google.com/search/docs/appearance/title-link";
const char kSnippetSource[] = "https://developers.google.com/search/docs/appearance/snippet";
const char kCanonicalSource[] = "https://developers.google.com/search/docs/crawling-indexing/consolidate-duplicate-urls";
const char kOpenGraphSource[] = "https://ogp.me/";
const char kThemeColourSource[] = "https://developer.mozilla.org/en-US/docs/Web/HTML/Element/meta/name/theme-color";

bool isAsciiSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

std::string lowerTrimmed(const std::string &text)
{
    std::string::size_type begin = 0, end = text.size();
    while (begin < end && isAsciiSpace(text[begin]))
        ++begin;
    while (end > begin && isAsciiSpace(text[end - 1]))
        --end;
    std::string out = text.substr(begin, end - begin);
    for (char &c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool startsWithNoCase(const std::string &text, const char *prefix)
{
    for (std::string::size_type i = 0; prefix[i]; ++i) {
        if (i >= text.size() || std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    }
    return true;
}

// The generator writes a transition line only for a chosen entry of the
// list, and only with the box ticked.
bool transitionWritten(const TMetaTagValues &v)
{
    const auto chosen = [](const std::string &text, int position) {
        return text != kTransitionPlaceholder && position >= 1
                && position < static_cast<int>(TransitionEntries().size());
    };
    return v.transenabled && (chosen(v.transent, v.transentindex) || chosen(v.transexit, v.transexitindex));
}

bool isHexColourShape(const std::string &text)
{
    const std::string::size_type digits = text.size() - 1;
    if (digits != 3 && digits != 4 && digits != 6 && digits != 8)
        return false;
    for (std::string::size_type i = 1; i < text.size(); ++i) {
        if (!std::isxdigit(static_cast<unsigned char>(text[i])))
            return false;
    }
    return true;
}

// "INDEX, FOLLOW" in any case and spacing: what crawlers do unasked.
bool isDefaultRobots(const std::string &robots)
{
    std::string compact;
    for (char c : robots) {
        if (!isAsciiSpace(c))
            compact += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return compact == "INDEX,FOLLOW";
}

} // namespace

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
    const std::string key = lowerTrimmed(language);
    for (const auto &entry : codes) {
        if (key == entry.first)
            return entry.second;
    }
    return {};
}

long long RefreshDelaySeconds(const std::string &delay)
{
    // The steps browsers take with a refresh's content, up to the delay's end;
    // the generator follows the delay with ";URL=", which counts as its end.
    std::string::size_type i = 0;
    while (i < delay.size() && isAsciiSpace(delay[i]))
        ++i;
    long long seconds = 0;
    const std::string::size_type digitsStart = i;
    while (i < delay.size() && std::isdigit(static_cast<unsigned char>(delay[i]))) {
        const int digit = delay[i] - '0';
        seconds = seconds > (LLONG_MAX - digit) / 10 ? LLONG_MAX : seconds * 10 + digit;
        ++i;
    }
    if (i == digitsStart && (i >= delay.size() || delay[i] != '.'))
        return -1;
    while (i < delay.size() && (std::isdigit(static_cast<unsigned char>(delay[i])) || delay[i] == '.'))
        ++i;
    if (i < delay.size() && delay[i] != ';' && delay[i] != ',' && !isAsciiSpace(delay[i]))
        return -1;
    return seconds;
}

bool IsAbsoluteHttpAddress(const std::string &address)
{
    std::string::size_type rest;
    if (startsWithNoCase(address, "https://"))
        rest = 8;
    else if (startsWithNoCase(address, "http://"))
        rest = 7;
    else
        return false;
    for (char c : address) {
        if (static_cast<unsigned char>(c) <= ' ')
            return false;
    }
    const std::string::size_type hostEnd = address.find_first_of("/?#", rest);
    return (hostEnd == std::string::npos ? address.size() : hostEnd) > rest;
}

std::vector<TAdvice> BuildAdvice(const TMetaTagValues &wizard, const THeadTagValues &head,
                                 const TPreviewLimits &preview)
{
    std::vector<TAdvice> warnings, notes;
    const auto warn = [&warnings](AdvicePlace place, const char *text, const char *source) {
        warnings.push_back({AdviceLevel::Warning, text, place, source});
    };
    const auto note = [&notes](AdvicePlace place, std::string text, const char *source) {
        notes.push_back({AdviceLevel::Note, std::move(text), place, source});
    };

    if (head.title.empty())
        warn(AdvicePlace::TitleField,
             "The page has no title, which search results and browser tabs show first.", kTitleSource);
    else if (preview.titlePastLimit)
        note(AdvicePlace::TitleField, "The title runs past about 600 pixels, where search results cut it.",
             kTitleSource);
    if (wizard.descriptionfield.empty())
        warn(AdvicePlace::DescriptionPage,
             "The page has no description, so search engines make up its snippet from the page's text.",
             kSnippetSource);
    else if (preview.descriptionPastLimit)
        note(AdvicePlace::DescriptionPage,
             "The description runs past about 920 pixels, where search results cut it.", kSnippetSource);
    if (!head.canonical.empty() && !IsAbsoluteHttpAddress(head.canonical))
        warn(AdvicePlace::CanonicalField,
             "The canonical address is not an absolute http or https address, such as https://example.org/page.",
             kCanonicalSource);
    if (!head.image.empty() && !IsAbsoluteHttpAddress(head.image))
        warn(AdvicePlace::ImageField,
             "The social image address is not an absolute http or https address, the only kind social sites fetch.",
             kOpenGraphSource);
    if (!head.image.empty() && head.imagealt.empty())
        note(AdvicePlace::ImageAltField,
             "The social image has no description for readers who cannot see it.", kOpenGraphSource);
    if (!head.themecolour.empty() && head.themecolour[0] == '#' && !isHexColourShape(head.themecolour))
        warn(AdvicePlace::ThemeColourField,
             "The theme colour is no #rrggbb colour, and browsers ignore a colour they cannot read.",
             kThemeColourSource);

    if (!wizard.keywordsfield.empty())
        note(AdvicePlace::KeywordsPage, "Google does not use the keywords tag.", kKeywordsSource);
    note(AdvicePlace::LanguagePage,
         "Google does not read the language tag; search engines detect the language from the content.",
         kSpecialTagsSource);
    const std::string code = LanguageCode(wizard.languagefield);
    note(AdvicePlace::LanguagePage,
         code.empty() ? std::string("Browsers and screen readers read the language from <html lang=\"…\">; "
                                    "no code is known for this language, so give its ISO 639 code there.")
                      : "Browsers and screen readers read the language from <html lang=\"" + code
                                + "\">, so write that on the page's html element.",
         kLangAttributeSource);
    // With images kept out the line says more than the default.
    if (!wizard.indeximages && isDefaultRobots(wizard.robotsfield))
        note(AdvicePlace::RobotsPage,
             "INDEX, FOLLOW is what search engines do by default, so the robots tag need not be written.",
             kSpecialTagsSource);
    note(AdvicePlace::RevisitPage, "Google does not read the revisit-after tag.", kSpecialTagsSource);
    if (!wizard.authorfield.empty())
        note(AdvicePlace::AuthorPage, "Google does not read the author tag.", kSpecialTagsSource);
    if (lowerTrimmed(wizard.ratingfield) != "adult")
        note(AdvicePlace::RatingPage,
             "Only the rating \"adult\" has a documented effect: SafeSearch filters such pages.",
             kSafeSearchSource);
    if (!wizard.copyrightfield.empty())
        note(AdvicePlace::CopyrightPage, "Google does not read the copyright tag.", kSpecialTagsSource);
    if (!wizard.refreshurl.empty()) {
        const long long delay = RefreshDelaySeconds(wizard.refreshtime);
        if (delay < 0)
            warn(AdvicePlace::RefreshPage,
                 "Browsers ignore the whole refresh tag, as its delay is no number of seconds.",
                 kRefreshParsingSource);
        else if (delay > 0)
            warn(AdvicePlace::RefreshPage,
                 "A refresh after a delay moves readers on before they may have finished, which fails WCAG 2.2.1.",
                 kTimedRefreshSource);
        else
            note(AdvicePlace::RefreshPage,
                 "A refresh with a delay of 0 is an instant redirect, which readers are not hurried by.",
                 kInstantRefreshSource);
        note(AdvicePlace::RefreshPage,
             "A redirect made by the server is best: search engines and browsers follow it before any page loads.",
             kServerRedirectSource);
    }
    if (transitionWritten(wizard)) {
        note(AdvicePlace::TransitionsPage, "Google does not read the Page-Enter and Page-Exit tags.",
             kSpecialTagsSource);
        note(AdvicePlace::TransitionsPage,
             "Only Internet Explorer 4 to 8 ever showed page transitions, and Internet Explorer is retired.",
             kRetiredBrowserSource);
    }

    warnings.insert(warnings.end(), std::make_move_iterator(notes.begin()), std::make_move_iterator(notes.end()));
    return warnings;
}

} // namespace velloran
