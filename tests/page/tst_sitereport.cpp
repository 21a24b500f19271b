/*
 * Runs small in-memory pages through the page checks, writes the result as CSV, JSON and SARIF,
 * and reads each output back with a parser of its own kind to compare it with the findings.
 * checkOf builds the checked site, a lambda binds it to one of the writers, and collect joins the
 * pieces that writer hands to its sink. CSV goes through the strict parseCsv below, JSON and SARIF
 * through Qt's parser. CsvField and PathUriReference, which turn one value into one field or one
 * URI, are also tested directly with byte-exact tables.
 */
#include "sitereport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <set>

using namespace velloran;

namespace {

// Copies by length rather than up to a terminator, so a NUL byte inside the data would not cut it
// short.
std::string stringOf(const QByteArray &b)
{
    return std::string(b.constData(), std::size_t(b.size()));
}

// Reads CSV back as RFC 4180 has it, and nothing more lenient: a fault in
// the quoting shows as a wrong field or a parse failure here.
bool parseCsv(const std::string &text, std::vector<std::vector<std::string>> &rows)
{
    // Starts from nothing, so rows never mixes two texts. After a failure it still holds the
    // records that were complete by then.
    rows.clear();
    std::vector<std::string> row;
    std::string field;
    std::size_t i = 0;
    const std::size_t n = text.size();
    // Each pass reads one field and then the separator behind it; row gathers the fields of the
    // record still open.
    while (i < n) {
        if (text[i] == '"') {
            ++i;
            for (;;) {
                // The text ended inside quotes, so the field was never closed.
                if (i >= n)
                    return false;
                if (text[i] == '"') {
                    // Two quotes inside a quoted field stand for one: "say ""hi""" reads back as
                    // say "hi", the last of its three closing quotes being the one that ends the
                    // field.
                    if (i + 1 < n && text[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    // The closing quote. Only a comma or CRLF may follow; anything else falls
                    // through to the failure at the end of the loop.
                    ++i;
                    break;
                }
                field += text[i++];
            }
        } else {
            while (i < n && text[i] != ',' && text[i] != '\r' && text[i] != '\n') {
                // A quote may only open a field. One in the middle of an unquoted field means the
                // writer forgot to quote it.
                if (text[i] == '"')
                    return false;
                field += text[i++];
            }
        }
        row.push_back(field);
        field.clear();
        if (i < n && text[i] == ',') {
            ++i;
            // A comma promises another field. At the end of the text there is no field and no CRLF
            // to close the record, so this is refused here; the loop would otherwise end with row
            // still filled.
            if (i == n)
                return false;
            continue;
        }
        // At the end of the text i equals n, which compare allows; it then compares an empty piece
        // and finds no match. A last record without its CRLF is therefore a failure.
        if (text.compare(i, 2, "\r\n") == 0) {
            i += 2;
            rows.push_back(row);
            row.clear();
            continue;
        }
        return false; // a bare LF or CR ends no record
    }
    // Reached after a closing CRLF, or at once for empty text, which succeeds with no rows.
    return row.empty();
}

bool validUtf8(const std::string &text)
{
    // Decoding replaces malformed bytes with U+FFFD, so the way back gives other bytes. A lone FF
    // would return as EF BF BD and fail the comparison.
    return QString::fromUtf8(text.data(), qsizetype(text.size())).toUtf8() == QByteArray::fromStdString(text);
}

// Takes pairs of path and raw bytes, and keeps their order in site.pages, so tests can match page
// i with its row or result.
TSiteCheck checkOf(const std::vector<std::pair<std::string, std::string>> &pages)
{
    TSiteCheck site;
    TSiteCheckOptions options;
    for (const auto &[path, bytes] : pages)
        site.pages.push_back(CheckPageBytes(bytes, path, options));
    // Has to come after the loop, since it compares pages with one another: a duplicate title can
    // only be found once both pages are in the list.
    site.shared = CheckAcrossPages(site.pages, options);
    return site;
}

// Adds to the caller's count in pieces without resetting it, so the caller has to start it at
// zero.
std::string collect(const std::function<bool(const ReportSink &)> &write, int *pieces = nullptr)
{
    std::string out;
    const bool done = write([&](const std::string &piece) {
        out += piece;
        if (pieces)
            ++*pieces;
        return true;
    });
    // QVERIFY leaves its function with a plain return, which a function returning a string can't
    // have. A refusal therefore ends the whole run.
    if (!done)
        qFatal("a sink that takes everything was refused");
    return out;
}

} // namespace

// The findings as data: the CSV table and the JSON document velloran-check
// prints and the folder check window exports.
class TestSiteReport : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the private slots as tests and finds a table by the test's name plus _data, so
    // the two names have to change together.
    void csvFieldIsQuotedAndGuarded_data();
    void csvFieldIsQuotedAndGuarded();
    void csvReadsBackRowForRow();
    void reportsOfAnyBytesStayValidUtf8();
    void aLargeReportComesInPiecesAndStopsWhenTheSinkDoes();
    void pathUriReferenceKeepsEveryByte_data();
    void pathUriReferenceKeepsEveryByte();
    void sarifNamesRulesOnceAndPagesBelowTheirFolder();
};

void TestSiteReport::csvFieldIsQuotedAndGuarded_data()
{
    // text is the raw value and field the exact bytes expected for it, with the surrounding quotes
    // where there are any.
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("field");
    QTest::newRow("plain") << QByteArray("Tea") << QByteArray("Tea");
    // An empty value stays an empty field, without quotes.
    QTest::newRow("empty") << QByteArray("") << QByteArray("");
    QTest::newRow("comma") << QByteArray("a, b") << QByteArray("\"a, b\"");
    QTest::newRow("quote") << QByteArray("say \"hi\"") << QByteArray("\"say \"\"hi\"\"\"");
    QTest::newRow("line feed") << QByteArray("a\nb") << QByteArray("\"a\nb\"");
    QTest::newRow("carriage return") << QByteArray("a\rb") << QByteArray("\"a\rb\"");
    // A spreadsheet would run these as formulas.
    QTest::newRow("equals") << QByteArray("=1+1") << QByteArray("'=1+1");
    QTest::newRow("plus") << QByteArray("+1") << QByteArray("'+1");
    // The guard looks at the first character alone, so a plain negative number gets its apostrophe
    // too.
    QTest::newRow("minus") << QByteArray("-1") << QByteArray("'-1");
    QTest::newRow("at") << QByteArray("@SUM(A1)") << QByteArray("'@SUM(A1)");
    QTest::newRow("tab") << QByteArray("\t=1") << QByteArray("'\t=1");
    // Guard and quoting both apply: the apostrophe goes before the carriage return, and the quotes
    // go around the two because of that carriage return.
    QTest::newRow("cr") << QByteArray("\r=1") << QByteArray("\"'\r=1\"");
    QTest::newRow("formula with comma and quotes")
        << QByteArray("=HYPERLINK(\"x\",\"y\")") << QByteArray("\"'=HYPERLINK(\"\"x\"\",\"\"y\"\")\"");
    // Signs behind the first character start no formula, so the value stays as it is.
    QTest::newRow("inside only") << QByteArray("a=b-c") << QByteArray("a=b-c");
    // E9 and FF are each malformed here and each become EF BF BD. The comma between them still
    // calls for quotes.
    QTest::newRow("not UTF-8") << QByteArray("caf\xe9,\xff") << QByteArray("\"caf\xef\xbf\xbd,\xef\xbf\xbd\"");
    QTest::newRow("UTF-8 kept") << QByteArray("Café ☕") << QByteArray("Café ☕");
}

void TestSiteReport::csvFieldIsQuotedAndGuarded()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, field);
    QCOMPARE(QByteArray::fromStdString(CsvField(stringOf(text))), field);
}

