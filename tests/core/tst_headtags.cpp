/*
 * Checks the block of head tags built from user-typed values, both as exact text and as an HTML
 * parser reads it back. Values pass through cleaning and escaping in BuildHeadTags, each resulting
 * line is parsed with ParseHtml, and the parsed text must equal what CleanHeadText makes of the
 * input. Two further groups test what that path depends on: decoding character references from the
 * wizard's meta lines, whose description feeds this block, and reading CSS colours, with QColor as
 * the yardstick. Expected lines are compared in order, so a change in the block's order fails
 * here.
 */
#include "charrefs.h"
#include "csscolour.h"
#include "headtags.h"
#include "htmlcheck.h"
#include "metatags.h"
#include "wizardblock.h"

#include <QColor>
#include <QtTest>

using velloran::BuildHeadTags;
using velloran::THeadTagValues;

// Needed for the "values" column of block_data(). It has to stand at global scope, outside the
// unnamed namespace below.
Q_DECLARE_METATYPE(THeadTagValues)

namespace {

// Converts from UTF-8 so that QCOMPARE works on two QStringLists and can report the index where
// they first differ.
QStringList toStringList(const std::vector<std::string> &lines)
{
    QStringList list;
    for (const std::string &line : lines)
        list << QString::fromStdString(line);
    return list;
}

// Puts one text into all free-text fields and leaves the viewport, content type and card size at
// their defaults. A caller that expects a theme-color line must then set a real colour, since
// arbitrary text is rejected there.
THeadTagValues everything(const std::string &text)
{
    THeadTagValues v;
    v.title = v.canonical = v.image = v.imagealt = v.sitename = v.themecolour = v.description = text;
    return v;
}

const char kCharset[] = "<meta charset=\"utf-8\">";
const char kViewport[] = "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">";

using Attributes = std::vector<std::pair<std::string, std::string>>;

// What a browser reads from the content attribute of one line.
std::string contentOf(const std::string &line)
{
    const ParsedHtml html = ParseHtml(line);
    // Failures come back as text in parentheses, so a failed comparison shows what went wrong with
    // the line.
    if (html.elements.size() != 1)
        return "(not one element)";
    for (const auto &attribute : html.elements[0].attributes) {
        if (attribute.first == "content")
            return attribute.second;
    }
    return "(no content)";
}

std::string lineOf(const std::vector<std::string> &lines, const std::string &start)
{
    for (const std::string &line : lines) {
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // prefix test. It is case-sensitive, so "<META" finds the wizard's lines and "<meta" finds
        // the head tags.
        if (line.rfind(start, 0) == 0)
            return line;
    }
    // An empty result means that no such line was written. cleaning() relies on this for values
    // that clean to nothing.
    return {};
}

} // namespace

// Slots with a _data partner run once per row; aMegabyteStaysOneLine() and
// namedColoursAgreeWithQt() have no table and run once.
class TestHeadTags : public QObject
{
    Q_OBJECT

private slots:
    void block_data();
    void block();
    void everyLineReadsBackAsTyped_data();
    void everyLineReadsBackAsTyped();
    void aMegabyteStaysOneLine();
    void decoding_data();
    void decoding();
    void theWizardsDescriptionReadsTheSameInBothBlocks_data();
    void theWizardsDescriptionReadsTheSameInBothBlocks();
    void cleaning_data();
    void cleaning();
    void colour_data();
    void colour();
    void namedColoursAgreeWithQt();
};

