/*
 * Checks how pages in Unicode and older encodings are read and written back. SniffEncoding picks
 * an encoding from raw bytes, DecodePage turns the bytes into UTF-8 with a file position for each
 * byte of text, and EncodeForPage turns UTF-8 into bytes, using numeric references for what the
 * encoding cannot hold. The decoding test sniffs its rows first, so the meta tags in them choose
 * the decoder. The last test joins decoder and encoder in a round trip. QtTest runs a slot once
 * for each row added by the slot of the same name ending in _data.
 */
#include "pageencoding.h"

#include <QtTest>

#include <map>

using namespace velloran;

// QtTest keeps row values by metatype, so both enums must be declared before they can be columns
// or be fetched. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(PageEncoding)
Q_DECLARE_METATYPE(EncodingRule)

namespace {

// Pointer and size are passed together so that zero bytes survive; UTF-16 data is full of them.
QByteArray bytesOf(const std::string &s)
{
    return QByteArray(s.data(), int(s.size()));
}

std::string stringOf(const QByteArray &b)
{
    return std::string(b.constData(), std::size_t(b.size()));
}

} // namespace

class TestPageEncoding : public QObject
{
    Q_OBJECT

private slots:
    void decidesAsBrowsersDo_data();
    void decidesAsBrowsersDo();
    void html5libEncodingTests_data();
    void html5libEncodingTests();
    void decodesWithFileOffsets_data();
    void decodesWithFileOffsets();
    void encodesWhatTheFileCanHold_data();
    void encodesWhatTheFileCanHold();
    void writesWhatItReads_data();
    void writesWhatItReads();
};

