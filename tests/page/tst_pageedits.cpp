/*
 * Checks how title and meta tags are computed from form values and how two such sets of tags
 * become a list of edits. The first two tests pass a generated meta block and head values to
 * PageTagsFor and look tags up by kind and name. The other two write the before and after sets by
 * hand and give them to PageEditsBetween along with a page that ReadPage has parsed, because what
 * the page holds can decide whether an edit is made.
 */
#include "metatags.h"
#include "pageedits.h"

#include <QtTest>

using velloran::PageTagKind;
using velloran::TPageTagKey;

namespace {

// Gives one string per tag, as kind number, colon, name, equals sign and value. The tests use it
// only for the messages of failed checks.
QStringList tagsOf(const velloran::TPageTags &tags)
{
    QStringList out;
    for (const auto &[key, value] : tags.tags)
        out.append(QStringLiteral("%1:%2=%3")
                       .arg(int(key.kind))
                       .arg(QString::fromStdString(key.name), QString::fromStdString(value)));
    return out;
}

QStringList editsOf(const std::vector<velloran::TPageEdit> &edits)
{
    QStringList out;
    for (const velloran::TPageEdit &edit : edits)
        out.append(
            QString::fromStdString(edit.key.name)
            + (edit.remove ? QStringLiteral(" removed") : QStringLiteral("=") + QString::fromStdString(edit.value)));
    return out;
}

// The templates are default-constructed, so the block varies only with the values a test sets.
std::vector<std::string> wizardBlock(const velloran::TMetaTagValues &values)
{
    return velloran::BuildMetaTags(velloran::TMetaTagTemplates(), values);
}

} // namespace

class TestPageEdits : public QObject
{
    Q_OBJECT

private slots:
    void theWizardsBlockIsReadAsBrowsersReadIt();
    void theCompanionsValuesFollowItsOwnBlock();
    void onlyWhatChangedIsEdited();
    void followingTagsMoveOnlyInStep_data();
    void followingTagsMoveOnlyInStep();
};

void TestPageEdits::theWizardsBlockIsReadAsBrowsersReadIt()
{
    velloran::TMetaTagValues values;
    values.keywordsfield = "golf &amp; \"tees\"";
    values.languagefield.clear();
    values.refreshurl = "next.html";
    values.refreshtime = "5";
    values.transenabled = true;
    // The entry at index 4 comes out as Transition=3 below, so the place in the list is not the
    // number in the tag. Entry and index are set to match.
    values.transent = velloran::TransitionEntries()[4];
    values.transentindex = 4;
    velloran::THeadTagValues head;
    // With these left at their defaults a viewport and a twitter:card tag would be added, as the
    // next test shows.
    head.viewport = false;
    head.contenttype.clear();
    head.cardsize.clear();
    const velloran::TPageTags tags = velloran::PageTagsFor(wizardBlock(values), head);
    // The refresh and the transition are http-equiv; an empty language is no tag.
    QVERIFY2(tags.find({PageTagKind::HttpEquiv, "refresh"}), qPrintable(tagsOf(tags).join('\n')));
    QCOMPARE(*tags.find({PageTagKind::HttpEquiv, "refresh"}), std::string("5;URL=next.html"));
    QCOMPARE(*tags.find({PageTagKind::HttpEquiv, "page-enter"}),
             std::string("revealTrans(Transition=3,Duration=1.000)"));
    QCOMPARE(*tags.find({PageTagKind::MetaName, "keywords"}), std::string("golf & \"tees\""));
    QVERIFY(!tags.find({PageTagKind::MetaName, "language"}));
    QVERIFY(tags.find({PageTagKind::MetaName, "robots"}));
}

