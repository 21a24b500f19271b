#pragma once

#include <string>
#include <vector>

namespace velloran {

// One line of the wizard's block as a browser reads it.
struct TWizardTag
{
    std::string name;    // the name or http-equiv value, in small letters
    std::string content; // character references decoded
};

// The tags of the wizard's current block, in its order: what the companion
// derives from the wizard and says about it, so that it speaks only of the
// lines there are and reads each value as a browser would.
struct TWizardBlock
{
    std::vector<TWizardTag> tags;

    // The content of the first tag of that name (in small letters), or null
    // when the block has no such line.
    const std::string *find(const char *name) const;
};

// Reads the lines the wizard's generator writes (lines of another shape are
// passed over).
TWizardBlock ReadWizardBlock(const std::vector<std::string> &lines);

} // namespace velloran
