// libFuzzer target: for any bytes at all, the wizard's block is one META
// element per CR LF line; for any text a user could type, every META line
// parses in a real HTML parser to exactly its template's attributes carrying
// that text,
// the redirect line sends a real JavaScript engine to exactly that URL
// without the text leaving its string or its script element, and every line
// of the modern head tags reads back as exactly the typed value, the title as
// the document's title.
#include "csscolour.h"
#include "headtags.h"
#include "htmlcheck.h"
#include "metatags.h"
#include "redirectscript.h"
#include "wizardblock.h"

#include <QCoreApplication>
#include <QJSEngine>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// Code points the reference parser rewrites to U+FFFD on input (NUL, the
// other controls but tab, LF and FF, and the noncharacters), so that a line
// carrying them cannot read back as typed. CR is normalised to LF.
bool rewrittenByParser(uint32_t cp)
{
    if (cp == '\t' || cp == '\n' || cp == '\f')
        return false;
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || (cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFE) == 0xFFFE;
}

// What a user can put in a field: valid UTF-8. For the wizard, without what
// the parser rewrites but CR, which its block writes as a reference, and
// without "&", which it deliberately leaves for typed entities (or with it,
// `references`, to check how they read). The modern block drops controls
// itself and writes "&" as a reference, so only the noncharacters the
// reference parser rewrites are left out.
std::string typeable(const uint8_t *data, size_t size, bool asText = false, bool references = false)
{
    std::string out;
    for (size_t i = 0; i < size;) {
        const uint8_t c = data[i];
        int length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        bool valid = length > 0 && i + length <= size;
        for (int k = 1; valid && k < length; ++k)
            valid = (data[i + k] & 0xC0) == 0x80;
        uint32_t cp = c;
        if (valid && length > 1) {
            cp = c & (0x7F >> length);
            for (int k = 1; k < length; ++k)
                cp = (cp << 6) | (data[i + k] & 0x3F);
            const uint32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
            valid = cp >= minimum[length] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        }
        if (!valid) {
            ++i;
            continue;
        }
        const bool noncharacter = (cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFE) == 0xFFFE;
        const bool kept = references ? !rewrittenByParser(cp)
                : asText             ? !noncharacter
                                     : (cp == '\r' || !rewrittenByParser(cp)) && cp != '&';
        if (kept)
            out.append(reinterpret_cast<const char *>(data + i), length);
        i += length;
    }
    return out;
}

[[noreturn]] void fail(const char *what, const std::string &input)
{
    std::fprintf(stderr, "%s for input of %zu bytes\n", what, input.size());
    std::abort();
}

// One engine serves many runs; it is replaced now and then, as every
// evaluated program stays in its memory.
QJSEngine &engine()
{
    static int argc = 1;
    static char name[] = "fuzz_generator";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static std::unique_ptr<QJSEngine> js;
    static int uses = 0;
    if (!js || ++uses % 5000 == 0) {
        js = std::make_unique<QJSEngine>();
        js->evaluate(QStringLiteral("var replaced, delay, pending;"
                                    "var location = { replace: function (u) { replaced = u; } };"
                                    "function setTimeout(code, ms) { pending = code; delay = ms; }"));
    }
    return *js;
}

using Attributes = std::vector<std::pair<std::string, std::string>>;

