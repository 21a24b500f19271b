#pragma once

#include <string>
#include <vector>

namespace velloran {

// The entry of both transition lists that stands for "no transition chosen".
inline constexpr const char kTransitionPlaceholder[] = "Select a transition";

// Values of the wizard's editors at the moment of a rebuild, UTF-8 texts taken
// exactly as the controls show them. Defaults are the editors' first-show state.
struct TMetaTagValues
{
    std::string refreshurl;
    std::string refreshtime = "0";
    std::string keywordsfield;
    std::string descriptionfield;
    std::string languagefield = "English";
    std::string robotsfield = "INDEX, FOLLOW";
    bool indeximages = false;
    std::string revisitfield = "14 days";
    std::string authorfield;
    std::string ratingfield = "Safe for kids";
    std::string copyrightfield;
    bool transenabled = false;
    std::string transent = kTransitionPlaceholder;
    // Position of the list entry whose text equals transent exactly, -1 for none.
    int transentindex = 0;
    std::string transtime1 = "1";
    std::string transexit = kTransitionPlaceholder;
    int transexitindex = 0;
    std::string transtime2 = "1";
};

// The openings of the META elements. The window keeps them in hidden labels;
// these defaults are the same texts.
struct TMetaTagTemplates
{
    std::string keywordsstart = "<META name=\"keywords\" content=\"";
    std::string descstart = "<META name=\"description\" content=\"";
    std::string langstart = "<META name=\"language\" content=\"";
    std::string robotsstart = "<META name=\"robots\" content=\"";
    std::string revisitstart = "<META name=\"revisit-after\" content=\"";
    std::string authorstart = "<META name=\"author\" content=\"";
    std::string ratingstart = "<META name=\"rating\" content=\"";
    std::string copyrightstart = "<META name=\"copyright\" content=\"";
    std::string refreshstart = "<META HTTP-EQUIV=\"Refresh\" content=\"";
    std::string refreshmiddle = ";URL=";
    std::string metaend = "\">";
};

// The 25 entries of the transition lists: the placeholder, then transitions
// 0 to 23, each entry's number being its position minus one.
const std::vector<std::string> &TransitionEntries();

// Writes a user value into a double-quoted attribute: a quote would end the
// attribute early, so it becomes &quot;, and a CR or LF would break the
// element's line, so they become &#13; and &#10;. Everything else is kept, so
// typed entities such as &amp; still work.
std::string QuoteAttributeText(const std::string &text);

// The META tag block for the given values: four to eleven lines, in a fixed
// order. No value can put a CR or LF into a line; the templates are markup and
// are written as they are.
std::vector<std::string> BuildMetaTags(const TMetaTagTemplates &templates,
                                       const TMetaTagValues &values);

// The block as one text: every line followed by CR LF, the last one included.
std::string JoinBlock(const std::vector<std::string> &lines);

} // namespace velloran
