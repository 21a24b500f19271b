/*
 * Exercises ReadPage, which turns the bytes of an HTML page into the elements an editor of head
 * tags cares about, and pins down both the decoded values and the byte ranges they came from. Most
 * tests come in pairs: a function ending in _data fills a table of pages and expected results, and
 * its namesake runs once for each row. The pages range from small samples of markup to bulky ones
 * that show where the head ends and how limits on time, memory and cancellation stop a read. One
 * test feeds the reader the output of BuildHeadTags and BuildMetaTags, and the last hands an
 * unfinished read to SplicePage and expects a refusal.
 */
#include "headtags.h"
#include "metatags.h"
#include "pagereader.h"
#include "pagesplice.h"

#include <QtTest>

using namespace velloran;

// Lets the enum travel through QVariant, which addColumn and QFETCH rely on for the kind column.
// The macro has to stand at global scope, outside any namespace, and before the first use of the
// type in a table.
Q_DECLARE_METATYPE(PageTagKind)

namespace {

// The size is passed explicitly so that zero bytes survive. A UTF-16 page has one in every ASCII
// character, and a conversion that stopped at the first zero would keep only its first few bytes.
std::string stringOf(const QByteArray &b)
{
    return std::string(b.constData(), std::size_t(b.size()));
}

// Ranges are half open: begin is the first byte of the element and end the one after its last, so
// the length is end minus begin. The range must come from a read of this same file, because its
// offsets count the file's raw bytes, not the decoded text.
QByteArray sourceOf(const std::string &file, const TByteRange &range)
{
    return QByteArray(file.data() + range.begin, int(range.end - range.begin));
}

} // namespace

// Qt Test runs the private slots in the order of declaration and matches each table to its test by
// the _data suffix, so the two names of a pair have to change together.
class TestPageReader : public QObject
{
    Q_OBJECT

private slots:
    void readsElementsOfInterest_data();
    void readsElementsOfInterest();
    void usesTheFirstOfDuplicates();
    void tagsMeantToRepeatAreNoDuplicates_data();
    void tagsMeantToRepeatAreNoDuplicates();
    void readsTheHeadAsScriptingBrowsersDo_data();
    void readsTheHeadAsScriptingBrowsersDo();
    void findsTheHeadContent_data();
    void findsTheHeadContent();
    void keepsEverythingElse();
    void readsBackWhatTheGeneratorsWrite();
    void leavesWhatThePageLacksEmpty();
    void refusesUnsupportedBytes();
    void theBodyEndsTheHeadOnlyWhereTheParserSaysSo_data();
    void theBodyEndsTheHeadOnlyWhereTheParserSaysSo();
    void theHeadIsReadWholeWhateverFollowsIt_data();
    void theHeadIsReadWholeWhateverFollowsIt();
    void aHeadTooCostlyIsCutShort_data();
    void aHeadTooCostlyIsCutShort();
};

