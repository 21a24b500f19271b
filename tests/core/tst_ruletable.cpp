/*
 * Holds the rule table to its promises from two sides. Row by row it checks that the id is unique,
 * that looking a row up by id or by rule leads back to that same row, and that source and summary
 * can be printed. Then it runs sample heads through BuildAdvice and compares the rules that come
 * out with the rows flagged companion, so a flag too many fails as surely as one too few. The two
 * slots share nothing but the table and can run in any order.
 */
#include "advice.h"
#include "headtags.h"
#include "ruletable.h"

#include <QtTest>

#include <cstring>
#include <set>
#include <string>

using velloran::HeadTagId;
using velloran::KeyOf;
using velloran::Rule;
using velloran::RuleRowOf;
using velloran::RuleRows;
using velloran::TPageTags;
using velloran::TPreviewLimits;
using velloran::TRuleRow;

class TestRuleTable : public QObject
{
    Q_OBJECT

private slots:
    void idsAreOneEachAndFound();
    void companionRulesAreTheAdvice();
};

// Reports print the id and CI filters on it: two rows with one id, or a
// lookup that finds another row, would merge two rules in every report.
void TestRuleTable::idsAreOneEachAndFound()
{
    // Strings, not the rows' char pointers: a set of pointers would compare addresses and could
    // let two equal ids through.
    std::set<std::string> ids;
    for (const TRuleRow &row : RuleRows()) {
        QVERIFY2(ids.insert(row.id).second, row.id);
        // Addresses are compared, so a lookup that returns another row with the same contents
        // fails too.
        QCOMPARE(RuleRowOf(row.id), &row);
        QCOMPARE(&RuleRowOf(row.rule), &row);
        QVERIFY2(std::string(velloran::SourceAddress(row.source)).rfind("https://", 0) == 0, row.id);
        QVERIFY2(*row.summary && !std::strchr(row.summary, '\n'), row.id);
    }
    QCOMPARE(RuleRowOf("title-missing"), &RuleRowOf(Rule::TitleMissing));
    // "title" is only the beginning of "title-missing": an id matches whole or not at all, and an
    // unknown one gives null.
    QVERIFY(!RuleRowOf("title"));
    QVERIFY(!RuleRowOf(""));
}

// The companion column says which findings the head companion lists: the
// advice makes exactly those, and the site check the others.
void TestRuleTable::companionRulesAreTheAdvice()
{
    const auto tagsOf = [](std::initializer_list<std::pair<HeadTagId, const char *>> values) {
        TPageTags tags;
        for (const auto &[id, value] : values)
            tags.tags.push_back({KeyOf(id), value});
        return tags;
    };
    // The flags alone say that the limits are passed, so "T" and "D" can stay short and no text
    // has to be measured.
    TPreviewLimits past;
    past.titlePastLimit = true;
    past.descriptionPastLimit = true;
    // Values that exclude each other, such as the three of Refresh, need separate heads. A rule
    // newly flagged companion needs a head here that brings it out, or the last comparison fails.
    const std::pair<TPageTags, TPreviewLimits> heads[] = {
        {TPageTags(), TPreviewLimits()},
        {tagsOf({{HeadTagId::Title, "T"}, {HeadTagId::Description, "D"}}), past},
        {tagsOf({{HeadTagId::Robots, "noindex"},
                 {HeadTagId::Canonical, "page.html"},
                 {HeadTagId::OgImage, "image.png"},
                 {HeadTagId::ThemeColour, "no colour"},
                 {HeadTagId::Keywords, "tea"},
                 {HeadTagId::Language, "English"},
                 {HeadTagId::Revisit, "7 days"},
                 {HeadTagId::Author, "A"},
                 {HeadTagId::Rating, "general"},
                 {HeadTagId::Copyright, "C"},
                 {HeadTagId::Refresh, "5; url=other.html"},
                 {HeadTagId::PageEnter, "blendTrans(Duration=1)"}}),
         TPreviewLimits()},
        {tagsOf({{HeadTagId::Robots, "INDEX, FOLLOW"},
                 {HeadTagId::OgImageAlt, "A cup"},
                 {HeadTagId::TwitterCard, velloran::kCardLargeImage},
                 {HeadTagId::Refresh, "soon"}}),
         TPreviewLimits()},
        {tagsOf({{HeadTagId::Canonical, "https://example.org/a"}, {HeadTagId::Refresh, "0; url=/b"}}),
         TPreviewLimits()},
    };
    QStringList made;
    for (const auto &[tags, limits] : heads) {
        for (const velloran::TAdvice &advice : velloran::BuildAdvice(tags, limits)) {
            const TRuleRow *row = RuleRowOf(advice.rule);
            QVERIFY2(row, advice.rule.c_str());
            QVERIFY2(row->companion, advice.rule.c_str());
            // Several heads can bring out one rule, but the table has it once, so repeats are
            // dropped.
            if (!made.contains(QString::fromStdString(advice.rule)))
                made << QString::fromStdString(advice.rule);
        }
    }
    QStringList companion;
    for (const TRuleRow &row : RuleRows()) {
        if (row.companion)
            companion << QString::fromLatin1(row.id);
    }
    // Advice order and table order may differ; only membership counts.
    made.sort();
    companion.sort();
    QCOMPARE(made, companion);
}

QTEST_APPLESS_MAIN(TestRuleTable)
#include "tst_ruletable.moc"
