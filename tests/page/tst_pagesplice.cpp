/*
 * Feeds small HTML pages to ReadPage, hands the result with a list of edits to SplicePage, and
 * compares the bytes that come back with bytes written out by hand. A splice is judged in up to
 * three ways: the exact output, the ranges it says it replaced and wrote, and what a second
 * ReadPage finds in the output. The table functions ending in _data supply the rows for the test
 * of the same name, with new values in UTF-8 whatever the page's encoding. Refusals are tested by
 * their exact message. One test runs over the HTML pages installed on the machine, so its coverage
 * differs from one system to the next.
 */
#include "pagesplice.h"
#include "pagetree.h"

#include <QtTest>

#include <filesystem>
#include <fstream>
#include <iterator>

using namespace velloran;

// The enums serve as column types in the test tables, which hold their cells as QVariant. The
// macro specialises a template, so it has to stand at global scope, outside the unnamed namespace
// below, and ahead of the first addColumn that uses the type.
Q_DECLARE_METATYPE(PageTagKind)
Q_DECLARE_METATYPE(PageEncoding)

namespace {

// The size is passed along because pages may hold zero bytes: in UTF-16 each ASCII character has
// one, and a string built from the pointer alone would end at the first.
std::string stringOf(const QByteArray &b)
{
    return std::string(b.constData(), std::size_t(b.size()));
}

// The way back, again with an explicit length so that zero bytes survive. The constructor copies,
// so the result does not depend on the life of `s`.
QByteArray bytesOf(const std::string &s)
{
    return QByteArray(s.data(), int(s.size()));
}

// ASCII and Latin-1 text as UTF-16LE with its byte-order mark.
QByteArray utf16le(const QByteArray &latin1)
{
    // U+FEFF with its low byte first, which is what tells a reader that the text is little-endian.
    QByteArray out("\xFF\xFE");
    // A Latin-1 byte is its own code point, so it becomes the low byte and the high byte is zero:
    // E9 turns into E9 00. Characters above U+00FF cannot be made this way. The comma keeps both
    // appends inside the loop, which has no braces.
    for (char c : latin1)
        out += c, out += '\0';
    return out;
}

// Every byte of `after` outside the written ranges is the byte of `before`
// at the same place outside the replaced ranges.
bool onlyWrittenRangesDiffer(const std::string &before, const TPageSplice &splice)
{
    // Two cursors: `old` is the end of the last replaced range in `before`, `now` the end of the
    // last written range in the new bytes. They drift apart by as much as the edits so far have
    // grown or shrunk the page.
    std::size_t old = 0, now = 0;
    // The lists are paired by index, replaced[i] with written[i], and are expected in ascending
    // order without overlap. The subtractions below are unsigned and would wrap for a range that
    // begins ahead of the cursor.
    for (std::size_t i = 0; i < splice.replaced.size(); ++i) {
        // The untouched run ahead of range i. With 7 to 11 replaced and 7 to 15 written, the first
        // 7 bytes are compared here, and the tails from 11 and from 15 after the loop.
        const std::size_t length = splice.replaced[i].begin - old;
        // Both runs must have the same length before their bytes are worth comparing; otherwise
        // something was added or lost outside the ranges.
        if (splice.written[i].begin - now != length || before.compare(old, length, splice.bytes, now, length) != 0)
            return false;
        old = splice.replaced[i].end;
        now = splice.written[i].end;
    }
    // What follows the last range has to match to the end, length included. With no ranges at all
    // this compares the two pages whole.
    return before.size() - old == splice.bytes.size() - now
           && before.compare(old, std::string::npos, splice.bytes, now, std::string::npos) == 0;
}

} // namespace

// Qt Test runs the private slots in the order they are declared and calls a slot ending in _data
// first, to fill the table of its namesake. The tests share no members, so a slot can be added or
// moved freely as long as the pair keeps its names.
class TestPageSplice : public QObject
{
    Q_OBJECT

private slots:
    void writesOnlyTheChange_data();
    void writesOnlyTheChange();
    void saysWhenTheEncodingIsGuessed();
    void editsSeveralAtOnce();
    void writesAPageReadInAChosenEncoding_data();
    void writesAPageReadInAChosenEncoding();
    void refusesWhatItCannotWriteSoundly_data();
    void refusesWhatItCannotWriteSoundly();
    void roundTripsInstalledPages();
    void writesEveryTagOfTheTable_data();
    void writesEveryTagOfTheTable();
};