// In each row the name is the key in lower case, while the source is the element exactly as the
// page spells it. Values are what a browser would see, with character references decoded. The
// kinds that need no name, Title and Charset, leave it empty.
void TestPageReader::readsElementsOfInterest_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<PageTagKind>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("source");

    QTest::newRow("title") << QByteArray("<html><head><title>A &amp; B</title></head>") << PageTagKind::Title
                           << QString() << QString("A & B") << QByteArray("<title>A &amp; B</title>");
    // Tag, attribute names and the value of NAME are in mixed case, yet the key looked up is plain
    // "description". The entity becomes one character in the value and stays eight bytes in the
    // source.
    QTest::newRow("description") << QByteArray("<head>\n<META NAME=\"Description\" CONTENT='caf&eacute;'>\n</head>")
                                 << PageTagKind::MetaName << "description" << QString::fromUtf8("caf\xC3\xA9")
                                 << QByteArray("<META NAME=\"Description\" CONTENT='caf&eacute;'>");
    QTest::newRow("keywords self-closing")
        << QByteArray("<head><meta name=keywords content=\"a, b\" /></head>") << PageTagKind::MetaName << "keywords"
        << "a, b" << QByteArray("<meta name=keywords content=\"a, b\" />");
    QTest::newRow("refresh") << QByteArray("<head><META HTTP-EQUIV=\"Refresh\" content=\"5;URL=a.html\">")
                             << PageTagKind::HttpEquiv << "refresh"
                             << "5;URL=a.html"
                             << QByteArray("<META HTTP-EQUIV=\"Refresh\" content=\"5;URL=a.html\">");
    QTest::newRow("page-enter")
        << QByteArray("<head><META http-equiv=\"Page-Enter\" content=\"revealTrans(Transition=3,Duration=1.000)\">")
        << PageTagKind::HttpEquiv << "page-enter"
        << "revealTrans(Transition=3,Duration=1.000)"
        << QByteArray("<META http-equiv=\"Page-Enter\" content=\"revealTrans(Transition=3,Duration=1.000)\">");
    // For a link the key comes from rel and the value from href, whichever attribute is written
    // first.
    QTest::newRow("canonical") << QByteArray("<head><link href=\"https://a.example/\" rel=\"Canonical\">")
                               << PageTagKind::Link << "canonical"
                               << "https://a.example/"
                               << QByteArray("<link href=\"https://a.example/\" rel=\"Canonical\">");
    QTest::newRow("og:title") << QByteArray("<head><meta property=\"og:title\" content=\"T\">")
                              << PageTagKind::Property << "og:title"
                              << "T" << QByteArray("<meta property=\"og:title\" content=\"T\">");
    QTest::newRow("twitter:card") << QByteArray("<head><meta name=\"twitter:card\" content=\"summary\">")
                                  << PageTagKind::MetaName << "twitter:card"
                                  << "summary" << QByteArray("<meta name=\"twitter:card\" content=\"summary\">");
    QTest::newRow("charset") << QByteArray("<head><meta charset=\"UTF-8\">") << PageTagKind::Charset << QString()
                             << "UTF-8" << QByteArray("<meta charset=\"UTF-8\">");
    QTest::newRow("http-equiv charset")
        << QByteArray("<head><meta http-equiv=\"content-type\" content=\"text/html; charset=ISO-8859-1\">")
        << PageTagKind::Charset << QString() << "iso-8859-1"
        << QByteArray("<meta http-equiv=\"content-type\" content=\"text/html; charset=ISO-8859-1\">");
    QTest::newRow("title without a head") << QByteArray("<!DOCTYPE html>\r\n<title>x</title>\r\n<p>")
                                          << PageTagKind::Title << QString() << "x" << QByteArray("<title>x</title>");
    // The two accented letters in the title are one byte each in the file but two each in UTF-8.
    // Offsets taken from the decoded text would put the author element two bytes too late, so this
    // row fails unless they are mapped back to the file.
    QTest::newRow("windows-1252 offsets")
        << QByteArray("<head><meta charset=windows-1252><title>\xE9t\xE9</title><meta name=author content=\"Z\xFC\">")
        << PageTagKind::MetaName << "author" << QString::fromUtf8("Z\xC3\xBC")
        << QByteArray("<meta name=author content=\"Z\xFC\">");
    // The lengths are given because the literals contain zero bytes. The element has 16
    // characters, 7 for the start tag, 1 for the letter and 8 for the end tag, so it takes 32
    // bytes. The byte order mark brings the page to 34 and stays outside the expected source.
    QTest::newRow("utf-16le offsets") << QByteArray("\xFF\xFE<\0t\0i\0t\0l\0e\0>\0\xE9\0<\0/\0t\0i\0t\0l\0e\0>\0", 34)
                                      << PageTagKind::Title << QString() << QString::fromUtf8("\xC3\xA9")
                                      << QByteArray("<\0t\0i\0t\0l\0e\0>\0\xE9\0<\0/\0t\0i\0t\0l\0e\0>\0", 32);
}

void TestPageReader::readsElementsOfInterest()
{
    QFETCH(QByteArray, page);
    QFETCH(PageTagKind, kind);
    QFETCH(QString, name);
    QFETCH(QString, value);
    QFETCH(QByteArray, source);

    const std::string file = stringOf(page);
    const TPageRead read = ReadPage(file);
    QVERIFY(read.ok);
    // The lookup gives a pointer that is null when the page has no such element, so it is verified
    // before the value and source are read through it.
    const TPageElement *element = read.find({kind, name.toStdString()});
    QVERIFY(element);
    QCOMPARE(QString::fromStdString(element->value), value);
    QCOMPARE(sourceOf(file, element->source), source);
}