void TestHeadTags::block_data()
{
    QTest::addColumn<THeadTagValues>("values");
    QTest::addColumn<QStringList>("lines");

    const char kLargeCard[] = "<meta name=\"twitter:card\" content=\"summary_large_image\">";
    QTest::newRow("defaults: character set, viewport, type, card")
            << THeadTagValues()
            << QStringList{kCharset, kViewport, "<meta property=\"og:type\" content=\"website\">", kLargeCard};

    THeadTagValues noViewport;
    noViewport.viewport = false;
    QTest::newRow("viewport unticked")
            << noViewport << QStringList{kCharset, "<meta property=\"og:type\" content=\"website\">", kLargeCard};

    // Only the card line depends on the card size, so clearing it leaves the other three defaults
    // in place.
    THeadTagValues noCard;
    noCard.cardsize.clear();
    QTest::newRow("no card size, no card")
            << noCard << QStringList{kCharset, kViewport, "<meta property=\"og:type\" content=\"website\">"};

    // Two values are written twice: the title as <title> and og:title, the canonical address as a
    // link and og:url. With all fields set the block has 13 lines, the most that any row expects.
    THeadTagValues all;
    all.title = "Golf balls";
    all.canonical = "https://example.org/golf";
    all.image = "https://example.org/ball.jpg";
    all.imagealt = "A white ball on a tee";
    all.sitename = "Example sports";
    all.contenttype = "article";
    all.cardsize = "summary";
    all.themecolour = "#336699";
    all.description = "We sell the highest quality sporting goods";
    QTest::newRow("every value, in the block's order") << all << QStringList{
            kCharset,
            kViewport,
            "<title>Golf balls</title>",
            "<link rel=\"canonical\" href=\"https://example.org/golf\">",
            "<meta property=\"og:type\" content=\"article\">",
            "<meta property=\"og:title\" content=\"Golf balls\">",
            "<meta property=\"og:description\" content=\"We sell the highest quality sporting goods\">",
            "<meta property=\"og:url\" content=\"https://example.org/golf\">",
            "<meta property=\"og:image\" content=\"https://example.org/ball.jpg\">",
            "<meta property=\"og:image:alt\" content=\"A white ball on a tee\">",
            "<meta property=\"og:site_name\" content=\"Example sports\">",
            "<meta name=\"twitter:card\" content=\"summary\">",
            "<meta name=\"theme-color\" content=\"#336699\">",
    };

    // The image description is still set in this copy, yet its line has to go along with the
    // image, which leaves 11 lines. The card stays "summary".
    THeadTagValues noImage = all;
    noImage.image.clear();
    QTest::newRow("without an image: the card as chosen, no image description") << noImage << QStringList{
            kCharset,
            kViewport,
            "<title>Golf balls</title>",
            "<link rel=\"canonical\" href=\"https://example.org/golf\">",
            "<meta property=\"og:type\" content=\"article\">",
            "<meta property=\"og:title\" content=\"Golf balls\">",
            "<meta property=\"og:description\" content=\"We sell the highest quality sporting goods\">",
            "<meta property=\"og:url\" content=\"https://example.org/golf\">",
            "<meta property=\"og:site_name\" content=\"Example sports\">",
            "<meta name=\"twitter:card\" content=\"summary\">",
            "<meta name=\"theme-color\" content=\"#336699\">",
    };

    // Starts from the full set, so the expected lines match the earlier ones but for og:image:alt.
    // Its text is three spaces, which strip to nothing, and 12 lines remain.
    THeadTagValues padded = all;
    padded.title = " \t Golf balls \r\n";
    padded.canonical = "  https://example.org/golf ";
    padded.image = "\nhttps://example.org/ball.jpg\t";
    padded.imagealt = "   ";
    padded.sitename = "\f Example sports\f";
    padded.themecolour = "  #336699\n";
    padded.description = " We sell the highest quality sporting goods  ";
    padded.contenttype = " article ";
    QTest::newRow("white space around every value is stripped") << padded << QStringList{
            kCharset,
            kViewport,
            "<title>Golf balls</title>",
            "<link rel=\"canonical\" href=\"https://example.org/golf\">",
            "<meta property=\"og:type\" content=\"article\">",
            "<meta property=\"og:title\" content=\"Golf balls\">",
            "<meta property=\"og:description\" content=\"We sell the highest quality sporting goods\">",
            "<meta property=\"og:url\" content=\"https://example.org/golf\">",
            "<meta property=\"og:image\" content=\"https://example.org/ball.jpg\">",
            "<meta property=\"og:site_name\" content=\"Example sports\">",
            "<meta name=\"twitter:card\" content=\"summary\">",
            "<meta name=\"theme-color\" content=\"#336699\">",
    };

    // The og:type line survives because the default content type was not touched, and the
    // character set does not depend on any value.
    THeadTagValues blank;
    blank.title = "   ";
    blank.sitename = "\t\r\n\f ";
    blank.description = " ";
    blank.viewport = false;
    blank.cardsize.clear();
    QTest::newRow("a value of white space alone is no value")
            << blank << QStringList{kCharset, "<meta property=\"og:type\" content=\"website\">"};

    // Each text must drop the theme-color line alone, without disturbing the type and card lines.
    // The last one, "rgb(1, 2 3)", fails because it mixes commas and spaces as separators.
    for (const char *colour : {"bogus", "\"><script>alert(1)</script>", "#GGGGGG", "#12", "currentcolor",
                               "rgb(1, 2 3)"}) {
        THeadTagValues unread;
        unread.themecolour = colour;
        unread.viewport = false;
        QTest::addRow("a colour browsers cannot read is left out: %s", colour)
                << unread << QStringList{kCharset, "<meta property=\"og:type\" content=\"website\">",
                                         "<meta name=\"twitter:card\" content=\"summary_large_image\">"};
    }

    THeadTagValues imageOnly;
    imageOnly.image = "https://example.org/a.png";
    QTest::newRow("an image with the large card, as chosen") << imageOnly << QStringList{
            kCharset, kViewport, "<meta property=\"og:type\" content=\"website\">",
            "<meta property=\"og:image\" content=\"https://example.org/a.png\">",
            "<meta name=\"twitter:card\" content=\"summary_large_image\">"};

    THeadTagValues descriptionOnly;
    descriptionOnly.description = "From the wizard";
    QTest::newRow("the wizard's description") << descriptionOnly << QStringList{
            kCharset, kViewport, "<meta property=\"og:type\" content=\"website\">",
            "<meta property=\"og:description\" content=\"From the wizard\">",
            "<meta name=\"twitter:card\" content=\"summary_large_image\">"};

    // The same escaping serves element text and attribute values, so a quote becomes &quot; even
    // in <title>, where it would not end anything. In the site name, the escaped "<" keeps
    // </title> from being read as a tag.
    THeadTagValues markup;
    markup.title = "Fish & \"Chips\" <b>hot</b>";
    markup.sitename = "</title><script>alert(1)</script>";
    markup.viewport = false;
    markup.cardsize.clear();
    QTest::newRow("markup characters become entities") << markup << QStringList{
            kCharset,
            "<title>Fish &amp; &quot;Chips&quot; &lt;b&gt;hot&lt;/b&gt;</title>",
            "<meta property=\"og:type\" content=\"website\">",
            "<meta property=\"og:title\" content=\"Fish &amp; &quot;Chips&quot; &lt;b&gt;hot&lt;/b&gt;\">",
            "<meta property=\"og:site_name\" content=\"&lt;/title&gt;&lt;script&gt;alert(1)&lt;/script&gt;\">"};

    THeadTagValues typedEntity;
    typedEntity.title = "&amp; &#169;";
    typedEntity.viewport = false;
    typedEntity.cardsize.clear();
    QTest::newRow("a typed entity is text too") << typedEntity << QStringList{
            kCharset, "<title>&amp;amp; &amp;#169;</title>", "<meta property=\"og:type\" content=\"website\">",
            "<meta property=\"og:title\" content=\"&amp;amp; &amp;#169;\">"};

    // CR LF counts as one break, and a lone LF or CR as one each, so the three breaks here give
    // three "&#10;". A parser decodes each to a line feed while the source stays on one line.
    THeadTagValues breaks;
    breaks.sitename = "one\r\ntwo\nthree\rfour";
    breaks.viewport = false;
    breaks.cardsize.clear();
    QTest::newRow("line breaks keep the element on its line, each as the parser reads it") << breaks << QStringList{
            kCharset, "<meta property=\"og:type\" content=\"website\">",
            "<meta property=\"og:site_name\" content=\"one&#10;two&#10;three&#10;four\">"};

    THeadTagValues controls;
    // The length 3 keeps the NUL, at which a plain literal would end. "\x01" is split from "c",
    // and "\x0c" from "d", because a hex escape takes in every hex digit that follows. Dropping
    // all controls except the tab leaves "abcde", a tab and "f".
    controls.title = std::string("a\0b", 3) + "\x01" "c\x1f\x7f\x0b\x0c" + "d\u0085e\u009f" + "\tf";
    controls.viewport = false;
    controls.cardsize.clear();
    QTest::newRow("controls are dropped, tab kept") << controls << QStringList{
            kCharset, "<title>abcde\tf</title>", "<meta property=\"og:type\" content=\"website\">",
            "<meta property=\"og:title\" content=\"abcde\tf\">"};

    THeadTagValues unicode;
    // The text goes out as raw UTF-8, including the joiner inside the emoji. The apostrophe and
    // backtick need no escape, as the attributes are delimited by double quotes.
    unicode.title = "Ääkköset — 日本語 🏌️‍♀️ ' `";
    unicode.viewport = false;
    unicode.cardsize.clear();
    QTest::newRow("any other character as typed") << unicode << QStringList{
            kCharset, "<title>Ääkköset — 日本語 🏌️‍♀️ ' `</title>", "<meta property=\"og:type\" content=\"website\">",
            "<meta property=\"og:title\" content=\"Ääkköset — 日本語 🏌️‍♀️ ' `\">"};

    THeadTagValues spaces;
    spaces.sitename = " x ";
    // An empty content type removes the og:type line, which every other row has. Only the
    // character set and the stripped site name are left.
    spaces.contenttype.clear();
    spaces.viewport = false;
    spaces.cardsize.clear();
    QTest::newRow("an empty type is none")
            << spaces << QStringList{kCharset, "<meta property=\"og:site_name\" content=\"x\">"};
}