void checkHeadTags(const std::string &typed)
{
    velloran::THeadTagValues v;
    v.title = v.canonical = v.image = v.imagealt = v.sitename = v.themecolour = v.description = typed;
    v.contenttype = velloran::kContentTypeArticle;
    v.cardsize = velloran::kCardSummary;
    const auto lines = velloran::BuildHeadTags(v);
    // What the companion keeps of a value: controls dropped, white space
    // around stripped.
    const std::string text = velloran::CleanHeadText(typed);
    const bool values = !text.empty();
    const bool colour = values && velloran::ParseCssColour(text);
    if (lines.size() != (values ? (colour ? 13u : 12u) : 4u))
        fail("wrong number of head tag lines", typed);
    std::vector<std::pair<std::string, Attributes>> expected = {
            {"meta", {{"charset", "utf-8"}}},
            {"meta", {{"name", "viewport"}, {"content", "width=device-width, initial-scale=1"}}}};
    if (values) {
        expected.push_back({"title", {}});
        expected.push_back({"link", {{"rel", "canonical"}, {"href", text}}});
    }
    expected.push_back({"meta", {{"property", "og:type"}, {"content", "article"}}});
    if (values) {
        for (const char *property : {"og:title", "og:description", "og:url", "og:image", "og:image:alt",
                                     "og:site_name"})
            expected.push_back({"meta", {{"property", property}, {"content", text}}});
    }
    expected.push_back({"meta", {{"name", "twitter:card"}, {"content", "summary"}}});
    if (colour)
        expected.push_back({"meta", {{"name", "theme-color"}, {"content", text}}});
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].find_first_of("\r\n") != std::string::npos)
            fail("a head tag line holds a line break", typed);
        const ParsedHtml html = ParseHtml(lines[i]);
        if (html.elements.size() != 1 || html.elements[0].tag != expected[i].first || !html.strayText.empty())
            fail("head tag line does not parse to its one element", typed);
        if (html.elements[0].attributes != expected[i].second)
            fail("head tag attributes differ from the typed text", typed);
        if (expected[i].first == "title" && html.elements[0].text != text)
            fail("the title reads back otherwise than typed", typed);
    }
    // The whole block at once, as it is pasted: no line reaches into the next.
    const ParsedHtml head = ParseHtml(velloran::JoinBlock(lines));
    if (head.elements.size() != lines.size() || !head.strayText.empty())
        fail("the head tag block does not parse to one element a line", typed);
}

// Whether a numeric reference's number reaches 2^32, where the reference
// parser wraps around instead of reading U+FFFD as browsers do.
bool holdsHugeNumber(const std::string &text)
{
    for (std::string::size_type at = text.find("&#"); at != std::string::npos; at = text.find("&#", at + 1)) {
        std::string::size_type i = at + 2;
        const bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
        i += hex;
        while (i < text.size() && text[i] == '0')
            ++i;
        const std::string::size_type start = i;
        while (i < text.size() && (hex ? std::isxdigit(static_cast<unsigned char>(text[i]))
                                       : std::isdigit(static_cast<unsigned char>(text[i]))))
            ++i;
        if (i - start > (hex ? 7u : 9u))
            return true;
    }
    return false;
}

// The companion reads the wizard's description line as a real parser does,
// typed references and all.
void checkWizardDescription(const std::string &text)
{
    if (holdsHugeNumber(text))
        return;
    velloran::TMetaTagValues v;
    v.descriptionfield = text;
    const auto lines = velloran::BuildMetaTags(velloran::TMetaTagTemplates(), v);
    const velloran::TWizardBlock block = velloran::ReadWizardBlock(lines);
    const std::string *read = block.find("description");
    if (text.empty() ? read != nullptr : read == nullptr)
        fail("the description line is not read", text);
    if (!read)
        return;
    for (const std::string &line : lines) {
        if (line.rfind("<META name=\"description\"", 0) != 0)
            continue;
        const ParsedHtml html = ParseHtml(line);
        if (html.elements.size() != 1 || html.elements[0].attributes.size() != 2
            || html.elements[0].attributes[1].second != *read)
            fail("the description reads otherwise than a parser reads it", text);
    }
}

