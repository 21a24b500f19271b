#pragma once

#include "headtags.h"
#include "headtagtable.h"
#include "ruletable.h"
#include "wizardblock.h"

#include <string>
#include <vector>

namespace velloran {

// Whether the place is a page of the wizard rather than an editor of the companion.
bool IsWizardPage(AdvicePlace place);
// The place as the user knows it, e.g. "Keywords page" or "Page title".
std::string PlaceName(AdvicePlace place);

struct TAdvice
{
    AdviceLevel level;
    std::string text;   // one sentence
    AdvicePlace place;
    std::string source; // an https address that says so
    // A short id that stays when the sentence is reworded, for tools that
    // report findings by rule: the id of its row in the table of rules
    // (ruletable.h), e.g. "title-missing".
    std::string rule;
    bool operator==(const TAdvice &o) const
    {
        return level == o.level && text == o.text && place == o.place && source == o.source && rule == o.rule;
    }
};

// How the search-result preview laid out the title and the description.
struct TPreviewLimits
{
    bool titlePastLimit = false;
    bool descriptionPastLimit = false;
};

// The ISO 639-1 code of a language the wizard's list names, letter case and
// surrounding spaces ignored; empty for a language with no known code.
std::string LanguageCode(const std::string &language);

// A whole number of seconds as browsers read the delay of a refresh, or -1
// when they ignore the refresh because the delay is no number.
long long RefreshDelaySeconds(const std::string &delay);

// Whether the text is an absolute http or https address with a host.
bool IsAbsoluteHttpAddress(const std::string &address);

// The address a refresh's content sends the reader to, as browsers take it
// from after the delay (an optional "URL=" and quotes around it dropped);
// empty when there is none.
std::string RefreshTarget(const std::string &content);

// The reference made absolute against an absolute http or https base, as
// far as needed to compare two addresses: scheme and host in small letters,
// "." and ".." segments resolved, an empty path made "/".
std::string ResolveAddress(const std::string &base, const std::string &reference);

// Findings about a head's tags, each value as a browser reads it (the
// first element of each key): warnings first, then notes, each kind in a
// fixed order. Only tags that are there are spoken of; a missing title or
// description is the one finding about what is not there.
std::vector<TAdvice> BuildAdvice(const TPageTags &tags, const TPreviewLimits &preview);

// The tags the advice reads from the wizard's current block (its lines as
// a browser reads them) and the companion's editors (as typed: a value
// the companion's block leaves out, such as a theme colour browsers cannot
// read, is still advised on).
TPageTags AdviceTagsOf(const TWizardBlock &wizard, const THeadTagValues &head);

// Findings about the wizard's current block (only about the lines in it)
// and the companion's block: the advice for their tags.
std::vector<TAdvice> BuildAdvice(const TWizardBlock &wizard, const THeadTagValues &head,
                                 const TPreviewLimits &preview);

} // namespace velloran