void TestHeadTags::block()
{
    QFETCH(THeadTagValues, values);
    QFETCH(QStringList, lines);
    // Covers the overload that returns a new vector; the code below covers the one that fills an
    // existing vector.
    QCOMPARE(toStringList(BuildHeadTags(values)), lines);
    // Written over a longer block of other lines, it is the same block.
    THeadTagValues full;
    // This block has 13 lines, at least as many as any row, and most hold 300 characters. Lines or
    // line ends left over from it would therefore show in the second comparison.
    full.title = full.canonical = full.image = full.imagealt = full.sitename = std::string(300, 'x');
    full.themecolour = "red";
    full.description = "d";
    std::vector<std::string> reused = BuildHeadTags(full);
    BuildHeadTags(values, reused);
    QCOMPARE(toStringList(reused), lines);
}

void TestHeadTags::everyLineReadsBackAsTyped_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("quotes") << QStringLiteral("say \"hi\" and 'bye'");
    QTest::newRow("closing title") << QStringLiteral("a</title><title>b");
    QTest::newRow("script") << QStringLiteral("<script>alert('x')</script>");
    QTest::newRow("typed entities") << QStringLiteral("&amp; &lt; &#x41; &copy &");
    QTest::newRow("comment and CDATA") << QStringLiteral("<!-- x --> <![CDATA[ y ]]>");
    QTest::newRow("line breaks") << QStringLiteral("a\r\nb\nc\rd");
    QTest::newRow("Unicode") << QStringLiteral("Zürich · 東京 · עברית · 🏌️‍♀️");
    QTest::newRow("attribute breakout") << QStringLiteral("\" onload=\"alert(1)");
    QTest::newRow("tab") << QStringLiteral("a\tb");
    QTest::newRow("white space around") << QStringLiteral(" \t\r\n\f value \f\n\r\t ");
    // The NUL is added as a QChar of its own. The controls vanish in cleaning, but the space
    // before "c" is inside the text and stays.
    QTest::newRow("controls") << QStringLiteral("a") + QChar(0) + QStringLiteral("b\x01\x1f\x7f\x0b\u0080\u009f c");
    // Typed references are not decoded on the way in. Their ampersands are escaped, so the parser
    // gives back the literal text "&#0;" and no control character.
    QTest::newRow("references to controls stay text")
            << QStringLiteral("&#0; &#13; &#x7f; &#128;");
}