// Whatever the values hold (invalid UTF-8, NUL, CR, LF, markup), the block
// splits at its CR LF line ends into exactly its lines, each one META element
// and nothing else.
void checkOneElementPerLine(const std::string &raw)
{
    velloran::TMetaTagValues v;
    v.refreshurl = v.refreshtime = v.keywordsfield = v.descriptionfield = raw;
    v.languagefield = v.robotsfield = v.revisitfield = v.authorfield = raw;
    v.ratingfield = v.copyrightfield = v.transtime1 = v.transtime2 = raw;
    v.transenabled = true;
    v.transent = "0 - Box in";
    v.transentindex = 1;
    v.transexit = "23 - Random";
    v.transexitindex = 24;
    const auto lines = velloran::BuildMetaTags(velloran::TMetaTagTemplates(), v);
    const std::string block = velloran::JoinBlock(lines);
    size_t count = 0;
    for (size_t from = 0; from < block.size(); ++count) {
        const size_t end = block.find("\r\n", from);
        if (end == std::string::npos)
            fail("the block does not end with CR LF", raw);
        const std::string line = block.substr(from, end - from);
        if (line.find_first_of("\r\n") != std::string::npos)
            fail("a CR or LF inside a line of the block", raw);
        const ParsedHtml html = ParseHtml(line);
        if (html.elements.size() != 1 || html.elements[0].tag != "meta" || !html.strayText.empty())
            fail("a line of the block is not one META element", raw);
        from = end + 2;
    }
    if (count != lines.size())
        fail("the block splits into another number of lines", raw);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    checkOneElementPerLine(std::string(reinterpret_cast<const char *>(data), size));
    checkHeadTags(typeable(data, size, true));
    checkWizardDescription(typeable(data, size, true, true));

    const std::string text = typeable(data, size);

    velloran::TMetaTagValues v;
    v.refreshurl = v.refreshtime = v.keywordsfield = v.descriptionfield = text;
    v.languagefield = v.robotsfield = v.revisitfield = v.authorfield = text;
    v.ratingfield = v.copyrightfield = v.transtime1 = v.transtime2 = text;
    v.transenabled = true;
    v.transent = "3 - Circle out";
    v.transentindex = 4;
    v.transexit = "9 - Horizontal blinds";
    v.transexitindex = 10;
    const auto lines = velloran::BuildMetaTags(velloran::TMetaTagTemplates(), v);
    const bool urlLine = !text.empty(); // and every optional line with it
    if (lines.size() != (urlLine ? 11u : 6u))
        fail("wrong number of lines", text);

    using Attributes = std::vector<std::pair<std::string, std::string>>;
    std::vector<Attributes> expected;
    if (urlLine)
        expected.push_back({{"http-equiv", "Refresh"}, {"content", text + ";URL=" + text}});
    for (const char *name : {"keywords", "description", "language", "robots", "revisit-after", "author",
                             "rating", "copyright"}) {
        const bool optional = std::string(name) == "keywords" || std::string(name) == "description"
                || std::string(name) == "author" || std::string(name) == "copyright";
        if (!optional || urlLine)
            expected.push_back({{"name", name}, {"content", text}});
    }
    expected.push_back({{"http-equiv", "Page-Enter"}, {"content", "revealTrans(Transition=3,Duration=" + text + ".000)"}});
    expected.push_back({{"http-equiv", "Page-Exit"}, {"content", "revealTrans(Transition=9,Duration=" + text + ".000)"}});
    for (size_t i = 0; i < lines.size(); ++i) {
        const ParsedHtml html = ParseHtml(lines[i]);
        if (html.elements.size() != 1 || html.elements[0].tag != "meta" || !html.strayText.empty())
            fail("META line does not parse to one element", text);
        if (html.elements[0].attributes != expected[i])
            fail("META attributes differ from the typed text", text);
    }

    const auto script = velloran::BuildRedirectScript(velloran::kScriptFirstLine, text, 7);
    std::string page;
    for (const std::string &line : script)
        page += line + "\n";
    const ParsedHtml html = ParseHtml(page);
    if (html.elements.size() != 1 || html.elements[0].tag != "script" || !html.strayText.empty()
        || html.elements[0].text != "\n<!--\n\n" + script[3] + "\n\n-->\n")
        fail("the URL left its script element", text);

    QJSEngine &js = engine();
    js.evaluate(QStringLiteral("replaced = undefined; pending = undefined; delay = undefined;"));
    if (js.evaluate(QString::fromStdString(script[3])).isError())
        fail("the redirect line does not run", text);
    if (js.evaluate(QStringLiteral("(0, eval)(pending)")).isError())
        fail("the statement string does not run", text);
    if (js.evaluate(QStringLiteral("replaced")).toString() != QString::fromStdString(text))
        fail("location.replace got another URL", text);
    if (js.evaluate(QStringLiteral("delay")).toInt() != 7000)
        fail("wrong timeout", text);
    return 0;
}