void TestSiteReport::csvReadsBackRowForRow()
{
    // The first two pages share a title holding a comma, quotes and a line feed; the second path
    // has a comma and a line feed of its own, and the third page has no title at all.
    const TSiteCheck site = checkOf({
        {"/site/a.html", "<meta charset=utf-8><title>Tea, \"green\"\nand black</title>"
                         "<meta name=description content=\"=cmd|' /C calc'!A0\">"},
        {"/site/b,\n.html", "<meta charset=utf-8><title>Tea, \"green\"\nand black</title><meta name=keywords content=x>"},
        {"/site/c.html", "<meta charset=utf-8>"},
    });
    const std::string csv = collect([&](const ReportSink &sink) { return WriteSiteCsv(site, sink); });
    std::vector<std::vector<std::string>> rows;
    QVERIFY2(parseCsv(csv, rows), csv.c_str());
    // The header and three pages. A line feed that escaped its quotes would make parseCsv fail
    // before this.
    QCOMPARE(rows.size(), std::size_t(4));
    const std::vector<std::string> header = {"path", "read", "encoding", "title", "title_characters", "title_cut",
                                             "description", "description_characters", "description_cut",
                                             "canonical", "warnings", "notes", "rules"};
    QCOMPARE(rows[0], header);
    // Columns are read by number from here on, so each row needs as many fields as the header.
    for (const auto &row : rows)
        QCOMPARE(row.size(), header.size());
    QCOMPARE(rows[1][0], std::string("/site/a.html"));
    // The line feed inside the title comes out as a space, while the comma and quotes survive the
    // round trip.
    QCOMPARE(rows[1][3], std::string("Tea, \"green\" and black"));
    QCOMPARE(rows[1][4], std::to_string(site.pages[0].titleCharacters));
    // The apostrophe of the formula guard is part of the field's value, so it is still there after
    // parsing.
    QCOMPARE(rows[1][6], std::string("'=cmd|' /C calc'!A0"));
    QCOMPARE(rows[2][0], std::string("/site/b,\n.html"));
    // The counts and the rules are the page's findings, each rule once.
    for (std::size_t i = 0; i < site.pages.size(); ++i) {
        // Recounts from the findings themselves, so the test holds whatever rules these pages
        // happen to break. Row i + 1 belongs to page i because of the header.
        std::size_t warnings = 0;
        std::size_t notes = 0;
        std::set<std::string> rules;
        for (const TSiteFinding &f : site.pages[i].findings) {
            (f.level == AdviceLevel::Warning ? warnings : notes) += 1;
            rules.insert(f.rule);
        }
        QCOMPARE(rows[i + 1][10], std::to_string(warnings));
        QCOMPARE(rows[i + 1][11], std::to_string(notes));
        // The rules column is separated by spaces. Skipping empty parts makes a page without
        // findings give an empty list instead of one empty name.
        const QStringList listed = QString::fromStdString(rows[i + 1][12]).split(' ', Qt::SkipEmptyParts);
        // A rule found twice on a page is in the set once, so the column must be just as long as
        // the set.
        QCOMPARE(std::size_t(listed.size()), rules.size());
        for (const QString &rule : listed)
            QVERIFY(rules.count(rule.toStdString()));
    }
    // This rule comes from comparing pages, so it shows that such findings reach the row of the
    // page they concern.
    QVERIFY(rows[1][12].find("title-duplicate") != std::string::npos);
    // A page without a title has an empty field and a count of 0, not an empty count.
    QCOMPARE(rows[3][3], std::string());
    QCOMPARE(rows[3][4], std::string("0"));
}