void TestPageEncoding::decidesAsBrowsersDo_data()
{
    // The names here must match the variable names in the QFETCH lines of the test, which looks
    // the columns up by name.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<PageEncoding>("encoding");
    QTest::addColumn<EncodingRule>("rule");
    QTest::addColumn<QString>("problem");
    QTest::addColumn<bool>("refused");

    // An empty string here means that the sniffer is expected to report no problem.
    const QString none;
    QTest::newRow("utf-8 bom") << QByteArray("\xEF\xBB\xBF<p>caf\xC3\xA9") << PageEncoding::Utf8
                               << EncodingRule::ByteOrderMark << none << false;
    // The length is given because the literal holds zero bytes: FF FE 3C 00 70 00 is six bytes,
    // and without the count the array would end after the "<".
    QTest::newRow("utf-16le bom") << QByteArray("\xFF\xFE<\0p\0", 6) << PageEncoding::Utf16Le
                                  << EncodingRule::ByteOrderMark << none << false;
    QTest::newRow("utf-16be bom") << QByteArray("\xFE\xFF\0<\0p", 6) << PageEncoding::Utf16Be
                                  << EncodingRule::ByteOrderMark << none << false;
    // The mark and the declaration disagree here, and the mark wins.
    QTest::newRow("bom beats declaration") << QByteArray("\xEF\xBB\xBF<meta charset=windows-1252>\xC3\xA9")
                                           << PageEncoding::Utf8 << EncodingRule::ByteOrderMark << none << false;
    QTest::newRow("meta charset") << QByteArray("<meta charset=\"windows-1252\">caf\xE9") << PageEncoding::Windows1252
                                  << EncodingRule::Declaration << none << false;
    // A label is matched without regard to case and to the spaces around it, and this one names
    // windows-1252, where byte 80 is the euro sign.
    QTest::newRow("iso-8859-1 is windows-1252")
        << QByteArray("<META CHARSET=' ISO-8859-1 '>\x80") << PageEncoding::Windows1252 << EncodingRule::Declaration
        << none << false;
    QTest::newRow("http-equiv content type")
        << QByteArray("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
                      "charset=ISO-8859-1\"><title>caf\xE9</title>")
        << PageEncoding::Windows1252 << EncodingRule::Declaration << none << false;
    // The charset in content counts whichever attribute comes first, so it can be judged only when
    // the whole tag has been read.
    QTest::newRow("content after http-equiv order")
        << QByteArray("<meta content=\"text/html;charset=utf-8\" http-equiv=content-type>\xC3\xA9")
        << PageEncoding::Utf8 << EncodingRule::Declaration << none << false;
    // Without http-equiv the charset inside content counts for nothing, and no problem is reported
    // either.
    QTest::newRow("content without the pragma")
        << QByteArray("<meta content=\"text/html; charset=utf-8\">caf\xE9") << PageEncoding::Windows1252
        << EncodingRule::Fallback << none << false;
    // Pages that declare nothing are read as headless Chromium 156 reads
    // them from a web server that names no charset: UTF-8 is not guessed.
    QTest::newRow("declaration in a comment") << QByteArray("<!-- <meta charset=\"iso-8859-2\"> --><p>caf\xC3\xA9")
                                              << PageEncoding::Windows1252 << EncodingRule::Fallback << none << false;
    // The text looks like a tag but stands inside a quoted attribute value, so a plain search for
    // "<meta" would get this wrong.
    QTest::newRow("declaration inside another tag's attribute")
        << QByteArray("<div title='<meta charset=iso-8859-2>'>caf\xC3\xA9") << PageEncoding::Windows1252
        << EncodingRule::Fallback << none << false;
    // The declaration starts at byte 1103, after a <p> has opened the body, so it is too late to
    // count. The next rows show that one equally late in the head does count.
    QTest::newRow("declaration in the body past 1024 bytes")
        << (QByteArray("<p>") + QByteArray(1100, ' ') + "<meta charset=iso-8859-2>caf\xC3\xA9")
        << PageEncoding::Windows1252 << EncodingRule::Fallback << none << false;
    // The comment alone is 2048 bytes long, but the head is still open after it, so the
    // declaration holds and the rule is LateDeclaration instead of Declaration.
    QTest::newRow("declaration in the head after a long comment")
        << (QByteArray("<!DOCTYPE html><html><head><!--") + QByteArray(2048, 'x')
            + "--><meta charset=\"iso-8859-2\"><title>\xE8</title></head><body></body></html>")
        << PageEncoding::Iso8859_2 << EncodingRule::LateDeclaration << none << false;
    QTest::newRow("declaration in the head after a long title")
        << (QByteArray("<html><head><title>") + QByteArray(1100, 't')
            + "</title><meta charset=iso-8859-2></head><body>\xE8</body>")
        << PageEncoding::Iso8859_2 << EncodingRule::LateDeclaration << none << false;
    // In a script the tag is only text, so the search beyond the first 1024 bytes has to skip
    // script content too.
    QTest::newRow("late declaration inside a script is not one")
        << (QByteArray("<html><head><title>") + QByteArray(1100, 't')
            + "</title><script>var m = '<meta charset=iso-8859-2>';</script></head><body>\xE8</body>")
        << PageEncoding::Windows1252 << EncodingRule::Fallback << none << false;
    // The opening tags take 13 bytes, the text 1000 and the closing tag 8, so the meta tag starts
    // at offset 1021 and ends past 1024. A tag cut by that limit counts as a late one.
    QTest::newRow("declaration straddling the first 1024 bytes")
        << (QByteArray("<head><title>") + QByteArray(1000, 't') + "</title><meta name=x charset=iso-8859-2>\xE8")
        << PageEncoding::Iso8859_2 << EncodingRule::LateDeclaration << none << false;
    // An unknown label does not end the search, and it is not reported as a problem when a later
    // label is usable.
    QTest::newRow("a label of no encoding is skipped")
        << QByteArray("<meta charset=\"bogus\"><meta charset=\"iso-8859-2\">\xE8") << PageEncoding::Iso8859_2
        << EncodingRule::Declaration << none << false;
    // The missing quote makes "Content-Type content=" the value of http-equiv. What follows then
    // reads as loose attributes, one of them an unquoted charset that ends in a quote mark, which
    // is why the reported label has one too.
    QTest::newRow("content type with a malformed http-equiv")
        << QByteArray("<meta http-equiv=\"Content-Type content=\"text/html; charset=iso8859-2\">\xE8")
        << PageEncoding::Windows1252 << EncodingRule::Fallback << QString("unsupported encoding iso8859-2\"")
        << false;
    // The quote never closes, so the value runs to the end of the bytes and the tag is never
    // complete. Unlike the row above, no label is reported.
    QTest::newRow("unterminated quoted charset")
        << QByteArray("<meta charset=\"iso8859-2>\n<p>\xE8") << PageEncoding::Windows1252 << EncodingRule::Fallback
        << none << false;
    QTest::newRow("x-user-defined is windows-1252") << QByteArray("<meta charset=x-user-defined>\x80")
                                                    << PageEncoding::Windows1252 << EncodingRule::Declaration << none
                                                    << false;
    QTest::newRow("undeclared windows-1252 latin text")
        << QByteArray("<title>A na\xEFve caf\xE9</title>") << PageEncoding::Windows1252 << EncodingRule::Fallback
        << none << false;
    // These bytes are valid UTF-8, yet the answer is still the fallback.
    QTest::newRow("undeclared utf-8 is not guessed")
        << QByteArray("<title>A na\xC3\xAFve caf\xC3\xA9</title>") << PageEncoding::Windows1252
        << EncodingRule::Fallback << none << false;
    QTest::newRow("declaration late in the head within 1024 bytes")
        << QByteArray("<head><title>x</title><link rel=icon href=a.png><meta charset=windows-1252>\xE9")
        << PageEncoding::Windows1252 << EncodingRule::Declaration << none << false;
    // A declaration that can be read as single bytes cannot stand in a UTF-16 page, so the label
    // is taken as UTF-8.
    QTest::newRow("utf-16 label is read as utf-8")
        << QByteArray("<meta charset=\"utf-16\">\xC3\xA9") << PageEncoding::Utf8 << EncodingRule::Declaration << none
        << false;
    // An unsupported label leads to the fallback and a message that gives the label in lower case,
    // but the page is not refused.
    QTest::newRow("unknown label on utf-8")
        << QByteArray("<meta charset=\"UTF-7\">abc") << PageEncoding::Windows1252 << EncodingRule::Fallback
        << QString("unsupported encoding utf-7") << false;
    QTest::newRow("unknown label on other bytes")
        << QByteArray("<meta charset=\"klingon-8\"><title>caf\xE9</title>") << PageEncoding::Windows1252
        << EncodingRule::Fallback << QString("unsupported encoding klingon-8") << false;
    // This encoding is accepted when declared, although it cannot be written back; a row further
    // down shows that it is not guessed.
    QTest::newRow("iso-2022-jp declared")
        << (QByteArray("<meta charset=iso-2022-jp>")
            + QByteArray(
                "<title>\x1B$BF|K\\8l$N%Z!<%8\x1B(B</title><p>\x1B$B$3$l$OF|K\\8l$G=q$+$l$?%Z!<%8$G$9!#\x1B(B"))
        << PageEncoding::Iso2022Jp << EncodingRule::Declaration << none << false;
    // The only refused row. The test returns before it compares encoding and rule, so those two
    // columns have no effect here.
    QTest::newRow("a label the standard reads as replacement")
        << QByteArray("<meta charset=hz-gb-2312>\xC1\xC2") << PageEncoding::Utf8 << EncodingRule::Declaration
        << QString("unsupported encoding hz-gb-2312 (browsers read it as nothing)") << true;
    // The literal is split before the final "B" because a hex escape takes in every hex digit
    // after it: "\x81B" would be one number, not the byte 81 followed by the letter B.
    QTest::newRow("shift_jis declared")
        << (QByteArray("<meta charset=\"Shift_JIS\">")
            + QByteArray("<title>\x93\xFA\x96{\x8C\xEA\x82\xCC\x83y\x81[\x83W</"
                         "title><p>\x82\xB1\x82\xEA\x82\xCD\x93\xFA\x96{"
                         "\x8C\xEA\x82\xC5\x8F\x91\x82\xA9\x82\xEA\x82\xBD\x83y\x81[\x83W\x82\xC5\x82\xB7\x81"
                         "B"))
        << PageEncoding::ShiftJis << EncodingRule::Declaration << none << false;
    QTest::newRow("koi8-r declared") << QByteArray("<meta charset=\"koi8-r\">\xC1\xC2") << PageEncoding::Koi8R
                                     << EncodingRule::Declaration << none << false;
    // This row and the next four pin labels that name an encoding called something else here, such
    // as gb2312 for GBK.
    QTest::newRow("windows-31j is shift_jis") << QByteArray("<meta charset=windows-31j>\x93\xFA")
                                              << PageEncoding::ShiftJis << EncodingRule::Declaration << none << false;
    QTest::newRow("iso-8859-9 is windows-1254")
        << QByteArray("<meta http-equiv=content-type content='text/html; charset=ISO-8859-9'>\xFE")
        << PageEncoding::Windows1254 << EncodingRule::Declaration << none << false;
    QTest::newRow("gb2312 is gbk") << QByteArray("<meta charset=gb2312>\xD6\xD0") << PageEncoding::Gbk
                                   << EncodingRule::Declaration << none << false;
    QTest::newRow("ks_c_5601-1987 is euc-kr") << QByteArray("<meta charset=ks_c_5601-1987>\xC7\xD1")
                                              << PageEncoding::EucKr << EncodingRule::Declaration << none << false;
    QTest::newRow("x-mac-ukrainian is x-mac-cyrillic")
        << QByteArray("<meta charset=x-mac-ukrainian>\xC7") << PageEncoding::MacCyrillic << EncodingRule::Declaration
        << none << false;
    // The same text as the declared Shift_JIS row without its meta tag: the encoding stays the
    // same and the rule becomes Detected.
    QTest::newRow("undeclared shift_jis detected")
        << QByteArray("<title>\x93\xFA\x96{\x8C\xEA\x82\xCC\x83y\x81[\x83W</"
                      "title><p>\x82\xB1\x82\xEA\x82\xCD\x93\xFA\x96{"
                      "\x8C\xEA\x82\xC5\x8F\x91\x82\xA9\x82\xEA\x82\xBD\x83y\x81[\x83W\x82\xC5\x82\xB7\x81"
                      "B")
        << PageEncoding::ShiftJis << EncodingRule::Detected << none << false;
    QTest::newRow("undeclared koi8-r detected")
        << QByteArray("<title>\xF2\xD5\xD3\xD3\xCB\xC1\xD1 \xD3\xD4\xD2\xC1\xCE\xC9\xC3\xC1</title><p>\xFC\xD4\xCF "
                      "\xD3\xD4\xD2\xC1\xCE\xC9\xC3\xC1, \xCE\xC1\xD0\xC9\xD3\xC1\xCE\xCE\xC1\xD1 "
                      "\xD0\xCF-\xD2\xD5\xD3\xD3\xCB\xC9.")
        << PageEncoding::Koi8R << EncodingRule::Detected << none << false;
    // uchardet takes Western text for Central European too: "A naïve café"
    // above, and this sentence of a Spanish translation Debian ships, which
    // Chromium reads as windows-1252. Central European text shows itself by
    // letters windows-1252 has as symbols (ť, ą, ł here), and then is read
    // in what uchardet names, as Chromium reads these two.
    QTest::newRow("undeclared spanish taken for windows-1250 by uchardet")
        << QByteArray("<title>la p\xE1gina no es v\xE1lida en el bloque %u de la relaci\xF3n \xAB%s\xBB; "
                      "reinicializando la p\xE1gina</title>")
        << PageEncoding::Windows1252 << EncodingRule::Fallback << none << false;
    // The literals are split wherever a letter from a to f follows an escape, as in C8 before
    // "esk", or the letter would join the escape.
    QTest::newRow("undeclared czech in iso-8859-2") << QByteArray(
        "<title>\xC8"
        "esk\xE1 str\xE1nka</title><p>P\xF8\xEDli\xB9 \xBElu\xBBou\xE8k\xFD k\xF9\xF2 \xFAp\xECl \xEF\xE1"
        "belsk\xE9 \xF3"
        "dy.") << PageEncoding::Iso8859_2 << EncodingRule::Detected
                                                    << none << false;
    QTest::newRow("undeclared polish in windows-1250")
        << QByteArray("<title>Dla opcji %s oczekiwano argumentu b\xEA" "d\xB9" "cego dodatni\xB9 liczb\xB9 "
                      "ca\xB3kowit\xB9, a otrzymano %s</title>")
        << PageEncoding::Windows1250 << EncodingRule::Detected << none << false;
    // Its bytes are all ASCII, since the Japanese is carried by escape sequences, and without a
    // declaration it gets the fallback.
    QTest::newRow("undeclared iso-2022-jp is not guessed")
        << QByteArray("<title>\x1B$BF|K\\8l$N%Z!<%8\x1B(B</title><p>\x1B$B$3$l$OF|K\\8l$G=q$+$l$?%Z!<%8$G$9!#\x1B(B")
        << PageEncoding::Windows1252 << EncodingRule::Fallback << none << false;
    QTest::newRow("invalid utf-8 falls back")
        << QByteArray("caf\xE9") << PageEncoding::Windows1252 << EncodingRule::Fallback << none << false;
    // C0 AF would spell "/" in two bytes where one is enough, a form UTF-8 forbids.
    QTest::newRow("overlong utf-8 is not utf-8")
        << QByteArray("a\xC0\xAF") << PageEncoding::Windows1252 << EncodingRule::Fallback << none << false;
    QTest::newRow("nothing declared") << QByteArray("<p>plain") << PageEncoding::Windows1252
                                      << EncodingRule::Fallback << none << false;
    // The input ends inside the quoted value, so even a valid label is not taken from the
    // unfinished tag.
    QTest::newRow("unterminated meta at the end") << QByteArray("<meta charset=\"iso-8859-2")
                                                  << PageEncoding::Windows1252 << EncodingRule::Fallback << none
                                                  << false;
}

