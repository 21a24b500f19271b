#include "sitereport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <set>

using namespace velloran;

namespace {

std::string stringOf(const QByteArray &b)
{
    return std::string(b.constData(), std::size_t(b.size()));
}

// Reads CSV back as RFC 4180 has it, and nothing more lenient: a fault in
// the quoting shows as a wrong field or a parse failure here.
bool parseCsv(const std::string &text, std::vector<std::vector<std::string>> &rows)
{
    rows.clear();
    std::vector<std::string> row;
    std::string field;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        if (text[i] == '"') {
            ++i;
            for (;;) {
                if (i >= n)
                    return false;
                if (text[i] == '"') {
                    if (i + 1 < n && text[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += text[i++];
            }
        } else {
            while (i < n && text[i] != ',' && text[i] != '\r' && text[i] != '\n') {
                if (text[i] == '"')
                    return false;
                field += text[i++];
            }
        }
        row.push_back(field);
        field.clear();
        if (i < n && text[i] == ',') {
            ++i;
            if (i == n)
                return false;
            continue;
        }
        if (text.compare(i, 2, "\r\n") == 0) {
            i += 2;
            rows.push_back(row);
            row.clear();
            continue;
        }
        return false; // a bare LF or CR ends no record
    }
    return row.empty();
}

bool validUtf8(const std::string &text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size())).toUtf8() == QByteArray::fromStdString(text);
}

TSiteCheck checkOf(const std::vector<std::pair<std::string, std::string>> &pages)
{
    TSiteCheck site;
    TSiteCheckOptions options;
    for (const auto &[path, bytes] : pages)
        site.pages.push_back(CheckPageBytes(bytes, path, options));
    site.shared = CheckAcrossPages(site.pages, options);
    return site;
}

std::string collect(const std::function<bool(const ReportSink &)> &write, int *pieces = nullptr)
{
    std::string out;
    const bool done = write([&](const std::string &piece) {
        out += piece;
        if (pieces)
            ++*pieces;
        return true;
    });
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
    void csvFieldIsQuotedAndGuarded_data();
    void csvFieldIsQuotedAndGuarded();
    void csvReadsBackRowForRow();
    void reportsOfAnyBytesStayValidUtf8();
    void aLargeReportComesInPiecesAndStopsWhenTheSinkDoes();
};

void TestSiteReport::csvFieldIsQuotedAndGuarded_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("field");
    QTest::newRow("plain") << QByteArray("Tea") << QByteArray("Tea");
    QTest::newRow("empty") << QByteArray("") << QByteArray("");
    QTest::newRow("comma") << QByteArray("a, b") << QByteArray("\"a, b\"");
    QTest::newRow("quote") << QByteArray("say \"hi\"") << QByteArray("\"say \"\"hi\"\"\"");
    QTest::newRow("line feed") << QByteArray("a\nb") << QByteArray("\"a\nb\"");
    QTest::newRow("carriage return") << QByteArray("a\rb") << QByteArray("\"a\rb\"");
    // A spreadsheet would run these as formulas.
    QTest::newRow("equals") << QByteArray("=1+1") << QByteArray("'=1+1");
    QTest::newRow("plus") << QByteArray("+1") << QByteArray("'+1");
    QTest::newRow("minus") << QByteArray("-1") << QByteArray("'-1");
    QTest::newRow("at") << QByteArray("@SUM(A1)") << QByteArray("'@SUM(A1)");
    QTest::newRow("tab") << QByteArray("\t=1") << QByteArray("'\t=1");
    QTest::newRow("cr") << QByteArray("\r=1") << QByteArray("\"'\r=1\"");
    QTest::newRow("formula with comma and quotes")
        << QByteArray("=HYPERLINK(\"x\",\"y\")") << QByteArray("\"'=HYPERLINK(\"\"x\"\",\"\"y\"\")\"");
    QTest::newRow("inside only") << QByteArray("a=b-c") << QByteArray("a=b-c");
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
    const TSiteCheck site = checkOf({
        {"/site/a.html", "<meta charset=utf-8><title>Tea, \"green\"\nand black</title>"
                         "<meta name=description content=\"=cmd|' /C calc'!A0\">"},
        {"/site/b,\n.html", "<meta charset=utf-8><title>Tea, \"green\"\nand black</title><meta name=keywords content=x>"},
        {"/site/c.html", "<meta charset=utf-8>"},
    });
    const std::string csv = collect([&](const ReportSink &sink) { return WriteSiteCsv(site, sink); });
    std::vector<std::vector<std::string>> rows;
    QVERIFY2(parseCsv(csv, rows), csv.c_str());
    QCOMPARE(rows.size(), std::size_t(4));
    const std::vector<std::string> header = {"path", "read", "encoding", "title", "title_characters", "title_cut",
                                             "description", "description_characters", "description_cut",
                                             "canonical", "warnings", "notes", "rules"};
    QCOMPARE(rows[0], header);
    for (const auto &row : rows)
        QCOMPARE(row.size(), header.size());
    QCOMPARE(rows[1][0], std::string("/site/a.html"));
    QCOMPARE(rows[1][3], std::string("Tea, \"green\" and black"));
    QCOMPARE(rows[1][4], std::to_string(site.pages[0].titleCharacters));
    QCOMPARE(rows[1][6], std::string("'=cmd|' /C calc'!A0"));
    QCOMPARE(rows[2][0], std::string("/site/b,\n.html"));
    // The counts and the rules are the page's findings, each rule once.
    for (std::size_t i = 0; i < site.pages.size(); ++i) {
        std::size_t warnings = 0;
        std::size_t notes = 0;
        std::set<std::string> rules;
        for (const TSiteFinding &f : site.pages[i].findings) {
            (f.level == AdviceLevel::Warning ? warnings : notes) += 1;
            rules.insert(f.rule);
        }
        QCOMPARE(rows[i + 1][10], std::to_string(warnings));
        QCOMPARE(rows[i + 1][11], std::to_string(notes));
        const QStringList listed = QString::fromStdString(rows[i + 1][12]).split(' ', Qt::SkipEmptyParts);
        QCOMPARE(std::size_t(listed.size()), rules.size());
        for (const QString &rule : listed)
            QVERIFY(rules.count(rule.toStdString()));
    }
    QVERIFY(rows[1][12].find("title-duplicate") != std::string::npos);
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
    QVERIFY(validUtf8(json));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(json), &error);
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
    const QJsonObject root = document.object();
    QCOMPARE(root.value("program").toString(), QStringLiteral("velloran"));
    const QJsonArray pages = root.value("pages").toArray();
    QCOMPARE(pages.size(), 2);
    QCOMPARE(pages[0].toObject().value("path").toString(), QStringLiteral("/site/\uFFFD\u0001\"q\"\t.html"));
    QCOMPARE(pages[0].toObject().value("title").toString(), QStringLiteral("Café \\ \"x\""));
    QCOMPARE(root.value("summary").toObject().value("pages").toInt(), 2);

    const std::string csv = collect([&](const ReportSink &sink) { return WriteSiteCsv(site, sink); });
    QVERIFY(validUtf8(csv));
    std::vector<std::vector<std::string>> rows;
    QVERIFY(parseCsv(csv, rows));
    QCOMPARE(rows.size(), std::size_t(3));
    QCOMPARE(rows[1][0], std::string("/site/\xef\xbf\xbd\x01\"q\"\t.html"));
    QCOMPARE(rows[2][0], std::string("/site/\xef\xbf\xbd(.html"));
}

