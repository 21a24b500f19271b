#include "snippetcut.h"

#include <QtTest>

using velloran::AdvancesAdded;
using velloran::FitSnippet;

namespace {

// A fixed-width face: every character, the ellipsis included, is 10 px wide.
double fixedWidth(char32_t)
{
    return 10;
}

// A face with kerning: 12 px capitals, 10 px others, and pairs of slanted
// capitals 3 px closer, as "AV" and "WA" are in most faces. A run is
// narrower than its characters' advances added up. Characters beyond ASCII
// (the ellipsis) are 10 px.
double kernedRun(std::string_view run)
{
    const auto slanted = [](char c) { return c == 'A' || c == 'V' || c == 'W' || c == 'Y' || c == 'T'; };
    double width = 0;
    for (std::size_t i = 0; i < run.size(); ++i) {
        if ((static_cast<unsigned char>(run[i]) & 0xC0) == 0x80)
            continue;
        width += run[i] >= 'A' && run[i] <= 'Z' ? 12 : 10;
        if (i > 0 && slanted(run[i - 1]) && slanted(run[i]))
            width -= 3;
    }
    return width;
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
    void measuresWholeRuns_data();
    void measuresWholeRuns();
    void countsWithTheCounterGiven();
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
    const velloran::TSnippetFit fit = FitSnippet(std::string_view(text.constData(), text.size()), limit,
                                                 AdvancesAdded(fixedWidth));
    QCOMPARE(QByteArray::fromStdString(fit.shown), shown);
    QCOMPARE(fit.cut, cut);
    QCOMPARE(fit.width, width);
    QCOMPARE(fit.characters, std::size_t(characters));
}

void TestSnippetCut::measuresOnlyUpToTheLimit()
{
    // A megabyte is measured in a few runs about as long as fill the limit, not as a whole.
    const std::string huge(1024 * 1024, 'x');
    std::size_t runs = 0, bytes = 0, longest = 0;
    const auto counting = [&](std::string_view run) {
        ++runs;
        bytes += run.size();
        longest = std::max(longest, run.size());
        return 10.0 * double(velloran::CountCodePoints(run));
    };
    const velloran::TSnippetFit fit = FitSnippet(huge, velloran::kTitleLimitPx, counting);
    QVERIFY(fit.cut);
    QCOMPARE(fit.characters, huge.size());
    QCOMPARE(fit.shown.size(), std::size_t(59 + 3)); // 59 x and the ellipsis's three bytes
    QVERIFY2(runs <= 16 && longest <= 200 && bytes <= 1500,
             qPrintable(QStringLiteral("%1 runs, %2 bytes, longest %3").arg(runs).arg(bytes).arg(longest)));

    // Characters without width are measured only so far, and then the text is cut.
    std::string marks = "a";
    for (int i = 0; i < 300000; ++i)
        marks += "\xE2\x80\x8B"; // ZERO WIDTH SPACE
    bytes = 0;
    longest = 0;
    const velloran::TSnippetFit invisible = FitSnippet(marks, velloran::kTitleLimitPx, [&](std::string_view run) {
        bytes += run.size();
        longest = std::max(longest, run.size());
        return run.empty() ? 0.0 : 10.0;
    });
    QVERIFY(invisible.cut);
    QVERIFY(longest <= velloran::kMeasuredBytes);
    QVERIFY(bytes <= 20 * velloran::kMeasuredBytes);
    QVERIFY(invisible.shown.size() <= velloran::kMeasuredBytes + 3);
    // Cut between two whole characters, wherever the measured stretch ends.
    const std::string ellipsis = "\xE2\x80\xA6";
    QVERIFY(invisible.shown.size() > 4);
    QCOMPARE(invisible.shown.substr(invisible.shown.size() - 3), ellipsis);
    QCOMPARE((invisible.shown.size() - 4) % 3, std::size_t(0));
    // A letter whose marks run past the measured stretch is never cut from them.
    std::string accented = "a";
    for (int i = 0; i < 40000; ++i)
        accented += "\xCC\x81"; // COMBINING ACUTE ACCENT
    const velloran::TSnippetFit marked = FitSnippet(accented, velloran::kTitleLimitPx, [](std::string_view run) {
        return run.empty() ? 0.0 : 10.0;
    });
    QVERIFY(marked.cut);
    QCOMPARE(marked.shown, ellipsis);
}

void TestSnippetCut::wideAndNarrowCharacters()
{
    // A real face: what fits depends on each character's own advance.
    const auto face = [](char32_t c) { return c == 'W' ? 19.0 : c == 'i' ? 4.0 : 10.0; };
    const velloran::TSnippetFit wide = FitSnippet(std::string(40, 'W'), velloran::kTitleLimitPx, AdvancesAdded(face));
    const velloran::TSnippetFit narrow = FitSnippet(std::string(140, 'i'), velloran::kTitleLimitPx,
                                                    AdvancesAdded(face));
    QVERIFY(wide.cut);
    QVERIFY(!narrow.cut);
    QCOMPARE(narrow.width, 560.0);
    QCOMPARE(wide.shown, std::string(31, 'W') + "…"); // 31 x 19 + 10 = 599
    QCOMPARE(wide.width, 599.0);
}

void TestSnippetCut::measuresWholeRuns_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<double>("limit");
    QTest::addColumn<QByteArray>("shown");
    QTest::addColumn<bool>("cut");
    QTest::addColumn<double>("width");