void TestPageEncoding::decidesAsBrowsersDo()
{
    QFETCH(QByteArray, bytes);
    QFETCH(PageEncoding, encoding);
    QFETCH(EncodingRule, rule);
    QFETCH(QString, problem);
    QFETCH(bool, refused);

    const TPageEncoding sniffed = SniffEncoding(stringOf(bytes));
    QCOMPARE(sniffed.refused, refused);
    QCOMPARE(QString::fromStdString(sniffed.problem), problem);
    // For a refused page only the refusal and its message are compared.
    if (refused)
        return;
    QCOMPARE(sniffed.encoding, encoding);
    QCOMPARE(sniffed.rule, rule);
    // Fallback and Detected are the two rules that count as guesses. LateDeclaration does not,
    // because the page itself named the encoding.
    QCOMPARE(sniffed.guessed, rule == EncodingRule::Fallback || rule == EncodingRule::Detected);
    // ISO-2022-JP is the one encoding that can be read but not written.
    QCOMPARE(sniffed.writable, encoding != PageEncoding::Iso2022Jp);
}

// The html5lib encoding tests, each case's bytes and the encoding the HTML
// standard gives it. Where the page declares nothing usable the standard
// leaves the encoding to the browser, and what headless Chromium read it as
// (over http, from chromium-encodings.tsv) is the judge.
void TestPageEncoding::html5libEncodingTests_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("suite");
    QTest::addColumn<QString>("chromium");

    const QString folder = QStringLiteral(VELLORAN_TEST_DATA);
    // The key is the test file's name and the number of the case within it, counted from zero.
    std::map<std::pair<QString, int>, QString> chromium;
    QFile answers(folder + "/chromium-encodings.tsv");
    QVERIFY2(answers.open(QIODevice::ReadOnly), qPrintable(answers.fileName()));
    for (const QByteArray &line : answers.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        // A data line has exactly five fields: the first two make the key and the fourth is the
        // encoding. The count also drops the empty piece after the last line break.
        if (line.startsWith('#') || fields.size() != 5)
            continue;
        chromium[{QString::fromLatin1(fields[0]), fields[1].toInt()}] = QString::fromLatin1(fields[3]);
    }
    for (const char *name : {"tests1.dat", "tests2.dat", "test-yahoo-jp.dat"}) {
        QFile file(folder + "/html5lib-encoding/" + name);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
        // "#data", the page's lines, "#encoding", its encoding.
        const QList<QByteArray> lines = file.readAll().split('\n');
        // This starts again at zero for each file and must rise by one for each case, or the cases
        // would be paired with the wrong answers.
        int index = 0;
        for (int i = 0; i < lines.size(); ++i) {
            if (lines[i] != "#data")
                continue;
            QList<QByteArray> data;
            int j = i + 1;
            while (j < lines.size() && lines[j] != "#encoding")
                data << lines[j++];
            // Ensures that an "#encoding" line was found and that a line follows it, since lines[j
            // + 1] is read below.
            QVERIFY2(j + 1 < lines.size(), name);
            // A case with no recorded answer stops the setup instead of being left out unnoticed.
            const auto found = chromium.find({QString::fromLatin1(name), index});
            QVERIFY2(found != chromium.end(), qPrintable(QStringLiteral("%1 case %2").arg(name).arg(index)));
            // The join puts line breaks only between the lines, so the break just before
            // "#encoding" is not part of the page.
            QTest::addRow("%s %d", name, index)
                << data.join('\n') << QString::fromLatin1(lines[j + 1].trimmed()) << found->second;
            ++index;
            // Moves to the line with the encoding's name, and the loop's own step goes past it.
            // With "#data" at 0, page lines at 1 and 2 and "#encoding" at 3, i becomes 4 and then
            // 5.
            i = j + 1;
        }
    }
}