void TestHeadTags::everyLineReadsBackAsTyped()
{
    QFETCH(QString, text);
    // As typed, less what the companion strips and drops.
    const std::string typed = velloran::CleanHeadText(text.toStdString());
    // A row whose text cleaned to nothing would lose its lines and no longer fit the fixed list of
    // 13 below.
    QVERIFY(!typed.empty());
    THeadTagValues values = everything(text.toStdString());
    // The one value that must be a colour: its read-back has its own test.
    values.themecolour = " #336699\n";
    const auto lines = BuildHeadTags(values);
    // Holds the tag of each line and the name, property or rel that identifies it. The two empty
    // names belong to the character set and the viewport, for which only the tag is checked.
    const std::vector<std::pair<const char *, std::string>> expected = {
            {"meta", ""}, {"meta", ""}, {"title", ""}, {"link", "canonical"},
            {"meta", "og:type"}, {"meta", "og:title"}, {"meta", "og:description"}, {"meta", "og:url"},
            {"meta", "og:image"}, {"meta", "og:image:alt"}, {"meta", "og:site_name"},
            {"meta", "twitter:card"}, {"meta", "theme-color"}};
    // Has to come before the loop, which uses the same index for both lists.
    QCOMPARE(lines.size(), expected.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        QVERIFY2(lines[i].find('\n') == std::string::npos && lines[i].find('\r') == std::string::npos,
                 lines[i].c_str());
        const ParsedHtml html = ParseHtml(lines[i]);
        // One element and no stray text means that the value stayed inside its element. Unescaped,
        // "a</title><title>b" would come back as two titles.
        QVERIFY2(html.elements.size() == 1 && html.strayText.empty(), lines[i].c_str());
        const ParsedElement &element = html.elements[0];
        QCOMPARE(element.tag, std::string(expected[i].first));
        const std::string name = expected[i].second;
        if (element.tag == "title") {
            QCOMPARE(element.text, typed);
        } else if (element.tag == "link") {
            // Compares the whole attribute list and not just href. An input such as '"
            // onload="alert(1)' that broke out of its quotes would show up as an extra attribute.
            QCOMPARE(element.attributes, (Attributes{{"rel", "canonical"}, {"href", typed}}));
        } else if (name.rfind("og:", 0) == 0) {
            // The content type was left at its default by everything(), so this line does not
            // carry the typed text.
            const std::string value = name == "og:type" ? "website" : typed;
            QCOMPARE(element.attributes, (Attributes{{"property", name}, {"content", value}}));
        } else if (!name.empty()) {
            const std::string value = name == "twitter:card" ? "summary_large_image"
                    : name == "theme-color"                  ? "#336699"
                                                             : typed;
            QCOMPARE(element.attributes, (Attributes{{"name", name}, {"content", value}}));
        }
    }
}