void TestPageSplice::writesOnlyTheChange_data()
{
    // Column names and types have to agree with the QFETCH lines of writesOnlyTheChange, since
    // cells are looked up by name at run time and not checked by the compiler.
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<PageTagKind>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("value"); // UTF-8
    QTest::addColumn<bool>("remove");
    QTest::addColumn<QByteArray>("expected");

    // Short for the cell in the kind column; the tag's own name is the cell after it.
    const auto name = PageTagKind::MetaName;
    // New elements go where browsers keep them in the head: after the last
    // element that belongs there, never after one that begins the body
    // for browsers, and never ahead of what makes a page's mode and
    // encoding (an XML declaration, a doctype).
    QTest::newRow("not after an element that begins the body")
        << QByteArray("<head>\n<title>T</title>\n<menuitem>\n</head>") << name << "description" << QByteArray("d")
        << false
        << QByteArray("<head>\n<title>T</title>\n<meta name=\"description\" content=\"d\">\n<menuitem>\n</head>");
    QTest::newRow("after an XML declaration and a doctype, no html or head tag")
        << QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE html>\n<p>x") << name << "description"
        << QByteArray("d") << false
        << QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE html>\n<meta name=\"description\" "
                      "content=\"d\">\n<p>x");
    QTest::newRow("after an XML declaration, no doctype")
        << QByteArray("<?xml version=\"1.0\"?>\n<p>x") << name << "description" << QByteArray("d") << false
        << QByteArray("<?xml version=\"1.0\"?>\n<meta name=\"description\" content=\"d\">\n<p>x");
    // The quotes belong to the replaced range, so 'old' becomes "new" while the unquoted name and
    // the bare data-x stay as they were. Writing double quotes every time means only that one
    // quote has to be escaped.
    QTest::newRow("value replaced, quoting made double")
        << QByteArray("<head>\n<meta content='old' name=description data-x>\n</head>") << name << "description"
        << QByteArray("new") << false
        << QByteArray("<head>\n<meta content=\"new\" name=description data-x>\n</head>");
    // An unquoted value ends at the first space or angle bracket, so the new one gets quotes even
    // where, as here, it could do without.
    QTest::newRow("unquoted value replaced")
        << QByteArray("<head><meta name=author content=Ann></head>") << name << "author" << QByteArray("Bo") << false
        << QByteArray("<head><meta name=author content=\"Bo\"></head>");
    // The attribute goes in ahead of the slash, which has to stay next to the closing bracket to
    // count as self-closing.
    QTest::newRow("missing content attribute added")
        << QByteArray("<head><meta name=\"description\"/></head>") << name << "description" << QByteArray("d")
        << false << QByteArray("<head><meta name=\"description\" content=\"d\"/></head>");
    QTest::newRow("bare content attribute given a value")
        << QByteArray("<head><meta name=robots content></head>") << name << "robots" << QByteArray("NOINDEX") << false
        << QByteArray("<head><meta name=robots content=\"NOINDEX\"></head>");
    // Title text can hold character references but no tags, so the ampersand and the less-than
    // sign are escaped while the quotes stay plain. The upper-case tags around it are not touched.
    QTest::newRow("title text replaced and escaped")
        << QByteArray("<head><TITLE>Old</TITLE></head>") << PageTagKind::Title << QString()
        << QByteArray("a < b & \"c\"") << false << QByteArray("<head><TITLE>a &lt; b &amp; \"c\"</TITLE></head>");
    // Inside double quotes it is the quote and the ampersand that need escaping, not the angle
    // brackets. CR and LF are written as references because an HTML parser turns a raw CR LF into
    // a single LF, and the value would then not read back as it was given.
    QTest::newRow("attribute escaped")
        << QByteArray("<head><meta name=keywords content=\"x\"></head>") << name << "keywords"
        << QByteArray("a \"b\" & <c>\r\nd") << false
        << QByteArray("<head><meta name=keywords content=\"a &quot;b&quot; &amp; <c>&#13;&#10;d\"></head>");
    // Going in behind the charset keeps that declaration as near the start of the page as it was.
    // The new line copies its neighbour's two-space indent and the CR LF.
    QTest::newRow("inserted after the charset, crlf and indentation")
        << QByteArray("<head>\r\n  <meta charset=\"utf-8\">\r\n  <title>x</title>\r\n</head>") << name
        << "description" << QByteArray("d") << false
        << QByteArray("<head>\r\n  <meta charset=\"utf-8\">\r\n  <meta name=\"description\" content=\"d\">"
                      "\r\n  <title>x</title>\r\n</head>");
    // The title already stands ahead of the charset here, yet the new element still waits for the
    // charset. The Property kind writes a property attribute where MetaName writes name.
    QTest::newRow("inserted after a late charset")
        << QByteArray("<head>\n\t<title>x</title>\n\t<meta charset=utf-8>\n\t<link rel=icon href=i>\n</head>")
        << PageTagKind::Property << "og:title" << QByteArray("T") << false
        << QByteArray("<head>\n\t<title>x</title>\n\t<meta charset=utf-8>\n\t<meta property=\"og:title\" "
                      "content=\"T\">\n\t<link rel=icon href=i>\n</head>");
    // The page has no line end to copy, so a plain LF is used, and the title that shared the line
    // follows directly. The ampersand in the address is escaped like that of any other attribute
    // value.
    QTest::newRow("inserted after an http-equiv charset")
        << QByteArray("<head><meta http-equiv=Content-Type content=\"text/html; charset=utf-8\"><title>x</title>")
        << PageTagKind::Link << "canonical" << QByteArray("https://a.example/?a=1&b=2") << false
        << QByteArray("<head><meta http-equiv=Content-Type content=\"text/html; charset=utf-8\">\n"
                      "<link rel=\"canonical\" href=\"https://a.example/?a=1&amp;b=2\"><title>x</title>");
    QTest::newRow("inserted at the head's end, cr only")
        << QByteArray("<html>\r<head>\r<title>x</title>\r</head>\r</html>") << name << "keywords" << QByteArray("k")
        << false
        << QByteArray("<html>\r<head>\r<title>x</title>\r<meta name=\"keywords\" content=\"k\">\r</head>\r</html>");
    QTest::newRow("mixed line ends: the one that follows")
        << QByteArray("<head>\n<title>x</title>\r\n</head>\n") << name << "keywords" << QByteArray("k") << false
        << QByteArray("<head>\n<title>x</title>\r\n<meta name=\"keywords\" content=\"k\">\r\n</head>\n");
    // The new element takes over the " />" ending of the element it is placed behind.
    QTest::newRow("self-closing neighbour")
        << QByteArray("<head>\n<meta charset=\"utf-8\" />\n</head>") << name << "theme-color" << QByteArray("#336699")
        << false
        << QByteArray(
               "<head>\n<meta charset=\"utf-8\" />\n<meta name=\"theme-color\" content=\"#336699\" />\n</head>");
    // An unclosed comment swallows the rest of the page, so an element written after it would
    // never be read back. The last safe place is just behind the meta.
    QTest::newRow("not into a comment left open")
        << QByteArray("<head><meta name=generator content=x><!-- open") << name << "description" << QByteArray("d")
        << false
        << QByteArray("<head><meta name=generator content=x>\n<meta name=\"description\" content=\"d\"><!-- open");
    // The line end goes ahead of the new element only, since nothing inside the head follows that
    // would need a line of its own.
    QTest::newRow("empty head") << QByteArray("<head></head>") << PageTagKind::Title << QString() << QByteArray("t")
                                << false << QByteArray("<head>\n<title>t</title></head>");
    QTest::newRow("no head, after the html tag")
        << QByteArray("<!DOCTYPE html>\n<html lang=en>\n<body>x</body></html>\n") << name << "description"
        << QByteArray("d") << false
        << QByteArray(
               "<!DOCTYPE html>\n<html lang=en>\n<meta name=\"description\" content=\"d\">\n<body>x</body></html>\n");
    QTest::newRow("no head, after the doctype")
        << QByteArray("<!DOCTYPE html>\r\n<p>x") << PageTagKind::Title << QString() << QByteArray("t") << false
        << QByteArray("<!DOCTYPE html>\r\n<title>t</title>\r\n<p>x");
    QTest::newRow("no head, at the start") << QByteArray("<p>x") << name << "author" << QByteArray("a") << false
                                           << QByteArray("<meta name=\"author\" content=\"a\">\n<p>x");
    // The byte-order mark has to remain the first three bytes, so the start of the page means the
    // place behind it. The line end is taken from further down the page.
    QTest::newRow("bom kept") << QByteArray("\xEF\xBB\xBF<p>x\r\n") << name << "author" << QByteArray("a") << false
                              << QByteArray("\xEF\xBB\xBF<meta name=\"author\" content=\"a\">\r\n<p>x\r\n");
    // Characters the encoding has are written as its bytes, the rest as decimal references. U+00E9
    // becomes E9 and the euro sign 80, while U+0436 has no place in windows-1252 and becomes
    // &#1078;.
    QTest::newRow("windows-1252 with e acute")
        << QByteArray("<head><meta charset=\"windows-1252\"><meta name=description content=\"caf\xE9\"></head>")
        << name << "description" << QByteArray("d\xC3\xA9j\xC3\xA0 \xE2\x82\xAC \xD0\xB6") << false
        << QByteArray("<head><meta charset=\"windows-1252\"><meta name=description content=\"d\xE9j\xE0 \x80 "
                      "&#1078;\"></head>");
    // Where browsers guess the encoding, what is new goes in as references.
    QTest::newRow("windows-1252 by fallback")
        << QByteArray("<title>caf\xE9</title>") << PageTagKind::Title << QString() << QByteArray("th\xC3\xA9")
        << false << QByteArray("<title>th&#233;</title>");
    // The same euro sign that is the byte 80 in windows-1252 has none in ISO-8859-2, so here it
    // turns into &#8364;.
    QTest::newRow("iso-8859-2")
        << QByteArray("<head><meta charset=\"iso-8859-2\"><meta name=description content=\"P\xF8\xEDli\xB9\"></head>")
        << name << "description" << QByteArray("\xC5\xBDlu\xC5\xA5ou\xC4\x8Dk\xC3\xBD k\xC5\xAF\xC5\x88 \xE2\x82\xAC")
        << false
        << QByteArray("<head><meta charset=\"iso-8859-2\"><meta name=description content=\"\xAElu\xBBou\xE8k\xFD "
                      "k\xF9\xF2 &#8364;\"></head>");
    // The second byte of a Shift_JIS character can be 5C, the ASCII backslash, so a search by
    // single bytes would misread the old value. A lone 5C reads as a backslash, which is why the
    // yen sign goes in as &#165; and the backslash as itself.
    QTest::newRow("shift_jis, the old value with a backslash trail byte")
        << QByteArray("<head><meta charset=shift_jis><meta name=keywords content=\"\x95\\\x8E\xA6\"><title>\x93\xFA"
                      "\x96{</title></head>")
        << name << "keywords" << QByteArray("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xC2\xA5 \\") << false
        << QByteArray("<head><meta charset=shift_jis><meta name=keywords content=\"\x93\xFA\x96{\x8C\xEA &#165; "
                      "\\\"><title>\x93\xFA\x96{</title></head>");
    QTest::newRow("shift_jis title")
        << QByteArray("<head><meta charset=shift_jis>\r\n<title>\x95\\\x8E\xA6</title>\r\n</head>")
        << PageTagKind::Title << QString() << QByteArray("\xE8\xA1\xA8 < \xF0\x9F\x98\x80") << false
        << QByteArray("<head><meta charset=shift_jis>\r\n<title>\x95\\ &lt; &#128512;</title>\r\n</head>");
    // The euro sign once more, now at 88. The e acute, a plain byte in windows-1252, is missing
    // from windows-1251 and becomes &#233;.
    QTest::newRow("windows-1251 insertion")
        << QByteArray("<html><head><meta http-equiv=Content-Type content=\"text/html; charset=windows-1251\">\n"
                      "<title>\xD0\xF3\xF1\xF1\xEA\xE0\xFF</title>\n</head>")
        << name << "description" << QByteArray("\xD0\x96\xD1\x83\xD0\xBA \xE2\x82\xAC \xC3\xA9") << false
        << QByteArray("<html><head><meta http-equiv=Content-Type content=\"text/html; charset=windows-1251\">\n"
                      "<meta name=\"description\" content=\"\xC6\xF3\xEA \x88 &#233;\">\n"
                      "<title>\xD0\xF3\xF1\xF1\xEA\xE0\xFF</title>\n</head>");
    // KOI8-R has these Cyrillic letters, yet they are written as references, because raw bytes
    // would become part of the very text the encoding is guessed from.
    QTest::newRow("koi8-r found by the detector")
        << QByteArray("<title>\xF2\xD5\xD3\xD3\xCB\xC1\xD1 \xD3\xD4\xD2\xC1\xCE\xC9\xC3\xC1</title><p>\xFC\xD4\xCF "
                      "\xD3\xD4\xD2\xC1\xCE\xC9\xC3\xC1, \xCE\xC1\xD0\xC9\xD3\xC1\xCE\xCE\xC1\xD1 "
                      "\xD0\xCF-\xD2\xD5\xD3\xD3\xCB\xC9.")
        << name << "author" << QByteArray("\xD0\x90\xD0\xBD\xD1\x8F") << false
        << QByteArray("<title>\xF2\xD5\xD3\xD3\xCB\xC1\xD1 \xD3\xD4\xD2\xC1\xCE\xC9\xC3\xC1</title><p>\xFC\xD4\xCF "
                      "\xD3\xD4\xD2\xC1\xCE\xC9\xC3\xC1, \xCE\xC1\xD0\xC9\xD3\xC1\xCE\xCE\xC1\xD1 "
                      "\xD0\xCF-\xD2\xD5\xD3\xD3\xCB\xC9.")
               .replace("</title>", "</title>\n<meta name=\"author\" content=\"&#1040;&#1085;&#1103;\">");
    // The literals are broken up because a hex escape in C++ takes in as many hex digits as
    // follow: without the break after \xC8 the "e" of "esk" would be read as part of the number.
    QTest::newRow("letters that would tip the detector written as references")
        << QByteArray(
               "<title>\xC8"
               "esk\xE1 str\xE1nka</title><p>P\xF8\xEDli\xB9 \xBElu\xBBou\xE8k\xFD k\xF9\xF2 \xFAp\xECl \xEF\xE1"
               "belsk\xE9 \xF3"
               "dy.")
        << name << "description"
        << QByteArray("Gr\xC3\xB6\xC3\x9F"
                      "e \xC3\xBC"
                      "ber \xC3\x84pfel, sch\xC3\xB6n f\xC3\xBCr M\xC3\xBCller und B\xC3\xA4"
                      "cker")
        << false
        << QByteArray(
               "<title>\xC8"
               "esk\xE1 str\xE1nka</title><p>P\xF8\xEDli\xB9 \xBElu\xBBou\xE8k\xFD k\xF9\xF2 \xFAp\xECl \xEF\xE1"
               "belsk\xE9 \xF3"
               "dy.")
               .replace("</title>", "</title>\n<meta name=\"description\" content=\"Gr&#246;&#223;e &#252;ber "
                                    "&#196;pfel, sch&#246;n f&#252;r M&#252;ller und B&#228;cker\">");
    // The byte-order mark settles the encoding, so the e acute is written as itself, E9 00, and no
    // reference is needed.
    QTest::newRow("utf-16le") << utf16le("<head><title>x</title></head>") << PageTagKind::Title << QString()
                              << QByteArray("\xC3\xA9") << false << utf16le("<head><title>\xE9</title></head>");
    QTest::newRow("utf-16le insertion")
        << utf16le("<head>\r\n<title>x</title>\r\n</head>") << name << "author" << QByteArray("a") << false
        << utf16le("<head>\r\n<title>x</title>\r\n<meta name=\"author\" content=\"a\">\r\n</head>");
    // The read-back in the test looks the key up with find, which returns the first match, so
    // changing a later duplicate would leave the old value in force.
    QTest::newRow("duplicates: the first is changed")
        << QByteArray("<head><meta name=author content=a><meta name=author content=b></head>") << name << "author"
        << QByteArray("c") << false
        << QByteArray("<head><meta name=author content=\"c\"><meta name=author content=b></head>");
    // An element alone on its line takes the indentation and one line end with it, so that no
    // blank line is left behind.
    QTest::newRow("removed with its line")
        << QByteArray("<head>\r\n  <title>x</title>\r\n  <meta name=author content=a>\r\n</head>") << name << "author"
        << QByteArray() << true << QByteArray("<head>\r\n  <title>x</title>\r\n</head>");
    // On a shared line only the elements go, and the space between them stays. All duplicates have
    // to go, since the test then expects find to return nothing.
    QTest::newRow("removed from a shared line, every duplicate")
        << QByteArray("<head><title>x</title><meta name=author content=a> <meta name=author content=b></head>")
        << name << "author" << QByteArray() << true << QByteArray("<head><title>x</title> </head>");
    // Even the single quotes stay, though a real replacement would have made them double.
    QTest::newRow("same value writes nothing")
        << QByteArray("<head><meta name=author content='a'></head>") << name << "author" << QByteArray("a") << false
        << QByteArray("<head><meta name=author content='a'></head>");
    // A removal with nothing to remove counts as success, not as a problem: the test requires ok
    // and unchanged bytes.
    QTest::newRow("removing what is not there writes nothing")
        << QByteArray("<head></head>") << name << "author" << QByteArray() << true << QByteArray("<head></head>");
}