void TestPageEncoding::html5libEncodingTests()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, suite);
    QFETCH(QString, chromium);

    const TPageEncoding sniffed = SniffEncoding(stringOf(bytes));
    QVERIFY(!sniffed.refused);
    PageEncoding expected;
    // The sniffer's own guessed flag chooses the judge: a declared encoding must match the suite,
    // a guessed one must match what the browser did.
    const QString judge = sniffed.guessed ? chromium : suite;
    // The judge's answer may be an alias, so it is resolved to an encoding first. A label that is
    // not known fails here, before expected is read.
    QVERIFY2(EncodingForLabel(judge.toStdString(), expected), qPrintable(judge));
    QCOMPARE(EncodingName(sniffed.encoding), EncodingName(expected));
}

void TestPageEncoding::decodesWithFileOffsets_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("markerOffset"); // where the X is in the file

    // In the file X is the seventh byte, at offset 6. In the text it is at offset 9, because é
    // takes two bytes and the euro sign three.
    QTest::newRow("windows-1252") << QByteArray("caf\xE9 \x80X") << QByteArray("caf\xC3\xA9 \xE2\x82\xACX") << 6;
    // Byte 81 has no character in windows-1252 and is read as the control U+0081, not as a
    // replacement character.
    QTest::newRow("windows-1252 hole") << QByteArray("\x81X") << QByteArray("\xC2\x81X") << 1;
    // The mark is left out of the text but still counts in the offsets: three bytes of mark and
    // two of é put X at 5.
    QTest::newRow("utf-8 bom") << QByteArray("\xEF\xBB\xBF\xC3\xA9X") << QByteArray("\xC3\xA9X") << 5;
    QTest::newRow("utf-16le") << QByteArray("\xFF\xFE\xE9\0X\0", 6) << QByteArray("\xC3\xA9X") << 4;
    QTest::newRow("utf-16be surrogate pair")
        << QByteArray("\xFE\xFF\xD8\x3D\xDE\x00\0X", 8) << QByteArray("\xF0\x9F\x98\x80X") << 6;
    // A surrogate without its partner uses up only its own two bytes, so the X after it is still
    // read.
    QTest::newRow("utf-16le lone surrogate")
        << QByteArray("\xFF\xFE\x00\xD8X\0", 6) << QByteArray("\xEF\xBF\xBDX") << 4;
    QTest::newRow("koi8-r") << QByteArray("<meta charset=koi8-r>\xF6X")
                            << QByteArray("<meta charset=koi8-r>\xD0\x96X") << 22;
    QTest::newRow("koi8-u as the standard has it")
        << QByteArray("<meta charset=koi8-u>\xAE\xBEX") << QByteArray("<meta charset=koi8-u>\xD1\x9E\xD0\x8EX") << 23;
    // Here an unassigned byte becomes U+FFFD, while the windows-1252 and windows-1250 holes become
    // control characters.
    QTest::newRow("iso-8859-3 hole") << QByteArray("<meta charset=iso-8859-3>\xA5X")
                                     << QByteArray("<meta charset=iso-8859-3>\xEF\xBF\xBDX") << 26;
    QTest::newRow("windows-1250 hole is a c1 control")
        << QByteArray("<meta charset=windows-1250>\x81X") << QByteArray("<meta charset=windows-1250>\xC2\x81X") << 28;
    // The letter and the combining accent stay two characters. Composing them would break the
    // match between text and file positions.
    QTest::newRow("windows-1258 does not compose") << QByteArray("<meta charset=windows-1258>a\xCCX")
                                                   << QByteArray("<meta charset=windows-1258>a\xCC\x80X") << 29;
    // The second byte of the first character is 5C, the code of a backslash, and must not be read
    // as one.
    QTest::newRow("shift_jis with a backslash trail byte")
        << QByteArray("<meta charset=shift_jis>\x95\\\x8E\xA6X")
        << QByteArray("<meta charset=shift_jis>\xE8\xA1\xA8\xE7\xA4\xBAX") << 28;
    QTest::newRow("shift_jis half-width katakana and ascii")
        << QByteArray("<meta charset=shift_jis>\xB1\\~X") << QByteArray("<meta charset=shift_jis>\xEF\xBD\xB1\\~X")
        << 27;
    // "<" cannot be a second byte here, so only the 81 is replaced and "<" is read again by
    // itself. Otherwise a bad byte could swallow the start of a tag.
    QTest::newRow("shift_jis lead byte without its trail")
        << QByteArray("<meta charset=shift_jis>\x81<X") << QByteArray("<meta charset=shift_jis>\xEF\xBF\xBD<X") << 26;
    QTest::newRow("gb18030 four bytes") << QByteArray("<meta charset=gb18030>\x81\x30\x81\x30X")
                                        << QByteArray("<meta charset=gb18030>\xC2\x80X") << 26;
    QTest::newRow("gbk euro") << QByteArray("<meta charset=gbk>\x80X")
                              << QByteArray("<meta charset=gbk>\xE2\x82\xACX") << 19;
    // One pair of bytes gives two characters, U+00CA and U+0304. Both map to offset 19, where the
    // pair begins, and X follows at 21.
    QTest::newRow("big5 sequence of two characters")
        << QByteArray("<meta charset=big5>\x88\x62X") << QByteArray("<meta charset=big5>\xC3\x8A\xCC\x84X") << 21;
    QTest::newRow("euc-jp three bytes") << QByteArray("<meta charset=euc-jp>\x8F\xB0\xA1X")
                                        << QByteArray("<meta charset=euc-jp>\xE4\xB8\x82X") << 24;
    QTest::newRow("malformed declared utf-8")
        << QByteArray("<meta charset=utf-8>\xFFX") << QByteArray("<meta charset=utf-8>\xEF\xBF\xBDX") << 21;
    QTest::newRow("utf-8 truncated sequence is one replacement")
        << QByteArray("<meta charset=utf-8>\xF0\x9F\x98X") << QByteArray("<meta charset=utf-8>\xEF\xBF\xBDX") << 23;
    // E0 cannot be followed by 80, nor ED by A0, so each lead byte fails at once and the five
    // bytes give five replacements. The three bytes in the row above are a valid beginning and
    // give just one.
    QTest::newRow("utf-8 each maximal subpart is one replacement")
        << QByteArray("<meta charset=utf-8>\xE0\x80\xED\xA0\x80X")
        << QByteArray("<meta charset=utf-8>\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDX") << 25;
    QTest::newRow("euc-jp nec and ibm extensions")
        << QByteArray("<meta charset=euc-jp>\xAD\xA1\xAD\xEA\xAD\xC0\xFC\xF1X")
        << QByteArray("<meta charset=euc-jp>\xE2\x91\xA0\xE3\x88\xB1\xE3\x8D\x89\xE2\x85\xB0X") << 29;
    QTest::newRow("euc-jp bad trail keeps step")
        << QByteArray("<meta charset=euc-jp>\xA4<X") << QByteArray("<meta charset=euc-jp>\xEF\xBF\xBD<X") << 23;
    QTest::newRow("big5 hong kong supplement")
        << QByteArray("<meta charset=big5>\x87\x40\x87\x45X")
        << QByteArray("<meta charset=big5>\xE4\x8F\xB0\xF0\xA7\x89\xA7X") << 23;
    QTest::newRow("gb18030 four bytes beyond the bmp")
        << QByteArray("<meta charset=gb18030>\x90\x30\x81\x30\x84\x31\xA4\x39X")
        << QByteArray("<meta charset=gb18030>\xF0\x90\x80\x80\xEF\xBF\xBFX") << 30;
    // X comes first because the cut sequence has to be at the very end. Its two bytes give one
    // replacement.
    QTest::newRow("gb18030 sequence cut by the end")
        << QByteArray("<meta charset=gb18030>X\x81\x30") << QByteArray("<meta charset=gb18030>X\xEF\xBF\xBD") << 22;
    // The escape sequences leave no text but take up room in the file: 26 for the tag, 3 for the
    // first escape, 2 for the character and 3 for the second escape make 34.
    QTest::newRow("iso-2022-jp")
        << QByteArray("<meta charset=iso-2022-jp>\x1B$BF|\x1B(BX")
        << QByteArray("<meta charset=iso-2022-jp>\xE6\x97\xA5X") << 34;
    // Of the unknown escape only the escape byte is replaced, and "(Z" stays as ordinary text.
    QTest::newRow("iso-2022-jp katakana and an unknown escape")
        << QByteArray("<meta charset=iso-2022-jp>\x1B(I1\x1B(B\x1B(ZX")
        << QByteArray("<meta charset=iso-2022-jp>\xEF\xBD\xB1\xEF\xBF\xBD(ZX") << 36;
}

