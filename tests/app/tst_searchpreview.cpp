#include "searchpreview.h"

#include "accessibility.h"
#include "resultline.h"

#include <QAccessible>
#include <QAccessibleTextInterface>
#include <QHelpEvent>
#include <QTextLayout>
#include <QToolTip>
#include <QtTest>

// The search result preview on its own: widths as the text layout gives
// them, characters as readers see them, and what screen readers are told.
class TestSearchPreview : public QObject
{
    Q_OBJECT

private slots:
    // As the program does at start-up, before any widget exists.
    void initTestCase() { velloran::InstallAccessibility({SearchPreview::accessibleFactory}); }
    void widthsAsTheLayoutGivesThem_data();
    void widthsAsTheLayoutGivesThem();
    void theCounterSaysWhatItCounts();
    void screenReadersHearEveryLine();
};

namespace {

QFont face(int pixels)
{
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(pixels);
    return font;
}

// A run laid out on one line by the layout engine, shaped as a whole.
double layoutWidth(const QString &text, int pixels)
{
    QTextLayout layout(text, face(pixels));
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1e7);
    layout.endLayout();
    return line.horizontalAdvance();
}

// The same run with each character's advance added up, as if nothing were kerned.
double advancesAdded(const QString &text, int pixels)
{
    const QFontMetricsF metrics(face(pixels));
    double width = 0;
    for (const uint cp : text.toUcs4())
        width += metrics.horizontalAdvance(QString::fromUcs4(reinterpret_cast<const char32_t *>(&cp), 1));
    return width;
}

std::string utf8(const QString &text)
{
    return text.toStdString();
}

} // namespace

void TestSearchPreview::widthsAsTheLayoutGivesThem_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isTitle");
    // What headless Chromium measures for the run in Arial, which is Liberation
    // Sans on Debian, where known; else 0.
    QTest::addColumn<double>("browser");
    // Whether added-up advances would pass the limit where the kerned run does not.
    QTest::addColumn<bool>("kernedAway");

    QTest::newRow("AVAWAY x7, title") << QStringLiteral("AVAWAY").repeated(7) << true << 548.578 << false;
    QTest::newRow("WAVE x23, description") << QStringLiteral("WAVE").repeated(23) << false << 912.391 << true;
    QTest::newRow("To x27, title") << QStringLiteral("To").repeated(27) << true << 570.328 << true;
    QTest::newRow("Yo x25, title") << QStringLiteral("Yo").repeated(25) << true << 565.688 << true;
    QTest::newRow("Yo Yo, description: cut at a word")
        << QStringLiteral("Yo Yo ").repeated(30) << false << 0.0 << false;
    QTest::newRow("AVAWAY x8, title: cut") << QStringLiteral("AVAWAY").repeated(8) << true << 626.719 << false;
    QTest::newRow("words of pairs, title: cut at a word")
        << QStringLiteral("WAVY Tomato ").repeated(12) << true << 0.0 << false;
    QTest::newRow("ligature candidates, title")
        << QStringLiteral("office affluent flow ").repeated(3) << true << 494.766 << false;
}