void TestPageSplice::writesOnlyTheChange()
{
    QFETCH(QByteArray, page);
    QFETCH(PageTagKind, kind);
    QFETCH(QString, name);
    QFETCH(QByteArray, value);
    QFETCH(bool, remove);
    QFETCH(QByteArray, expected);

    const std::string file = stringOf(page);
    // The read and the bytes handed to SplicePage have to come from the same page, since the edits
    // are placed by what this read found.
    const TPageRead read = ReadPage(file);
    QVERIFY(read.ok);
    const TPageEdit edit{{kind, name.toStdString()}, stringOf(value), remove};
    const TPageSplice splice = SplicePage(file, read, {edit});
    QVERIFY2(splice.ok, splice.problem.c_str());
    QCOMPARE(bytesOf(splice.bytes), expected);
    // The comparison above proves the bytes but not the ranges reported with them, which this
    // checks on their own.
    QVERIFY(onlyWrittenRangesDiffer(file, splice));

    const TPageRead again = ReadPage(splice.bytes);
    // A new value can shift a guessed encoding and so change how the whole page reads, even where
    // the written bytes look right.
    QCOMPARE(again.encoding.encoding, read.encoding.encoding);
    const TPageElement *element = again.find(edit.key);
    if (remove) {
        QVERIFY(!element);
    } else {
        QVERIFY(element);
        // The value comes back with its references resolved, so this also proves that the escaping
        // can be undone without loss.
        QCOMPARE(bytesOf(element->value), value);
    }
}

