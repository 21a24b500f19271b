#pragma once

#include "pagereader.h"

#include <string>
#include <vector>

// The tree an HTML parser (libgumbo) builds from UTF-8 markup, one line per
// node with its depth, leaving out the elements of `skip` and the white
// space between the head's elements, so that two pages can be compared
// apart from one edited element.
std::vector<std::string> TreeLines(const std::string &utf8, const velloran::TPageTagKey &skip);