// Later elements with the same key stay in the list, marked as not used, and add one note per key.
// Here two descriptions and two titles give four elements, two of them unused, and two notes. The
// names match although one is quoted and in capitals.
void TestPageReader::usesTheFirstOfDuplicates()
{
    const std::string file = "<head><meta name=description content=one>"
                             "<meta name=\"DESCRIPTION\" content=two><title>a</title><title>b</title></head>";
    const TPageRead read = ReadPage(file);
    QCOMPARE(read.find({PageTagKind::MetaName, "description"})->value, std::string("one"));
    QCOMPARE(read.headValues.title, std::string("a"));
    int unused = 0;
    for (const TPageElement &e : read.elements)
        unused += e.used ? 0 : 1;
    QCOMPARE(unused, 2);
    QCOMPARE(read.duplicates.size(), std::size_t(2));
    QCOMPARE(read.duplicates[0], std::string("meta name=description: 2 elements, the first is used"));
}

void TestPageReader::tagsMeantToRepeatAreNoDuplicates_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QStringList>("duplicates");

    QTest::newRow("theme colours for two media")
        << QByteArray("<meta name=theme-color media='(prefers-color-scheme: light)' content=white>"
                      "<meta name=theme-color media='(prefers-color-scheme: dark)' content=black>")
        << QStringList();
    // The media queries differ only in the case of a letter and a trailing space, so they count as
    // the same one. The note quotes the query in lower case and without the space.
    QTest::newRow("theme colours for one media")
        << QByteArray("<meta name=theme-color media='(prefers-color-scheme: dark)' content=white>"
                      "<meta name=theme-color media='(Prefers-color-scheme: dark) ' content=black>")
        << QStringList{"meta name=theme-color for media (prefers-color-scheme: dark): 2 elements, the first is used"};
    QTest::newRow("theme colours without media")
        << QByteArray("<meta name=theme-color content=white><meta name=theme-color content=black>")
        << QStringList{"meta name=theme-color: 2 elements, the first is used"};
    QTest::newRow("alternate locales")
        << QByteArray("<meta property=og:locale content=en_GB><meta property=og:locale:alternate content=fr_FR>"
                      "<meta property=og:locale:alternate content=es_ES>")
        << QStringList();
    // Each og:image opens a new entry of the array, and the width and alt after it belong to that
    // entry, so neither the images nor their repeated properties are reported.
    QTest::newRow("an array of images with their properties")
        << QByteArray("<meta property=og:image content=a.png><meta property=og:image:width content=300>"
                      "<meta property=og:image:alt content=A><meta property=og:image content=b.png>"
                      "<meta property=og:image:width content=400><meta property=og:image:alt content=B>")
        << QStringList();
    QTest::newRow("several authors")
        << QByteArray("<meta name=author content=Ann><meta name=author content=Bob>") << QStringList();
    QTest::newRow("alternate links")
        << QByteArray("<link rel=alternate hreflang=fr href=fr.html><link rel=alternate hreflang=de href=de.html>")
        << QStringList();
    QTest::newRow("two titles of Open Graph")
        << QByteArray("<meta property=og:title content=A><meta property=og:title content=B>")
        << QStringList{"meta property=og:title: 2 elements, the first is used"};
}

// Arrays, alternatives and a theme colour for each media query are read
// whole by their readers; only a second element of a key that holds once
// is never read.
void TestPageReader::tagsMeantToRepeatAreNoDuplicates()
{
    QFETCH(QByteArray, head);
    QFETCH(QStringList, duplicates);
    // The rows hold only what goes inside the head, so the tags around it are added here.
    const TPageRead read = ReadPage(stringOf("<head>" + head + "</head>"));
    QStringList notes;
    for (const std::string &note : read.duplicates)
        notes << QString::fromStdString(note);
    QCOMPARE(notes, duplicates);
    // The two lists run in parallel: every note has its own entry in duplicateAt, so one index
    // serves both.
    QCOMPARE(read.duplicateAt.size(), read.duplicates.size());
}