void TestPageEdits::theCompanionsValuesFollowItsOwnBlock()
{
    velloran::TMetaTagValues values;
    // The outer spaces and the entity are there on purpose: og:description must come out trimmed
    // and decoded, as "Balls & tees".
    values.descriptionfield = "  Balls &amp; tees ";
    velloran::THeadTagValues head;
    head.title = " Golf ";
    head.canonical = "https://example.org/";
    // There is no image, so its description must yield no og:image:alt tag; likewise the unusable
    // colour below must yield no theme-color.
    head.imagealt = "no image to describe";
    head.themecolour = "not a colour";
    head.description = "ignored: the block's description is the one";
    const velloran::TPageTags tags = velloran::PageTagsFor(wizardBlock(values), head);
    QCOMPARE(*tags.find({PageTagKind::Title, ""}), std::string("Golf"));
    QCOMPARE(*tags.find({PageTagKind::Property, "og:title"}), std::string("Golf"));
    QCOMPARE(*tags.find({PageTagKind::Property, "og:url"}), std::string("https://example.org/"));
    QCOMPARE(*tags.find({PageTagKind::Property, "og:description"}), std::string("Balls & tees"));
    QCOMPARE(*tags.find({PageTagKind::MetaName, "viewport"}), std::string("width=device-width, initial-scale=1"));
    QCOMPARE(*tags.find({PageTagKind::MetaName, "twitter:card"}), std::string("summary_large_image"));
    QVERIFY2(!tags.find({PageTagKind::Property, "og:image:alt"}), qPrintable(tagsOf(tags).join('\n')));
    QVERIFY(!tags.find({PageTagKind::MetaName, "theme-color"}));
    QVERIFY(!tags.find({PageTagKind::Charset, ""}));
}

void TestPageEdits::onlyWhatChangedIsEdited()
{
    velloran::TPageTags before, after;
    before.tags = {{{PageTagKind::MetaName, "keywords"}, "a"},
                   {{PageTagKind::MetaName, "author"}, "b"},
                   {{PageTagKind::Title, ""}, "t"}};
    after.tags = {{{PageTagKind::MetaName, "keywords"}, "a"},
                  {{PageTagKind::Title, ""}, "T"},
                  {{PageTagKind::MetaName, "copyright"}, "c"}};
    // The page holds no author tag, yet the removal of author is still listed.
    const velloran::TPageRead page = velloran::ReadPage("<title>t</title>");
    // The order counts: changes and additions come in the order of the after set, then the
    // removal.
    QCOMPARE(editsOf(velloran::PageEditsBetween(before, after, page)),
             (QStringList{"=T", "copyright=c", "author removed"}));
    // Equal sets give no edits even though the page's title is "t" and theirs is "T": a difference
    // between the sets starts an edit, not one from the page.
    QVERIFY(velloran::PageEditsBetween(after, after, page).empty());
}

void TestPageEdits::followingTagsMoveOnlyInStep_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QStringList>("expected");
    // The page's og:title is ' t ', which equals the old title once trimmed, so it follows the
    // title to "T".
    QTest::newRow("in step") << QByteArray("<title>t</title><meta property=og:title content=' t '>")
                             << QStringList{"=T", "og:title=T"};
    // An og:title that says something else is left alone, though the two sets differ on it.
    QTest::newRow("apart") << QByteArray("<title>t</title><meta property=og:title content=other>")
                           << QStringList{"=T"};
    // An og:title the page lacks is not added merely because the title changed.
    QTest::newRow("missing") << QByteArray("<title>t</title>") << QStringList{"=T"};
}

void TestPageEdits::followingTagsMoveOnlyInStep()
{
    QFETCH(QByteArray, page);
    QFETCH(QStringList, expected);
    velloran::TPageTags before, after;
    // Both sets change the title and og:title together in each row, so only the page can make the
    // results differ.
    before.tags = {{{PageTagKind::Title, ""}, "t"}, {{PageTagKind::Property, "og:title"}, "t"}};
    after.tags = {{{PageTagKind::Title, ""}, "T"}, {{PageTagKind::Property, "og:title"}, "T"}};
    QCOMPARE(editsOf(velloran::PageEditsBetween(before, after, velloran::ReadPage(page.toStdString()))), expected);
}

QTEST_APPLESS_MAIN(TestPageEdits)
#include "tst_pageedits.moc"