// The edits are given out of page order, and the result has to come out as one page with its
// ranges ascending. Both new elements belong right behind the charset and keep the order in which
// they were given, while the keywords line disappears whole.
void TestPageSplice::editsSeveralAtOnce()
{
    const std::string file = "<html>\n<head>\n  <meta charset=utf-8>\n  <title>x</title>\n"
                             "  <meta name=keywords content=a>\n</head>\n";
    const TPageRead read = ReadPage(file);
    const TPageSplice splice = SplicePage(file, read,
                                          {{{PageTagKind::Title, ""}, "y", false},
                                           {{PageTagKind::MetaName, "keywords"}, "", true},
                                           {{PageTagKind::MetaName, "description"}, "d", false},
                                           {{PageTagKind::Property, "og:title"}, "y", false}});
    QVERIFY2(splice.ok, splice.problem.c_str());
    QCOMPARE(splice.bytes, std::string("<html>\n<head>\n  <meta charset=utf-8>\n"
                                       "  <meta name=\"description\" content=\"d\">\n"
                                       "  <meta property=\"og:title\" content=\"y\">\n"
                                       "  <title>y</title>\n</head>\n"));
    QVERIFY(onlyWrittenRangesDiffer(file, splice));
}

// A page that declares one encoding and holds another is read as the user
// chose, yet browsers keep reading what it declares: the change must read
// the same both ways.
void TestPageSplice::writesAPageReadInAChosenEncoding_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<PageEncoding>("chosen");
    QTest::addColumn<QByteArray>("value"); // UTF-8
    QTest::addColumn<QByteArray>("expected");

    // Written as UTF-8, the e acute would be C3 A9, which a browser following the declaration
    // shows as two characters. References are plain ASCII and mean the same in both readings.
    QTest::newRow("UTF-8 bytes under a windows-1252 declaration")
        << QByteArray("<head><meta charset=windows-1252><title>Caf\xC3\xA9</title>\n"
                      "<meta name=description content=\"x\"></head>")
        << PageEncoding::Utf8 << QByteArray("\xC3\xA9t\xC3\xA9 \xE2\x82\xAC")
        << QByteArray("<head><meta charset=windows-1252><title>Caf\xC3\xA9</title>\n"
                      "<meta name=description content=\"&#233;t&#233; &#8364;\"></head>");
    // Choosing the encoding that would have been the fallback anyway does not make it a declared
    // one, so the new text is still written as a reference.
    QTest::newRow("windows-1252 bytes under no declaration, read as windows-1252 anyway")
        << QByteArray("<head><title>Caf\xE9</title></head>") << PageEncoding::Windows1252
        << QByteArray("\xC3\xA9") << QByteArray("<head><title>&#233;</title></head>");
    // The chosen and the declared encoding agree, so the value can go in as raw bytes.
    QTest::newRow("the encoding browsers find, chosen")
        << QByteArray("<head><meta charset=utf-8><title>a</title></head>") << PageEncoding::Utf8
        << QByteArray("\xC3\xA9") << QByteArray("<head><meta charset=utf-8><title>\xC3\xA9</title></head>");
}

