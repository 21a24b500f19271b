/*
 * Builds META lines from typed values and checks them in two ways: word for word against
 * written-out lines, and by parsing them as HTML and comparing the attributes read back. Most
 * values go through build(), which pairs them with default templates, and JoinBlock then turns the
 * lines into one block with CR LF endings. Untouched values give the four lines of kDefaultLines,
 * and many rows are stated as small changes to those. Slots ending in _data fill a table, and the
 * slot of the same name without the suffix runs once per row.
 */
#include "htmlcheck.h"
#include "metatags.h"

#include <QtTest>

using velloran::BuildMetaTags;
using velloran::JoinBlock;
using velloran::TMetaTagTemplates;
using velloran::TMetaTagValues;

// Lets the struct be stored in a QVariant, which is how QTest carries it from addColumn to QFETCH.
// It has to stand at global scope, before the first use as a column type.
Q_DECLARE_METATYPE(TMetaTagValues)

namespace {

// QCOMPARE on two QStringLists names the first index that differs and prints both texts, which is
// why the lines are converted before comparing. The bytes are read as UTF-8.
QStringList toStringList(const std::vector<std::string> &lines)
{
    QStringList list;
    for (const std::string &line : lines)
        list << QString::fromStdString(line);
    return list;
}

// Templates are default-constructed here, so a test that needs its own templates has to call
// BuildMetaTags directly, as templatesComeFromTheCaller does.
std::vector<std::string> build(const TMetaTagValues &values)
{
    return BuildMetaTags(TMetaTagTemplates(), values);
}

// The order is relied on by index: 0 is language, 1 robots, 2 revisit-after and 3 rating. Rows
// insert at 0 to come before language and at 4 to come after rating, so a reordering here changes
// what those rows mean.
const QStringList kDefaultLines = {
    "<META name=\"language\" content=\"English\">",
    "<META name=\"robots\" content=\"INDEX, FOLLOW\">",
    "<META name=\"revisit-after\" content=\"14 days\">",
    "<META name=\"rating\" content=\"Safe for kids\">",
};

// Every text member at once, and both transitions chosen, so every line is written.
TMetaTagValues allFieldsSetTo(const std::string &text)
{
    TMetaTagValues v;
    // The refresh line takes both the delay and the URL, so the text appears in it twice, as in
    // "x;URL=x".
    v.refreshurl = v.refreshtime = v.keywordsfield = v.descriptionfield = text;
    v.languagefield = v.robotsfield = v.revisitfield = v.authorfield = text;
    v.ratingfield = v.copyrightfield = v.transtime1 = v.transtime2 = text;
    // indeximages keeps its default, so the robots line holds the text alone, without the
    // NOIMAGEINDEX suffix.
    v.transenabled = true;
    v.transent = "0 - Box in";
    // Positions count the placeholder as 0, so "0 - Box in" sits at 1 and "23 - Random" at 24. The
    // text and the position must be set together to describe a real choice.
    v.transentindex = 1;
    v.transexit = "23 - Random";
    v.transexitindex = 24;
    return v;
}

using Attributes = std::vector<std::pair<std::string, std::string>>;

} // namespace

// QTest finds the slots by name through the meta-object, so a table slot must be spelled exactly
// like its test plus _data. Q_OBJECT in a .cpp file also needs the generated .moc included at the
// end.
class TestMetaTags : public QObject
{
    Q_OBJECT

private slots:
    void workedExamples_data();
    void workedExamples();
    void inclusionRules_data();
    void inclusionRules();
    void blockEndsEveryLineWithCrLf();
    void templatesComeFromTheCaller();
    void transitionNumbersAreOneBelowTheirPositions();
    void linesParseToTheTypedValues_data();
    void linesParseToTheTypedValues();
    void lineBreaksStayInsideTheirElement_data();
    void lineBreaksStayInsideTheirElement();
};