// With scripting on, the content of a noscript in the head is plain text up to its end tag. A
// parser with scripting off would meet the img, close the head there and leave the title and
// description that follow in the body.
void TestPageReader::readsTheHeadAsScriptingBrowsersDo_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("description");

    // What headless Chromium gives as document.title and the head's
    // description for each page.
    QTest::newRow("tag manager's image before the title")
        << QByteArray("<!DOCTYPE html><html><head><meta charset=utf-8><noscript><img src=x.gif height=1 width=1>"
                      "</noscript><title>T</title><meta name=description content=d></head><body></body></html>")
        << "T" << "d";
    // Read as markup, the inner title would come first and win, so "Outer" shows that the content
    // of the noscript was never parsed as elements.
    QTest::newRow("a title inside noscript is text")
        << QByteArray("<!DOCTYPE html><html><head><noscript><title>Inner</title></noscript><title>Outer</title>"
                      "<meta name=description content=d></head><body></body></html>")
        << "Outer" << "d";
    // The end tag differs from the usual form in its capitals and in the space before the bracket,
    // and it must still end the text. Otherwise the description and title after it would be
    // swallowed.
    QTest::newRow("an iframe inside NOSCRIPT, end tag in capitals")
        << QByteArray("<!DOCTYPE html><html><head><NOSCRIPT><iframe src=x></iframe></NOSCRIPT >"
                      "<meta name=description content=d><title>T</title></head><body></body></html>")
        << "T" << "d";
    QTest::newRow("without a head tag")
        << QByteArray("<!DOCTYPE html>\n<noscript><img src=x.gif></noscript>\n<title>T</title>"
                      "<meta name=description content=d><p>x")
        << "T" << "d";
    // An element the head does not know, menuitem included, begins the body.
    QTest::newRow("after a menuitem, the body")
        << QByteArray("<!DOCTYPE html><html><head><title>T</title><menuitem><meta name=description content=d>"
                      "</head><body></body></html>")
        << "T" << "";
}

void TestPageReader::readsTheHeadAsScriptingBrowsersDo()
{
    QFETCH(QByteArray, page);
    QFETCH(QString, title);
    QFETCH(QString, description);
    const std::string file = stringOf(page);
    const TPageRead read = ReadPage(file);
    QCOMPARE(QString::fromStdString(read.headValues.title), title);
    QCOMPARE(QString::fromStdString(read.metaValues.descriptionfield), description);
    // What the reader reports is the file's own text.
    QCOMPARE(read.decoded.text, file);
    // However the reader gets past a noscript, the range it reports has to begin at the bracket of
    // the start tag in the file itself. An offset that had slipped would point into other text.
    for (const TPageKept &k : read.kept) {
        if (k.what == "noscript")
            QVERIFY(sourceOf(file, k.source).startsWith("<"));
    }
}

// The offsets bound the content between the head tags. In the first row the html and head tags
// take 6 bytes each, so it begins at 12, and the 16 bytes of the title end it at 28. Where the
// page has neither a head tag nor head elements, begin equals end and marks an empty place.
void TestPageReader::findsTheHeadContent_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<bool>("hasHeadStartTag");
    QTest::addColumn<int>("begin");
    QTest::addColumn<int>("end");

    QTest::newRow("head") << QByteArray("<html><head><title>x</title></head><body>") << true << 12 << 28;
    // Without an end tag the content stops after the last head element: 6 bytes of head tag, 1
    // line feed and 16 of title make 23. The line feed before the paragraph is left out.
    QTest::newRow("head without end tag") << QByteArray("<head>\n<title>x</title>\n<p>") << true << 6 << 23;
    // The empty place follows the html tag when there is one: 16 bytes for the doctype line and 14
    // for the tag make 30. The next row has only a doctype, and the place follows that: 11 bytes
    // of comment line and 15 of doctype make 26.
    QTest::newRow("no head, html tag") << QByteArray("<!DOCTYPE html>\n<html lang=en>\n<body>x") << false << 30 << 30;
    QTest::newRow("no head, doctype") << QByteArray("<!-- c -->\n<!doctype html>\n<p>x") << false << 26 << 26;
    QTest::newRow("nothing but text") << QByteArray("<p>x") << false << 0 << 0;
    // Even with nothing before the text the place is 3 and not 0, since anything put ahead of the
    // byte order mark would stop it from being one.
    QTest::newRow("bom, no head") << QByteArray("\xEF\xBB\xBF<p>x") << false << 3 << 3;
}