void TestPageSplice::writesAPageReadInAChosenEncoding()
{
    QFETCH(QByteArray, page);
    QFETCH(PageEncoding, chosen);
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, expected);

    const std::string file = stringOf(page);
    const TPageRead read = ReadPage(file, chosen);
    QVERIFY(read.ok);
    // The row has no column for the key: a page with "description" anywhere in its bytes gets its
    // description edited, any other its title. A new row has to hold that word only if it means
    // the meta.
    const TPageTagKey key = page.contains("description") ? TPageTagKey{PageTagKind::MetaName, "description"}
                                                         : TPageTagKey{PageTagKind::Title, ""};
    const TPageSplice splice = SplicePage(file, read, {{key, stringOf(value), false}});
    QVERIFY2(splice.ok, splice.problem.c_str());
    QCOMPARE(bytesOf(splice.bytes), expected);
    QVERIFY(onlyWrittenRangesDiffer(file, splice));
    // Read as the user chose and as a browser finds it, the value is the same.
    QCOMPARE(bytesOf(ReadPage(splice.bytes, chosen).find(key)->value), value);
    QCOMPARE(bytesOf(ReadPage(splice.bytes).find(key)->value), value);
}

// Each row names the whole message, so a change of wording in SplicePage has to be repeated here.
// There is no column for a tag name, because the test passes an empty one, which suits the kinds
// used in these rows.
void TestPageSplice::refusesWhatItCannotWriteSoundly_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<PageTagKind>("kind");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("problem");
    QTest::addColumn<bool>("remove");

    QTest::newRow("the charset declaration")
        << QByteArray("<meta charset=utf-8>") << PageTagKind::Charset << QByteArray("utf-16")
        << "the character set declaration is not changed here" << false;
    QTest::newRow("a title without its end tag") << QByteArray("<head><title>x") << PageTagKind::Title
                                                 << QByteArray("y") << "the title has no end tag" << false;
    // Title text ends only at its own end tag, so everything after <title> counts as title here,
    // "</head>" included. Removing it would take the rest of the page along.
    QTest::newRow("removing a title without its end tag")
        << QByteArray("<head><title>x</head><body>text") << PageTagKind::Title << QByteArray()
        << "the title has no end tag" << true;
    // The length 3 is needed because the constructor would otherwise stop at the zero byte and the
    // row would test a plain "a".
    QTest::newRow("a null character") << QByteArray("<title>x</title>") << PageTagKind::Title << QByteArray("a\0b", 3)
                                      << "the value holds characters a page cannot hold" << false;
    // C2 85 is U+0085. A reference is no way out, since HTML reads &#133; as the windows-1252
    // character at that place, an ellipsis.
    QTest::newRow("a c1 control") << QByteArray("<title>x</title>") << PageTagKind::Title << QByteArray("a\xC2\x85")
                                  << "the value holds characters a page cannot hold" << false;
    QTest::newRow("a c0 control") << QByteArray("<title>x</title>") << PageTagKind::Title << QByteArray("a\x04")
                                  << "the value holds characters a page cannot hold" << false;
    // EF BF BE is well-formed UTF-8 for U+FFFE, so a check of the byte sequence alone would let it
    // through.
    QTest::newRow("a noncharacter") << QByteArray("<title>x</title>") << PageTagKind::Title
                                    << QByteArray("a\xEF\xBF\xBE") << "the value holds characters a page cannot hold"
                                    << false;
    // E9 announces a three-byte sequence, but the value ends there.
    QTest::newRow("malformed utf-8") << QByteArray("<title>x</title>") << PageTagKind::Title << QByteArray("a\xE9")
                                     << "the value holds characters a page cannot hold" << false;
    // The tags ahead of the declaration take 21 bytes. With 950 bytes of title the 27-byte
    // declaration runs from 971 to 998, within the 1024 bytes in which browsers look for it; with
    // 1000 it would run from 1021 to 1048.
    QTest::newRow("the charset pushed past 1024 bytes")
        << (QByteArray("<head><title>") + QByteArray(950, 'x') + "</title><meta charset=windows-1252>\xE9")
        << PageTagKind::Title << QByteArray(1000, 'y')
        << "the change would move the character set declaration past the first 1024 bytes" << false;
    QTest::newRow("an unsupported encoding")
        << QByteArray("<meta charset=hz-gb-2312><title>\xF0</title>") << PageTagKind::Title << QByteArray("y")
        << "unsupported encoding hz-gb-2312 (browsers read it as nothing)" << false;
    // ESC $ B shifts to a two-byte character set and ESC ( B back to ASCII. Between the two, a
    // written "y" would be taken for half of a character.
    QTest::newRow("iso-2022-jp is read, not written")
        << QByteArray("<meta charset=iso-2022-jp><title>\x1B$BF|\x1B(B</title>") << PageTagKind::Title
        << QByteArray("y")
        << "the page is read in ISO-2022-JP but not written in it: a byte written where the page has shifted to "
           "another character set would mean something else there"
        << false;
}