void TestPageEncoding::decodesWithFileOffsets()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, text);
    QFETCH(int, markerOffset);

    const std::string file = stringOf(bytes);
    const TDecodedPage page = DecodePage(file, SniffEncoding(file));
    QCOMPARE(bytesOf(page.text), text);
    // There is one offset for each byte of text, and one more at the end that holds the file's
    // length.
    QCOMPARE(page.fileOffset.size(), page.text.size() + 1);
    QCOMPARE(page.fileOffset[page.text.find('X')], std::size_t(markerOffset));
    QCOMPARE(page.fileOffset.back(), file.size());
    const TPageEncoding encoding = SniffEncoding(file);
    // Every byte of a character maps to where it begins, and the characters
    // that begin at one place are what the bytes from there to the next
    // place read as (a stateful encoding reads its bytes only in context).
    std::size_t groupBegin = 0;
    // The loop runs one step past the last byte so that the final group is closed too, using the
    // extra offset at the end.
    for (std::size_t i = 1; i <= page.text.size(); ++i) {
        QVERIFY(page.fileOffset[i - 1] <= page.fileOffset[i]);
        // In UTF-8 the bytes that continue a character have 10 as their top two bits.
        const bool continuation =
            i < page.text.size() && (static_cast<unsigned char>(page.text[i]) & 0xC0) == 0x80;
        if (continuation) {
            QCOMPARE(page.fileOffset[i], page.fileOffset[i - 1]);
            continue;
        }
        // Another character from the same file bytes, such as the second one of the Big5 pair, so
        // the group stays open.
        if (i < page.text.size() && page.fileOffset[i] == page.fileOffset[groupBegin])
            continue;
        // In the windows-1252 row the group for é runs from file offset 3 to 4, and the single
        // byte E9 must decode to C3 A9 by itself.
        const std::size_t from = page.fileOffset[groupBegin], to = page.fileOffset[i];
        if (encoding.encoding != PageEncoding::Iso2022Jp) {
            // The slices begin after the byte order mark, so its length is cleared in a copy
            // before they are decoded alone.
            TPageEncoding alone = encoding;
            alone.bomLength = 0;
            QCOMPARE(bytesOf(DecodePage(file.substr(from, to - from), alone).text),
                     bytesOf(page.text.substr(groupBegin, i - groupBegin)));
        }
        groupBegin = i;
    }
}

