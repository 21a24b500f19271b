/*
 * Checks how a result's title or description is counted, tidied and judged against its line.
 * CountGraphemes counts user-visible characters in UTF-8 text and is compared with fixed numbers
 * and with ICU's own iterator. ResultLineText collapses white space, and FitResultLine works on
 * that tidied text, reporting its characters and, given a measure of width, whether it is cut. The
 * measure used here makes every character equally wide, so the limits can be stated as character
 * counts.
 */
#include "resultline.h"

#include <QtTest>

#include <unicode/ubrk.h>

using velloran::CountGraphemes;
using velloran::FitResultLine;
using velloran::ResultLine;
using velloran::ResultLineText;

// Allows the enum to be a column in the test tables, where QTest stores values as QVariant.
Q_DECLARE_METATYPE(ResultLine)

namespace {

// Points into the array without copying, so the array must outlive the view. A temporary argument
// lasts until the end of the full expression, which is enough for the calls here. The explicit
// length keeps zero bytes from ending the text early.
std::string_view view(const QByteArray &bytes)
{
    return std::string_view(bytes.constData(), std::size_t(bytes.size()));
}

// Every character 10 px, so that the limits are 60 and 92 characters.
velloran::MeasureRun tenPixels()
{
    // AdvancesAdded turns a width per code point into a measure for a run of text, so 60 plain
    // letters come to 600 px and 61 to 610.
    return velloran::AdvancesAdded([](char32_t) { return 10.0; });
}

} // namespace

// The one measure of a result's title and description that the preview,
// the folder check and velloran-check share.
class TestResultLine : public QObject
{
    Q_OBJECT

private slots:
    void countsGraphemeClusters_data();
    void countsGraphemeClusters();
    void aLongTextCountsAsItsPieces();
    void countsAsTheIteratorOverTheWholeText();
    void showsTheTextAsResultsDo_data();
    void showsTheTextAsResultsDo();
    void cutsAgainstTheLinesLimit_data();
    void cutsAgainstTheLinesLimit();
};

void TestResultLine::countsGraphemeClusters_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("characters");

    QTest::newRow("empty") << QByteArray() << 0;
    QTest::newRow("ASCII") << QByteArray("Golf balls") << 10;
    // The clusters are a, CR LF, b and CR LF. The next row has a CR that is not followed by LF,
    // then a CR LF, then a lone LF, which makes three.
    QTest::newRow("CR LF is one") << QByteArray("a\r\nb\r\n") << 4;
    QTest::newRow("lone CR and LF") << QByteArray("\r\r\n\n") << 3;
    // Four emoji held together by three zero-width joiners: seven code points and 25 bytes, yet
    // one character on screen.
    QTest::newRow("family emoji is one") << QByteArray("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D"
                                                       "\xF0\x9F\x91\xA7\xE2\x80\x8D\xF0\x9F\x91\xA6")
                                         << 1;
    QTest::newRow("family between words") << QByteArray("we \xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D"
                                                        "\xF0\x9F\x91\xA7 go")
                                          << 7;
    QTest::newRow("umlauts") << QByteArray("\xC3\xA4\xC3\xB6\xC3\xBC") << 3;
    // A combining mark belongs to the letter before it, and several marks can stack: C, a, f, é,
    // the space and the last e with three marks make six.
    QTest::newRow("letter and its marks") << QByteArray("Cafe\xCC\x81 e\xCC\x81\xCC\x82\xCC\x83") << 6;
    // The letter is plain ASCII but takes the mark after it, so an ASCII run cannot be counted
    // without looking at what follows its last letter.
    QTest::newRow("a mark on an ASCII letter after CR LF") << QByteArray("\r\na\xCC\x81") << 2;
    // Flags are pairs of regional indicators, so four of them in a row split two and two.
    QTest::newRow("two flags") << QByteArray("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7") << 2;
    QTest::newRow("skin tone") << QByteArray("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD!") << 2;
    QTest::newRow("Hangul jamo") << QByteArray("\xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8 x") << 3;
    // U+0600 joins the character after it, so it forms one cluster with the 1. The literal is
    // split because a digit following \x80 would be read as part of the escape.
    QTest::newRow("prepended mark") << QByteArray("\xD8\x80" "1 2") << 3;
    // An invalid byte counts as one character and does not stop the count.
    QTest::newRow("bytes that are no UTF-8") << QByteArray("a\xFF" "b") << 3;
}

void TestResultLine::countsGraphemeClusters()
{
    QFETCH(QByteArray, text);
    QFETCH(int, characters);
    QCOMPARE(CountGraphemes(view(text)), std::size_t(characters));
}

void TestResultLine::aLongTextCountsAsItsPieces()
{
    // Plain stretches are counted apart from the iterator's: a long text of
    // pieces joined by ASCII counts as the pieces do.
    const QByteArray piece("ab \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD e\xCC\x81\r\n");
    // Seven clusters: a, b, a space, the thumb with its skin tone, a space, e with its accent, and
    // CR LF. Since each piece ends in CR LF, nothing joins across the seams, and 10,000 pieces
    // give 70,000.
    const std::size_t each = CountGraphemes(view(piece));
    QCOMPARE(each, std::size_t(7));
    QCOMPARE(CountGraphemes(view(piece.repeated(10000))), each * 10000);
}