void TestSiteReport::reportsOfAnyBytesStayValidUtf8()
{
    // A file name that is not UTF-8, with control characters; a title in windows-1252.
    const TSiteCheck site = checkOf({
        {"/site/\xff\x01\"q\"\t.html", "<meta charset=windows-1252><title>Caf\xe9 \\ \"x\"</title>"},
        {std::string("/site/\xc3\x28.html"), "<title>\xed\xa0\x80</title>"},
    });
    const std::string json = collect([&](const ReportSink &sink) { return WriteSiteJson(site, "velloran", sink); });
    // The second title, ED A0 80, would be a lone surrogate, which UTF-8 forbids, so copying the
    // page's bytes through would fail here.
    QVERIFY(validUtf8(json));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(json), &error);
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
    const QJsonObject root = document.object();
    QCOMPARE(root.value("program").toString(), QStringLiteral("velloran"));
    const QJsonArray pages = root.value("pages").toArray();
    QCOMPARE(pages.size(), 2);
    // The malformed byte FF becomes U+FFFD, but the control character 01, the quotes and the tab
    // must come back unchanged, which JSON allows only when they are escaped.
    QCOMPARE(pages[0].toObject().value("path").toString(), QStringLiteral("/site/\uFFFD\u0001\"q\"\t.html"));
    // E9 is é in windows-1252, so the title has to be decoded by the page's declared encoding
    // before it is written.
    QCOMPARE(pages[0].toObject().value("title").toString(), QStringLiteral("Café \\ \"x\""));
    QCOMPARE(root.value("summary").toObject().value("pages").toInt(), 2);

    const std::string sarif = collect([&](const ReportSink &sink) { return WriteSiteSarif(site, "v", "", sink); });
    QVERIFY(validUtf8(sarif));
    const QJsonObject log = QJsonDocument::fromJson(QByteArray::fromStdString(sarif), &error).object();
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
    // Indexing a QJsonValue that lacks the key or element gives an undefined value, so a missing
    // level shows as an empty string in the comparison and not as a crash.
    const QJsonValue location = log.value("runs")[0]["results"][0]["locations"][0]["physicalLocation"];
    // Unlike the JSON path, the URI keeps the real byte as %FF, so it still names the file on
    // disk. It is absolute because this page has no root.
    QCOMPARE(location["artifactLocation"]["uri"].toString(), QStringLiteral("file:///site/%FF%01%22q%22%09.html"));

    const std::string csv = collect([&](const ReportSink &sink) { return WriteSiteCsv(site, sink); });
    QVERIFY(validUtf8(csv));
    std::vector<std::vector<std::string>> rows;
    QVERIFY(parseCsv(csv, rows));
    QCOMPARE(rows.size(), std::size_t(3));
    QCOMPARE(rows[1][0], std::string("/site/\xef\xbf\xbd\x01\"q\"\t.html"));
    // C3 opens a two-byte character, but 28 can't continue one. Only C3 is replaced, and 28 stays
    // as the bracket it is.
    QCOMPARE(rows[2][0], std::string("/site/\xef\xbf\xbd(.html"));
}