// Where browsers guess the encoding the user is told that what is new goes
// in as references; where the page declares it, nothing is said.
void TestPageSplice::saysWhenTheEncodingIsGuessed()
{
    for (const bool declared : {false, true}) {
        const std::string file = declared ? "<meta charset=utf-8><title>x</title>" : "<title>x</title>";
        const TPageSplice splice =
            SplicePage(file, ReadPage(file), {{{PageTagKind::Title, ""}, "caf\xC3\xA9", false}});
        QVERIFY(splice.ok);
        // The note is empty exactly when the encoding is declared.
        QCOMPARE(splice.note.empty(), declared);
        // The e acute is U+00E9, decimal 233, so the reference shows up only on the page without a
        // declaration.
        QCOMPARE(QString::fromStdString(splice.bytes).contains("&#233;"), !declared);
        if (!declared)
            QVERIFY(QString::fromStdString(splice.note)
                        .startsWith("Where the encoding is not declared, nothing is written that changes how browsers "
                                    "read the page"));
    }
}

void TestPageSplice::refusesWhatItCannotWriteSoundly()
{
    QFETCH(QByteArray, page);
    QFETCH(PageTagKind, kind);
    QFETCH(QByteArray, value);
    QFETCH(QString, problem);
    QFETCH(bool, remove);

    const std::string file = stringOf(page);
    // The result of ReadPage is passed on without a look at its ok flag, so the message has to
    // arrive through the splice whichever of the two steps meets the problem.
    const TPageSplice splice = SplicePage(file, ReadPage(file), {{{kind, ""}, stringOf(value), remove}});
    QVERIFY(!splice.ok);
    QCOMPARE(QString::fromStdString(splice.problem), problem);
    // A refusal hands back no bytes at all, so nothing half-changed can be saved by mistake.
    QVERIFY(splice.bytes.empty());
}