void TestPageReader::findsTheHeadContent()
{
    QFETCH(QByteArray, page);
    QFETCH(bool, hasHeadStartTag);
    QFETCH(int, begin);
    QFETCH(int, end);

    const TPageRead read = ReadPage(stringOf(page));
    QCOMPARE(read.hasHeadStartTag, hasHeadStartTag);
    QCOMPARE(read.headContent.begin, std::size_t(begin));
    QCOMPARE(read.headContent.end, std::size_t(end));
}

// Head content that is not an element of interest is listed in kept, in the order of the page and
// with its exact source. Only the real title counts as an element; the one inside the script is
// part of a string.
void TestPageReader::keepsEverythingElse()
{
    const std::string file = "<head><meta name=generator content=x><!-- note --><script>var a = '<title>';</script>"
                             "<link rel=stylesheet href=s.css><title>t</title></head>";
    const TPageRead read = ReadPage(file);
    QCOMPARE(read.elements.size(), std::size_t(1));
    QStringList kept;
    for (const TPageKept &k : read.kept)
        kept << QString::fromStdString(k.what) + ' ' + QString::fromLatin1(sourceOf(file, k.source));
    QCOMPARE(kept,
             QStringList({"meta <meta name=generator content=x>", "comment <!-- note -->",
                          "script <script>var a = '<title>';</script>", "link <link rel=stylesheet href=s.css>"}));
}

// A round trip: values go through both generators into one page, and the reader has to give back
// the same values. The samples include quotes, ampersands, angle brackets and a letter outside
// ASCII, so escaping on one side and decoding on the other must agree.
void TestPageReader::readsBackWhatTheGeneratorsWrite()
{
    TMetaTagValues wizard;
    wizard.keywordsfield = "a, b & c";
    wizard.descriptionfield = "He said \"hi\"";
    wizard.languagefield = "Deutsch";
    wizard.robotsfield = "NOINDEX, FOLLOW";
    wizard.indeximages = true;
    wizard.revisitfield = "7 days";
    wizard.authorfield = "Ann";
    wizard.ratingfield = "General";
    wizard.copyrightfield = "2026 Ann";
    wizard.refreshurl = "next.html?a=1&b=2";
    wizard.refreshtime = "5";
    wizard.transenabled = true;
    // Each transition is held twice, as an index and as the entry at that index, and the reader
    // has to restore both. They must be set from the same number here, or the comparisons below
    // would contradict each other.
    wizard.transentindex = 13;
    wizard.transent = TransitionEntries()[13];
    wizard.transtime1 = "2";
    wizard.transexitindex = 24;
    wizard.transexit = TransitionEntries()[24];
    wizard.transtime2 = "3";
    THeadTagValues companion;
    companion.title = "Caf\xC3\xA9 <b>";
    companion.canonical = "https://a.example/?a=1&b=2";
    companion.image = "https://a.example/i.png";
    companion.imagealt = "A cup";
    companion.sitename = "Site";
    companion.contenttype = kContentTypeArticle;
    companion.cardsize = kCardSummary;
    companion.themecolour = "#336699";
    // The same text goes to both generators, because the reader fills the description of both sets
    // of values from this one page.
    companion.description = wizard.descriptionfield;

    std::string file = "<!DOCTYPE html>\r\n<html>\r\n<head>\r\n";
    for (const std::string &line : BuildHeadTags(companion))
        file += line + "\r\n";
    file += JoinBlock(BuildMetaTags(TMetaTagTemplates(), wizard));
    file += "</head>\r\n<body></body></html>\r\n";

    const TPageRead read = ReadPage(file);
    QVERIFY(read.ok);
    QCOMPARE(read.encoding.rule, EncodingRule::Declaration);
    // Tags from the two generators share a head, so no key that holds once may be written by both.
    QVERIFY(read.duplicates.empty());
    const TMetaTagValues &m = read.metaValues;
    QCOMPARE(m.keywordsfield, wizard.keywordsfield);
    QCOMPARE(m.descriptionfield, wizard.descriptionfield);
    QCOMPARE(m.languagefield, wizard.languagefield);
    QCOMPARE(m.robotsfield, wizard.robotsfield);
    QCOMPARE(m.indeximages, true);
    QCOMPARE(m.revisitfield, wizard.revisitfield);
    QCOMPARE(m.authorfield, wizard.authorfield);
    QCOMPARE(m.ratingfield, wizard.ratingfield);
    QCOMPARE(m.copyrightfield, wizard.copyrightfield);
    QCOMPARE(m.refreshurl, wizard.refreshurl);
    QCOMPARE(m.refreshtime, wizard.refreshtime);
    QCOMPARE(m.transenabled, true);
    QCOMPARE(m.transentindex, wizard.transentindex);
    QCOMPARE(m.transent, wizard.transent);
    QCOMPARE(m.transtime1, wizard.transtime1);
    QCOMPARE(m.transexitindex, wizard.transexitindex);
    QCOMPARE(m.transexit, wizard.transexit);
    QCOMPARE(m.transtime2, wizard.transtime2);
    const THeadTagValues &h = read.headValues;
    QCOMPARE(h.title, companion.title);
    QCOMPARE(h.canonical, companion.canonical);
    QCOMPARE(h.image, companion.image);
    QCOMPARE(h.imagealt, companion.imagealt);
    QCOMPARE(h.sitename, companion.sitename);
    QCOMPARE(h.contenttype, companion.contenttype);
    QCOMPARE(h.cardsize, companion.cardsize);
    QCOMPARE(h.themecolour, companion.themecolour);
    // The companion above never sets viewport, so this rests on what the generator writes for a
    // THeadTagValues as it is constructed.
    QCOMPARE(h.viewport, true);
    QCOMPARE(h.description, companion.description);
    QCOMPARE(read.ogTitle, companion.title);
    QCOMPARE(read.ogDescription, companion.description);
    QCOMPARE(read.lineEnding, std::string("\r\n"));
}