    // "AVAVA": 5 x 12 less 4 pairs of 3 = 48; added up the advances make 60.
    QTest::newRow("kerned run fits where its advances would not")
        << QByteArray("AVAVA") << 50.0 << QByteArray("AVAVA") << false << 48.0;
    QTest::newRow("exactly the limit, kerned") << QByteArray("AVAVA") << 48.0 << QByteArray("AVAVA") << false << 48.0;
    // "TAVAVA VAVA" is 57 + 10 + 39 = 106; "TAVAVA" and the 10 px ellipsis make 67.
    QTest::newRow("kerned words cut at the break")
        << QByteArray("TAVAVA VAVA") << 100.0 << QByteArray("TAVAVA…") << true << 67.0;
    // One long word: "WAWAW" is 48, "WAWAWA" 57; with the ellipsis only the first fits 60.
    QTest::newRow("kerned word cut inside")
        << QByteArray("WAWAWAWAWA") << 60.0 << QByteArray("WAWAW…") << true << 58.0;
    QTest::newRow("lower case has no pairs") << QByteArray("abcdef") << 55.0 << QByteArray("abcd…") << true << 50.0;
    // A long text of pairs, n capitals 9n + 3 px: halving finds the same cut
    // as measuring every prefix would, 65 capitals and the ellipsis.
    QTest::newRow("long kerned text") << QByteArray("AV").repeated(500) << 600.0
                                      << QByteArray("AV").repeated(32) + QByteArray("A") + QByteArray("…") << true
                                      << 598.0;
}

void TestSnippetCut::measuresWholeRuns()
{
    QFETCH(QByteArray, text);
    QFETCH(double, limit);
    QFETCH(QByteArray, shown);
    QFETCH(bool, cut);
    QFETCH(double, width);
    const velloran::TSnippetFit fit = FitSnippet(std::string_view(text.constData(), text.size()), limit, kernedRun);
    QCOMPARE(QByteArray::fromStdString(fit.shown), shown);
    QCOMPARE(fit.cut, cut);
    QCOMPARE(fit.width, width);
}

void TestSnippetCut::countsWithTheCounterGiven()
{
    // The count is the counter's, of the whole text, cut or not.
    const std::string text = "one two three four five six seven";
    std::size_t counted = 0;
    const velloran::TSnippetFit fit = FitSnippet(text, 100, AdvancesAdded(fixedWidth), [&](std::string_view whole) {
        counted = whole.size();
        return std::size_t(7);
    });
    QVERIFY(fit.cut);
    QCOMPARE(counted, text.size());
    QCOMPARE(fit.characters, std::size_t(7));
}

QTEST_APPLESS_MAIN(TestSnippetCut)
#include "tst_snippetcut.moc"