// Debian's own HTML documentation, opened, given a new description and
// written back: nothing but the description may change.
void TestPageSplice::roundTripsInstalledPages()
{
    namespace fs = std::filesystem;
    std::vector<fs::path> pages;
    std::error_code error;
    // With an error code the iterator does not throw. Each increment sets or clears the code
    // afresh, so a failed query on one entry does not end the walk, while a failed step does. A
    // missing directory gives no pages and leads to the skip below.
    for (fs::recursive_directory_iterator it("/usr/share/doc", fs::directory_options::skip_permission_denied, error),
         end;
         !error && it != end; it.increment(error)) {
        // is_regular_file follows links, hence the separate test that leaves links out. The
        // extension has to match exactly, so compressed pages ending in .html.gz are passed over.
        if (it->is_regular_file(error) && !it->is_symlink(error) && it->path().extension() == ".html")
            pages.push_back(it->path());
    }
    if (pages.empty())
        QSKIP("no HTML pages under /usr/share/doc");
    // Directory order is unspecified; sorting makes the lists printed below comparable between
    // runs.
    std::sort(pages.begin(), pages.end());

    // Chosen to need every kind of care at once: characters outside ASCII, an ampersand, double
    // quotes and angle brackets.
    const std::string value = "Velloran round trip: caf\xC3\xA9 & \"quotes\" \xE2\x80\x94 <ok>";
    const TPageTagKey key{PageTagKind::MetaName, "description"};
    int roundTripped = 0, replaced = 0, inserted = 0;
    // Refused pages are only printed, while an entry in either of the other two lists fails the
    // test at the end. Each page ends up refused, faulty or counted in roundTripped, and `unread`
    // repeats some of the refused ones.
    QStringList refused, unread, faults;
    QMap<QString, int> encodings;
    for (const fs::path &path : pages) {
        std::ifstream in(path, std::ios::binary);
        const std::string file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const QString name = QString::fromStdString(path.string());
        const TPageRead read = ReadPage(file);
        ++encodings[read.ok ? QString::fromLatin1(EncodingName(read.encoding.encoding)) + " by "
                                  + EncodingRuleName(read.encoding.rule)
                            : QString("nothing: ") + QString::fromStdString(read.encoding.problem)];
        if (!read.ok) {
            refused << name + ": " + QString::fromStdString(read.encoding.problem);
            // Only the stateful encodings are left unread: a splice could
            // land where the page has shifted to another character set.
            const std::string &label = read.encoding.problem;
            // The encoding is recognised by its label within the message, so rewording the problem
            // text could turn an expected refusal into a failure.
            if (label.find("iso-2022") == std::string::npos && label.find("hz-gb-2312") == std::string::npos
                && label.find("utf-7") == std::string::npos)
                unread << name + ": " + QString::fromStdString(read.encoding.problem);
            continue;
        }
        // Taken from the page before the change, because it decides which shape the written bytes
        // must have: a quoted value if the description was there, a whole element if not.
        const bool had = read.find(key) != nullptr;
        const TPageSplice splice = SplicePage(file, read, {{key, value, false}});
        if (!splice.ok) {
            refused << name + ": " + QString::fromStdString(splice.problem);
            continue;
        }
        // One edit has to give one range, which also makes written[0] below valid.
        if (!onlyWrittenRangesDiffer(file, splice) || splice.written.size() != 1) {
            faults << name + ": bytes changed outside the written range";
            continue;
        }
        // What was written is the value alone, or the element and the
        // white space of its line.
        const std::string written = DecodePage(splice.bytes.substr(splice.written[0].begin,
                                                                   splice.written[0].end - splice.written[0].begin),
                                               {read.encoding.encoding, read.encoding.rule, 0, {}, {}, false})
                                        .text;
        // Stops before the e acute, which may have been written as a byte sequence or as a
        // reference depending on the page.
        const std::string attribute = "content=\"Velloran round trip: caf";
        std::string trimmed = written;
        trimmed.erase(0, trimmed.find_first_not_of(" \t\r\n"));
        if (trimmed.find_last_not_of(" \t\r\n") != std::string::npos)
            trimmed.erase(trimmed.find_last_not_of(" \t\r\n") + 1);
        // A replaced value includes its two quotes. An inserted element has to begin with its tag
        // once the surrounding white space is gone, and must not be broken over lines.
        const bool expectedShape = had ? written.front() == '"' && written.back() == '"'
                                       : trimmed.rfind("<meta name=\"description\" ", 0) == 0
                                             && trimmed.find('\n') == std::string::npos
                                             && trimmed.find('\r') == std::string::npos;
        // `content="` is 9 characters long, so substr(9) leaves just the text. A replaced range
        // begins at the quote and never holds the attribute's name.
        if (!expectedShape || written.find(had ? attribute.substr(9) : attribute) == std::string::npos) {
            faults << name + ": wrote " + QString::fromStdString(written);
            continue;
        }
        const TPageRead again = ReadPage(splice.bytes);
        const TPageElement *element = again.find(key);
        if (!element || element->value != value) {
            faults << name + ": the new value does not read back";
            continue;
        }
        // The key is passed so that the description itself stays out of the comparison, as its
        // value has just changed. Any other difference means the splice altered how the page
        // parses.
        if (TreeLines(read.decoded.text, key) != TreeLines(again.decoded.text, key)) {
            faults << name + ": the rest of the tree changed";
            continue;
        }
        ++roundTripped;
        ++(had ? replaced : inserted);
    }
    qInfo("%d of %d pages round-tripped (%d descriptions replaced, %d inserted), %d refused", roundTripped,
          int(pages.size()), replaced, inserted, int(refused.size()));
    for (auto it = encodings.cbegin(); it != encodings.cend(); ++it)
        qInfo("%d read as %s", it.value(), qPrintable(it.key()));
    for (const QString &line : refused)
        qInfo("refused %s", qPrintable(line));
    // Checked only after the loop, so that one bad page does not hide the others and the figures
    // above are printed even when the test fails. Comparing with an empty list shows an offending
    // entry in the failure.
    QCOMPARE(faults, QStringList());
    QCOMPARE(unread, QStringList());
}