// A page with nothing but a title must give empty strings and false for the rest, so that a caller
// can tell a missing tag from one that was set.
void TestPageReader::leavesWhatThePageLacksEmpty()
{
    const TPageRead read = ReadPage("<title>x</title>");
    QCOMPARE(read.metaValues.languagefield, std::string());
    QCOMPARE(read.metaValues.robotsfield, std::string());
    QCOMPARE(read.metaValues.indeximages, false);
    QCOMPARE(read.metaValues.refreshurl, std::string());
    QCOMPARE(read.metaValues.transenabled, false);
    QCOMPARE(read.headValues.contenttype, std::string());
    QCOMPARE(read.headValues.viewport, false);
}

// When the encoding cannot be read, ok is false, the reason is in encoding.problem, and no
// elements are given, although the title tag itself is plain ASCII. Callers have to look at ok
// before they use the rest.
void TestPageReader::refusesUnsupportedBytes()
{
    const TPageRead read = ReadPage("<meta charset=hz-gb-2312><title>\xF0\xF2</title>");
    QVERIFY(!read.ok);
    QCOMPARE(read.encoding.problem, std::string("unsupported encoding hz-gb-2312 (browsers read it as nothing)"));
    QVERIFY(read.elements.empty());
}

void TestPageReader::theBodyEndsTheHeadOnlyWhereTheParserSaysSo_data()
{
    // The body is not parsed when its start tag is where the parser began
    // the body; a "<body" anywhere else must not cut the head short.
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("description");
    QTest::addColumn<int>("kept");
    // The tail ends in a description of its own. If "body" turns up as the description, the reader
    // has gone on past the point where the head ended.
    const QByteArray tail = "<p>" + QByteArray("text ").repeated(100) + "</p><meta name=description content=body>";
    QTest::newRow("a plain body") << "<head><title>A</title></head><body>" + tail << "A"
                                  << "" << 0;
    QTest::newRow("in a comment") << "<head><!-- <body> --><title>A</title></head><body>" + tail << "A"
                                  << "" << 1;
    QTest::newRow("in a script") << "<head><script>s='<body>'</script><title>A</title></head><body>" + tail << "A"
                                 << "" << 1;
    QTest::newRow("in an attribute") << "<head><meta name=x content='<body>'><title>A</title></head><BODY>" + tail
                                     << "A"
                                     << "" << 1;
    QTest::newRow("in the title") << "<title>A <body> B</title><meta name=description content=d><body>" + tail
                                  << "A <body> B"
                                  << "d" << 0;
    // The parser puts a meta that stands between the head's end tag and the body back into the
    // head, so the end tag alone is no reason to stop reading.
    QTest::newRow("a meta between head and body")
        << "<head></head><meta name=description content=late><body>" + tail << ""
        << "late" << 0;
    QTest::newRow("a quoted > in the body tag") << "<title>A</title><body onload=\"x>y\">" + tail << "A"
                                                << "" << 0;
    // The paragraph has already begun the body, so the description after it belongs there even
    // though it stands before the body tag. Searching for that tag would wrongly take "p" as the
    // description.
    QTest::newRow("the body begun before its tag")
        << "<title>A</title><p>x</p><meta name=description content=p><body>" + tail << "A"
        << "" << 0;
}

