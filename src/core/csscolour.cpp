/*
 * Reads the text of a CSS colour into sRGB channels and an opacity, or refuses it. ParseCssColour
 * trims and lower-cases the text, then picks a path by its shape: "#" goes to the hex reader,
 * "transparent" is answered directly, text without a parenthesis is looked up in the name table,
 * and the rest is split as a function call. For a call, parseArguments checks the separators and
 * yields a flat list, which parseRgb or parseHsl then checks for units and converts. The
 * lower-casing has to come first, because names, units and keywords are compared in lower case
 * alone. The result is built in a local value, so a refused text leaves the caller's colour
 * untouched.
 */
#include "csscolour.h"
#include "asciitext.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace velloran {

namespace {

// The table of these is searched by halving, so a new row must go in at its place in byte order
// and in lower case; a misplaced one can make the search miss it or its neighbours.
struct TNamedColour
{
    const char *name;
    // Packed as 0xRRGGBB with no opacity, which is why "transparent" can't be a row here.
    unsigned rgb;
};

// The named colours of CSS Color 4, sorted for a binary search.
// clang-format off
const TNamedColour kNamedColours[] = {
        {"aliceblue", 0xf0f8ff},      {"antiquewhite", 0xfaebd7},   {"aqua", 0x00ffff},
        {"aquamarine", 0x7fffd4},     {"azure", 0xf0ffff},          {"beige", 0xf5f5dc},
        {"bisque", 0xffe4c4},         {"black", 0x000000},          {"blanchedalmond", 0xffebcd},
        {"blue", 0x0000ff},           {"blueviolet", 0x8a2be2},     {"brown", 0xa52a2a},
        {"burlywood", 0xdeb887},      {"cadetblue", 0x5f9ea0},      {"chartreuse", 0x7fff00},
        {"chocolate", 0xd2691e},      {"coral", 0xff7f50},          {"cornflowerblue", 0x6495ed},
        {"cornsilk", 0xfff8dc},       {"crimson", 0xdc143c},        {"cyan", 0x00ffff},
        {"darkblue", 0x00008b},       {"darkcyan", 0x008b8b},       {"darkgoldenrod", 0xb8860b},
        {"darkgray", 0xa9a9a9},       {"darkgreen", 0x006400},      {"darkgrey", 0xa9a9a9},
        {"darkkhaki", 0xbdb76b},      {"darkmagenta", 0x8b008b},    {"darkolivegreen", 0x556b2f},
        {"darkorange", 0xff8c00},     {"darkorchid", 0x9932cc},     {"darkred", 0x8b0000},
        {"darksalmon", 0xe9967a},     {"darkseagreen", 0x8fbc8f},   {"darkslateblue", 0x483d8b},
        {"darkslategray", 0x2f4f4f},  {"darkslategrey", 0x2f4f4f},  {"darkturquoise", 0x00ced1},
        {"darkviolet", 0x9400d3},     {"deeppink", 0xff1493},       {"deepskyblue", 0x00bfff},
        {"dimgray", 0x696969},        {"dimgrey", 0x696969},        {"dodgerblue", 0x1e90ff},
        {"firebrick", 0xb22222},      {"floralwhite", 0xfffaf0},    {"forestgreen", 0x228b22},
        {"fuchsia", 0xff00ff},        {"gainsboro", 0xdcdcdc},      {"ghostwhite", 0xf8f8ff},
        {"gold", 0xffd700},           {"goldenrod", 0xdaa520},      {"gray", 0x808080},
        {"green", 0x008000},          {"greenyellow", 0xadff2f},    {"grey", 0x808080},
        {"honeydew", 0xf0fff0},       {"hotpink", 0xff69b4},        {"indianred", 0xcd5c5c},
        {"indigo", 0x4b0082},         {"ivory", 0xfffff0},          {"khaki", 0xf0e68c},
        {"lavender", 0xe6e6fa},       {"lavenderblush", 0xfff0f5},  {"lawngreen", 0x7cfc00},
        {"lemonchiffon", 0xfffacd},   {"lightblue", 0xadd8e6},      {"lightcoral", 0xf08080},
        {"lightcyan", 0xe0ffff},      {"lightgoldenrodyellow", 0xfafad2}, {"lightgray", 0xd3d3d3},
        {"lightgreen", 0x90ee90},     {"lightgrey", 0xd3d3d3},      {"lightpink", 0xffb6c1},
        {"lightsalmon", 0xffa07a},    {"lightseagreen", 0x20b2aa},  {"lightskyblue", 0x87cefa},
        {"lightslategray", 0x778899}, {"lightslategrey", 0x778899}, {"lightsteelblue", 0xb0c4de},
        {"lightyellow", 0xffffe0},    {"lime", 0x00ff00},           {"limegreen", 0x32cd32},
        {"linen", 0xfaf0e6},          {"magenta", 0xff00ff},        {"maroon", 0x800000},
        {"mediumaquamarine", 0x66cdaa}, {"mediumblue", 0x0000cd},   {"mediumorchid", 0xba55d3},
        {"mediumpurple", 0x9370db},   {"mediumseagreen", 0x3cb371}, {"mediumslateblue", 0x7b68ee},
        {"mediumspringgreen", 0x00fa9a}, {"mediumturquoise", 0x48d1cc}, {"mediumvioletred", 0xc71585},
        {"midnightblue", 0x191970},   {"mintcream", 0xf5fffa},      {"mistyrose", 0xffe4e1},
        {"moccasin", 0xffe4b5},       {"navajowhite", 0xffdead},    {"navy", 0x000080},
        {"oldlace", 0xfdf5e6},        {"olive", 0x808000},          {"olivedrab", 0x6b8e23},
        {"orange", 0xffa500},         {"orangered", 0xff4500},      {"orchid", 0xda70d6},
        {"palegoldenrod", 0xeee8aa},  {"palegreen", 0x98fb98},      {"paleturquoise", 0xafeeee},
        {"palevioletred", 0xdb7093},  {"papayawhip", 0xffefd5},     {"peachpuff", 0xffdab9},
        {"peru", 0xcd853f},           {"pink", 0xffc0cb},           {"plum", 0xdda0dd},
        {"powderblue", 0xb0e0e6},     {"purple", 0x800080},         {"rebeccapurple", 0x663399},
        {"red", 0xff0000},            {"rosybrown", 0xbc8f8f},      {"royalblue", 0x4169e1},
        {"saddlebrown", 0x8b4513},    {"salmon", 0xfa8072},         {"sandybrown", 0xf4a460},
        {"seagreen", 0x2e8b57},       {"seashell", 0xfff5ee},       {"sienna", 0xa0522d},
        {"silver", 0xc0c0c0},         {"skyblue", 0x87ceeb},        {"slateblue", 0x6a5acd},
        {"slategray", 0x708090},      {"slategrey", 0x708090},      {"snow", 0xfffafa},
        {"springgreen", 0x00ff7f},    {"steelblue", 0x4682b4},      {"tan", 0xd2b48c},
        {"teal", 0x008080},           {"thistle", 0xd8bfd8},        {"tomato", 0xff6347},
        {"turquoise", 0x40e0d0},      {"violet", 0xee82ee},         {"wheat", 0xf5deb3},
        {"white", 0xffffff},          {"whitesmoke", 0xf5f5f5},     {"yellow", 0xffff00},
        {"yellowgreen", 0x9acd32},
};
// clang-format on

using ascii::lower;


// Takes the digits without their "#". Up to four digits are one per channel, otherwise two per
// channel; any other length or a non-hex character is refused, and `colour` is written only at the
// end.
bool parseHex(const std::string &digits, TCssColour &colour)
{
    const std::size_t n = digits.size();
    if (n != 3 && n != 4 && n != 6 && n != 8)
        return false;
    // The fourth entry starts at 255, so the forms without an opacity, 3 and 6 digits, come out
    // opaque after the division by 255.
    double channel[4] = {0, 0, 0, 255};
    const std::size_t width = n <= 4 ? 1 : 2;
    for (std::size_t i = 0; i * width < n; ++i) {
        int value = 0;
        for (std::size_t k = 0; k < width; ++k) {
            const int digit = ascii::hexValue(digits[i * width + k]);
            if (digit < 0)
                return false;
            value = value * 16 + digit;
        }
        // A single digit stands for itself doubled, and 17 is 0x11: "f" gives 15 * 17 = 255, as
        // "ff" does, and "8" gives 136, which is 0x88.
        channel[i] = width == 1 ? value * 17 : value;
    }
    colour = {channel[0], channel[1], channel[2], channel[3] / 255};
    return true;
}

// One argument of a colour function: a number, optionally followed by a
// unit or "%", or the keyword none.
struct TArgument
{
    // Stays 0 for the keyword none, as `unit` stays empty, so `none` has to be tested before
    // either is relied on.
    double value = 0;
    std::string unit; // "", "%", or a lower-case dimension such as "deg"
    bool none = false;
};

// A CSS number: sign, digits, fraction, exponent.
bool parseNumber(const std::string &s, std::size_t &i, double &value)
{
    // Reads from s[i] and leaves `i` just after the number, where a unit may begin. The characters
    // are first scanned by the CSS rules, and only the stretch found is then converted.
    const std::size_t start = i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    std::size_t digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9')
        ++i, ++digits;
    // The dot belongs to the number only when a digit follows. ".5" is read whole, while "5."
    // stops before the dot, which parseArguments then refuses for want of a separator.
    if (i < s.size() && s[i] == '.') {
        std::size_t fraction = 0;
        std::size_t j = i + 1;
        while (j < s.size() && s[j] >= '0' && s[j] <= '9')
            ++j, ++fraction;
        if (fraction) {
            i = j;
            digits += fraction;
        }
    }
    // A lone sign, or no digit at all, is no number; `i` goes back to where it was.
    if (!digits) {
        i = start;
        return false;
    }
    // An "e" is an exponent only when a digit follows, after a sign or not. Thus "1e2" is 100, but
    // "2em" is 2 with the "em" left for the unit.
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-'))
            ++j;
        if (j < s.size() && s[j] >= '0' && s[j] <= '9') {
            while (j < s.size() && s[j] >= '0' && s[j] <= '9')
                ++j;
            i = j;
        }
    }
    // from_chars reads the C form whatever the locale; the program runs in
    // the user's, where strtod would stop at the "." of "0.5" under a
    // decimal comma. It takes no "+".
    const char *first = s.data() + start;
    if (*first == '+')
        ++first;
    const std::from_chars_result read = std::from_chars(first, s.data() + i, value);
    // Conversion must use up the whole scanned stretch. A number too large for a double, such as
    // 1e999, sets an error code and is refused here.
    return read.ec == std::errc() && read.ptr == s.data() + i && std::isfinite(value);
}