// Guards the sizes and the read-back for a value that grows a lot when escaped: each "<" becomes
// the four bytes of "&lt;" and the final quote the six of "&quot;".
void TestHeadTags::aMegabyteStaysOneLine()
{
    const std::string huge = std::string(1024 * 1024, '<') + "\"";
    THeadTagValues v;
    v.title = huge;
    const auto lines = BuildHeadTags(v);
    // The six lines are character set, viewport, title, type, og:title and card, which puts the
    // title at index 2.
    QCOMPARE(lines.size(), std::size_t(6));
    // The empty element takes 15 bytes, the escaped "<" characters 4194304 and the quote 6, which
    // makes 4194325.
    QCOMPARE(lines[2].size(), std::string("<title></title>").size() + 1024 * 1024 * 4 + 6);
    const ParsedHtml html = ParseHtml(lines[2]);
    QCOMPARE(html.elements.size(), std::size_t(1));
    // A plain check, because QCOMPARE would have to format two megabyte strings on failure.
    QVERIFY(html.elements[0].text == huge);
    // The escaped text occurs in both the title and og:title, so the joined block exceeds twice 4
    // MiB.
    QVERIFY(velloran::JoinBlock(lines).size() > 2 * 4 * 1024 * 1024);
}

void TestHeadTags::decoding_data()
{
    QTest::addColumn<QString>("attribute");
    QTest::addColumn<QString>("read");
    // libgumbo, which reads the wizard's line in the test, counts numeric
    // references in 32 bits and wraps; browsers do not.
    QTest::addColumn<bool>("parserAgrees");

    QTest::newRow("named, with semicolons") << "Tom &amp; Jerry &eacute;t&eacute;" << "Tom & Jerry été" << true;
    // Decoding makes a single pass: "&amp;lt;" becomes "&lt;" and is not turned into "<".
    QTest::newRow("decoded once") << "&amp;amp; &amp;lt;" << "&amp; &lt;" << true;
    QTest::newRow("a quote") << "say &quot;hi&quot;" << "say \"hi\"" << true;
    QTest::newRow("longest name") << "&CounterClockwiseContourIntegral;" << "∳" << true;
    QTest::newRow("a name of two code points") << "&NotNestedLessLess;" << QStringLiteral("⪡̸") << true;
    QTest::newRow("names are case-sensitive") << "&Eacute;&EACUTE;" << "É&EACUTE;" << true;
    QTest::newRow("unknown names stay") << "&unknown; &NotAnEntity; &x" << "&unknown; &NotAnEntity; &x" << true;
    QTest::newRow("bare ampersands stay") << "a & b && c &" << "a & b && c &" << true;
    QTest::newRow("an ampersand before a reference") << "&&amp;" << "&&" << true;
    // Some older names are valid without a semicolon. In an attribute this holds only if no
    // letter, digit or "=" follows, which the next rows test one by one.
    QTest::newRow("legacy name without semicolon") << "&copy 2024 &lt&gt &AMP" << "© 2024 <> &" << true;
    QTest::newRow("legacy name before a letter stays") << "&copyx &notit; a&ampb" << "&copyx &notit; a&ampb" << true;
    QTest::newRow("legacy name before a digit stays") << "&copy1" << "&copy1" << true;
    // This rule keeps query strings whole: "&copy=2" in an address remains a parameter named copy.
    QTest::newRow("legacy name before = stays") << "?a=1&copy=2&amp=3" << "?a=1&copy=2&amp=3" << true;
    QTest::newRow("legacy name before other punctuation") << "&copy. &amp; &not-" << "©. & ¬-" << true;
    // "&notin;" has to be tried as a whole name before the shorter "&not", or it would give
    // "¬in;".
    QTest::newRow("the longest match that is a name") << "&notin; &not; &not" << "∉ ¬ ¬" << true;
    // Without its semicolon "notin" is no name, and the shorter "not" is followed by a letter, so
    // the text stays as it is.
    QTest::newRow("semicolon names need it") << "&notin &hellip &hellip;" << "&notin &hellip …" << true;
    QTest::newRow("decimal and hex") << "&#65;&#x42;&#X43;&#x0000044;" << "ABCD" << true;
    // The number ends at the first character that is not a digit of its base: at the next "&" for
    // 65, and at "g" for hex 42.
    QTest::newRow("numeric without semicolon") << "&#65&#x42g" << "ABg" << true;
    QTest::newRow("numeric with no digits stays") << "&#; &#x; &#xg; &#-1;" << "&#; &#x; &#xg; &#-1;" << true;
    QTest::newRow("zero") << "&#0;&#x0;" << QString(2, QChar(0xFFFD)) << true;
    QTest::newRow("surrogates") << "&#xD800;&#xDFFF;&#55296;" << QString(3, QChar(0xFFFD)) << true;
    QTest::newRow("past U+10FFFF") << "&#x110000;&#99999999999999999999;&#x7FFFFFFF;"
                                   << QString(3, QChar(0xFFFD)) << true;
    // The first two numbers are 2^32 + 65, so 32-bit arithmetic would wrap them to "A". The
    // decoder must notice the overflow and give U+FFFD, and the parser comparison is switched off
    // for this row.
    QTest::newRow("past U+10FFFF by a multiple of 2^32") << "&#4294967361;&#x100000041;&#xFFFFFFFFFFFFFFFFFF;"
                                                         << QString(3, QChar(0xFFFD)) << false;
    QTest::newRow("the last code point") << "&#x10FFFF;" << QString::fromUcs4(U"\U0010FFFF") << true;
    QTest::newRow("astral") << "&#x1F3CC;&#127948;" << QString::fromUcs4(U"\U0001F3CC\U0001F3CC") << true;
    // Numbers in this range are looked up as windows-1252 bytes: 0x80 gives the euro sign, and
    // 150, which is 0x96, gives an en dash.
    QTest::newRow("0x80 to 0x9F as windows-1252")
            << "&#x80;&#130;&#x8A;&#x91;&#x92;&#150;&#151;&#x99;&#x9F;" << "€‚Š‘’–—™Ÿ" << true;
    // These five bytes have no windows-1252 character, so the numbers keep their own code points.
    QTest::newRow("0x80 to 0x9F without a windows-1252 character")
            << "&#x81;&#x8D;&#x8F;&#x90;&#x9D;" << QStringLiteral("\u0081\u008D\u008F\u0090\u009D") << true;
    QTest::newRow("controls as numbers") << "&#13;&#10;&#9;&#x7F;" << "\r\n\t\x7f" << true;
    QTest::newRow("noncharacters kept") << "&#xFDD0;&#xFFFE;" << QStringLiteral("\uFDD0\uFFFE") << true;
    QTest::newRow("no reference at all") << "Zürich · 東京 🏌️‍♀️" << "Zürich · 東京 🏌️‍♀️" << true;
}

