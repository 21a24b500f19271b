/*
 * Turns generated meta lines into name and content pairs that can be looked up by name.
 * ReadWizardBlock offers each line to readLine and keeps the recognised ones in order, so a lookup
 * finds the earliest line of a name.
 */
#include "wizardblock.h"
#include "asciitext.h"

#include "charrefs.h"

#include <cstring>

namespace velloran {

namespace {

using ascii::lower;
using ascii::startsWithNoCase;

// `<META name="x" content="y">` or `<META HTTP-EQUIV="x" content="y">`.
// The generator writes every quote of a value as &quot;, so each value runs
// to the next quote.
bool readLine(const std::string &line, TWizardTag &tag)
{
    if (!startsWithNoCase(line, 0, "<meta "))
        return false;
    std::string::size_type at = 6;
    for (const char *attribute : {"name=\"", "http-equiv=\""}) {
        if (startsWithNoCase(line, at, attribute)) {
            at += std::strlen(attribute);
            break;
        }
    }
    // Still at 6, the length of "<meta ", when neither attribute matched.
    if (at == 6)
        return false;
    const std::string::size_type nameEnd = line.find('"', at);
    if (nameEnd == std::string::npos || !startsWithNoCase(line, nameEnd, "\" content=\""))
        return false;
    // nameEnd is on the name's closing quote, and that quote with the rest of " content=" and the
    // opening quote makes 11 bytes.
    const std::string::size_type contentStart = nameEnd + 11;
    const std::string::size_type contentEnd = line.find('"', contentStart);
    if (contentEnd == std::string::npos)
        return false;
    tag.name = lower(line.substr(at, nameEnd - at));
    // Decoded only after the closing quote is found: a decoded &quot; would end the value early.
    tag.content = DecodeAttributeText(line.substr(contentStart, contentEnd - contentStart));
    return true;
}

} // namespace

const std::string *TWizardBlock::find(const char *name) const
{
    for (const TWizardTag &tag : tags) {
        if (tag.name == name)
            return &tag.content;
    }
    return nullptr;
}

TWizardBlock ReadWizardBlock(const std::vector<std::string> &lines)
{
    TWizardBlock block;
    for (const std::string &line : lines) {
        TWizardTag tag;
        if (readLine(line, tag))
            block.tags.push_back(std::move(tag));
    }
    return block;
}

} // namespace velloran
