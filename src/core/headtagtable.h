#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace velloran {

// How an element of the head is named.
enum class PageTagKind {
    Title,
    MetaName, // <meta name=...>, the name in small letters
    HttpEquiv, // <meta http-equiv=...>, in small letters
    Property, // <meta property=...>, Open Graph
    Link, // <link rel=...>, the rel token in small letters
    Charset, // <meta charset> or the http-equiv content type; read only
};

struct TPageTagKey
{
    PageTagKind kind = PageTagKind::Title;
    std::string name; // empty for the title and the character set
    bool operator==(const TPageTagKey &other) const { return kind == other.kind && name == other.name; }
};

struct TPageTagKeyHash
{
    std::size_t operator()(const TPageTagKey &key) const
    {
        return std::hash<std::string>()(key.name) * 8 + std::size_t(key.kind);
    }
};

// What a finding concerns: a wizard page or an editor of the companion.
enum class AdvicePlace {
    KeywordsPage,
    DescriptionPage,
    LanguagePage,
    RobotsPage,
    RevisitPage,
    AuthorPage,
    RatingPage,
    CopyrightPage,
    RefreshPage,
    TransitionsPage,
    TitleField,
    CanonicalField,
    ImageField,
    ImageAltField,
    ThemeColourField,
};

// Where a browser finds an element's value.
enum class TagValue {
    Text, // the element's text
    Content, // the content attribute
    Href, // the href attribute
    Label, // the charset attribute, or the charset= of the content type
};

// Which elements of a key count as one: a second element of a key that
// holds once is a duplicate nobody reads.
enum class TagRepeat {
    Once,
    Many, // arrays, alternatives, several authors: all are read
    PerMedia, // one for each media query; a second for the same query is the duplicate
};

// Whether the name is the whole name or the start of a family of names.
enum class TagMatch { Exact, Prefix };

// The head tags Velloran knows, one row each:
//   X(id, kind, name, match, value, repeat, field, place, spelling)
// - field: the wizard's or the companion's editor that shows the value
//   and that its findings lead to (named as its member of TMetaTagValues
//   or THeadTagValues, and as the wizard's widget), "" for none;
// - place: VELLORAN_AT(the AdvicePlace whose findings speak of the tag),
//   or VELLORAN_NOWHERE;
// - spelling: the name as a new element is written (the wizard's
//   letter case for its http-equiv lines).
// Exact names are matched before families; of two families the longer.
// Open Graph's arrays: an og:image, og:video or og:audio repeats, and each
// of its structured properties (og:image:width, ...) follows its image.
// clang-format off
#define VELLORAN_AT(place) true, ::velloran::AdvicePlace::place
#define VELLORAN_NOWHERE false, ::velloran::AdvicePlace::TitleField
#define VELLORAN_HEAD_TAGS(X)                                                                                                      \
    X(Title, Title, "", Exact, Text, Once, "title", VELLORAN_AT(TitleField), "title")                                              \
    X(Charset, Charset, "", Exact, Label, Once, "", VELLORAN_NOWHERE, "charset")                                                   \
    X(Keywords, MetaName, "keywords", Exact, Content, Once, "keywordsfield", VELLORAN_AT(KeywordsPage), "keywords")                \
    X(Description, MetaName, "description", Exact, Content, Once, "descriptionfield", VELLORAN_AT(DescriptionPage), "description") \
    X(Language, MetaName, "language", Exact, Content, Once, "languagefield", VELLORAN_AT(LanguagePage), "language")                \
    X(Robots, MetaName, "robots", Exact, Content, Once, "robotsfield", VELLORAN_AT(RobotsPage), "robots")                          \
    X(Revisit, MetaName, "revisit-after", Exact, Content, Once, "revisitfield", VELLORAN_AT(RevisitPage), "revisit-after")         \
    X(Author, MetaName, "author", Exact, Content, Many, "authorfield", VELLORAN_AT(AuthorPage), "author")                          \
    X(Rating, MetaName, "rating", Exact, Content, Once, "ratingfield", VELLORAN_AT(RatingPage), "rating")                          \
    X(Copyright, MetaName, "copyright", Exact, Content, Once, "copyrightfield", VELLORAN_AT(CopyrightPage), "copyright")           \
    X(Refresh, HttpEquiv, "refresh", Exact, Content, Once, "refreshurl", VELLORAN_AT(RefreshPage), "Refresh")                      \
    X(PageEnter, HttpEquiv, "page-enter", Exact, Content, Once, "transenabled", VELLORAN_AT(TransitionsPage), "Page-Enter")            \
    X(PageExit, HttpEquiv, "page-exit", Exact, Content, Once, "transenabled", VELLORAN_AT(TransitionsPage), "Page-Exit")              \
    X(Viewport, MetaName, "viewport", Exact, Content, Once, "viewport", VELLORAN_NOWHERE, "viewport")                              \
    X(ThemeColour, MetaName, "theme-color", Exact, Content, PerMedia, "themecolour", VELLORAN_AT(ThemeColourField), "theme-color") \
    X(TwitterCard, MetaName, "twitter:card", Exact, Content, Once, "cardsize", VELLORAN_NOWHERE, "twitter:card")                   \
    X(Twitter, MetaName, "twitter:", Prefix, Content, Once, "", VELLORAN_NOWHERE, "")                                              \
    X(Canonical, Link, "canonical", Exact, Href, Once, "canonical", VELLORAN_AT(CanonicalField), "canonical")                      \
    X(Alternate, Link, "alternate", Exact, Href, Many, "", VELLORAN_NOWHERE, "alternate")                                          \
    X(OgType, Property, "og:type", Exact, Content, Once, "contenttype", VELLORAN_NOWHERE, "og:type")                               \
    X(OgTitle, Property, "og:title", Exact, Content, Once, "title", VELLORAN_NOWHERE, "og:title")                                  \
    X(OgDescription, Property, "og:description", Exact, Content, Once, "description", VELLORAN_NOWHERE, "og:description")          \
    X(OgUrl, Property, "og:url", Exact, Content, Once, "canonical", VELLORAN_NOWHERE, "og:url")                                    \
    X(OgImage, Property, "og:image", Exact, Content, Many, "image", VELLORAN_AT(ImageField), "og:image")                           \
    X(OgImageAlt, Property, "og:image:alt", Exact, Content, Many, "imagealt", VELLORAN_AT(ImageAltField), "og:image:alt")          \
    X(OgImageDetail, Property, "og:image:", Prefix, Content, Many, "", VELLORAN_NOWHERE, "")                                       \
    X(OgVideo, Property, "og:video", Exact, Content, Many, "", VELLORAN_NOWHERE, "og:video")                                       \
    X(OgVideoDetail, Property, "og:video:", Prefix, Content, Many, "", VELLORAN_NOWHERE, "")                                       \
    X(OgAudio, Property, "og:audio", Exact, Content, Many, "", VELLORAN_NOWHERE, "og:audio")                                       \
    X(OgAudioDetail, Property, "og:audio:", Prefix, Content, Many, "", VELLORAN_NOWHERE, "")                                       \
    X(OgLocaleAlternate, Property, "og:locale:alternate", Exact, Content, Many, "", VELLORAN_NOWHERE, "og:locale:alternate")       \
    X(SiteName, Property, "og:site_name", Exact, Content, Once, "sitename", VELLORAN_NOWHERE, "og:site_name")                      \
    X(OpenGraph, Property, "og:", Prefix, Content, Once, "", VELLORAN_NOWHERE, "")