void TestPageSplice::writesEveryTagOfTheTable_data()
{
    QTest::addColumn<int>("row");
    // The row has to be taken by reference, because its index is worked out below from its
    // address. That also needs HeadTagRows to return the same storage on each call.
    for (const THeadTagRow &row : HeadTagRows()) {
        // The character set is read only; a family has no one name to write.
        if (row.kind != PageTagKind::Charset && row.match == TagMatch::Exact)
            QTest::newRow(*row.name ? row.name : "title") << int(&row - HeadTagRows().data());
    }
}

// What the table says is written is what the reader reads back under the
// same key, in a page that had none of it.
void TestPageSplice::writesEveryTagOfTheTable()
{
    QFETCH(int, row);
    const THeadTagRow &tag = HeadTagRows()[std::size_t(row)];
    // The page holds nothing from the table but the charset, so each row tests an insertion, and
    // the declared UTF-8 leaves no guess to disturb.
    const std::string page = "<!DOCTYPE html>\n<html><head>\n<meta charset=utf-8>\n</head><body></body></html>";
    const TPageTagKey key{tag.kind, tag.name};
    const TPageSplice splice = SplicePage(page, ReadPage(page), {{key, "a value", false}});
    QVERIFY2(splice.ok, splice.problem.c_str());
    const TPageRead again = ReadPage(splice.bytes);
    // Finding the element under the same key shows that the writer chose the tag and attribute the
    // reader expects for that kind.
    const TPageElement *e = again.find(key);
    QVERIFY(e);
    QCOMPARE(QString::fromStdString(e->value), QStringLiteral("a value"));
}

// No application object is created, as nothing here needs an event loop. The moc output is
// included after it because a class with Q_OBJECT that is declared in a .cpp has no header from
// which it could be built separately.
QTEST_APPLESS_MAIN(TestPageSplice)
#include "tst_pagesplice.moc"