void TestPageEncoding::encodesWhatTheFileCanHold_data()
{
    QTest::addColumn<PageEncoding>("encoding");
    QTest::addColumn<QByteArray>("utf8");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("windows-1252") << PageEncoding::Windows1252 << QByteArray("caf\xC3\xA9 \xE2\x82\xAC")
                                  << QByteArray("caf\xE9 \x80");
    // A character beyond U+FFFF becomes one reference with its full number, not two for its
    // surrogates.
    QTest::newRow("windows-1252 reference")
        << PageEncoding::Windows1252 << QByteArray("\xD0\xB6\xF0\x9F\x98\x80") << QByteArray("&#1078;&#128512;");
    // The expected bytes hold only the characters; no byte order mark is added.
    QTest::newRow("utf-16le") << PageEncoding::Utf16Le << QByteArray("\xC3\xA9\xF0\x9F\x98\x80")
                              << QByteArray("\xE9\0\x3D\xD8\x00\xDE", 6);
    QTest::newRow("utf-16be") << PageEncoding::Utf16Be << QByteArray("a") << QByteArray("\0a", 2);
    QTest::newRow("utf-8") << PageEncoding::Utf8 << QByteArray("\xD0\xB6") << QByteArray("\xD0\xB6");
    QTest::newRow("koi8-r") << PageEncoding::Koi8R << QByteArray("\xD0\x96 \xE2\x82\xAC")
                            << QByteArray("\xF6 &#8364;");
    QTest::newRow("iso-8859-2") << PageEncoding::Iso8859_2 << QByteArray("\xC4\x8D\xC3\xA9\xE2\x82\xAC")
                                << QByteArray("\xE8\xE9&#8364;");
    QTest::newRow("windows-1251") << PageEncoding::Windows1251 << QByteArray("\xD0\x96\xE2\x82\xAC")
                                  << QByteArray("\xC6\x88");
    QTest::newRow("macintosh") << PageEncoding::Macintosh << QByteArray("\xE2\x82\xAC\xE2\x88\x86")
                               << QByteArray("\xDB\xC6");
    QTest::newRow("koi8-u") << PageEncoding::Koi8U << QByteArray("\xD1\x9E") << QByteArray("\xAE");
    // Byte 81 is read as this control in the decoding rows, but the way back is a reference and
    // not the byte.
    QTest::newRow("a c1 control is a reference")
        << PageEncoding::Windows1250 << QByteArray("\xC2\x81") << QByteArray("&#129;");
    QTest::newRow("shift_jis") << PageEncoding::ShiftJis << QByteArray("\xE8\xA1\xA8\xE7\xA4\xBA\\~")
                               << QByteArray("\x95\\\x8E\xA6\\~");
    // Byte 5C reads back as a backslash and 7E as a tilde, so writing the yen sign and the
    // overline as those bytes would change the text.
    QTest::newRow("shift_jis yen sign is not the backslash")
        << PageEncoding::ShiftJis << QByteArray("\xC2\xA5\xE2\x80\xBE\xF0\x9F\x98\x80")
        << QByteArray("&#165;&#8254;&#128512;");
    QTest::newRow("euc-jp") << PageEncoding::EucJp << QByteArray("\xE6\x97\xA5") << QByteArray("\xC6\xFC");
    // U+20000 has no bytes in GBK and becomes a reference, while GB18030 in the next row holds it
    // in four bytes.
    QTest::newRow("gbk") << PageEncoding::Gbk << QByteArray("\xE4\xB8\xAD\xF0\xA0\x80\x80")
                         << QByteArray("\xD6\xD0&#131072;");
    QTest::newRow("gb18030 four bytes") << PageEncoding::Gb18030 << QByteArray("\xF0\xA0\x80\x80")
                                        << QByteArray("\x95\x32\x82\x36");
    QTest::newRow("big5") << PageEncoding::Big5 << QByteArray("\xE4\xB8\xAD\xD0\x96")
                          << QByteArray("\xA4\xA4\xC7\xFA");
    QTest::newRow("euc-jp nec extension") << PageEncoding::EucJp << QByteArray("\xE2\x91\xA0\xE3\x88\xB1")
                                          << QByteArray("\xAD\xA1\xAD\xEA");
    QTest::newRow("euc-jp yen sign reads back as a backslash") << PageEncoding::EucJp << QByteArray("\xC2\xA5")
                                                               << QByteArray("&#165;");
    // The character has more than one pair of bytes in this encoding, and the writer has to pick
    // 81 E0.
    QTest::newRow("shift_jis skips the nec duplicates") << PageEncoding::ShiftJis << QByteArray("\xE2\x89\x92")
                                                        << QByteArray("\x81\xE0");
    // The decoding rows read 87 40 as this character, but it is written as a reference: not every
    // pair that can be read is also written.
    QTest::newRow("big5 writes no hong kong supplement") << PageEncoding::Big5 << QByteArray("\xE4\x8F\xB0")
                                                         << QByteArray("&#17392;");
    QTest::newRow("big5 last pointer of a duplicate") << PageEncoding::Big5 << QByteArray("\xE5\x8D\x81")
                                                      << QByteArray("\xA4\x51");
    // The euro sign is two bytes here and the single byte 80 in GBK, although the two encodings
    // are closely related.
    QTest::newRow("gb18030 euro is two bytes") << PageEncoding::Gb18030 << QByteArray("\xE2\x82\xAC")
                                               << QByteArray("\xA2\xE3");
    QTest::newRow("gbk euro is one byte") << PageEncoding::Gbk << QByteArray("\xE2\x82\xAC") << QByteArray("\x80");
    QTest::newRow("gb18030 cannot write U+E5E5") << PageEncoding::Gb18030 << QByteArray("\xEE\x97\xA5")
                                                 << QByteArray("&#58853;");
    // ASCII goes through as it is and the rest becomes references, so no escape sequence is ever
    // needed.
    QTest::newRow("iso-2022-jp is not written") << PageEncoding::Iso2022Jp << QByteArray("a\xE6\x97\xA5")
                                                << QByteArray("a&#26085;");
    QTest::newRow("euc-kr") << PageEncoding::EucKr << QByteArray("\xED\x95\x9C\xE2\x82\xAC")
                            << QByteArray("\xC7\xD1\xA2\xE6");
}

