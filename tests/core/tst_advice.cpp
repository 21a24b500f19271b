/*
 * Checks the advice given about a page's head tags, and the small parsers such advice needs. Most
 * advice cases are table rows: wizard values are turned into tag lines, read back as a block, and
 * passed with the head values and preview limits to BuildAdvice. A finding is identified by its
 * place together with its source address, since one place can carry several findings and one
 * source can serve several places. Separate tests fix the order of the findings, the shape of
 * their sentences and the silence about an empty block. The remaining tables cover language names,
 * refresh delays and targets, and address handling.
 */
#include "advice.h"
#include "metatags.h"
#include "wizardblock.h"

#include <QtTest>

#include <climits>

using velloran::AdviceLevel;
using velloran::AdvicePlace;
using velloran::BuildAdvice;
using velloran::TAdvice;
using velloran::THeadTagValues;
using velloran::TMetaTagValues;
using velloran::TPreviewLimits;

// QTest::addColumn and QFETCH carry values through Qt's meta-type system, so these types have to
// be declared before they can be table columns.
Q_DECLARE_METATYPE(TMetaTagValues)
Q_DECLARE_METATYPE(THeadTagValues)
Q_DECLARE_METATYPE(TPreviewLimits)
Q_DECLARE_METATYPE(AdvicePlace)
Q_DECLARE_METATYPE(AdviceLevel)

namespace {

// These addresses are compared with a finding's source as whole strings. A change to a source in
// the advice code has to be matched here, or rows expecting the finding fail while rows expecting
// its absence pass without testing anything.
const char kKeywords[] = "https://developers.google.com/search/blog/2009/09/google-does-not-use-keywords-meta-tag";
const char kSpecialTags[] = "https://developers.google.com/search/docs/crawling-indexing/special-tags";
const char kSafeSearch[] = "https://developers.google.com/search/docs/crawling-indexing/safesearch";
const char kF40[] = "https://www.w3.org/WAI/WCAG22/Techniques/failures/F40";
const char kH76[] = "https://www.w3.org/WAI/WCAG22/Techniques/html/H76";
const char kRedirects[] = "https://developers.google.com/search/docs/crawling-indexing/301-redirects";
const char kRetired[] = "https://learn.microsoft.com/en-us/lifecycle/announcements/internet-explorer-11-end-of-support";
const char kRefreshSteps[] = "https://developer.mozilla.org/en-US/docs/Web/HTML/Element/meta/http-equiv";
const char kLang[] = "https://www.w3.org/International/questions/qa-html-language-declarations";
const char kTitle[] = "https://developers.google.com/search/docs/appearance/title-link";
const char kSnippet[] = "https://developers.google.com/search/docs/appearance/snippet";
const char kCanonical[] = "https://developers.google.com/search/docs/crawling-indexing/consolidate-duplicate-urls";
const char kOpenGraph[] = "https://ogp.me/";
const char kThemeColour[] = "https://developer.mozilla.org/en-US/docs/Web/HTML/Element/meta/name/theme-color";
const char kRobots[] = "https://developers.google.com/search/docs/crawling-indexing/robots-meta-tag";
const char kCard[] = "https://developer.x.com/en/docs/x-for-websites/cards/overview/summary-card-with-large-image";

// The wizard's block for the values, as the wizard writes it once edited.
velloran::TWizardBlock blockOf(const TMetaTagValues &values)
{
    // Going through the written lines means the tests judge what ends up in the block, not the raw
    // fields. A value that writes no line, such as a delay without an address, therefore raises
    // nothing.
    return velloran::ReadWizardBlock(velloran::BuildMetaTags(velloran::TMetaTagTemplates(), values));
}

// Values that raise none of the findings that depend on a value.
TMetaTagValues quietWizard()
{
    // The revisit-after and language notes still appear with these values, as their rows below
    // show. Robots is kept off its default and rating is kept at adult because other values there
    // raise notes.
    TMetaTagValues v;
    v.descriptionfield = "We sell sporting goods";
    v.robotsfield = "INDEX, NOFOLLOW";
    v.ratingfield = "adult";
    return v;
}

// The counterpart for the head block: addresses are absolute, and the image has a description. The
// card size stays at its default, which is the large card, so clearing the image alone is enough
// to raise the card note.
THeadTagValues quietHead()
{
    THeadTagValues v;
    v.title = "Sporting goods";
    v.canonical = "https://example.org/";
    v.image = "https://example.org/a.jpg";
    v.imagealt = "A ball";
    v.description = "We sell sporting goods";
    return v;
}

// Returns the first match, or null when there is none. The pointer refers into the given vector,
// so that vector must stay alive and unchanged while the pointer is used.
const TAdvice *find(const std::vector<TAdvice> &advice, AdvicePlace place, const QString &source)
{
    for (const TAdvice &finding : advice) {
        if (finding.place == place && QString::fromStdString(finding.source) == source)
            return &finding;
    }
    return nullptr;
}

// Lists the findings one per line, so that a failed check shows what was actually advised.
QString describe(const std::vector<TAdvice> &advice)
{
    QStringList lines;
    for (const TAdvice &finding : advice)
        lines << QString::fromStdString(velloran::PlaceName(finding.place) + ": " + finding.text);
    return lines.join('\n');
}

} // namespace