// Checks one text by up to three routes: the decoder alone, the wizard block reader, and the HTML
// parser on the keywords line. All of them must give the same result, except where the row exempts
// the parser.
void TestHeadTags::decoding()
{
    QFETCH(QString, attribute);
    QFETCH(QString, read);
    QFETCH(bool, parserAgrees);
    const std::string text = attribute.toStdString();
    QCOMPARE(QString::fromStdString(velloran::DecodeAttributeText(text)), read);
    // A real parser reads the same from a wizard line holding the text.
    velloran::TMetaTagValues wizard;
    wizard.keywordsfield = text;
    const auto lines = velloran::BuildMetaTags(velloran::TMetaTagTemplates(), wizard);
    const velloran::TWizardBlock block = velloran::ReadWizardBlock(lines);
    const std::string *keywords = block.find("keywords");
    // find() returns a pointer, so its result is checked before it is dereferenced.
    QVERIFY(keywords);
    QCOMPARE(QString::fromStdString(*keywords), read);
    if (parserAgrees)
        QCOMPARE(QString::fromStdString(contentOf(lineOf(lines, "<META name=\"keywords\""))), read);
}

void TestHeadTags::theWizardsDescriptionReadsTheSameInBothBlocks_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("entities") << "Tom &amp; Jerry &eacute;t&eacute;";
    QTest::newRow("quotes and markup") << "Best \"quotes\" & <b>bold</b> &lt;b&gt;";
    QTest::newRow("legacy names in a query") << "see ?a=1&copy=2 &copy 2024";
    QTest::newRow("numeric") << "&#65;&#x80;&#0;&#xD800; &#x1F3CC;";
    // The white space appears only once the references are decoded. Cleaning therefore has to run
    // after decoding, and then leaves just "text".
    QTest::newRow("white space around, in references too") << "&#32; &#9;text&#10; ";
    QTest::newRow("a quote typed as a reference") << "&quot;&#34;\"";
}

// Follows a description from the wizard's field into its META line, out again through
// ReadWizardBlock, through CleanHeadText and into og:description. The parser reads both lines, and
// the second must equal the first after cleaning.
void TestHeadTags::theWizardsDescriptionReadsTheSameInBothBlocks()
{
    QFETCH(QString, typed);
    velloran::TMetaTagValues wizard;
    wizard.descriptionfield = typed.toStdString();
    const auto wizardLines = velloran::BuildMetaTags(velloran::TMetaTagTemplates(), wizard);
    const std::string read = contentOf(lineOf(wizardLines, "<META name=\"description\""));

    // The companion takes the wizard's line as the browser reads it, and
    // writes that, stripped as it strips every value.
    const velloran::TWizardBlock block = velloran::ReadWizardBlock(wizardLines);
    const std::string *description = block.find("description");
    QVERIFY(description);
    // The block reader and the HTML parser have to agree here, before cleaning can hide a
    // difference in the white space around the text.
    QCOMPARE(*description, read);
    THeadTagValues head;
    head.description = velloran::CleanHeadText(*description);
    const auto headLines = BuildHeadTags(head);
    QCOMPARE(contentOf(lineOf(headLines, "<meta property=\"og:description\"")), velloran::CleanHeadText(read));
}

