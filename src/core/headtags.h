#pragma once

#include <string>
#include <vector>

namespace velloran {

// The two kinds of page Open Graph knows without extra properties.
inline constexpr const char kContentTypeWebsite[] = "website";
inline constexpr const char kContentTypeArticle[] = "article";
// The two card sizes social sites show for a shared link.
inline constexpr const char kCardSummary[] = "summary";
inline constexpr const char kCardLargeImage[] = "summary_large_image";
// The mobile viewport the companion writes when asked to.
inline constexpr const char kMobileViewport[] = "width=device-width, initial-scale=1";

// Values of the companion's editors, UTF-8 texts exactly as typed, and the
// wizard's own description as a browser reads it from the wizard's line,
// which the companion shows but never copies.
struct THeadTagValues
{
    std::string title;
    std::string canonical;
    std::string image;
    std::string imagealt;
    std::string sitename;
    std::string contenttype = kContentTypeWebsite;
    std::string cardsize = kCardLargeImage;
    std::string themecolour; // a CSS colour, or empty for none
    bool viewport = true;
    std::string description; // references decoded: see DecodeAttributeText
    // A page's own og:title, og:description and og:url where they say
    // something other than the title, description and canonical address
    // they usually repeat: shown, copied and kept as the page has them.
    // Empty, they follow those three.
    std::string ogtitle;
    std::string ogdescription;
    std::string ogurl;
};

// A value as text inside an attribute or the title: the four characters
// that markup would read otherwise become entities, and line breaks become
// character references, so each element keeps to its one line of the block
// while a browser still reads the value exactly as typed.
std::string EscapeHeadText(const std::string &text);

// A value as the companion writes, shows and counts it: the controls a
// parser would report or rewrite (U+0000 to U+001F but tab and line breaks,
// U+007F to U+009F) dropped, CR LF and CR made LF as a parser makes them,
// and the white space that browsers and search engines strip at both ends
// stripped.
std::string CleanHeadText(const std::string &text);
// The same, done to the text where it lies.
void CleanHeadTextInPlace(std::string &text);

// The companion's block, in a fixed order, of its values as CleanHeadText
// gives them, each line left out when its value is empty: character set,
// viewport, title, canonical link, the Open Graph properties, the card and
// the theme colour. The image's description needs the image, and a theme
// colour that browsers cannot read is left out.
std::vector<std::string> BuildHeadTags(const THeadTagValues &values);
// The same block written over `lines`, reusing their memory.
void BuildHeadTags(const THeadTagValues &values, std::vector<std::string> &lines);

} // namespace velloran