// QtTest runs the private slots as tests. A slot whose name ends in _data fills the table for the
// slot of the same name without that ending, which then runs once per row; the others run once.
class TestAdvice : public QObject
{
    Q_OBJECT

private slots:
    void finding_data();
    void finding();
    void defaultWizardValues();
    void beforeTheWizardsFirstEdit();
    void warningsComeFirst();
    void everyFindingIsOneSentenceWithAnHttpsSource();
    void languageCode_data();
    void languageCode();
    void refreshDelay_data();
    void refreshDelay();
    void absoluteAddress_data();
    void absoluteAddress();
    void refreshTarget_data();
    void refreshTarget();
    void resolveAddress_data();
    void resolveAddress();
};

// Rows change the quiet values in as few fields as possible, so that the finding looked for can be
// traced to that change. Streaming a struct into a row copies it, which is why one variable can be
// altered and reused for the next row.
void TestAdvice::finding_data()
{
    QTest::addColumn<TMetaTagValues>("wizard");
    QTest::addColumn<THeadTagValues>("head");
    QTest::addColumn<TPreviewLimits>("limits");
    QTest::addColumn<AdvicePlace>("place");
    // The source constants are plain character arrays; QtTest turns them into QString when they
    // are streamed into a row.
    QTest::addColumn<QString>("source");
    // Whether the finding is there, and at which level.
    QTest::addColumn<bool>("present");
    // Read only when the finding is expected. In rows with present set to false the level is just
    // a filler that completes the row.
    QTest::addColumn<AdviceLevel>("level");

    const TMetaTagValues w = quietWizard();
    const THeadTagValues h = quietHead();
    const TPreviewLimits fits;
    const auto note = AdviceLevel::Note;
    const auto warning = AdviceLevel::Warning;

    TMetaTagValues keywords = w;
    keywords.keywordsfield = "golf";
    QTest::newRow("keywords written") << keywords << h << fits << AdvicePlace::KeywordsPage << kKeywords << true << note;
    QTest::newRow("no keywords") << w << h << fits << AdvicePlace::KeywordsPage << kKeywords << false << note;

    QTest::newRow("revisit-after") << w << h << fits << AdvicePlace::RevisitPage << kSpecialTags << true << note;
    QTest::newRow("language tag") << w << h << fits << AdvicePlace::LanguagePage << kSpecialTags << true << note;
    TMetaTagValues author = w;
    author.authorfield = "John nobody";
    QTest::newRow("author") << author << h << fits << AdvicePlace::AuthorPage << kSpecialTags << true << note;
    QTest::newRow("no author") << w << h << fits << AdvicePlace::AuthorPage << kSpecialTags << false << note;
    TMetaTagValues copyright = w;
    copyright.copyrightfield = "(c) 2024";
    QTest::newRow("copyright") << copyright << h << fits << AdvicePlace::CopyrightPage << kSpecialTags << true << note;
    QTest::newRow("no copyright") << w << h << fits << AdvicePlace::CopyrightPage << kSpecialTags << false << note;

    TMetaTagValues robots = w;
    robots.robotsfield = "INDEX, FOLLOW";
    QTest::newRow("robots at the default") << robots << h << fits << AdvicePlace::RobotsPage << kSpecialTags << true << note;
    // The default has to be recognised by its meaning: small letters and a missing space after the
    // comma make no difference.
    robots.robotsfield = "index,follow";
    QTest::newRow("robots default in other spelling")
            << robots << h << fits << AdvicePlace::RobotsPage << kSpecialTags << true << note;
    // Setting indeximages to true keeps images out of the index, the reverse of what the name
    // suggests. The flag stays set on this variable, so a later row that needs it off has to start
    // from another copy.
    robots.indeximages = true;
    robots.robotsfield = "INDEX, FOLLOW";
    // With ", NOIMAGEINDEX" the line says something.
    QTest::newRow("robots with images kept out")
            << robots << h << fits << AdvicePlace::RobotsPage << kSpecialTags << false << note;
    QTest::newRow("robots not the default") << w << h << fits << AdvicePlace::RobotsPage << kSpecialTags << false << note;

    TMetaTagValues rating = w;
    rating.ratingfield = "Safe for kids";
    QTest::newRow("rating not adult") << rating << h << fits << AdvicePlace::RatingPage << kSafeSearch << true << note;
    // Both the capital and the surrounding spaces must be ignored, or this value would be reported
    // as not adult.
    rating.ratingfield = " Adult ";
    QTest::newRow("rating adult, any case") << rating << h << fits << AdvicePlace::RatingPage << kSafeSearch << false << note;

    TMetaTagValues refresh = w;
    // One refresh can raise several findings on the same page, told apart by their sources. A
    // delay of 5 gives the F40 warning and the note on server redirects, but not the H76 note,
    // which belongs to a delay of zero.
    refresh.refreshurl = "next.html";
    refresh.refreshtime = "5";
    QTest::newRow("refresh after a delay") << refresh << h << fits << AdvicePlace::RefreshPage << kF40 << true << warning;
    QTest::newRow("refresh: a server redirect is best")
            << refresh << h << fits << AdvicePlace::RefreshPage << kRedirects << true << note;
    QTest::newRow("refresh after a delay is no instant redirect")
            << refresh << h << fits << AdvicePlace::RefreshPage << kH76 << false << note;
    refresh.refreshtime = "0";
    QTest::newRow("refresh at once") << refresh << h << fits << AdvicePlace::RefreshPage << kH76 << true << note;
    QTest::newRow("refresh at once fails nothing") << refresh << h << fits << AdvicePlace::RefreshPage << kF40 << false << note;
    // Read as the number 12, so it counts as a real delay and not as an instant refresh, although
    // it begins with a zero.
    refresh.refreshtime = "0012";
    QTest::newRow("delay with leading zeros") << refresh << h << fits << AdvicePlace::RefreshPage << kF40 << true << warning;
    // An empty or negative delay is no valid number, so the finding is that the refresh will not
    // happen at all, under a different source from the delay warning.
    refresh.refreshtime = "";
    QTest::newRow("empty delay: browsers ignore the refresh")
            << refresh << h << fits << AdvicePlace::RefreshPage << kRefreshSteps << true << warning;
    refresh.refreshtime = "-5";
    QTest::newRow("negative delay: browsers ignore the refresh")
            << refresh << h << fits << AdvicePlace::RefreshPage << kRefreshSteps << true << warning;
    TMetaTagValues noUrl = w;
    noUrl.refreshtime = "5";
    QTest::newRow("a delay without an address writes nothing")
            << noUrl << h << fits << AdvicePlace::RefreshPage << kF40 << false << note;

    TMetaTagValues transitions = w;
    transitions.transenabled = true;
    transitions.transexit = "23 - Random";
    // The index is one above the number in the text, because index 0 is the entry "Select a
    // transition". Number 23 therefore sits at index 24.
    transitions.transexitindex = 24;
    QTest::newRow("transitions: retired browser")
            << transitions << h << fits << AdvicePlace::TransitionsPage << kRetired << true << note;
    QTest::newRow("transitions: not read by Google")
            << transitions << h << fits << AdvicePlace::TransitionsPage << kSpecialTags << true << note;
    // The chosen transition is left in place, which shows that the tick box alone silences the
    // finding.
    transitions.transenabled = false;
    QTest::newRow("transitions unticked")
            << transitions << h << fits << AdvicePlace::TransitionsPage << kRetired << false << note;
    transitions.transenabled = true;
    transitions.transexit = "Select a transition";
    transitions.transexitindex = 0;
    QTest::newRow("ticked but none chosen")
            << transitions << h << fits << AdvicePlace::TransitionsPage << kRetired << false << note;
    // Index -1 marks text that matches no entry of the list. The exit transition is still at index
    // 0 from the step before, so neither side names a transition and the finding must stay away.
    transitions.transent = "Box";
    transitions.transentindex = -1;
    QTest::newRow("typed text naming no transition")
            << transitions << h << fits << AdvicePlace::TransitionsPage << kRetired << false << note;

    THeadTagValues noTitle = h;
    noTitle.title.clear();
    QTest::newRow("no title") << w << noTitle << fits << AdvicePlace::TitleField << kTitle << true << warning;
    // The limits arrive as ready-made flags. The title is still the short one from the quiet
    // values, so the note follows from the flag alone and not from a length measured in
    // BuildAdvice.
    TPreviewLimits titlePast;
    titlePast.titlePastLimit = true;
    QTest::newRow("title past the limit") << w << h << titlePast << AdvicePlace::TitleField << kTitle << true << note;
    QTest::newRow("title fits") << w << h << fits << AdvicePlace::TitleField << kTitle << false << note;

    TMetaTagValues noDescription = w;
    noDescription.descriptionfield.clear();
    QTest::newRow("no description")
            << noDescription << h << fits << AdvicePlace::DescriptionPage << kSnippet << true << warning;
    TPreviewLimits descriptionPast;
    descriptionPast.descriptionPastLimit = true;
    QTest::newRow("description past the limit")
            << w << h << descriptionPast << AdvicePlace::DescriptionPage << kSnippet << true << note;

    THeadTagValues relative = h;
    relative.canonical = "/golf.html";
    QTest::newRow("relative canonical") << w << relative << fits << AdvicePlace::CanonicalField << kCanonical << true << warning;
    // An absolute address with another scheme is as unusable here as a relative one, so both raise
    // the same warning. Clearing the field afterwards raises nothing, since a canonical address is
    // optional.
    relative.canonical = "ftp://example.org/";
    QTest::newRow("canonical not http") << w << relative << fits << AdvicePlace::CanonicalField << kCanonical << true << warning;
    relative.canonical.clear();
    QTest::newRow("no canonical") << w << relative << fits << AdvicePlace::CanonicalField << kCanonical << false << note;

    THeadTagValues image = h;
    image.image = "ball.jpg";
    QTest::newRow("relative image") << w << image << fits << AdvicePlace::ImageField << kOpenGraph << true << warning;
    image.image = "HTTPS://EXAMPLE.ORG/A.JPG";
    QTest::newRow("scheme in capitals") << w << image << fits << AdvicePlace::ImageField << kOpenGraph << false << note;
    // The image is still the absolute one in capitals, so the missing description is the one thing
    // wrong with it. Once the image is cleared too, there is nothing left to describe.
    image.imagealt.clear();
    QTest::newRow("image without a description")
            << w << image << fits << AdvicePlace::ImageAltField << kOpenGraph << true << note;
    image.image.clear();
    QTest::newRow("no image, no description asked")
            << w << image << fits << AdvicePlace::ImageAltField << kOpenGraph << false << note;

    THeadTagValues colour = h;
    // Too few digits for a hex colour, which needs 3, 4, 6 or 8 of them.
    colour.themecolour = "#12";
    QTest::newRow("theme colour cut short")
            << w << colour << fits << AdvicePlace::ThemeColourField << kThemeColour << true << warning;
    colour.themecolour = "#33669G";
    QTest::newRow("theme colour not hex")
            << w << colour << fits << AdvicePlace::ThemeColourField << kThemeColour << true << warning;
    colour.themecolour = "#336699";
    QTest::newRow("theme colour fine") << w << colour << fits << AdvicePlace::ThemeColourField << kThemeColour << false << note;
    colour.themecolour = "rebeccapurple";
    QTest::newRow("a colour name is left to the browser")
            << w << colour << fits << AdvicePlace::ThemeColourField << kThemeColour << false << note;
    // These range from unknown words and markup to near misses: the last one mixes a comma with a
    // space as separators. addRow formats the value into the row name, so a failure tells which
    // one it was.
    for (const char *unread : {"bogus", "\"><script>alert(1)</script>", "#GGGGGG", "currentcolor", "rgb(1, 2 3)"}) {
        colour.themecolour = unread;
        QTest::addRow("theme colour browsers cannot read: %s", unread)
                << w << colour << fits << AdvicePlace::ThemeColourField << kThemeColour << true << warning;
    }
    // Covers the space-separated and comma-separated function forms, a keyword, and a short hex
    // colour with spaces around it. The blank entry counts as no colour given, so there is nothing
    // to warn about.
    for (const char *read : {"rgb(51 102 153 / 50%)", "hsla(210, 50%, 40%, 1)", "transparent", " #369 ", "  "}) {
        colour.themecolour = read;
        QTest::addRow("theme colour browsers read: '%s'", read)
                << w << colour << fits << AdvicePlace::ThemeColourField << kThemeColour << false << note;
    }

    // White space alone is no value, in either block.
    THeadTagValues blankTitle = h;
    blankTitle.title = " \t\r\n ";
    QTest::newRow("a title of white space")
            << w << blankTitle << fits << AdvicePlace::TitleField << kTitle << true << warning;
    // Control characters count as blank too, so this title gets the same warning as an empty one.
    blankTitle.title = "\x01 \x7f";
    QTest::newRow("a title of controls")
            << w << blankTitle << fits << AdvicePlace::TitleField << kTitle << true << warning;
    TMetaTagValues blankDescription = w;
    blankDescription.descriptionfield = "   ";
    QTest::newRow("a description of white space")
            << blankDescription << h << fits << AdvicePlace::DescriptionPage << kSnippet << true << warning;
    // References are decoded before the text is judged, and &nbsp is understood without its
    // semicolon. A no-break space is not counted as white space here, so this description exists
    // and no warning is due.
    blankDescription.descriptionfield = "&#32;&nbsp";
    QTest::newRow("a description of a space and a no-break space, as references")
            << blankDescription << h << fits << AdvicePlace::DescriptionPage << kSnippet << false << warning;
    // This one decodes to a space and a tab, both white space, so the description counts as
    // missing.
    blankDescription.descriptionfield = "&#32;&Tab;";
    QTest::newRow("a description of white space as references")
            << blankDescription << h << fits << AdvicePlace::DescriptionPage << kSnippet << true << warning;
    THeadTagValues spacedCanonical = h;
    // White space around the address is forgiven here, whereas IsAbsoluteHttpAddress itself
    // refuses a leading space. The value therefore has to be trimmed before a check that strict.
    spacedCanonical.canonical = "  https://example.org/ \n";
    QTest::newRow("canonical with white space around")
            << w << spacedCanonical << fits << AdvicePlace::CanonicalField << kCanonical << false << note;

    // The robots tag asks to stay out of search results.
    TMetaTagValues noindex = w;
    // The word counts wherever it stands in the comma-separated list, in any case, and also when a
    // permissive word comes before it. "none" means noindex and nofollow together. In the last
    // value &#73; is the letter I, so it reads NOINDEX once decoded.
    for (const char *robots : {"NOINDEX, FOLLOW", "noindex,nofollow", "INDEX, FOLLOW, NOINDEX", " none ",
                               "NO&#73;NDEX, FOLLOW"}) {
        noindex.robotsfield = robots;
        QTest::addRow("robots: %s", robots)
                << noindex << h << fits << AdvicePlace::RobotsPage << kRobots << true << warning;
    }
    // Whole words are compared: NOINDEXED contains NOINDEX as text, but is not that word and must
    // not raise the warning.
    for (const char *robots : {"INDEX, FOLLOW", "INDEX, NOFOLLOW", "NOINDEXED", "NOIMAGEINDEX", "all"}) {
        noindex.robotsfield = robots;
        QTest::addRow("robots: %s", robots)
                << noindex << h << fits << AdvicePlace::RobotsPage << kRobots << false << warning;
    }
    noindex.robotsfield = "INDEX, FOLLOW";
    // This adds NOIMAGEINDEX to the written line, which concerns images alone and must not be
    // taken for a request to keep the page out.
    noindex.indeximages = true;
    QTest::newRow("robots: images kept out")
            << noindex << h << fits << AdvicePlace::RobotsPage << kRobots << false << warning;

    // A refresh elsewhere than the canonical address.
    TMetaTagValues away = w;
    away.refreshtime = "0";
    // Captures by reference and sets the target on the shared wizard values, so a row uses
    // whatever refreshtime holds at the moment of the call. The delay has to be set before the
    // calls that depend on it.
    const auto redirect = [&](const char *name, const char *target, const char *canonical, bool present) {
        away.refreshurl = target;
        THeadTagValues head = h;
        head.canonical = canonical;
        QTest::newRow(name) << away << head << fits << AdvicePlace::RefreshPage << kCanonical << present << warning;
    };
    redirect("refresh to another page", "https://example.org/new", "https://example.org/old", true);
    redirect("refresh to another site", "https://example.com/", "https://example.org/", true);
    redirect("refresh, relative, elsewhere", "new.html", "https://example.org/dir/old.html", true);
    redirect("refresh, relative, to its directory", "./", "https://example.org/dir/old.html", true);
    redirect("refresh to the canonical address", "https://example.org/a?b=1", "https://example.org/a?b=1", false);
    // From here on both sides name the same address once normalised. Scheme and host ignore case,
    // b/../a shrinks to /a, and a bare host gains the path "/", so plain string comparison would
    // warn wrongly.
    redirect("refresh to it in other capitals", "HTTPS://EXAMPLE.ORG/a", "https://example.org/a", false);
    redirect("refresh to it, relative", "/a", "https://example.org/a", false);
    redirect("refresh to it through dot segments", "b/../a", "https://example.org/a", false);
    redirect("refresh to it, host without a path", "https://example.org/", "https://example.org", false);
    redirect("refresh to it, written with a reference", "https://example.org/?a=1&amp;b=2",
             "https://example.org/?a=1&b=2", false);
    // Without an absolute canonical address there is nothing to compare the target with, so an
    // empty or relative one raises no warning of this kind.
    redirect("refresh without a canonical address", "https://example.org/new", "", false);
    redirect("refresh beside a relative canonical address", "https://example.org/new", "/old", false);
    // The word is not a number, so the refresh would not take place and its target does not
    // matter.
    away.refreshtime = "soon";
    redirect("a refresh browsers ignore", "https://example.org/new", "https://example.org/old", false);

    // Choices that have no effect.
    THeadTagValues altAlone = h;
    // The description from the quiet values remains, now without an image to belong to. This is
    // the same place, source and level as the missing description above; only the situation
    // differs.
    altAlone.image.clear();
    QTest::newRow("image description without an image")
            << w << altAlone << fits << AdvicePlace::ImageAltField << kOpenGraph << true << note;
    altAlone.imagealt = "  ";
    QTest::newRow("white space for an image description without an image")
            << w << altAlone << fits << AdvicePlace::ImageAltField << kOpenGraph << false << note;
    THeadTagValues card = h;
    card.image.clear();
    QTest::newRow("large card without an image")
            << w << card << fits << AdvicePlace::ImageField << kCard << true << note;
    // The note depends on the card size: the summary card gets by without an image.
    card.cardsize = velloran::kCardSummary;
    QTest::newRow("summary card without an image")
            << w << card << fits << AdvicePlace::ImageField << kCard << false << note;
    // Starting again from the quiet head restores both the image and the default large card.
    card = h;
    QTest::newRow("large card with an image") << w << card << fits << AdvicePlace::ImageField << kCard << false << note;
}