void TestSearchPreview::widthsAsTheLayoutGivesThem()
{
    QFETCH(QString, text);
    QFETCH(bool, isTitle);
    QFETCH(double, browser);
    QFETCH(bool, kernedAway);
    const int pixels = isTitle ? 20 : 14;
    const double limit = isTitle ? velloran::kTitleLimitPx : velloran::kDescriptionLimitPx;
    SearchPreview preview;
    preview.setResult("https://example.org/", isTitle ? utf8(text) : std::string(),
                      isTitle ? std::string() : utf8(text));
    const velloran::TSnippetFit &fit = isTitle ? preview.titleFit() : preview.descriptionFit();

    const double whole = layoutWidth(text, pixels);
    if (kernedAway)
        QVERIFY2(advancesAdded(text, pixels) > limit && whole <= limit, "kerning is what makes this row fit");
    if (browser > 0)
        QVERIFY2(qAbs(whole - browser) < 1, qPrintable(QString::number(whole)));
    // The preview lays the text out as a result shows it, its white space
    // stripped and collapsed, as the folder check measures it.
    text = QString::fromStdString(velloran::ResultLineText(
        utf8(text), isTitle ? velloran::ResultLine::Title : velloran::ResultLine::Description));
    const double shownWidth = layoutWidth(text, pixels);
    QCOMPARE(fit.cut, shownWidth > limit);
    if (!fit.cut) {
        QVERIFY2(qAbs(fit.width - shownWidth) < 0.01,
                 qPrintable(QStringLiteral("%1 / %2").arg(fit.width).arg(shownWidth)));
        QCOMPARE(QString::fromStdString(fit.shown), text);
        return;
    }
    // Cut: what is shown and the ellipsis fit, measured as the layout measures them.
    const QString shown = QString::fromStdString(fit.shown);
    QVERIFY(shown.endsWith(QChar(0x2026)));
    const QString kept = shown.chopped(1);
    QVERIFY(text.startsWith(kept));
    const double keptWidth = layoutWidth(kept, pixels) + layoutWidth(QStringLiteral("…"), pixels);
    QVERIFY2(qAbs(fit.width - keptWidth) < 0.01, qPrintable(QStringLiteral("%1 / %2").arg(fit.width).arg(keptWidth)));
    QVERIFY(fit.width <= limit);
    // Cut at a word break where there is one, else no character more would fit.
    if (text.contains(QLatin1Char(' ')))
        QCOMPARE(text.at(kept.size()), QLatin1Char(' '));
    else
        QVERIFY(layoutWidth(text.left(kept.size() + 1), pixels) + layoutWidth(QStringLiteral("…"), pixels) > limit);
}

void TestSearchPreview::theCounterSaysWhatItCounts()
{
    SearchPreview preview;
    preview.resize(preview.sizeHint());
    // A family and an accented letter: two characters, as a reader counts them.
    preview.setResult({},
                      "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"
                      "e\xCC\x81",
                      {});
    QVERIFY2(preview.titleCount().startsWith(QStringLiteral("2 characters, ")), qPrintable(preview.titleCount()));
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    const QPoint onCount(preview.width() - 60, 50);
    QHelpEvent help(QEvent::ToolTip, onCount, preview.mapToGlobal(onCount));
    QCoreApplication::sendEvent(&preview, &help);
    QTRY_VERIFY(QToolTip::isVisible());
    QVERIFY(QToolTip::text().contains(QStringLiteral("Characters as readers see them")));
    QVERIFY(QToolTip::text().contains(QStringLiteral("kerning")));
    QToolTip::hideText();
}

void TestSearchPreview::screenReadersHearEveryLine()
{
    SearchPreview preview;
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    const std::string longTitle = "Golf balls and tees for every player, from the first tee to the last green, "
                                  "at prices that please";
    preview.setResult("https://example.org/golf", longTitle, "We sell sporting goods.");
    QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(&preview);
    QVERIFY(reader);
    QCOMPARE(reader->text(QAccessible::Name), QStringLiteral("Search result preview"));
    QVERIFY(reader->role() != QAccessible::Client);
    const QString description = reader->text(QAccessible::Description);
    const QStringList lines = description.split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0], QStringLiteral("Address: https://example.org/golf (whole)"));
    QVERIFY2(lines[1].startsWith(QStringLiteral("Title: Golf balls")), qPrintable(lines[1]));
    QVERIFY2(lines[1].endsWith(QStringLiteral("… (%1 characters, past 600 px: cut)").arg(longTitle.size())),
             qPrintable(lines[1]));
    QVERIFY2(lines[2].startsWith(QStringLiteral("Description: We sell sporting goods. (23 characters, ")),
             qPrintable(lines[2]));
    QVERIFY(lines[2].endsWith(QStringLiteral(" of 920 px)")));

    // The same lines through the text interface, where readers move by line and word.
    QAccessibleTextInterface *text = reader->textInterface();
    QVERIFY(text);
    QCOMPARE(text->characterCount(), int(description.size()));
    QCOMPARE(text->text(0, text->characterCount()), description);
    int start = -1, end = -1;
    QCOMPARE(text->textAtOffset(lines[0].size() + 3, QAccessible::LineBoundary, &start, &end).trimmed(), lines[1]);

    // Empty fields are said to be empty, and a change reaches the reader.
    preview.setResult({}, {}, {});
    QVERIFY(reader->text(QAccessible::Description)
                .startsWith(QStringLiteral("Address: none (whole)\nTitle: none (0 characters")));
}

QTEST_MAIN(TestSearchPreview)
#include "tst_searchpreview.moc"