void TestSiteReport::aLargeReportComesInPiecesAndStopsWhenTheSinkDoes()
{
    std::vector<std::pair<std::string, std::string>> input;
    for (int i = 0; i < 3000; ++i)
        input.emplace_back("/site/p" + std::to_string(i) + ".html",
                           "<meta charset=utf-8><title>Page " + std::to_string(i) + "</title>");
    const TSiteCheck site = checkOf(input);
    enum Format { Json, Sarif, Csv };
    for (const Format format : {Json, Sarif, Csv}) {
        // Picks the writer by the format of the current round. The three calls must return the
        // same type, as the lambda's return type is deduced from them.
        const auto write = [&](const ReportSink &sink) {
            if (format == Json)
                return WriteSiteJson(site, "velloran-check", sink);
            if (format == Sarif)
                return WriteSiteSarif(site, "velloran-check", "https://velloran.example/", sink);
            return WriteSiteCsv(site, sink);
        };
        // Starts at zero in each round, because collect only adds to it.
        int pieces = 0;
        const std::string whole = collect(write, &pieces);
        QVERIFY2(pieces > 2, qPrintable(QString::number(pieces)));
        // Joined, the pieces have to form one document. For CSV the line feeds are counted: no
        // field here holds one, so 3000 pages and the header make 3001.
        if (format != Csv)
            QVERIFY(!QJsonDocument::fromJson(QByteArray::fromStdString(whole)).isNull());
        else
            QCOMPARE(std::count(whole.begin(), whole.end(), '\n'), std::ptrdiff_t(input.size() + 1));
        // A sink that gives up after its first piece is asked no more.
        int asked = 0;
        // On the first call ++asked < 1 is 1 < 1, so the sink refuses at once. The writer has to
        // pass that on by returning false.
        QVERIFY(!write([&](const std::string &) { return ++asked < 1; }));
        QCOMPARE(asked, 1);
    }
}