void TestHeadTags::cleaning_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("clean");
    QTest::newRow("spaces alone") << "   " << "";
    QTest::newRow("ASCII white space around") << " \t\n\r\f a  b \f\r\n\t " << "a  b";
    // Only ASCII white space is stripped, so a no-break space and an ideographic space at the ends
    // remain.
    QTest::newRow("other white space is text") << QStringLiteral("\u00A0a\u3000") << QStringLiteral("\u00A0a\u3000");
    // The order of the characters matters: CR LF is one break, but LF CR is two, hence the two
    // line feeds before "d".
    QTest::newRow("CR LF and CR as LF") << "a\r\nb\rc\n\rd" << "a\nb\nc\n\nd";
    QTest::newRow("tab inside kept") << "a\tb" << "a\tb";
    QTest::newRow("NUL") << QStringLiteral("a") + QChar(0) + QStringLiteral("b") << "ab";
    QTest::newRow("C0 controls") << "\x01\x02\x03\x04\x05\x06\x07\x08x\x0b\x0c\x0e\x0f\x10\x1a\x1b\x1f" << "x";
    QTest::newRow("DEL and C1 controls") << QStringLiteral("a\x7f\u0080\u0085\u009fb") << "ab";
    // Controls must be gone before the ends are stripped. Stripping first would stop at the
    // control characters and leave " a " once they were dropped.
    QTest::newRow("controls between spaces") << " \x01 a \x02 " << "a";
    QTest::newRow("U+FFFD is text") << QStringLiteral("\uFFFD") << QStringLiteral("\uFFFD");
}

// Tests the cleaning function directly and then through the title line, so BuildHeadTags cannot
// clean differently without failing here.
void TestHeadTags::cleaning()
{
    QFETCH(QString, typed);
    QFETCH(QString, clean);
    QCOMPARE(QString::fromStdString(velloran::CleanHeadText(typed.toStdString())), clean);
    // The title reads back as the cleaned text, or is not written at all.
    THeadTagValues v;
    v.title = typed.toStdString();
    const std::string line = lineOf(BuildHeadTags(v), "<title>");
    if (clean.isEmpty()) {
        QVERIFY2(line.empty(), line.c_str());
    } else {
        const ParsedHtml html = ParseHtml(line);
        QCOMPARE(html.elements.size(), std::size_t(1));
        QCOMPARE(QString::fromStdString(html.elements[0].text), clean);
    }
}