// The arguments between the parentheses and how they were separated:
// `commas` for the legacy syntax, `slash` for the opacity of the modern one.
bool parseArguments(const std::string &s, std::vector<TArgument> &arguments, bool &commas, bool &slash)
{
    // The flags are reset here but `arguments` is not, so the caller must pass an empty vector:
    // its size tells which separator may come next.
    commas = slash = false;
    std::size_t i = 0;
    const auto skipSpace = [&] {
        while (i < s.size() && ascii::isSpace(s[i]))
            ++i;
    };
    skipSpace();
    while (i < s.size()) {
        // Before the first argument no separator is accepted, so a leading comma falls through to
        // parseNumber and fails there. A trailing one fails the same way, as no number follows it.
        if (!arguments.empty()) {
            if (s[i] == ',') {
                // The gap between the first two arguments settles the syntax: "1 2, 3" is refused
                // here, and "1, 2 3" further down, where a comma is missing.
                if (slash || (arguments.size() > 1 && !commas))
                    return false;
                commas = true;
                ++i;
                skipSpace();
            } else if (s[i] == '/') {
                // A slash may stand only between the third and the fourth argument of the space
                // syntax.
                if (commas || slash || arguments.size() != 3)
                    return false;
                slash = true;
                ++i;
                skipSpace();
            } else if (commas) {
                return false;
            }
        }
        if (arguments.size() == 4)
            return false;
        TArgument argument;
        if (s.compare(i, 4, "none") == 0) {
            argument.none = true;
            i += 4;
        } else {
            if (!parseNumber(s, i, argument.value))
                return false;
            // The unit must touch its number: in "50 %" the "%" would start a new argument and be
            // refused as no number.
            const std::size_t unitStart = i;
            if (i < s.size() && s[i] == '%')
                ++i;
            else
                while (i < s.size() && s[i] >= 'a' && s[i] <= 'z')
                    ++i;
            argument.unit = s.substr(unitStart, i - unitStart);
        }
        arguments.push_back(argument);
        const std::size_t beforeSpace = i;
        skipSpace();
        // Two arguments need something between them.
        if (i < s.size() && i == beforeSpace && s[i] != ',' && s[i] != '/')
            return false;
    }
    return arguments.size() == 3 || arguments.size() == 4;
}