void TestAdvice::finding()
{
    QFETCH(TMetaTagValues, wizard);
    QFETCH(THeadTagValues, head);
    QFETCH(TPreviewLimits, limits);
    QFETCH(AdvicePlace, place);
    QFETCH(QString, source);
    QFETCH(bool, present);
    QFETCH(AdviceLevel, level);
    // The vector is kept in a variable because found points into it.
    const std::vector<TAdvice> advice = BuildAdvice(blockOf(wizard), head, limits);
    const TAdvice *found = find(advice, place, source);
    QVERIFY2(bool(found) == present, qPrintable(describe(advice)));
    // A null result is correct for rows that expect no finding, and there is then no level to
    // compare.
    if (found)
        QCOMPARE(found->level, level);
}

void TestAdvice::defaultWizardValues()
{
    // The wizard's block at its first edit, every value still at its default,
    // and the companion as it opens.
    const std::vector<TAdvice> advice = BuildAdvice(blockOf(TMetaTagValues()), THeadTagValues(), TPreviewLimits());
    // The order is part of the check: the two warnings come first, then the notes.
    const std::vector<std::pair<AdvicePlace, QString>> expected = {
            {AdvicePlace::TitleField, kTitle},         {AdvicePlace::DescriptionPage, kSnippet},
            {AdvicePlace::ImageField, kCard},
            {AdvicePlace::LanguagePage, kSpecialTags}, {AdvicePlace::LanguagePage, kLang},
            {AdvicePlace::RobotsPage, kSpecialTags},   {AdvicePlace::RevisitPage, kSpecialTags},
            {AdvicePlace::RatingPage, kSafeSearch},
    };
    // Compared first because the loop indexes both lists with the same counter; a longer advice
    // list would read past the end of expected.
    QVERIFY2(advice.size() == expected.size(), qPrintable(describe(advice)));
    for (std::size_t i = 0; i < advice.size(); ++i) {
        QCOMPARE(advice[i].place, expected[i].first);
        QCOMPARE(QString::fromStdString(advice[i].source), expected[i].second);
    }
    // Index 4 is the language note with the kLang source, as the loop has just confirmed. Its text
    // must offer the code that belongs to the default language.
    QVERIFY(advice[4].text.find("<html lang=\"en\">") != std::string::npos);
}