void TestSiteReport::pathUriReferenceKeepsEveryByte_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("uri");
    // Letters, digits, hyphen, dot, underscore, tilde and the slash between folders stay as they
    // are.
    QTest::newRow("plain") << QByteArray("site/a-b_c.~1.html") << QByteArray("site/a-b_c.~1.html");
    // Would read as a scheme, a query, a fragment or an escape.
    QTest::newRow("colon first") << QByteArray("c:a.html") << QByteArray("c%3Aa.html");
    QTest::newRow("delimiters") << QByteArray("a?b#c[d]@e.html") << QByteArray("a%3Fb%23c%5Bd%5D%40e.html");
    // The percent sign is encoded itself, as %25, so decoding once gives back 100%20 and not a
    // space.
    QTest::newRow("percent") << QByteArray("100%20.html") << QByteArray("100%2520.html");
    QTest::newRow("space, comma, plus") << QByteArray("a b,c+d.html") << QByteArray("a%20b%2Cc%2Bd.html");
    // Each byte is encoded by itself: é is C3 A9 and becomes %C3%A9. That is also why names that
    // are not UTF-8 can be kept.
    QTest::newRow("UTF-8 as bytes") << QByteArray("caf\xc3\xa9.html") << QByteArray("caf%C3%A9.html");
    QTest::newRow("not UTF-8") << QByteArray("\xff\xfe.html") << QByteArray("%FF%FE.html");
    QTest::newRow("controls") << QByteArray("a\nb\tc\x7f") << QByteArray("a%0Ab%09c%7F");
    QTest::newRow("absolute") << QByteArray("/srv/www/") << QByteArray("/srv/www/");
}

void TestSiteReport::pathUriReferenceKeepsEveryByte()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, uri);
    QCOMPARE(QByteArray::fromStdString(PathUriReference(stringOf(path))), uri);
    // Decoding the expected URI must give the path's exact bytes, so no two paths can share one
    // URI.
    QCOMPARE(QByteArray::fromPercentEncoding(uri), path);
}

