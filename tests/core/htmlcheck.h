#pragma once

#include <string>
#include <utility>
#include <vector>

// What a real HTML5 parser (libgumbo) makes of a piece of markup: the
// elements the markup itself opened (not those the parser implied) and any
// text or comment outside them, so a test can see whether a value escaped
// its attribute.
struct ParsedElement
{
    std::string tag;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::string text; // concatenated text children (script contents)
};

struct ParsedHtml
{
    std::vector<ParsedElement> elements;
    std::string strayText; // non-whitespace text and comments outside elements
};

ParsedHtml ParseHtml(const std::string &markup);