void TestAdvice::beforeTheWizardsFirstEdit()
{
    // The wizard's block is empty until its first edit: nothing is said about
    // its language, robots, revisit-after or rating lines, which are not there.
    // That it has no description is true, and said.
    const std::vector<TAdvice> advice = BuildAdvice(velloran::TWizardBlock(), THeadTagValues(), TPreviewLimits());
    for (const TAdvice &finding : advice) {
        // IsWizardPage separates findings about the wizard's block from those about head fields.
        // The latter are allowed here, since the head values are empty as well.
        QVERIFY2(!velloran::IsWizardPage(finding.place) || finding.place == AdvicePlace::DescriptionPage,
                 qPrintable(describe(advice)));
    }
    QVERIFY(find(advice, AdvicePlace::DescriptionPage, kSnippet));
    QVERIFY(find(advice, AdvicePlace::TitleField, kTitle));

    // Lines of another shape than the wizard's are no lines of its.
    const velloran::TWizardBlock odd = velloran::ReadWizardBlock(
            {"", "<meta charset=\"utf-8\">", "<META name=\"robots\"", "robots", "<p>NOINDEX</p>"});
    QVERIFY(odd.tags.empty());
}

void TestAdvice::warningsComeFirst()
{
    TMetaTagValues wizard;
    wizard.keywordsfield = "golf";
    wizard.refreshurl = "next.html";
    wizard.refreshtime = "3";
    THeadTagValues head;
    // A relative canonical address adds a warning from the head block to the one from the wizard's
    // refresh, while the remaining defaults supply notes. Both levels are therefore present and
    // from both blocks.
    head.canonical = "golf.html";
    const std::vector<TAdvice> advice = BuildAdvice(blockOf(wizard), head, TPreviewLimits());
    bool notesBegun = false;
    for (const TAdvice &finding : advice) {
        // Once a note has been seen the flag stays set, so any warning after it fails the check.
        notesBegun = notesBegun || finding.level == AdviceLevel::Note;
        QVERIFY2(!(notesBegun && finding.level == AdviceLevel::Warning), qPrintable(describe(advice)));
    }
    // Makes sure the refresh warning was raised; on a list without warnings the loop above would
    // pass and prove nothing.
    QVERIFY(find(advice, AdvicePlace::RefreshPage, kF40));
}