void TestMetaTags::workedExamples_data()
{
    QTest::addColumn<TMetaTagValues>("values");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("defaults") << TMetaTagValues() << kDefaultLines;

    TMetaTagValues most;
    most.refreshurl = "next.html";
    most.refreshtime = "5";
    most.keywordsfield = "sports, football, golf, tennis";
    most.robotsfield = "NOINDEX, FOLLOW";
    // Appends ", NOIMAGEINDEX" to the robots text, turning "NOINDEX, FOLLOW" into "NOINDEX,
    // FOLLOW, NOIMAGEINDEX".
    most.indeximages = true;
    most.revisitfield = "7 days";
    most.authorfield = "John nobody";
    most.transenabled = true;
    most.transent = "12 - Random dissolve";
    most.transentindex = 13;
    // The duration is written as typed with ".000" behind it, so "2" becomes 2.000.
    most.transtime1 = "2";
    most.transexit = "23 - Random";
    most.transexitindex = 24;
    most.transtime2 = "1";
    QTest::newRow("most fields in use") << most << QStringList{
        "<META HTTP-EQUIV=\"Refresh\" content=\"5;URL=next.html\">",
        "<META name=\"keywords\" content=\"sports, football, golf, tennis\">",
        "<META name=\"language\" content=\"English\">",
        "<META name=\"robots\" content=\"NOINDEX, FOLLOW, NOIMAGEINDEX\">",
        "<META name=\"revisit-after\" content=\"7 days\">",
        "<META name=\"author\" content=\"John nobody\">",
        "<META name=\"rating\" content=\"Safe for kids\">",
        "<META http-equiv=\"Page-Enter\" content=\"revealTrans(Transition=12,Duration=2.000)\">",
        "<META http-equiv=\"Page-Exit\" content=\"revealTrans(Transition=23,Duration=1.000)\">",
    };
}

// Comparing the whole list pins the order and number of the lines as well as their text.
void TestMetaTags::workedExamples()
{
    QFETCH(TMetaTagValues, values);
    QFETCH(QStringList, lines);
    QCOMPARE(toStringList(build(values)), lines);
}

