#include "headtags.h"
#include "htmlcheck.h"
#include "metatags.h"

#include <QtTest>

using velloran::BuildHeadTags;
using velloran::THeadTagValues;

Q_DECLARE_METATYPE(THeadTagValues)

namespace {

QStringList toStringList(const std::vector<std::string> &lines)
{
    QStringList list;
    for (const std::string &line : lines)
        list << QString::fromStdString(line);
    return list;
}

THeadTagValues everything(const std::string &text)
{
    THeadTagValues v;
    v.title = v.canonical = v.image = v.imagealt = v.sitename = v.themecolour = v.description = text;
    return v;
}

const char kCharset[] = "<meta charset=\"utf-8\">";
const char kViewport[] = "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">";

using Attributes = std::vector<std::pair<std::string, std::string>>;

} // namespace

class TestHeadTags : public QObject
{
    Q_OBJECT

private slots:
    void block_data();
    void block();
    void everyLineReadsBackAsTyped_data();
    void everyLineReadsBackAsTyped();
    void aMegabyteStaysOneLine();
};

void TestHeadTags::block_data()
{
    QTest::addColumn<THeadTagValues>("values");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("defaults: character set, viewport, type")
            << THeadTagValues() << QStringList{kCharset, kViewport, "<meta property=\"og:type\" content=\"website\">"};

    THeadTagValues noViewport;
    noViewport.viewport = false;
    QTest::newRow("viewport unticked")
            << noViewport << QStringList{kCharset, "<meta property=\"og:type\" content=\"website\">"};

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

    THeadTagValues noImage = all;
    noImage.image.clear();
    QTest::newRow("no card without an image") << noImage << QStringList{
            kCharset,
            kViewport,
            "<title>Golf balls</title>",
            "<link rel=\"canonical\" href=\"https://example.org/golf\">",
            "<meta property=\"og:type\" content=\"article\">",
            "<meta property=\"og:title\" content=\"Golf balls\">",
            "<meta property=\"og:description\" content=\"We sell the highest quality sporting goods\">",
            "<meta property=\"og:url\" content=\"https://example.org/golf\">",
            "<meta property=\"og:image:alt\" content=\"A white ball on a tee\">",
            "<meta property=\"og:site_name\" content=\"Example sports\">",
            "<meta name=\"theme-color\" content=\"#336699\">",
    };

    THeadTagValues imageOnly;
    imageOnly.image = "https://example.org/a.png";
    QTest::newRow("an image alone brings the large card") << imageOnly << QStringList{
            kCharset, kViewport, "<meta property=\"og:type\" content=\"website\">",
            "<meta property=\"og:image\" content=\"https://example.org/a.png\">",
            "<meta name=\"twitter:card\" content=\"summary_large_image\">"};

    THeadTagValues descriptionOnly;
    descriptionOnly.description = "From the wizard";
    QTest::newRow("the wizard's description") << descriptionOnly << QStringList{
            kCharset, kViewport, "<meta property=\"og:type\" content=\"website\">",
            "<meta property=\"og:description\" content=\"From the wizard\">"};

    THeadTagValues markup;
    markup.title = "Fish & \"Chips\" <b>hot</b>";
    markup.sitename = "</title><script>alert(1)</script>";
    markup.viewport = false;
    QTest::newRow("markup characters become entities") << markup << QStringList{
            kCharset,
            "<title>Fish &amp; &quot;Chips&quot; &lt;b&gt;hot&lt;/b&gt;</title>",
            "<meta property=\"og:type\" content=\"website\">",
            "<meta property=\"og:title\" content=\"Fish &amp; &quot;Chips&quot; &lt;b&gt;hot&lt;/b&gt;\">",
            "<meta property=\"og:site_name\" content=\"&lt;/title&gt;&lt;script&gt;alert(1)&lt;/script&gt;\">"};

    THeadTagValues typedEntity;
    typedEntity.title = "&amp; &#169;";
    typedEntity.viewport = false;
    QTest::newRow("a typed entity is text too") << typedEntity << QStringList{
            kCharset, "<title>&amp;amp; &amp;#169;</title>", "<meta property=\"og:type\" content=\"website\">",
            "<meta property=\"og:title\" content=\"&amp;amp; &amp;#169;\">"};

    THeadTagValues breaks;
    breaks.imagealt = "one\r\ntwo\nthree";
    breaks.viewport = false;
    QTest::newRow("line breaks keep the element on its line") << breaks << QStringList{
            kCharset, "<meta property=\"og:type\" content=\"website\">",
            "<meta property=\"og:image:alt\" content=\"one&#13;&#10;two&#10;three\">"};

    THeadTagValues unicode;
    unicode.title = "Ääkköset — 日本語 🏌️‍♀️ ' `";
    unicode.viewport = false;
    QTest::newRow("any other character as typed") << unicode << QStringList{
            kCharset, "<title>Ääkköset — 日本語 🏌️‍♀️ ' `</title>", "<meta property=\"og:type\" content=\"website\">",
            "<meta property=\"og:title\" content=\"Ääkköset — 日本語 🏌️‍♀️ ' `\">"};

    THeadTagValues spaces;
    spaces.sitename = " ";
    spaces.contenttype.clear();
    spaces.viewport = false;
    QTest::newRow("a space is a value; an empty type is none")
            << spaces << QStringList{kCharset, "<meta property=\"og:site_name\" content=\" \">"};
}