void TestSiteReport::aLargeReportComesInPiecesAndStopsWhenTheSinkDoes()
{
    std::vector<std::pair<std::string, std::string>> input;
    for (int i = 0; i < 3000; ++i)
        input.emplace_back("/site/p" + std::to_string(i) + ".html",
                           "<meta charset=utf-8><title>Page " + std::to_string(i) + "</title>");
    const TSiteCheck site = checkOf(input);
    for (const bool json : {true, false}) {
        const auto write = [&](const ReportSink &sink) {
            return json ? WriteSiteJson(site, "velloran-check", sink) : WriteSiteCsv(site, sink);
        };
        int pieces = 0;
        const std::string whole = collect(write, &pieces);
        QVERIFY2(pieces > 2, qPrintable(QString::number(pieces)));
        if (json)
            QVERIFY(!QJsonDocument::fromJson(QByteArray::fromStdString(whole)).isNull());
        else
            QCOMPARE(std::count(whole.begin(), whole.end(), '\n'), std::ptrdiff_t(input.size() + 1));
        // A sink that gives up after its first piece is asked no more.
        int asked = 0;
        QVERIFY(!write([&](const std::string &) { return ++asked < 1; }));
        QCOMPARE(asked, 1);
    }
}

QTEST_APPLESS_MAIN(TestSiteReport)
#include "tst_sitereport.moc"