void TestMetaTags::inclusionRules_data()
{
    QTest::addColumn<TMetaTagValues>("values");
    QTest::addColumn<QStringList>("lines");

    // Starts from default values and applies one change, so each row shows just what differs. The
    // parameter is auto because every lambda passed in has its own type.
    const auto with = [](auto change) {
        TMetaTagValues v;
        change(v);
        return v;
    };
    // Derives the expected lines from the defaults. Replacements come before insertions, so their
    // indexes refer to positions in kDefaultLines whatever is inserted: {1, ...} is the robots
    // line even when a refresh line goes in front.
    const auto defaultsWith = [](std::initializer_list<std::pair<int, QString>> replaced,
                                 QStringList inserted = {}, int at = 0) {
        QStringList lines = kDefaultLines;
        for (const auto &r : replaced)
            lines[r.first] = r.second;
        // Moving the position along with i keeps the inserted lines in the order given; inserting
        // each at the same place would reverse them.
        for (int i = 0; i < inserted.size(); ++i)
            lines.insert(at + i, inserted[i]);
        return lines;
    };

    QTest::newRow("url only: refresh line first, default delay 0")
            << with([](TMetaTagValues &v) { v.refreshurl = "a.html"; })
            << defaultsWith({}, {"<META HTTP-EQUIV=\"Refresh\" content=\"0;URL=a.html\">"});
    // An emptied delay is not put back to 0. The line depends on the URL alone, so it is still
    // written, with nothing before ";URL=".
    QTest::newRow("emptied delay is written as it reads")
            << with([](TMetaTagValues &v) { v.refreshurl = "a.html"; v.refreshtime = ""; })
            << defaultsWith({}, {"<META HTTP-EQUIV=\"Refresh\" content=\";URL=a.html\">"});
    QTest::newRow("delay without url writes nothing")
            << with([](TMetaTagValues &v) { v.refreshtime = "30"; }) << kDefaultLines;
    // A field counts as empty only when it has no characters at all; white space is not trimmed
    // before that decision.
    QTest::newRow("keywords of two spaces are kept")
            << with([](TMetaTagValues &v) { v.keywordsfield = "  "; })
            << defaultsWith({}, {"<META name=\"keywords\" content=\"  \">"});
    QTest::newRow("description, author and copyright in their places")
            << with([](TMetaTagValues &v) {
                   v.descriptionfield = "d";
                   v.authorfield = "a";
                   v.copyrightfield = "c";
               })
            << QStringList{"<META name=\"description\" content=\"d\">", kDefaultLines[0],
                           kDefaultLines[1], kDefaultLines[2],
                           "<META name=\"author\" content=\"a\">", kDefaultLines[3],
                           "<META name=\"copyright\" content=\"c\">"};
    QTest::newRow("always-lines stay when emptied")
            << with([](TMetaTagValues &v) {
                   v.languagefield = v.robotsfield = v.revisitfield = v.ratingfield = "";
               })
            << QStringList{"<META name=\"language\" content=\"\">",
                           "<META name=\"robots\" content=\"\">",
                           "<META name=\"revisit-after\" content=\"\">",
                           "<META name=\"rating\" content=\"\">"};
    // The suffix carries its own comma and space, so an empty robots text leaves them at the front
    // of the value.
    QTest::newRow("empty robots with no-image: suffix alone")
            << with([](TMetaTagValues &v) { v.robotsfield = ""; v.indeximages = true; })
            << defaultsWith({{1, "<META name=\"robots\" content=\", NOIMAGEINDEX\">"}});
    // Switching transitions on is not enough: each of the two lines also needs a chosen entry of
    // its own.
    QTest::newRow("transitions on, both lists on the placeholder")
            << with([](TMetaTagValues &v) { v.transenabled = true; }) << kDefaultLines;
    QTest::newRow("transitions off keep the choices out")
            << with([](TMetaTagValues &v) {
                   v.transent = "0 - Box in"; v.transentindex = 1;
                   v.transexit = "5 - Wipe down"; v.transexitindex = 6;
               })
            << kDefaultLines;
    QTest::newRow("entrance alone, first and last numbers")
            << with([](TMetaTagValues &v) {
                   v.transenabled = true;
                   v.transent = "0 - Box in"; v.transentindex = 1;
               })
            << defaultsWith({}, {"<META http-equiv=\"Page-Enter\" content=\"revealTrans(Transition=0,Duration=1.000)\">"}, 4);
    // ".000" is added without looking at the duration, so an empty one gives "Duration=.000".
    QTest::newRow("exit alone, duration emptied")
            << with([](TMetaTagValues &v) {
                   v.transenabled = true;
                   v.transexit = "23 - Random"; v.transexitindex = 24;
                   v.transtime2 = "";
               })
            << defaultsWith({}, {"<META http-equiv=\"Page-Exit\" content=\"revealTrans(Transition=23,Duration=.000)\">"}, 4);
    // Text in the field does not count as a choice while the position is -1, not even text that
    // resembles the placeholder.
    QTest::newRow("typed text naming no entry writes no line")
            << with([](TMetaTagValues &v) {
                   v.transenabled = true;
                   v.transent = "Box"; v.transentindex = -1;
                   v.transexit = "select a transition"; v.transexitindex = -1;
               })
            << kDefaultLines;
    // The list has 25 entries at positions 0 to 24, so 25 is one past the end, and 0 is the
    // placeholder. Neither gives a line, although both texts are filled in.
    QTest::newRow("out-of-range positions write no line")
            << with([](TMetaTagValues &v) {
                   v.transenabled = true;
                   v.transent = "x"; v.transentindex = 25;
                   v.transexit = "y"; v.transexitindex = 0;
               })
            << kDefaultLines;
}

void TestMetaTags::inclusionRules()
{
    QFETCH(TMetaTagValues, values);
    QFETCH(QStringList, lines);
    QCOMPARE(toStringList(build(values)), lines);
}