void TestPageEncoding::encodesWhatTheFileCanHold()
{
    QFETCH(PageEncoding, encoding);
    QFETCH(QByteArray, utf8);
    QFETCH(QByteArray, bytes);
    QCOMPARE(bytesOf(EncodeForPage(stringOf(utf8), encoding)), bytes);
}

void TestPageEncoding::writesWhatItReads_data()
{
    QTest::addColumn<PageEncoding>("encoding");
    for (const PageEncoding encoding : PageEncodingChoices()) {
        // The Unicode encodings are not built from one byte or a pair, and ISO-2022-JP is not
        // written as bytes, so the round trip below does not suit them.
        if (encoding != PageEncoding::Utf8 && encoding != PageEncoding::Utf16Le && encoding != PageEncoding::Utf16Be
            && encoding != PageEncoding::Iso2022Jp)
            QTest::newRow(EncodingName(encoding)) << encoding;
    }
}

// Every character an encoding reads from one byte or a pair of bytes is
// written so that it reads back as itself: as bytes, or as its reference
// when the encoding gives it no bytes of its own.
void TestPageEncoding::writesWhatItReads()
{
    QFETCH(PageEncoding, encoding);
    // Filled in by hand instead of sniffed, because the short sequences below declare nothing.
    TPageEncoding in;
    in.encoding = encoding;
    in.rule = EncodingRule::Chosen;
    std::string sequences;
    std::vector<std::size_t> starts;
    // Lists each byte from 80 to FF alone, then each from 81 up with every second byte from 40 to
    // FE: 128 single bytes and 127 times 191 pairs, 24385 sequences in one string.
    for (int lead = 0x80; lead <= 0xFF; ++lead) {
        starts.push_back(sequences.size());
        sequences += char(lead);
        for (int trail = 0x40; trail <= 0xFE && lead >= 0x81; ++trail) {
            starts.push_back(sequences.size());
            sequences += char(lead), sequences += char(trail);
        }
    }
    // Marks the end of the last sequence, so that starts[i + 1] exists for each one in the loop
    // below.
    starts.push_back(sequences.size());
    QSet<QString> characters;
    // Each sequence is decoded alone, so a bad one cannot upset the next. In a single-byte
    // encoding a pair reads as two characters, and the set drops the repeats.
    for (std::size_t i = 0; i + 1 < starts.size(); ++i) {
        const QString text = QString::fromStdString(
            DecodePage(std::string_view(sequences).substr(starts[i], starts[i + 1] - starts[i]), in).text);
        for (const uint cp : text.toUcs4()) {
            // The replacement character stands for bytes that could not be read, so it is not
            // something the encoding must write.
            if (cp != 0xFFFD)
                characters.insert(QString::fromUcs4(reinterpret_cast<const char32_t *>(&cp), 1));
        }
    }
    // Keeps the test from passing on next to nothing if the decoder gave mostly replacements.
    QVERIFY(characters.size() >= 100);
    int asBytes = 0;
    for (const QString &character : std::as_const(characters)) {
        const std::string utf8 = character.toStdString();
        const std::string written = EncodeForPage(utf8, encoding);
        // The sequences hold no byte below 40, so "&" is not among the characters, and output that
        // starts this way is a reference.
        if (written.rfind("&#", 0) == 0) {
            QCOMPARE(QString::fromStdString(written), QString("&#%1;").arg(character.toUcs4().first()));
            continue;
        }
        ++asBytes;
        // The bytes need not be those first read, since several pairs can stand for one character.
        // They only have to read back as the same character.
        QCOMPARE(bytesOf(DecodePage(written, in).text), bytesOf(utf8));
    }
    // An encoder that wrote references for everything would pass each check in the loop, so a
    // minimum number must come out as real bytes.
    QVERIFY(asBytes >= 90);
}

QTEST_APPLESS_MAIN(TestPageEncoding)
#include "tst_pageencoding.moc"