// clang-format on

enum class HeadTagId {
#define VELLORAN_HEAD_TAG_ID(id, kind, name, match, value, repeat, field, place, spelling) id,
    VELLORAN_HEAD_TAGS(VELLORAN_HEAD_TAG_ID)
#undef VELLORAN_HEAD_TAG_ID
};

struct THeadTagRow
{
    HeadTagId id;
    PageTagKind kind;
    const char *name;
    TagMatch match;
    TagValue value;
    TagRepeat repeat;
    const char *field;
    bool hasPlace;
    AdvicePlace place; // only when hasPlace
    const char *spelling;
};

// All rows, in the table's order.
const std::vector<THeadTagRow> &HeadTagRows();

// The row of a key, or null when Velloran does not know the key (it is
// then kept as it is, like any other element).
const THeadTagRow *HeadTagRowOf(const TPageTagKey &key);
const THeadTagRow &HeadTagRowOf(HeadTagId id);
TPageTagKey KeyOf(HeadTagId id);

// Whether the reader picks out elements of this key.
bool IsPageTagOfInterest(const TPageTagKey &key);

// The key of a line of the wizard's block by its name (it reads name= and
// HTTP-EQUIV= lines alike): an http-equiv the table knows, else a name.
TPageTagKey WizardLineKey(const std::string &name);

// The key a finding of the place is placed at: the first row of the place.
TPageTagKey KeyOfPlace(AdvicePlace place);

// A head's tags as browsers read them, in order: key and value. Keys that
// repeat may be there more than once; find gives the first.
struct TPageTags
{
    std::vector<std::pair<TPageTagKey, std::string>> tags;

    // The value of the key's first element, or null when it is not there.
    const std::string *find(const TPageTagKey &key) const;
    const std::string *find(HeadTagId id) const { return find(KeyOf(id)); }
};

} // namespace velloran
