#include "headtags.h"

#include "csscolour.h"

namespace velloran {

namespace {

bool isAsciiSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// A control that no value keeps: C0 but tab and the line breaks, and DEL.
// (C1 controls are two bytes in UTF-8, 0xC2 0x80 to 0xC2 0x9F.)
bool isDroppedControl(unsigned char c)
{
    return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F;
}

bool isC1Control(const std::string &text, std::string::size_type i)
{
    return static_cast<unsigned char>(text[i]) == 0xC2 && i + 1 < text.size()
            && static_cast<unsigned char>(text[i + 1]) >= 0x80 && static_cast<unsigned char>(text[i + 1]) <= 0x9F;
}

bool isClean(const std::string &text)
{
    if (!text.empty() && (isAsciiSpace(text.front()) || isAsciiSpace(text.back())))
        return false;
    for (std::string::size_type i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (isDroppedControl(c) || c == '\r' || isC1Control(text, i))
            return false;
    }
    return true;
}

// The value cleaned, in `storage` only when cleaning changes it, so that a
// long clean value is not copied once more on every keystroke.
const std::string &cleaned(const std::string &text, std::string &storage)
{
    if (isClean(text))
        return text;
    storage = CleanHeadText(text);
    return storage;
}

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

std::string CleanHeadText(const std::string &text)
{
    std::string out;
    out.reserve(text.size());
    for (std::string::size_type i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else if (isC1Control(text, i)) {
            ++i;
        } else if (!isDroppedControl(c)) {
            out += char(c);
        }
    }
    std::string::size_type begin = 0, end = out.size();
    while (begin < end && isAsciiSpace(out[begin]))
        ++begin;
    while (end > begin && isAsciiSpace(out[end - 1]))
        --end;
    if (end - begin == out.size())
        return out;
    return out.substr(begin, end - begin);
}

std::vector<std::string> BuildHeadTags(const THeadTagValues &values)
{
    std::string storage[8];
    const std::string &title = cleaned(values.title, storage[0]);
    const std::string &canonical = cleaned(values.canonical, storage[1]);
    const std::string &image = cleaned(values.image, storage[2]);
    const std::string &imagealt = cleaned(values.imagealt, storage[3]);
    const std::string &sitename = cleaned(values.sitename, storage[4]);
    const std::string &contenttype = cleaned(values.contenttype, storage[5]);
    const std::string &themecolour = cleaned(values.themecolour, storage[6]);
    const std::string &description = cleaned(values.description, storage[7]);

    std::vector<std::string> lines;
    lines.reserve(14);
    lines.emplace_back("<meta charset=\"utf-8\">");
    if (values.viewport)
        lines.emplace_back("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">");
    if (!title.empty())
        lines.push_back(element("<title>", title, "</title>"));
    if (!canonical.empty())
        lines.push_back(element("<link rel=\"canonical\" href=\"", canonical, "\">"));
    addProperty(lines, "og:type", contenttype);
    addProperty(lines, "og:title", title);
    addProperty(lines, "og:description", description);
    addProperty(lines, "og:url", canonical);
    addProperty(lines, "og:image", image);
    // Open Graph reads og:image:alt as a property of the og:image before it;
    // alone it describes nothing.
    if (!image.empty())
        addProperty(lines, "og:image:alt", imagealt);
    addProperty(lines, "og:site_name", sitename);
    // Either card is valid without a picture; social sites then show the
    // title and description alone.
    if (!values.cardsize.empty())
        lines.push_back(element("<meta name=\"twitter:card\" content=\"", values.cardsize, "\">"));
    // Browsers skip a colour they cannot read; the line would only mislead.
    if (!themecolour.empty() && ParseCssColour(themecolour))
        lines.push_back(element("<meta name=\"theme-color\" content=\"", themecolour, "\">"));
    return lines;
}

} // namespace velloran
