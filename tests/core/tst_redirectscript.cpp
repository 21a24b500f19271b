#include "htmlcheck.h"
#include "redirectscript.h"

#include <QJSEngine>
#include <QtTest>

using velloran::BuildRedirectScript;
using velloran::kScriptFirstLine;

namespace {

// Runs the redirect line the way a browser would: setTimeout receives the
// statement string, which is then run as a script of its own.
struct Redirect
{
    // Filled in only when both scripts ran and location.replace was called once. Otherwise it
    // stays empty, milliseconds is 0 and error holds the reason, so callers check error first.
    QString url;
    double milliseconds = 0;
    QString error;
};

// The URL is read twice as a string literal: once inside the statement string and once when that
// string runs. Its escaping has to survive both readings, and evaluating in two steps tests
// exactly that.
Redirect run(const std::string &line)
{
    QJSEngine engine;
    // QJSEngine has neither location nor setTimeout, so these must exist before the line is
    // evaluated. The URLs are collected in an array so that the number of calls can be checked.
    engine.evaluate(QStringLiteral(
            "var replaced = []; var location = { replace: function (u) { replaced.push(u); } };"
            "var pending = null, delay = null;"
            "function setTimeout(code, ms) { pending = code; delay = ms; }"));
    Redirect result;
    const QJSValue outer = engine.evaluate(QString::fromStdString(line));
    if (outer.isError())
        return {{}, 0, outer.toString()};
    // Calling eval indirectly runs the string in the global scope, as a browser does with a
    // timer's string.
    const QJSValue inner = engine.evaluate(QStringLiteral("(0, eval)(pending)"));
    if (inner.isError())
        return {{}, 0, inner.toString()};
    // A URL that broke out of its literal could drop the call or add another, so any count but one
    // is an error.
    if (engine.evaluate(QStringLiteral("replaced.length")).toInt() != 1)
        return {{}, 0, QStringLiteral("location.replace not called exactly once")};
    result.url = engine.evaluate(QStringLiteral("replaced[0]")).toString();
    result.milliseconds = engine.evaluate(QStringLiteral("delay")).toNumber();
    return result;
}

} // namespace

class TestRedirectScript : public QObject
{
    Q_OBJECT

private slots:
    void sevenLines();
    void plainUrlIsWrittenAsTyped();
    void redirectReachesExactlyTheTypedUrl_data();
    void redirectReachesExactlyTheTypedUrl();
    void timeoutIsInMilliseconds_data();
    void timeoutIsInMilliseconds();
};

void TestRedirectScript::sevenLines()
{
    // An empty URL and a delay of 0 still give a complete statement, and the empty lines around it
    // are part of the result.
    const auto lines = BuildRedirectScript(kScriptFirstLine, "", 0);
    const std::vector<std::string> expected = {
        "<script language=\"javascript\">", "<!--", "", "setTimeout(\"location.replace('');\",0);",
        "", "-->", "</script>",
    };
    QCOMPARE(lines, expected);
    QCOMPARE(BuildRedirectScript("<script>", "a", 1).front(), std::string("<script>"));
}

void TestRedirectScript::plainUrlIsWrittenAsTyped()
{
    // Characters such as ?, &, = and % need no escaping inside the script, so an ordinary URL
    // stays readable. The delay of 5 becomes 5000.
    const auto lines = BuildRedirectScript(kScriptFirstLine, "http://example.com/a?b=1&c=%20#top", 5);
    QCOMPARE(lines[3], std::string("setTimeout(\"location.replace('http://example.com/a?b=1&c=%20#top');\",5000);"));
}