void TestAdvice::everyFindingIsOneSentenceWithAnHttpsSource()
{
    // Everything at once, and a megabyte in each text: sentences stay short.
    const std::string huge(1024 * 1024, 'x');
    TMetaTagValues wizard;
    wizard.keywordsfield = wizard.authorfield = wizard.copyrightfield = wizard.refreshurl = huge;
    wizard.languagefield = wizard.ratingfield = huge;
    wizard.transenabled = true;
    wizard.transent = "0 - Box in";
    wizard.transentindex = 1;
    wizard.robotsfield = "NOINDEX, " + huge;
    THeadTagValues head;
    // With the leading # the text is neither an absolute address nor a readable colour, so one
    // value breaks three fields at once.
    head.canonical = head.image = head.themecolour = "#" + huge;
    TPreviewLimits limits;
    limits.titlePastLimit = limits.descriptionPastLimit = true;
    std::vector<TAdvice> advice = BuildAdvice(blockOf(wizard), head, limits);
    // A lower bound guards the checks below: with few findings they would pass while covering
    // little.
    QVERIFY(advice.size() >= 15);
    // And the findings those values cannot raise together.
    wizard.refreshtime = "0";
    // The comparison with the canonical address needs an absolute one on both sides, which the
    // first set did not have. Here the paths differ. The description without an image and the
    // large card without an image also need the image empty.
    wizard.refreshurl = "https://example.org/" + huge;
    head = THeadTagValues();
    head.canonical = "https://example.org/";
    head.imagealt = huge;
    for (TAdvice &finding : BuildAdvice(blockOf(wizard), head, limits))
        advice.push_back(std::move(finding));
    // These confirm that the second set raised what it was meant to, and that the NOINDEX warning
    // is there, so the loop below really inspects their sentences.
    QVERIFY(find(advice, AdvicePlace::RefreshPage, kCanonical));
    QVERIFY(find(advice, AdvicePlace::ImageAltField, kOpenGraph));
    QVERIFY(find(advice, AdvicePlace::ImageField, kCard));
    QVERIFY(find(advice, AdvicePlace::RobotsPage, kRobots));
    for (const TAdvice &finding : advice) {
        const QString text = QString::fromStdString(finding.text);
        // The bound of 200 characters shows that no megabyte value was copied whole into a
        // sentence. A full stop followed by a space would mean a second sentence.
        QVERIFY2(text.size() < 200 && text.endsWith('.') && text.count(QStringLiteral(". ")) == 0, qPrintable(text));
        QVERIFY(QString::fromStdString(finding.source).startsWith(QStringLiteral("https://")));
        QVERIFY(!velloran::PlaceName(finding.place).empty());
    }
}

