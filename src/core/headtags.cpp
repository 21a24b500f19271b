#include "headtags.h"

namespace velloran {

namespace {

void appendEscaped(std::string &out, const std::string &text)
{
    std::string::size_type from = 0;
    for (std::string::size_type i = 0; i < text.size(); ++i) {
        const char *entity = nullptr;
        switch (text[i]) {
        case '&': entity = "&amp;"; break;
        case '<': entity = "&lt;"; break;
        case '>': entity = "&gt;"; break;
        case '"': entity = "&quot;"; break;
        // A raw CR or LF would split the element across lines of the block,
        // and a parser turns a raw CR into LF; the references keep both.
        case '\r': entity = "&#13;"; break;
        case '\n': entity = "&#10;"; break;
        default: continue;
        }
        out.append(text, from, i - from);
        out += entity;
        from = i + 1;
    }
    out.append(text, from, std::string::npos);
}

std::string element(const char *opening, const std::string &value, const char *closing)
{
    std::string line;
    line.reserve(std::char_traits<char>::length(opening) + value.size() + 16);
    line += opening;
    appendEscaped(line, value);
    line += closing;
    return line;
}

void addProperty(std::vector<std::string> &lines, const char *property, const std::string &value)
{
    if (value.empty())
        return;
    std::string opening = "<meta property=\"";
    opening += property;
    opening += "\" content=\"";
    lines.push_back(element(opening.c_str(), value, "\">"));
}

} // namespace

std::string EscapeHeadText(const std::string &text)
{
    std::string out;
    out.reserve(text.size());
    appendEscaped(out, text);
    return out;
}

std::vector<std::string> BuildHeadTags(const THeadTagValues &v)
{
    std::vector<std::string> lines;
    lines.reserve(14);
    lines.emplace_back("<meta charset=\"utf-8\">");
    if (v.viewport)
        lines.emplace_back("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">");
    if (!v.title.empty())
        lines.push_back(element("<title>", v.title, "</title>"));
    if (!v.canonical.empty())
        lines.push_back(element("<link rel=\"canonical\" href=\"", v.canonical, "\">"));
    addProperty(lines, "og:type", v.contenttype);
    addProperty(lines, "og:title", v.title);
    addProperty(lines, "og:description", v.description);
    addProperty(lines, "og:url", v.canonical);
    addProperty(lines, "og:image", v.image);
    addProperty(lines, "og:image:alt", v.imagealt);
    addProperty(lines, "og:site_name", v.sitename);
    // The card size means nothing to a social site without a picture to show.
    if (!v.image.empty() && !v.cardsize.empty())
        lines.push_back(element("<meta name=\"twitter:card\" content=\"", v.cardsize, "\">"));
    if (!v.themecolour.empty())
        lines.push_back(element("<meta name=\"theme-color\" content=\"", v.themecolour, "\">"));
    return lines;
}

} // namespace velloran