void TestHeadTags::block()
{
    QFETCH(THeadTagValues, values);
    QFETCH(QStringList, lines);
    QCOMPARE(toStringList(BuildHeadTags(values)), lines);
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
}

void TestHeadTags::everyLineReadsBackAsTyped()
{
    QFETCH(QString, text);
    const std::string typed = text.toStdString();
    const auto lines = BuildHeadTags(everything(typed));
    const std::vector<std::pair<const char *, std::string>> expected = {
            {"meta", ""}, {"meta", ""}, {"title", ""}, {"link", "canonical"},
            {"meta", "og:type"}, {"meta", "og:title"}, {"meta", "og:description"}, {"meta", "og:url"},
            {"meta", "og:image"}, {"meta", "og:image:alt"}, {"meta", "og:site_name"},
            {"meta", "twitter:card"}, {"meta", "theme-color"}};
    QCOMPARE(lines.size(), expected.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        QVERIFY2(lines[i].find('\n') == std::string::npos && lines[i].find('\r') == std::string::npos,
                 lines[i].c_str());
        const ParsedHtml html = ParseHtml(lines[i]);
        QVERIFY2(html.elements.size() == 1 && html.strayText.empty(), lines[i].c_str());
        const ParsedElement &element = html.elements[0];
        QCOMPARE(element.tag, std::string(expected[i].first));
        const std::string name = expected[i].second;
        if (element.tag == "title") {
            QCOMPARE(element.text, typed);
        } else if (element.tag == "link") {
            QCOMPARE(element.attributes, (Attributes{{"rel", "canonical"}, {"href", typed}}));
        } else if (name.rfind("og:", 0) == 0) {
            const std::string value = name == "og:type" ? "website" : typed;
            QCOMPARE(element.attributes, (Attributes{{"property", name}, {"content", value}}));
        } else if (!name.empty()) {
            const std::string value = name == "twitter:card" ? "summary_large_image" : typed;
            QCOMPARE(element.attributes, (Attributes{{"name", name}, {"content", value}}));
        }
    }
}

void TestHeadTags::aMegabyteStaysOneLine()
{
    const std::string huge = std::string(1024 * 1024, '<') + "\"";
    THeadTagValues v;
    v.title = huge;
    const auto lines = BuildHeadTags(v);
    QCOMPARE(lines.size(), std::size_t(5));
    QCOMPARE(lines[2].size(), std::string("<title></title>").size() + 1024 * 1024 * 4 + 6);
    const ParsedHtml html = ParseHtml(lines[2]);
    QCOMPARE(html.elements.size(), std::size_t(1));
    QVERIFY(html.elements[0].text == huge);
    QVERIFY(velloran::JoinBlock(lines).size() > 2 * 4 * 1024 * 1024);
}

QTEST_APPLESS_MAIN(TestHeadTags)
#include "tst_headtags.moc"