void TestHeadTags::colour_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QColor>("colour");

    // The colour may be omitted for invalid texts, since colour() compares it only when the text
    // is valid.
    const auto row = [](const char *name, const char *text, bool valid, QColor colour = QColor()) {
        QTest::newRow(name) << QString::fromUtf8(text) << valid << colour;
    };
    row("#rgb", "#369", true, QColor(0x33, 0x66, 0x99));
    // Each short digit is doubled, so "C" becomes 0xCC. The opacity comes last, in the short form
    // and in the eight-digit one.
    row("#rgba", "#369C", true, QColor(0x33, 0x66, 0x99, 0xCC));
    row("#rrggbb", "#336699", true, QColor(0x33, 0x66, 0x99));
    row("#rrggbbaa, capitals", "#33669980", true, QColor(0x33, 0x66, 0x99, 0x80));
    row("hex in capitals", "#ABCDEF", true, QColor(0xAB, 0xCD, 0xEF));
    row("white space around", " \t#336699\n ", true, QColor(0x33, 0x66, 0x99));
    row("#12: too few digits", "#12", false);
    row("five digits", "#12345", false);
    row("nine digits", "#123456789", false);
    row("not hex", "#33669G", false);
    row("#GGGGGG", "#GGGGGG", false);
    row("a hash alone", "#", false);
    row("hex without a hash", "336699", false);
    row("a name", "rebeccapurple", true, QColor(0x66, 0x33, 0x99));
    row("a name in capitals", "DarkSlateGray", true, QColor(0x2f, 0x4f, 0x4f));
    row("grey and gray", "lightgrey", true, QColor(0xd3, 0xd3, 0xd3));
    row("transparent", "transparent", true, QColor(0, 0, 0, 0));
    row("currentcolor stands for no colour here", "currentcolor", false);
    row("an unknown name", "bogus", false);
    row("a name with a space", "dark red", false);
    row("markup", "\"><script>alert(1)</script>", false);
    row("rgb, commas", "rgb(51, 102, 153)", true, QColor(51, 102, 153));
    row("rgb, spaces", "rgb(51 102 153)", true, QColor(51, 102, 153));
    // 50% of 255 is 127.5, which colour() rounds to 128. The other half-opaque rows expect 128 for
    // the same reason.
    row("rgb, spaces and opacity", "rgb(51 102 153 / 50%)", true, QColor(51, 102, 153, 128));
    row("rgba, commas and opacity", "rgba(51,102,153,0.5)", true, QColor(51, 102, 153, 128));
    row("rgb takes an opacity too", "rgb(51, 102, 153, .5)", true, QColor(51, 102, 153, 128));
    row("rgba without opacity", "rgba(51 102 153)", true, QColor(51, 102, 153));
    // Percentages refer to 255: 20% is 51, 40% is 102 and 60% is 153.
    row("percentages", "rgb(20%, 40%, 60%)", true, QColor(51, 102, 153));
    row("function name in capitals", "RGB(51, 102, 153)", true, QColor(51, 102, 153));
    row("channels past 255 are clamped", "rgb(300, -5, 153)", true, QColor(255, 0, 153));
    row("fractions and exponents", "rgb(5.1e1 1.02e2 153)", true, QColor(51, 102, 153));
    row("none in the space syntax", "rgb(none 102 153)", true, QColor(0, 102, 153));
    // The comma syntax is the stricter one. It refuses "none" and a mix of numbers and
    // percentages, both of which the space syntax accepts.
    row("none in the comma syntax", "rgb(none, 102, 153)", false);
    row("commas mixing numbers and percentages", "rgb(20%, 102, 153)", false);
    row("spaces mixing numbers and percentages", "rgb(20% 102 153)", true, QColor(51, 102, 153));
    row("commas and spaces mixed", "rgb(51, 102 153)", false);
    row("a trailing comma", "rgb(51, 102, 153,)", false);
    row("opacity without a slash", "rgb(51 102 153 0.5)", false);
    row("a slash with commas", "rgb(51, 102, 153 / 0.5)", false);
    row("two channels", "rgb(51, 102)", false);
    row("five values", "rgba(1, 2, 3, 4, 5)", false);
    row("a unit on a channel", "rgb(51px, 102, 153)", false);
    row("a space before the parenthesis", "rgb (51, 102, 153)", false);
    row("unclosed", "rgb(51, 102, 153", false);
    // Lightness 40% and saturation 50% put the channels between 20% and 60%, that is 51 and 153.
    // Hue 210 lies halfway between cyan and blue, so green is 40%, or 102.
    row("hsl, commas", "hsl(210, 50%, 40%)", true, QColor(51, 102, 153));
    row("hsl, spaces and opacity", "hsl(210deg 50% 40% / 0.5)", true, QColor(51, 102, 153, 128));
    row("hsla", "hsla(210, 50%, 40%, 50%)", true, QColor(51, 102, 153, 128));
    row("hsl in turns", "hsl(0.5turn 100% 50%)", true, QColor(0, 255, 255));
    // Hues wrap around the circle: -240 plus 360 is 120, pure green.
    row("hsl, negative hue", "hsl(-240, 100%, 50%)", true, QColor(0, 255, 0));
    row("hsl, numbers for saturation in the space syntax", "hsl(120 100 25)", true, QColor(0, 128, 0));
    row("hsl, numbers for saturation with commas", "hsl(120, 100, 25)", false);
    row("hsl, unknown unit", "hsl(120px, 100%, 25%)", false);
    row("other functions are not read", "oklch(50% 0.1 200)", false);
    row("empty parentheses", "rgb()", false);
    // The temporary string lives until the end of this statement, and row() copies the text into a
    // QString before that.
    row("a pasted megabyte", std::string(1024 * 1024, 'a').c_str(), false);
}

void TestHeadTags::colour()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QColor, colour);
    velloran::TCssColour parsed;
    QCOMPARE(velloran::ParseCssColour(text.toStdString(), &parsed), valid);
    if (valid) {
        // The parser reports red, green and blue on a scale of 0 to 255, possibly with fractions,
        // and alpha from 0 to 1. Rounding brings them to the integers that QColor compares.
        const QColor read(qRound(parsed.red), qRound(parsed.green), qRound(parsed.blue), qRound(parsed.alpha * 255));
        QCOMPARE(read, colour);
    }
}

void TestHeadTags::namedColoursAgreeWithQt()
{
    // Qt knows the SVG names, which CSS took over; the two lists must not
    // disagree on a single one.
    const QStringList names = QColor::colorNames();
    // Without a lower limit the loop would pass on a list that is empty or cut short.
    QVERIFY(names.size() >= 147);
    for (const QString &name : names) {
        velloran::TCssColour parsed;
        QVERIFY2(velloran::ParseCssColour(name.toStdString(), &parsed), qPrintable(name));
        const QColor qt = QColor::fromString(name);
        const QColor ours(qRound(parsed.red), qRound(parsed.green), qRound(parsed.blue), qRound(parsed.alpha * 255));
        // Alpha is part of the comparison, so a name with the right channels but another opacity
        // fails too. The message gives the name concerned.
        QVERIFY2(ours == qt, qPrintable(name));
    }
}

// Runs the slots without an application object; they use only strings, the parser and QColor
// values.
QTEST_APPLESS_MAIN(TestHeadTags)
#include "tst_headtags.moc"