void TestResultLine::countsAsTheIteratorOverTheWholeText()
{
    // Texts mixing plain runs with everything that joins: the quick count,
    // which hands only the stretches around other characters to the
    // iterator, agrees with the iterator run over the whole text.
    const QStringList pieces = {QStringLiteral("ab"),     QStringLiteral(" "),      QStringLiteral("\r\n"),
                                QStringLiteral("\r"),     QStringLiteral("\n"),     QStringLiteral("e\u0301"),
                                QStringLiteral("\u0301"), QStringLiteral("\u200D"), QStringLiteral("👨"),
                                QStringLiteral("🇩"),      QStringLiteral("🏽"),   QStringLiteral("ä"),
                                QStringLiteral("한"),     QStringLiteral("\u1100"), QStringLiteral("\u1161"),
                                QStringLiteral("\u0600"), QStringLiteral("©")};
    // A fixed seed gives the same texts on every run, so a failure can be repeated. The unsigned
    // arithmetic wraps around, which the generator relies on.
    quint32 seed = 19;
    for (int round = 0; round < 300; ++round) {
        QString text;
        const int length = 1 + round % 40;
        for (int i = 0; i < length; ++i) {
            seed = seed * 1664525u + 1013904223u;
            // The lowest bits of such a generator repeat after a short cycle, so the choice is
            // made from the bits above the lowest eight.
            text += pieces.at(int((seed >> 8) % quint32(pieces.size())));
        }
        UErrorCode status = U_ZERO_ERROR;
        // The iterator reads the UTF-16 text in place, so text must not change or go away before
        // ubrk_close. It works on UTF-16, whereas CountGraphemes below gets the same text as
        // UTF-8.
        UBreakIterator *whole = ubrk_open(UBRK_CHARACTER, "", reinterpret_cast<const UChar *>(text.utf16()),
                                          int32_t(text.size()), &status);
        QVERIFY(U_SUCCESS(status));
        std::size_t expected = 0;
        ubrk_first(whole);
        // Each step moves to the next cluster boundary, so the number of steps until UBRK_DONE is
        // the number of clusters.
        while (ubrk_next(whole) != UBRK_DONE)
            ++expected;
        ubrk_close(whole);
        const QByteArray utf8 = text.toUtf8();
        QCOMPARE(CountGraphemes(view(utf8)), expected);
    }
}

void TestResultLine::showsTheTextAsResultsDo_data()
{
    QTest::addColumn<ResultLine>("line");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("shown");

    QTest::newRow("title: white space stripped and collapsed")
        << ResultLine::Title << QByteArray("\n  Caf\xC3\xA9\t and\r\n tea  ") << QByteArray("Caf\xC3\xA9 and tea");
    // document.title collapses ASCII white space only.
    QTest::newRow("title: no-break space kept")
        << ResultLine::Title << QByteArray("a\xC2\xA0\xC2\xA0" "b") << QByteArray("a\xC2\xA0\xC2\xA0" "b");
    // The control character disappears without leaving a space, while the line feed and the spaces
    // after it become a single space.
    QTest::newRow("description: controls dropped, white space collapsed")
        << ResultLine::Description << QByteArray(" Fresh \x01&\n  hot\t") << QByteArray("Fresh & hot");
    // Stripping leaves nothing, so the text is empty and its count is 0.
    QTest::newRow("only white space") << ResultLine::Description << QByteArray(" \t\r\n ") << QByteArray();
}

void TestResultLine::showsTheTextAsResultsDo()
{
    QFETCH(ResultLine, line);
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, shown);
    QCOMPARE(QByteArray::fromStdString(ResultLineText(view(value), line)), shown);
    const velloran::TResultLineFit fit = FitResultLine(view(value), line, {});
    QCOMPARE(QByteArray::fromStdString(fit.text), shown);
    // With nothing cut, the shown part equals the whole tidied text.
    QCOMPARE(QByteArray::fromStdString(fit.fit.shown), shown);
    QCOMPARE(fit.fit.characters, CountGraphemes(view(shown)));
    QVERIFY(!fit.fit.cut); // without a measure nothing is judged cut
}

void TestResultLine::cutsAgainstTheLinesLimit_data()
{
    QTest::addColumn<ResultLine>("line");
    QTest::addColumn<QByteArray>("value");
    // Counted after white space is collapsed. In the row with runs of spaces, 30 letters with four
    // spaces between them shrink from 146 bytes to 30 letters and 29 single spaces, which is 59.
    QTest::addColumn<int>("characters");
    QTest::addColumn<bool>("cut");

    // The limits are inclusive: a text that fills the line exactly is not cut, and one more
    // character is enough to cut it. The description rows do the same at 92 and 93.
    QTest::newRow("title of 60 fits") << ResultLine::Title << QByteArray(60, 'x') << 60 << false;
    QTest::newRow("title of 61 is cut") << ResultLine::Title << QByteArray(61, 'x') << 61 << true;
    // The white space that results collapse does not count against the limit.
    QTest::newRow("title with runs of spaces") << ResultLine::Title << QByteArray("x    ").repeated(30).trimmed() << 59
                                               << false;
    QTest::newRow("description of 92 fits") << ResultLine::Description << QByteArray(92, 'x') << 92 << false;
    QTest::newRow("description of 93 is cut") << ResultLine::Description << QByteArray(93, 'x') << 93 << true;
}

void TestResultLine::cutsAgainstTheLinesLimit()
{
    QFETCH(ResultLine, line);
    QFETCH(QByteArray, value);
    QFETCH(int, characters);
    QFETCH(bool, cut);
    const velloran::TResultLineFit fit = FitResultLine(view(value), line, tenPixels());
    // The count covers the full tidied text even when it is cut, so 61 is reported for a title
    // that shows less.
    QCOMPARE(fit.fit.characters, std::size_t(characters));
    QCOMPARE(fit.fit.cut, cut);
}

QTEST_GUILESS_MAIN(TestResultLine)
#include "tst_resultline.moc"