void TestPageReader::theBodyEndsTheHeadOnlyWhereTheParserSaysSo()
{
    QFETCH(QByteArray, page);
    QFETCH(QString, title);
    QFETCH(QString, description);
    QFETCH(int, kept);
    const TPageRead read = ReadPage(stringOf(page));
    QCOMPARE(QString::fromStdString(read.headValues.title), title);
    QCOMPARE(QString::fromStdString(read.metaValues.descriptionfield), description);
    QCOMPARE(int(read.kept.size()), kept);
}

void TestPageReader::theHeadIsReadWholeWhateverFollowsIt_data()
{
    // The reader parses ever longer prefixes until one holds the whole
    // head; read whole or only as far as the head, a page reads the same.
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("description");
    QTest::newRow("deep markup and no body tag")
        << "<!DOCTYPE html><title>A</title><meta name=description content=d>" + QByteArray("<div>").repeated(100000)
        << "A"
        << "d";
    QTest::newRow("deep markup after a body tag")
        << "<title>A</title><meta name=description content=d><body>" + QByteArray("<b><i>").repeated(50000) << "A"
        << "d";
    QTest::newRow("a long script in the head")
        << "<head><script>" + QByteArray(300000, 'x')
               + "</script><meta name=description content=d><title>A</title></head><p>"
               + QByteArray("<div>").repeated(1000)
        << "A"
        << "d";
    // Each comment is 107 bytes, so about 214,000 bytes separate the head's end tag from a meta
    // that still belongs to the head.
    QTest::newRow("a meta long after the head's end tag")
        << "<head><title>A</title></head>" + ("<!--" + QByteArray(100, 'c') + "-->").repeated(2000)
               + "<meta name=description content=late><p>x</p>" + QByteArray("<p>").repeated(30000)
        << "A"
        << "late";
    // The body's first token just inside the first prefix's end: the next
    // prefix must decide.
    for (int at : {8192 - 80, 8192 - 40, 8192 - 20, 8192 - 1, 8192 + 1}) {
        // These tags are 48 bytes long, and spaces fill the gap so that the ampersand falls
        // exactly at the wanted offset. For 8191 it would be the last byte of a prefix of 8192.
        // The reference is awkward to cut: "&not" counts without a semicolon, but a longer name
        // may follow, so the parser needs the bytes after it.
        const QByteArray head = "<title>A</title><meta name=description content=d>";
        QTest::newRow(qPrintable(QString("the body beginning at %1").arg(at)))
            << head + QByteArray(at - head.size(), ' ') + "&notit;<p>" + QByteArray("<div>").repeated(20000) << "A"
            << "d";
    }
    // A frameset takes the place of the body and ends the head as a body tag would.
    QTest::newRow("a frameset") << "<head><title>A</title></head><frameset>" + QByteArray("<frameset>").repeated(20000)
                                << "A"
                                << "";
    // Every character takes two bytes here, so the script alone puts about 200,000 bytes before
    // the description. Prefixes and offsets have to work in the bytes of the file, not in
    // characters.
    const QString utf16 = "<head><script>" + QString(100000, 'x')
                          + QString::fromUtf8("</script><meta name=description content=\"caf\xC3\xA9\"><title>A</title>")
                          + QString("<div>").repeated(20000);
    QTest::newRow("UTF-16, the head past the first prefix")
        << "\xFF\xFE" + QByteArray(reinterpret_cast<const char *>(utf16.utf16()), int(utf16.size() * 2)) << "A"
        << QString::fromUtf8("caf\xC3\xA9");
}