void TestAdvice::languageCode_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("code");
    // Pairs of a language name and the code expected for it. The name doubles as the row name, so
    // it must stay distinct within the list.
    const char *const list[][2] = {
            {"Bulgarian", "bg"}, {"Catalan", "ca"},    {"Chinese", "zh"},    {"Croatian", "hr"},
            {"Czech", "cs"},     {"Danish", "da"},     {"Dutch", "nl"},      {"English", "en"},
            {"Estonian", "et"},  {"Finnish", "fi"},    {"French", "fr"},     {"German", "de"},
            {"Greek", "el"},     {"Hebrew", "he"},     {"Hungarian", "hu"},  {"Icelandic", "is"},
            {"Indonesian", "id"}, {"Italian", "it"},   {"Japanese", "ja"},   {"Korean", "ko"},
            {"Latvian", "lv"},   {"Lithuanian", "lt"}, {"Norwegian", "no"},  {"Polish", "pl"},
            {"Portuguese", "pt"}, {"Romanian", "ro"},  {"Russian", "ru"},    {"Serbian", "sr"},
            {"Slovenian", "sl"}, {"Spanish", "es"},    {"Swedish", "sv"},    {"Turkish", "tr"},
    };
    for (const auto &entry : list)
        QTest::newRow(entry[0]) << entry[0] << entry[1];
    QTest::newRow("typed in small letters, as completion keeps them") << "french" << "fr";
    QTest::newRow("spaces around") << "  Finnish " << "fi";
    // An unknown name gives an empty code instead of a guess. The next row does the same for
    // "Fin", which must not be completed to Finnish.
    QTest::newRow("a language not in the list") << "Welsh" << "";
    QTest::newRow("a prefix is no language") << "Fin" << "";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("a pasted megabyte") << QString(1024 * 1024, 'a') << "";
}