double clamp(double value, double low, double high)
{
    return std::min(std::max(value, low), high);
}

bool alphaOf(const TArgument &a, double &alpha)
{
    if (a.none)
        alpha = 0;
    else if (a.unit == "%")
        alpha = a.value / 100;
    else if (a.unit.empty())
        alpha = a.value;
    else
        return false;
    alpha = clamp(alpha, 0, 1);
    return true;
}

// Relies on parseArguments having left three or four arguments, since the first three are read
// without a check.
bool parseRgb(const std::vector<TArgument> &args, bool commas, TCssColour &colour)
{
    double channel[3];
    for (int k = 0; k < 3; ++k) {
        const TArgument &a = args[k];
        // The comma syntax wants all three as numbers or all as percentages.
        if (a.none ? commas : (a.unit != "" && a.unit != "%"))
            return false;
        // Comparing with the first argument's unit refuses "rgb(50%, 0, 0)", while "rgb(50% 0 0)"
        // passes.
        if (commas && a.unit != args[0].unit)
            return false;
        // Percentages are scaled to 255 and not rounded, so 50% is about 127.5. Out-of-range
        // channels are clamped, not refused: 300 becomes 255.
        channel[k] = a.none ? 0 : clamp(a.unit == "%" ? a.value * 2.55 : a.value, 0, 255);
    }
    double alpha = 1;
    if (args.size() == 4 && (!alphaOf(args[3], alpha) || (commas && args[3].none)))
        return false;
    colour = {channel[0], channel[1], channel[2], alpha};
    return true;
}

