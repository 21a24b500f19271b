/*
 * Builds the block of META elements from the editors' values and joins such a block into one text.
 * BuildMetaTags decides which lines appear and in which order, and leaves putting each together to
 * small helpers. Every user text that reaches a line goes through appendQuoted, while templates,
 * openings and suffixes are added as markup. The one thing kept between calls is the constant list
 * of transitions, whose order the positions in the values must match.
 */
#include "metatags.h"

#include <algorithm>
#include <iterator>

namespace velloran {

namespace {

const char kNoImageSuffix[] = ", NOIMAGEINDEX";
const char kEntranceOpening[] = "<META http-equiv=\"Page-Enter\" content=\"revealTrans(Transition=";
const char kExitOpening[] = "<META http-equiv=\"Page-Exit\" content=\"revealTrans(Transition=";
const char kDurationSeparator[] = ",Duration=";
// The duration is typed in whole seconds and this closing adds the decimals, so "1" ends up as
// Duration=1.000.
const char kTransitionClosing[] = ".000)\">";
// Positions count from the placeholder at 0, so 1 to 24 are the real entries. These bounds must
// change together with TransitionEntries.
constexpr int kFirstTransitionPosition = 1;
constexpr int kLastTransitionPosition = 24;

void appendQuoted(std::string &out, const std::string &text)
{
    // Each special character is looked for with its own find(), which scans as
    // fast as a copy; one find_first_of() over the three would not, and values
    // may be a megabyte long.
    const char specials[] = {'"', '\r', '\n'};
    // Holds the next position of each special character, in the same order as specials, since one
    // index serves both arrays.
    std::string::size_type next[] = {text.find('"'), text.find('\r'), text.find('\n')};
    std::string::size_type from = 0;
    for (;;) {
        // The nearest special character comes first. As npos is the largest value, finding it as
        // the minimum means that none of the three is left. For a"b, LF, c the positions start as
        // 1, npos, 3: the quote is replaced at 1, the LF at 3, and then the rest, c, is copied.
        const int which = int(std::min_element(std::begin(next), std::end(next)) - std::begin(next));
        const std::string::size_type special = next[which];
        if (special == std::string::npos) {
            out.append(text, from, std::string::npos);
            return;
        }
        out.append(text, from, special - from);
        // A raw CR or LF would split the element across lines of the block
        // (and a parser reads a raw CR as LF); the references keep both.
        out += which == 0 ? "&quot;" : which == 1 ? "&#13;" : "&#10;";
        from = special + 1;
        // Just the position that was used up is searched again; the other two still lie ahead of
        // from. Each character is thus sought once through the text, which keeps the work linear.
        next[which] = text.find(specials[which], from);
    }
}

// The suffix stands inside the attribute, between value and closing, and is not escaped, so it
// must be constant text without quotes or line breaks.
std::string element(const std::string &start, const std::string &value,
                    const std::string &end, const char *suffix = "")
{
    std::string line;
    // The spare 16 bytes hold the 14 of kNoImageSuffix. Escapes can make the line longer, and the
    // string then simply grows.
    line.reserve(start.size() + value.size() + end.size() + 16);
    line += start;
    appendQuoted(line, value);
    line += suffix;
    line += end;
    return line;
}

bool transitionChosen(bool enabled, const std::string &text, int position)
{
    // A typed text that names no entry has no position, and the placeholder
    // has position 0: neither is a transition the browser would understand.
    return enabled && text != kTransitionPlaceholder
            && position >= kFirstTransitionPosition && position <= kLastTransitionPosition;
}

std::string transitionLine(const char *opening, int position, const std::string &duration)
{
    std::string line = opening;
    // The browser's transition numbers start at 0, one below the list position: position 1 gives
    // Transition=0 and position 24 gives Transition=23.
    line += std::to_string(position - 1);
    line += kDurationSeparator;
    appendQuoted(line, duration);
    line += kTransitionClosing;
    return line;
}

} // namespace

const std::vector<std::string> &TransitionEntries()
{
    // Built on the first call and shared from then on, so the returned reference stays valid while
    // the program runs.
    static const std::vector<std::string> entries = {
        kTransitionPlaceholder,
        "0 - Box in",
        "1 - Box out",
        "2 - Circle in",
        "3 - Circle out",
        "4 - Wipe up",
        "5 - Wipe down",
        "6 - Wipe right",
        "7 - Wipe left",
        "8 - Vertical blinds",
        "9 - Horizontal blinds",
        "10 - Checkerboard across",
        "11 - Checkerboard down",
        "12 - Random dissolve",
        "13 - Split vertical in",
        "14 - Split vertical out",
        "15 - Split horizontal in",
        "16 - Split horizontal out",
        "17 - Strips left down",
        "18 - Strips left up",
        "19 - Strips right down",
        "20 - Strips right up",
        "21 - Random bars horizontal",
        "22 - Random bars vertical",
        "23 - Random",
    };
    return entries;
}

std::string QuoteAttributeText(const std::string &text)
{
    std::string out;
    out.reserve(text.size());
    appendQuoted(out, text);
    return out;
}

std::vector<std::string> BuildMetaTags(const TMetaTagTemplates &t, const TMetaTagValues &v)
{
    std::vector<std::string> lines;
    // Eleven is the most that can be added: refresh, eight named lines and two transitions.
    lines.reserve(11);

    if (!v.refreshurl.empty()) {
        // The delay goes in as typed, even when empty: the URL alone decides the line.
        std::string content = QuoteAttributeText(v.refreshtime);
        // A delay of 5 and the address a.htm give the content 5;URL=a.htm. Both values are escaped
        // separately, and the middle part goes in as the template has it.
        content += t.refreshmiddle;
        appendQuoted(content, v.refreshurl);
        std::string line = t.refreshstart;
        line += content;
        line += t.metaend;
        lines.push_back(std::move(line));
    }
    if (!v.keywordsfield.empty())
        lines.push_back(element(t.keywordsstart, v.keywordsfield, t.metaend));
    if (!v.descriptionfield.empty())
        lines.push_back(element(t.descstart, v.descriptionfield, t.metaend));
    // Language, robots, revisit and rating are written even when their values are empty, which is
    // why the block never has fewer than four lines.
    lines.push_back(element(t.langstart, v.languagefield, t.metaend));
    // With indeximages set, "INDEX, FOLLOW" becomes "INDEX, FOLLOW, NOIMAGEINDEX".
    lines.push_back(element(t.robotsstart, v.robotsfield, t.metaend,
                            v.indeximages ? kNoImageSuffix : ""));
    lines.push_back(element(t.revisitstart, v.revisitfield, t.metaend));
    if (!v.authorfield.empty())
        lines.push_back(element(t.authorstart, v.authorfield, t.metaend));
    lines.push_back(element(t.ratingstart, v.ratingfield, t.metaend));
    if (!v.copyrightfield.empty())
        lines.push_back(element(t.copyrightstart, v.copyrightfield, t.metaend));
    // Entrance and exit are judged separately, so one can appear without the other, but
    // transenabled switches off both.
    if (transitionChosen(v.transenabled, v.transent, v.transentindex))
        lines.push_back(transitionLine(kEntranceOpening, v.transentindex, v.transtime1));
    if (transitionChosen(v.transenabled, v.transexit, v.transexitindex))
        lines.push_back(transitionLine(kExitOpening, v.transexitindex, v.transtime2));
    return lines;
}

std::string JoinBlock(const std::vector<std::string> &lines)
{
    // Counts two bytes for each CR LF, so the block is filled without growing again. No lines give
    // an empty text.
    std::string::size_type size = 0;
    for (const std::string &line : lines)
        size += line.size() + 2;
    std::string block;
    block.reserve(size);
    for (const std::string &line : lines) {
        block += line;
        block += "\r\n";
    }
    return block;
}

} // namespace velloran