void TestMetaTags::blockEndsEveryLineWithCrLf()
{
    QCOMPARE(JoinBlock({}), std::string());
    // Each line gets its own ending, including an empty one and the last. Three lines therefore
    // give three CR LF pairs, not just two separators.
    QCOMPARE(JoinBlock({"a", "", "b"}), std::string("a\r\n\r\nb\r\n"));
    const std::string block = JoinBlock(build(TMetaTagValues()));
    // join() puts CR LF between the lines only, so the one after the last line is added by hand.
    QCOMPARE(QString::fromStdString(block),
             kDefaultLines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

void TestMetaTags::templatesComeFromTheCaller()
{
    // Only two template pieces change. With refresh URL, keywords and description empty, the
    // language line comes first, so front() is the line that uses both.
    TMetaTagTemplates t;
    t.langstart = "<meta name=\"lang\" value=\"";
    t.metaend = "\" />";
    const auto lines = BuildMetaTags(t, TMetaTagValues());
    QCOMPARE(QString::fromStdString(lines.front()), QStringLiteral("<meta name=\"lang\" value=\"English\" />"));
}

void TestMetaTags::transitionNumbersAreOneBelowTheirPositions()
{
    // One placeholder and 24 transitions numbered 0 to 23. The loop starts at 1 to skip the
    // placeholder.
    const auto &entries = velloran::TransitionEntries();
    QCOMPARE(entries.size(), std::size_t(25));
    QCOMPARE(entries[0], std::string(velloran::kTransitionPlaceholder));
    for (std::size_t p = 1; p < entries.size(); ++p) {
        // rfind with start position 0 can match only at the beginning, so this is a prefix test:
        // entry 13 must start with "12 - ".
        QVERIFY(entries[p].rfind(std::to_string(p - 1) + " - ", 0) == 0);
        TMetaTagValues v;
        v.transenabled = true;
        v.transent = entries[p];
        v.transentindex = int(p);
        const auto lines = build(v);
        // No exit is chosen, so Page-Enter is the last line. The comma in the searched text keeps
        // number 1 from matching "Transition=12,".
        QVERIFY(lines.back().find("Transition=" + std::to_string(p - 1) + ",") != std::string::npos);
    }
}

void TestMetaTags::linesParseToTheTypedValues_data()
{
    // Byte arrays carry the UTF-8 text to the builder without a conversion in between that could
    // alter it.
    QTest::addColumn<QByteArray>("typed");
    QTest::addColumn<QByteArray>("parsed"); // what a browser reads back

    QTest::newRow("plain") << QByteArray("sports, golf") << QByteArray("sports, golf");
    QTest::newRow("quotes") << QByteArray("He said \"hi\" ''") << QByteArray("He said \"hi\" ''");
    QTest::newRow("element break-out") << QByteArray("\"><script>alert(1)</script>")
                                       << QByteArray("\"><script>alert(1)</script>");
    QTest::newRow("closing head") << QByteArray("</head><body>x") << QByteArray("</head><body>x");
    // Ampersands are written as typed, so an entity in the text is decoded by the reader. This is
    // the one row where the two columns differ.
    QTest::newRow("typed entity") << QByteArray("Tom &amp; Jerry &quot;") << QByteArray("Tom & Jerry \"");
    QTest::newRow("backslashes") << QByteArray("C:\\dir\\\"x\\") << QByteArray("C:\\dir\\\"x\\");
    QTest::newRow("unicode") << QByteArray("Grüße, 日本語, 🎉, \xE2\x80\xA8")
                             << QByteArray("Grüße, 日本語, 🎉, \xE2\x80\xA8");
    QTest::newRow("spaces only") << QByteArray("   ") << QByteArray("   ");
    // HTML parsing turns a raw CR LF or CR into LF, so a CR can come back only if it was written
    // as a character reference.
    QTest::newRow("line breaks") << QByteArray("alpha\r\nbeta\nga\"mma\rdelta\n")
                                 << QByteArray("alpha\r\nbeta\nga\"mma\rdelta\n");
    // Seven bytes are added until the size reaches 1,048,576, which ends at 1,048,579. Twelve
    // fields receive this text, so every row of this table must stay cheap to build and parse.
    QByteArray huge;
    while (huge.size() < 1024 * 1024)
        huge += "ab\"<>'=";
    QTest::newRow("1 MB") << huge << huge;
}

void TestMetaTags::linesParseToTheTypedValues()
{
    QFETCH(QByteArray, typed);
    QFETCH(QByteArray, parsed);
    const std::string value = typed.toStdString();
    const std::string readBack = parsed.toStdString();

    const auto lines = build(allFieldsSetTo(value));
    QCOMPARE(lines.size(), std::size_t(11));

    // Listed in the order the lines are written, since they are matched by index. The order of the
    // attributes within an element counts too.
    const std::vector<Attributes> expected = {
        {{"http-equiv", "Refresh"}, {"content", readBack + ";URL=" + readBack}},
        {{"name", "keywords"}, {"content", readBack}},
        {{"name", "description"}, {"content", readBack}},
        {{"name", "language"}, {"content", readBack}},
        {{"name", "robots"}, {"content", readBack}},
        {{"name", "revisit-after"}, {"content", readBack}},
        {{"name", "author"}, {"content", readBack}},
        {{"name", "rating"}, {"content", readBack}},
        {{"name", "copyright"}, {"content", readBack}},
        {{"http-equiv", "Page-Enter"}, {"content", "revealTrans(Transition=0,Duration=" + readBack + ".000)"}},
        {{"http-equiv", "Page-Exit"}, {"content", "revealTrans(Transition=23,Duration=" + readBack + ".000)"}},
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Each line is parsed alone. A quote that ended the value early would show up as extra
        // attributes, a second element or stray text.
        const ParsedHtml html = ParseHtml(lines[i]);
        QCOMPARE(html.elements.size(), std::size_t(1));
        QCOMPARE(html.elements[0].tag, std::string("meta"));
        // The message is cut to 200 bytes because a line of the largest row is over a megabyte
        // long.
        QVERIFY2(html.elements[0].attributes == expected[i], lines[i].substr(0, 200).c_str());
        QCOMPARE(html.strayText, std::string());
    }

    // The whole block in a page head: one META element per line, nothing else.
    const ParsedHtml page = ParseHtml("<html><head>" + JoinBlock(lines) + "<title>t</title></head></html>");
    // html, head and title plus the eleven META elements. The line endings between them and the
    // title's own text do not count as stray.
    QCOMPARE(page.elements.size(), std::size_t(14));
    QCOMPARE(page.strayText, std::string());
}

void TestMetaTags::lineBreaksStayInsideTheirElement_data()
{
    QTest::addColumn<QByteArray>("typed");
    QTest::addColumn<QByteArray>("written"); // between content=" and ">

    // CR becomes &#13;, LF becomes &#10; and a double quote becomes &quot;. The pair CR LF gives
    // two references and is not merged into one.
    QTest::newRow("pasted lines") << QByteArray("alpha\r\nbeta\nga\"mma\rdelta")
                                  << QByteArray("alpha&#13;&#10;beta&#10;ga&quot;mma&#13;delta");
    QTest::newRow("only breaks") << QByteArray("\n\r\r\n") << QByteArray("&#10;&#13;&#13;&#10;");
    QTest::newRow("break at both ends") << QByteArray("\rx\n") << QByteArray("&#13;x&#10;");
    // Breaks other than CR and LF cannot end a line of the block; they stay as typed.
    QTest::newRow("other breaks kept") << QByteArray("a\xE2\x80\xA8" "b\xC2\x85" "c\vd\fe")
                                       << QByteArray("a\xE2\x80\xA8" "b\xC2\x85" "c\vd\fe");
}

void TestMetaTags::lineBreaksStayInsideTheirElement()
{
    QFETCH(QByteArray, typed);
    QFETCH(QByteArray, written);

    TMetaTagValues v;
    // Only keywords is set, so its line comes first and the four default lines follow unchanged.
    v.keywordsfield = typed.toStdString();
    const std::string block = JoinBlock(build(v));
    const QString expected = QStringLiteral("<META name=\"keywords\" content=\"") + QString::fromUtf8(written)
            + QStringLiteral("\">\r\n") + kDefaultLines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    // The whole block is compared, so the only raw CR and LF allowed are the endings that
    // JoinBlock adds.
    QCOMPARE(QString::fromStdString(block), expected);

    // Every other line of the wizard takes the same care.
    const std::string value = typed.toStdString();
    // All text fields are filled here, which covers the delay, URL and durations as well. A raw
    // break would split one element over two lines of the block.
    for (const std::string &line : build(allFieldsSetTo(value)))
        QVERIFY2(line.find_first_of("\r\n") == std::string::npos, line.c_str());
}

// No application object is created, as nothing here uses an event loop or a window.
QTEST_APPLESS_MAIN(TestMetaTags)
#include "tst_metatags.moc"
