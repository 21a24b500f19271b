#pragma once

#include <string>

namespace velloran {

// A colour as sRGB channels from 0 to 255 and an opacity from 0 to 1.
struct TCssColour
{
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;
};

// Whether browsers read the text as the colour of a theme-color tag: a CSS
// colour in hex (3, 4, 6 or 8 digits), by name (transparent included), or
// as rgb(), rgba(), hsl() or hsla() in the comma or the space syntax, with
// surrounding white space. currentcolor is refused: outside an element's
// style it stands for no colour. The colour goes to `colour` when given.
bool ParseCssColour(const std::string &text, TCssColour *colour = nullptr);

} // namespace velloran