// Brings the hue to degrees, saturation and lightness to 0 to 1, and converts the three to RGB. It
// needs three or four arguments, as parseRgb does.
bool parseHsl(const std::vector<TArgument> &args, bool commas, TCssColour &colour)
{
    const TArgument &h = args[0];
    double hue = 0;
    if (!h.none) {
        // 100grad, 0.25turn and a bare 90 all give 90 degrees.
        if (h.unit.empty() || h.unit == "deg")
            hue = h.value;
        else if (h.unit == "grad")
            hue = h.value * 0.9;
        else if (h.unit == "rad")
            hue = h.value * 180 / 3.14159265358979323846;
        else if (h.unit == "turn")
            hue = h.value * 360;
        else
            return false;
    } else if (commas) {
        return false;
    }
    double sl[2];
    for (int k = 0; k < 2; ++k) {
        const TArgument &a = args[k + 1];
        // Bare numbers are the modern syntax's alone.
        if (a.none ? commas : !(a.unit == "%" || (a.unit.empty() && !commas)))
            return false;
        // A bare number has the same scale as a percentage, so 50 and 50% both give 0.5 and the
        // unit no longer matters.
        sl[k] = a.none ? 0 : clamp(a.value, 0, 100) / 100;
    }
    double alpha = 1;
    if (args.size() == 4 && (!alphaOf(args[3], alpha) || (commas && args[3].none)))
        return false;
    // fmod keeps the sign of its input, so -30 stays -30 and needs the added turn to become 330.
    hue = std::fmod(hue, 360);
    if (hue < 0)
        hue += 360;
    // One formula serves all three channels, told apart by the offset `n`: 0 for red, 8 for green,
    // 4 for blue. For hsl(120 100% 50%), hue / 30 is 4 and `a` is 0.5; red has k = 4 and gives 0,
    // green has k = 0 and gives 255, blue has k = 8 and gives 0.
    const auto f = [&](double n) {
        const double k = std::fmod(n + hue / 30, 12);
        const double a = sl[0] * std::min(sl[1], 1 - sl[1]);
        return 255 * (sl[1] - a * std::max(-1.0, std::min({k - 3, 9 - k, 1.0})));
    };
    colour = {f(0), f(8), f(4), alpha};
    return true;
}

} // namespace