// Reads each page twice, once with the default limits and once for the head only, and requires the
// same outcome down to the byte offsets. Neither read may report that it was cut short.
void TestPageReader::theHeadIsReadWholeWhateverFollowsIt()
{
    QFETCH(QByteArray, page);
    QFETCH(QString, title);
    QFETCH(QString, description);
    const std::string file = stringOf(page);
    TPageReadLimits headOnly;
    headOnly.headOnly = true;
    const TPageRead whole = ReadPage(file);
    const TPageRead head = ReadPage(file, headOnly);
    for (const TPageRead *read : {&whole, &head}) {
        QVERIFY(read->ok && !read->cutShort);
        QCOMPARE(QString::fromStdString(read->headValues.title), title);
        QCOMPARE(QString::fromStdString(read->metaValues.descriptionfield), description);
    }
    // The sizes are compared first, because the loop below uses one index for both lists.
    QCOMPARE(head.elements.size(), whole.elements.size());
    for (std::size_t i = 0; i < whole.elements.size(); ++i) {
        QVERIFY(head.elements[i].key == whole.elements[i].key);
        QCOMPARE(head.elements[i].source.begin, whole.elements[i].source.begin);
        QCOMPARE(head.elements[i].source.end, whole.elements[i].source.end);
        QCOMPARE(head.elements[i].value, whole.elements[i].value);
    }
    QCOMPARE(head.headContent.begin, whole.headContent.begin);
    QCOMPARE(head.headContent.end, whole.headContent.end);
    QCOMPARE(head.kept.size(), whole.kept.size());
}

// Each row leaves only one limit within reach. The first allows a tenth of a second with ample
// memory; the second allows a minute but gives the parser 1 MiB for a script of 4 MiB; the third
// is generous with both, and its flag is set before the read starts.
void TestPageReader::aHeadTooCostlyIsCutShort_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<int>("megabytes");
    QTest::addColumn<bool>("cancel");
    // Minutes for the parser: each of its tokens looks down the stack of
    // open elements, and markup in a head template keeps the head open.
    const QByteArray deep = "<head><title>A</title><template>" + QByteArray("<div>").repeated(200000);
    QTest::newRow("nested deep in a head template") << deep << 0.1 << 512 << false;
    QTest::newRow("a head larger than the memory")
        << "<head><title>A</title><script>" + QByteArray(4 << 20, 'x') + "</script></head><body>" << 60.0 << 1
        << false;
    QTest::newRow("cancelled") << deep << 60.0 << 512 << true;
}

void TestPageReader::aHeadTooCostlyIsCutShort()
{
    QFETCH(QByteArray, page);
    QFETCH(double, seconds);
    QFETCH(int, megabytes);
    QFETCH(bool, cancel);
    // The limits hold only the address of this flag, so it has to outlive both calls of ReadPage.
    const std::atomic<bool> cancelled{cancel};
    TPageReadLimits limits;
    limits.seconds = seconds;
    // Zero keeps the size of the page from adding to the time allowed, so that the seconds of the
    // row count alone.
    limits.secondsPerMegabyte = 0;
    // Widened before the shift, so that the multiplication by 1,048,576 is done in std::size_t.
    limits.parserBytes = std::size_t(megabytes) << 20;
    limits.cancel = &cancelled;
    const std::string file = stringOf(page);
    for (bool headOnly : {false, true}) {
        limits.headOnly = headOnly;
        const TPageRead read = ReadPage(file, limits);
        QVERIFY(read.cutShort);
        // A read that ran out of time or memory is cut short but not cancelled; a caller can tell
        // the two apart by this flag.
        QCOMPARE(read.cancelled, cancel);
        // The title comes before the costly part, yet it is not reported either: a read that was
        // cut short gives no elements at all.
        QVERIFY(read.elements.empty());
        // Half a head is never changed: what it did not read could undo the change.
        const TPageSplice splice = SplicePage(file, read, {{{PageTagKind::Title, ""}, "B", false}});
        // The refusal comes with no bytes, so there is no half-changed page that a caller could
        // write out by mistake.
        QVERIFY(!splice.ok);
        QVERIFY(splice.bytes.empty());
    }
}

// Supplies a main without an application object, as nothing here needs an event loop. The include
// after it brings in the code moc generates for the Q_OBJECT class, which is needed because the
// class is defined in a source file and not in a header.
QTEST_APPLESS_MAIN(TestPageReader)
#include "tst_pagereader.moc"