void TestSiteReport::sarifNamesRulesOnceAndPagesBelowTheirFolder()
{
    TSiteCheck site = checkOf({
        {"/srv/site/a b.html", "<meta charset=utf-8><title>Tea</title>\n<meta name=keywords content=x>"},
        {"/srv/site/sub/c.html", "<meta charset=utf-8><title>Tea</title>"},
        {"/srv/lone.html", "<meta charset=utf-8><title>Lone</title>"},
    });
    // The roots are set by hand after the checks, since checkOf gives only paths. A page below its
    // root is named relative to it.
    site.pages[0].root = "/srv/site";
    site.pages[1].root = "/srv/site/"; // as "/srv/site/" was given
    site.pages[2].root = "/srv/other"; // not below it: named by itself
    // A finding about the folder listing, not about a page. Its path is below /srv/site, but it
    // carries no root, so it is expected under its full file URI.
    TSiteFinding skipped;
    skipped.level = AdviceLevel::Note;
    skipped.rule = "file-skipped";
    skipped.text = "A pipe.";
    skipped.source = "https://example.org/pipes";
    skipped.path = "/srv/site/pipe.html";
    site.listing.problems.push_back(skipped);

    const std::string sarif = collect([&](const ReportSink &sink) {
        return WriteSiteSarif(site, "velloran-check", "https://velloran.example/", sink);
    });
    QJsonParseError error;
    const QJsonObject log = QJsonDocument::fromJson(QByteArray::fromStdString(sarif), &error).object();
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
    QCOMPARE(log.value("version").toString(), QStringLiteral("2.1.0"));
    const QJsonObject run = log.value("runs").toArray().at(0).toObject();
    const QJsonObject driver = run.value("tool").toObject().value("driver").toObject();
    QCOMPARE(driver.value("name").toString(), QStringLiteral("velloran-check"));
    QCOMPARE(driver.value("informationUri").toString(), QStringLiteral("https://velloran.example/"));
    // One base for the folder however it was written, none for a folder nothing is below.
    QCOMPARE(run.value("originalUriBaseIds").toObject(),
             QJsonObject({{"ROOT1", QJsonObject({{"uri", "file:///srv/site/"}})}}));

    const QJsonArray rules = driver.value("rules").toArray();
    // insert reports false for an id already present, so a rule described twice fails with its
    // name.
    std::set<QString> ids;
    for (const QJsonValue &rule : rules)
        QVERIFY2(ids.insert(rule["id"].toString()).second, qPrintable(rule["id"].toString()));
    // The expected order of the results: the listing's problems first, then each page's findings
    // in page order. The pointers lead into site, which must not change from here on.
    std::vector<const TSiteFinding *> findings{&site.listing.problems[0]};
    for (const TPageCheck &page : site.pages) {
        for (const TSiteFinding &f : page.findings)
            findings.push_back(&f);
    }
    std::set<QString> findingRules;
    for (const TSiteFinding *f : findings)
        findingRules.insert(QString::fromStdString(f->rule));
    // Equality works both ways: each rule found is described, and none is described that no
    // finding uses.
    QCOMPARE(ids, findingRules);
    QVERIFY(ids.count("title-duplicate") && ids.count("file-skipped"));
    const QJsonArray results = run.value("results").toArray();
    QCOMPARE(std::size_t(results.size()), findings.size());
    for (int i = 0; i < results.size(); ++i) {
        const TSiteFinding &f = *findings[std::size_t(i)];
        const QJsonObject result = results[i].toObject();
        // ruleIndex is a position in the driver's rules array, so the entry found there has to
        // carry the finding's own rule and source.
        const QJsonObject rule = rules[result.value("ruleIndex").toInt()].toObject();
        QCOMPARE(rule.value("id").toString().toStdString(), f.rule);
        QCOMPARE(rule.value("helpUri").toString().toStdString(), f.source);
        QCOMPARE(result.value("ruleId").toString().toStdString(), f.rule);
        QCOMPARE(result.value("level").toString(), QString(f.level == AdviceLevel::Warning ? "warning" : "note"));
        QCOMPARE(result.value("message").toObject().value("text").toString().toStdString(), f.text);
        const QJsonObject place = result.value("locations")[0].toObject().value("physicalLocation").toObject();
        const QJsonObject artifact = place.value("artifactLocation").toObject();
        if (f.path == "/srv/site/a b.html")
            QCOMPARE(artifact, QJsonObject({{"uri", "a%20b.html"}, {"uriBaseId", "ROOT1"}}));
        else if (f.path == "/srv/site/sub/c.html")
            QCOMPARE(artifact, QJsonObject({{"uri", "sub/c.html"}, {"uriBaseId", "ROOT1"}}));
        else
            QCOMPARE(artifact, QJsonObject({{"uri", QString::fromStdString("file://" + f.path)}}));
        if (f.place.line == 0) {
            QVERIFY(!place.contains("region"));
        } else {
            QCOMPARE(place.value("region").toObject(),
                     QJsonObject({{"startLine", int(f.place.line)}, {"startColumn", int(f.place.column)}}));
        }
    }
}

// No application object is created, as nothing here uses events or widgets.
QTEST_APPLESS_MAIN(TestSiteReport)
#include "tst_sitereport.moc"