void TestRedirectScript::redirectReachesExactlyTheTypedUrl_data()
{
    QTest::addColumn<QString>("url");
    QTest::newRow("empty") << QString();
    QTest::newRow("plain") << QStringLiteral("next.html");
    QTest::newRow("single quote") << QStringLiteral("it's.html");
    QTest::newRow("double quote") << QStringLiteral("a\"b.html");
    QTest::newRow("statement injection") << QStringLiteral("');alert(1);//");
    QTest::newRow("outer injection") << QStringLiteral("\");alert(1);//");
    // The URL itself is \\server\share\' with single backslashes inside, so a backslash stands
    // directly before a quote.
    QTest::newRow("backslashes") << QStringLiteral("\\\\server\\share\\'");
    // An HTML parser ends the element at the closing tag even within a JavaScript string, so this
    // text must not appear literally in the line.
    QTest::newRow("script end") << QStringLiteral("</script><script>alert(1)</script>");
    QTest::newRow("comment end") << QStringLiteral("--><!--");
    QTest::newRow("controls") << QStringLiteral("a\nb\rc\td") + QChar(0) + QChar(0x7F) + QChar(0x1B);
    // U+2028 and U+2029 ended a line in JavaScript string literals before ES2019, so written raw
    // they could break the statement in older engines.
    QTest::newRow("line separators") << QStringLiteral("a") + QChar(0x2028) + QChar(0x2029) + QStringLiteral("b");
    QTest::newRow("unicode") << QStringLiteral("https://例え.テスト/ü?q=🎉");
    // Text that looks like an escape must arrive as those same characters, which works only if its
    // backslashes are escaped too.
    QTest::newRow("escape look-alikes") << QStringLiteral("\\x27\\u2028\\\\x41");
    QString huge;
    while (huge.size() < 1024 * 1024)
        huge += QStringLiteral("a'\"\\<>/");
    QTest::newRow("1 MB") << huge;
}

void TestRedirectScript::redirectReachesExactlyTheTypedUrl()
{
    QFETCH(QString, url);
    const auto lines = BuildRedirectScript(kScriptFirstLine, url.toStdString(), 3);

    const Redirect redirect = run(lines[3]);
    QVERIFY2(redirect.error.isEmpty(), qPrintable(redirect.error));
    QCOMPARE(redirect.url, url);
    QCOMPARE(redirect.milliseconds, 3000.0);

    // In a page, the script element holds all of lines 2 to 6: nothing in the
    // URL ends it early or opens anything else.
    std::string page;
    for (const std::string &line : lines)
        page += line + "\r\n";
    const ParsedHtml html = ParseHtml(page);
    QCOMPARE(html.elements.size(), std::size_t(1));
    QCOMPARE(html.elements[0].tag, std::string("script"));
    // The page is joined with CR LF, but the parser normalises line endings, so the expected text
    // has LF only. The first LF is the ending of the opening tag's line.
    QCOMPARE(html.elements[0].text, "\n<!--\n\n" + lines[3] + "\n\n-->\n");
    QCOMPARE(html.strayText, std::string());
}

void TestRedirectScript::timeoutIsInMilliseconds_data()
{
    QTest::addColumn<qlonglong>("delay");
    // The expected number is text because the last row, multiplied by 1000, does not fit in 64
    // bits. Zero stays "0" and is not written as "0000".
    QTest::addColumn<QString>("timeout");
    QTest::newRow("zero") << 0LL << "0";
    QTest::newRow("one") << 1LL << "1000";
    QTest::newRow("maximum") << 9999LL << "9999000";
    QTest::newRow("negative while typing") << -5LL << "-5000";
    QTest::newRow("largest int") << 2147483647LL << "2147483647000";
    QTest::newRow("smallest int") << -2147483648LL << "-2147483648000";
    QTest::newRow("largest long long") << 9223372036854775807LL << "9223372036854775807000";
}

void TestRedirectScript::timeoutIsInMilliseconds()
{
    QFETCH(qlonglong, delay);
    QFETCH(QString, timeout);
    const auto lines = BuildRedirectScript(kScriptFirstLine, "u", delay);
    QCOMPARE(QString::fromStdString(lines[3]),
             QStringLiteral("setTimeout(\"location.replace('u');\",%1);").arg(timeout));
    // Below this bound the product is under 10^12, which a double holds exactly. The larger rows
    // are compared as text only.
    if (qAbs(delay) < 1000000000LL)
        QCOMPARE(run(lines[3]).milliseconds, double(delay) * 1000);
}

// QJSEngine needs an application object to exist first, and this macro creates one before the
// slots run.
QTEST_MAIN(TestRedirectScript)
#include "tst_redirectscript.moc"