void TestAdvice::languageCode()
{
    QFETCH(QString, language);
    QFETCH(QString, code);
    QCOMPARE(QString::fromStdString(velloran::LanguageCode(language.toStdString())), code);
}

void TestAdvice::refreshDelay_data()
{
    QTest::addColumn<QString>("delay");
    // The streamed values must have exactly the column's type, hence the LL suffixes and the cast
    // of LLONG_MAX. The value -1 stands for a delay that cannot be read, which keeps it apart from
    // a real zero.
    QTest::addColumn<qlonglong>("seconds");
    QTest::newRow("zero") << "0" << 0LL;
    QTest::newRow("five") << "5" << 5LL;
    QTest::newRow("leading zeros") << "0012" << 12LL;
    QTest::newRow("leading space") << " 7" << 7LL;
    // The fraction is cut off, not rounded: 3.9 gives 3, and .5 gives 0 although no digit stands
    // before the dot.
    QTest::newRow("fraction ignored") << "3.9" << 3LL;
    QTest::newRow("a dot alone is zero") << ".5" << 0LL;
    QTest::newRow("trailing space") << "4 " << 4LL;
    // A number too large for the type stops at the maximum instead of wrapping round to a small or
    // negative delay.
    QTest::newRow("huge") << "99999999999999999999999" << qlonglong(LLONG_MAX);
    QTest::newRow("empty") << "" << -1LL;
    QTest::newRow("negative") << "-5" << -1LL;
    // Signs are not accepted, not even a plus, and neither are letters after the digits; such
    // input is refused as a whole and not read up to the first bad character.
    QTest::newRow("plus sign") << "+5" << -1LL;
    QTest::newRow("letters after the digits") << "5abc" << -1LL;
    QTest::newRow("letters") << "abc" << -1LL;
}

void TestAdvice::refreshDelay()
{
    QFETCH(QString, delay);
    QFETCH(qlonglong, seconds);
    QCOMPARE(velloran::RefreshDelaySeconds(delay.toStdString()), seconds);
}