bool ParseCssColour(const std::string &text, TCssColour *colour)
{
    std::size_t begin = 0, end = text.size();
    while (begin < end && ascii::isSpace(text[begin]))
        ++begin;
    while (end > begin && ascii::isSpace(text[end - 1]))
        --end;
    // No colour is long; a pasted megabyte is none.
    if (end - begin > 256)
        return false;
    const std::string value = lower(text.substr(begin, end - begin));
    TCssColour parsed;
    if (!value.empty() && value[0] == '#') {
        if (!parseHex(value.substr(1), parsed))
            return false;
    } else if (value == "transparent") {
        parsed = {0, 0, 0, 0};
    } else {
        const std::size_t open = value.find('(');
        if (open == std::string::npos) {
            // The search gives the first name not less than the text, which need not be equal:
            // "blu" lands on "blue". Hence the comparison after it, which also refuses an empty
            // text.
            const auto found = std::lower_bound(
                    std::begin(kNamedColours), std::end(kNamedColours), value,
                    [](const TNamedColour &entry, const std::string &name) { return entry.name < name; });
            if (found == std::end(kNamedColours) || value != found->name)
                return false;
            parsed = {double(found->rgb >> 16), double((found->rgb >> 8) & 0xff), double(found->rgb & 0xff), 1};
        } else {
            // With "(" found and ")" last, the text is at least open + 2 long, so the length
            // computed below can't wrap: "rgb(1 2 3)" has size 10 and open 3, leaving the 5
            // characters "1 2 3".
            if (value.back() != ')')
                return false;
            const std::string function = value.substr(0, open);
            std::vector<TArgument> arguments;
            bool commas, slash;
            if (!parseArguments(value.substr(open + 1, value.size() - open - 2), arguments, commas, slash))
                return false;
            // Four arguments need a comma or a slash before the last.
            if (arguments.size() == 4 && !commas && !slash)
                return false;
            // The two spellings are one function: either takes three or four arguments.
            if (function == "rgb" || function == "rgba") {
                if (!parseRgb(arguments, commas, parsed))
                    return false;
            } else if (function == "hsl" || function == "hsla") {
                if (!parseHsl(arguments, commas, parsed))
                    return false;
            } else {
                return false;
            }
        }
    }
    if (colour)
        *colour = parsed;
    return true;
}

} // namespace velloran
