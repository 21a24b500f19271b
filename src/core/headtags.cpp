#include "headtags.h"
#include "asciitext.h"

#include "csscolour.h"
#include "markuptext.h"

namespace velloran {

namespace {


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

// A byte that cleaning may change: a control, CR, DEL, or the lead byte of a
// C1 control. Most values hold none, and are then only stripped.
bool mayChange(unsigned char c)
{
    return (c < 0x20 && c != '\t' && c != '\n') || c == 0x7F || c == 0xC2;
}

std::string::size_type firstChange(const std::string &text)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(text.data());
    for (std::string::size_type i = 0; i < text.size(); ++i) {
        if (mayChange(bytes[i]) && (bytes[i] != 0xC2 || isC1Control(text, i)))
            return i;
    }
    return std::string::npos;
}

bool isClean(const std::string &text)
{
    if (!text.empty() && (ascii::isSpace(text.front()) || ascii::isSpace(text.back())))
        return false;
    return firstChange(text) == std::string::npos;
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

// The block's lines may be pasted into an attribute or a title alike.
void appendEscaped(std::string &out, const std::string &text)
{
    AppendMarkupText(out, text, MarkupPlace::Anywhere);
}

// Lines are written into the strings of the last block where there are any,
// so a block with a megabyte title takes no fresh memory at every keystroke.
class LineWriter
{
public:
    explicit LineWriter(std::vector<std::string> &lines)
        : m_lines(lines)
    {
    }
    ~LineWriter() { m_lines.resize(m_count); }

    std::string &next()
    {
        if (m_count == m_lines.size())
            m_lines.emplace_back();
        std::string &line = m_lines[m_count++];
        line.clear();
        return line;
    }

    void element(const char *opening, const std::string &value, const char *closing)
    {
        std::string &line = next();
        line.reserve(std::char_traits<char>::length(opening) + value.size() + 16);
        line += opening;
        appendEscaped(line, value);
        line += closing;
    }

    void property(const char *property, const std::string &value)
    {
        if (value.empty())
            return;
        std::string opening = "<meta property=\"";
        opening += property;
        opening += "\" content=\"";
        element(opening.c_str(), value, "\">");
    }

private:
    std::vector<std::string> &m_lines;
    std::size_t m_count = 0;
};

} // namespace

std::string EscapeHeadText(const std::string &text)
{
    std::string out;
    out.reserve(text.size());
    appendEscaped(out, text);
    return out;
}

void CleanHeadTextInPlace(std::string &text)
{
    std::string::size_type write = firstChange(text);
    if (write != std::string::npos) {
        // Cleaning only ever shortens the text: it is compacted where it lies.
        for (std::string::size_type read = write; read < text.size(); ++read) {
            const auto c = static_cast<unsigned char>(text[read]);
            if (c == '\r') {
                text[write++] = '\n';
                if (read + 1 < text.size() && text[read + 1] == '\n')
                    ++read;
            } else if (isC1Control(text, read)) {
                ++read;
            } else if (!isDroppedControl(c)) {
                text[write++] = char(c);
            }
        }
        text.resize(write);
    }
    std::string::size_type end = text.size();
    while (end > 0 && ascii::isSpace(text[end - 1]))
        --end;
    text.resize(end);
    std::string::size_type begin = 0;
    while (begin < end && ascii::isSpace(text[begin]))
        ++begin;
    text.erase(0, begin);
}

std::string CleanHeadText(const std::string &text)
{
    std::string out = text;
    CleanHeadTextInPlace(out);
    return out;
}

void BuildHeadTags(const THeadTagValues &values, std::vector<std::string> &lines)
{
    std::string storage[11];
    const std::string &title = cleaned(values.title, storage[0]);
    const std::string &canonical = cleaned(values.canonical, storage[1]);
    const std::string &image = cleaned(values.image, storage[2]);
    const std::string &imagealt = cleaned(values.imagealt, storage[3]);
    const std::string &sitename = cleaned(values.sitename, storage[4]);
    const std::string &contenttype = cleaned(values.contenttype, storage[5]);
    const std::string &themecolour = cleaned(values.themecolour, storage[6]);
    const std::string &description = cleaned(values.description, storage[7]);
    const std::string &ogtitle = values.ogtitle.empty() ? title : cleaned(values.ogtitle, storage[8]);
    const std::string &ogdescription =
        values.ogdescription.empty() ? description : cleaned(values.ogdescription, storage[9]);
    const std::string &ogurl = values.ogurl.empty() ? canonical : cleaned(values.ogurl, storage[10]);

    LineWriter out(lines);
    out.next() = "<meta charset=\"utf-8\">";
    if (values.viewport) {
        // Written into the line's own memory, as every other line is.
        std::string &line = out.next();
        line = "<meta name=\"viewport\" content=\"";
        line += kMobileViewport;
        line += "\">";
    }
    if (!title.empty())
        out.element("<title>", title, "</title>");
    if (!canonical.empty())
        out.element("<link rel=\"canonical\" href=\"", canonical, "\">");
    out.property("og:type", contenttype);
    out.property("og:title", ogtitle);
    out.property("og:description", ogdescription);
    out.property("og:url", ogurl);
    out.property("og:image", image);
    // Open Graph reads og:image:alt as a property of the og:image before it;
    // alone it describes nothing.
    if (!image.empty())
        out.property("og:image:alt", imagealt);
    out.property("og:site_name", sitename);
    // Either card is valid without a picture; social sites then show the
    // title and description alone.
    if (!values.cardsize.empty())
        out.element("<meta name=\"twitter:card\" content=\"", values.cardsize, "\">");
    // Browsers skip a colour they cannot read; the line would only mislead.
    if (!themecolour.empty() && ParseCssColour(themecolour))
        out.element("<meta name=\"theme-color\" content=\"", themecolour, "\">");
}

std::vector<std::string> BuildHeadTags(const THeadTagValues &values)
{
    std::vector<std::string> lines;
    lines.reserve(14);
    BuildHeadTags(values, lines);
    return lines;
}

} // namespace velloran
