#include "snippetcut.h"

#include <QtTest>

using velloran::FitSnippet;

namespace {

// A fixed-width face: every character, the ellipsis included, is 10 px wide.
double fixedWidth(char32_t)
{
    return 10;
}

} // namespace

class TestSnippetCut : public QObject
{
    Q_OBJECT

private slots:
    void fit_data();
    void fit();
    void measuresOnlyUpToTheLimit();
    void wideAndNarrowCharacters();
};

void TestSnippetCut::fit_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<double>("limit");
    QTest::addColumn<QByteArray>("shown");
    QTest::addColumn<bool>("cut");
    QTest::addColumn<double>("width");
    QTest::addColumn<int>("characters");

    QTest::newRow("empty") << QByteArray() << 600.0 << QByteArray() << false << 0.0 << 0;
    QTest::newRow("fits") << QByteArray("Golf") << 600.0 << QByteArray("Golf") << false << 40.0 << 4;
    QTest::newRow("exactly the limit fits") << QByteArray("abc") << 30.0 << QByteArray("abc") << false << 30.0 << 3;
    QTest::newRow("one past: room for the ellipsis")
            << QByteArray("abcd") << 30.0 << QByteArray("ab…") << true << 30.0 << 4;
    QTest::newRow("cut at the last word break")
            << QByteArray("golf balls and tees") << 100.0 << QByteArray("golf…") << true << 50.0 << 19;
    QTest::newRow("a later break that fits wins")
            << QByteArray("ab cd ef gh") << 80.0 << QByteArray("ab cd…") << true << 60.0 << 11;
    QTest::newRow("spaces before the cut are left out")
            << QByteArray("ab    cdefgh") << 80.0 << QByteArray("ab…") << true << 30.0 << 12;
    QTest::newRow("one long word is cut inside")
            << QByteArray("abcdefghij") << 50.0 << QByteArray("abcd…") << true << 50.0 << 10;
    QTest::newRow("a leading space is no word break")
            << QByteArray(" abcdefgh") << 40.0 << QByteArray(" ab…") << true << 40.0 << 9;
    QTest::newRow("multi-byte characters stay whole")
            << QByteArray("äöüßéñ") << 40.0 << QByteArray("äöü…") << true << 40.0 << 6;
    QTest::newRow("four-byte characters stay whole")
            << QByteArray("🏌🏌🏌🏌🏌") << 30.0 << QByteArray("🏌🏌…") << true << 30.0 << 5;
    // e + COMBINING ACUTE ACCENT three times: the cut never separates them.
    QTest::newRow("never before a combining mark")
            << QByteArray("e\xCC\x81" "e\xCC\x81" "e\xCC\x81") << 40.0 << QByteArray("e\xCC\x81…") << true << 30.0 << 6;
    QTest::newRow("never beside a joiner, which binds b to c")
            << QByteArray("ab\xE2\x80\x8D" "cdef") << 40.0 << QByteArray("a…") << true << 20.0 << 7;
    QTest::newRow("bytes that are no UTF-8 count one each")
            << QByteArray("\xFF\xFE" "a") << 600.0 << QByteArray("\xFF\xFE" "a") << false << 30.0 << 3;
    QTest::newRow("a truncated sequence at the end")
            << QByteArray("ab\xE2\x80") << 600.0 << QByteArray("ab\xE2\x80") << false << 40.0 << 4;
    QTest::newRow("no room even for the ellipsis")
            << QByteArray("abc") << 5.0 << QByteArray("…") << true << 10.0 << 3;
    QTest::newRow("line breaks are word breaks")
            << QByteArray("ab\ncdefgh") << 60.0 << QByteArray("ab…") << true << 30.0 << 9;
}

void TestSnippetCut::fit()
{
    QFETCH(QByteArray, text);
    QFETCH(double, limit);
    QFETCH(QByteArray, shown);
    QFETCH(bool, cut);
    QFETCH(double, width);
    QFETCH(int, characters);
    const velloran::TSnippetFit fit = FitSnippet(std::string_view(text.constData(), text.size()), limit, fixedWidth);
    QCOMPARE(QByteArray::fromStdString(fit.shown), shown);
    QCOMPARE(fit.cut, cut);
    QCOMPARE(fit.width, width);
    QCOMPARE(fit.characters, std::size_t(characters));
}

void TestSnippetCut::measuresOnlyUpToTheLimit()
{
    // A megabyte asks for the advance of about as many characters as fill the limit, not of all of them.
    const std::string huge(1024 * 1024, 'x');
    int measured = 0;
    const auto counting = [&measured](char32_t) {
        ++measured;
        return 10.0;
    };
    const velloran::TSnippetFit fit = FitSnippet(huge, velloran::kTitleLimitPx, counting);
    QVERIFY(fit.cut);
    QCOMPARE(fit.characters, huge.size());
    QCOMPARE(fit.shown.size(), std::size_t(59 + 3)); // 59 x and the ellipsis's three bytes
    QVERIFY2(measured <= 62, qPrintable(QString::number(measured)));
}

void TestSnippetCut::wideAndNarrowCharacters()
{
    // A real face: what fits depends on each character's own advance.
    const auto face = [](char32_t c) { return c == 'W' ? 19.0 : c == 'i' ? 4.0 : 10.0; };
    const velloran::TSnippetFit wide = FitSnippet(std::string(40, 'W'), velloran::kTitleLimitPx, face);
    const velloran::TSnippetFit narrow = FitSnippet(std::string(140, 'i'), velloran::kTitleLimitPx, face);
    QVERIFY(wide.cut);
    QVERIFY(!narrow.cut);
    QCOMPARE(narrow.width, 560.0);
    QCOMPARE(wide.shown, std::string(31, 'W') + "…"); // 31 x 19 + 10 = 599
    QCOMPARE(wide.width, 599.0);
}

QTEST_APPLESS_MAIN(TestSnippetCut)
#include "tst_snippetcut.moc"