void TestAdvice::absoluteAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("absolute");
    QTest::newRow("https") << "https://example.org/page" << true;
    QTest::newRow("http, host only") << "http://example.org" << true;
    QTest::newRow("capitals") << "HTTPS://Example.org/" << true;
    QTest::newRow("query at once") << "https://example.org?a=1" << true;
    QTest::newRow("relative") << "page.html" << false;
    QTest::newRow("root-relative") << "/page.html" << false;
    // Such an address takes its scheme from the page around it, so it is not absolute by itself.
    QTest::newRow("scheme-relative") << "//example.org/page" << false;
    // The third slash starts the path at once, leaving the host empty; the scheme alone is not
    // enough.
    QTest::newRow("no host") << "https:///page" << false;
    QTest::newRow("other scheme") << "ftp://example.org/" << false;
    QTest::newRow("a space") << "https://example.org/a b" << false;
    QTest::newRow("leading space") << " https://example.org/" << false;
    QTest::newRow("empty") << "" << false;
}

void TestAdvice::absoluteAddress()
{
    QFETCH(QString, address);
    QFETCH(bool, absolute);
    QCOMPARE(velloran::IsAbsoluteHttpAddress(address.toStdString()), absolute);
}

void TestAdvice::refreshTarget_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("target");
    QTest::newRow("as the wizard writes it") << "0;URL=https://example.org/" << "https://example.org/";
    QTest::newRow("small letters and spaces") << " 5 ; url = next.html " << "next.html";
    QTest::newRow("a comma") << "0,URL=next.html" << "next.html";
    QTest::newRow("no URL=") << "0; next.html" << "next.html";
    // The closing quote ends the address, so " rest" is dropped. When the closing quote is
    // missing, as in the next row, the address runs to the end of the text.
    QTest::newRow("in quotes") << "0;URL='next.html' rest" << "next.html";
    QTest::newRow("in double quotes, unclosed") << "0;URL=\"next.html" << "next.html";
    QTest::newRow("a fraction") << "1.5;URL=a" << "a";
    // Only a complete "url=" is removed. Here the third letter differs, so the whole remainder is
    // the address, including "URN=".
    QTest::newRow("a word starting like url") << "0;URN=a" << "URN=a";
    QTest::newRow("no address") << "0;URL=" << "";
    QTest::newRow("delay alone") << "5" << "";
    QTest::newRow("mixed case, no spaces") << "5;uRl=next.html" << "next.html";
    QTest::newRow("single quotes, small letters") << "5; url='next.html'" << "next.html";
    QTest::newRow("double quotes") << "5; url=\"next.html\"" << "next.html";
    QTest::newRow("a comma and a space") << "5, url=next.html" << "next.html";
}

void TestAdvice::refreshTarget()
{
    QFETCH(QString, content);
    QFETCH(QString, target);
    QCOMPARE(QString::fromStdString(velloran::RefreshTarget(content.toStdString())), target);
}

void TestAdvice::resolveAddress_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("reference");
    QTest::addColumn<QString>("resolved");
    // Has capitals in the host, a directory, a query and a fragment, so the rows can show which
    // parts are kept. The host comes out in small letters, and the base's own fragment is never
    // carried over.
    const QString base = "https://Example.org/dir/page.html?q=1#top";
    QTest::newRow("absolute") << base << "HTTP://Other.org/X" << "http://other.org/X";
    QTest::newRow("scheme-relative") << base << "//other.org/x" << "https://other.org/x";
    QTest::newRow("root-relative") << base << "/x/y" << "https://example.org/x/y";
    QTest::newRow("relative") << base << "next.html" << "https://example.org/dir/next.html";
    // Worked from /dir/: the first .. leads to the root, a/ is entered, the single dot changes
    // nothing, b/ is entered and left again, and c gives /a/c.
    QTest::newRow("dot segments") << base << "../a/./b/../c" << "https://example.org/a/c";
    // The path is one directory deep, so the surplus .. segments are dropped at the root.
    QTest::newRow("above the root") << base << "../../../x" << "https://example.org/x";
    // A query alone keeps the page and replaces its query, while a fragment alone keeps the query
    // too.
    QTest::newRow("query") << base << "?r=2" << "https://example.org/dir/page.html?r=2";
    QTest::newRow("fragment") << base << "#end" << "https://example.org/dir/page.html?q=1#end";
    QTest::newRow("empty") << base << "" << "https://example.org/dir/page.html?q=1";
    QTest::newRow("host alone gets a path") << base << "https://example.org" << "https://example.org/";
    QTest::newRow("relative to a host alone") << "https://example.org" << "a" << "https://example.org/a";
    // Nothing can be resolved against such a base, so the reference comes back as it was given.
    QTest::newRow("a base that is no address") << "page.html" << "a" << "a";
}

void TestAdvice::resolveAddress()
{
    QFETCH(QString, base);
    QFETCH(QString, reference);
    QFETCH(QString, resolved);
    QCOMPARE(QString::fromStdString(velloran::ResolveAddress(base.toStdString(), reference.toStdString())), resolved);
}

// Supplies a main function without an application object, which suffices because these tests use
// neither an event loop nor widgets. The .moc file is included below because the Q_OBJECT class is
// defined in this source file and not in a header.
QTEST_APPLESS_MAIN(TestAdvice)
#include "tst_advice.moc"
