/*
 * Opens the companion dialog from the wizard's last page and checks its block of head lines,
 * preview, advice list, source link, keyboard use, placement and accessibility. Most tests hand a
 * function to throughTheButton, which runs it inside the dialog's modal loop and closes the dialog
 * afterwards; values of the wizard are set on the main window before that. Text flows from the
 * wizard's and the companion's fields into the block, the preview and the advice, and from a
 * finding back to the editor it concerns. Opener replaces the desktop's link opener for the tests
 * that follow a source.
 */
#include "appwindows.h"

#include "advicelist.h"
#include "headtags.h"
#include "linklabel.h"
#include "metatags.h"
#include "modernheaddialog.h"
#include "outputarea.h"
#include "pagecontrol.h"
#include "searchpreview.h"
#include "textbox.h"
#include "windowsystem.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

// The companion through the main window, as the user reaches it.
class TestModernHead : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void theButtonOpensItModallyAndItKeepsItsValues();
    void theBlockFollowsEveryKeystroke();
    void copyAndCopyAll();
    void thePreviewDrawsTheTitleInItsFace();
    void findingsLeadToTheirPlace();
    void itReadsAndStripsValuesAsBrowsersDo();
    void wizardFindingsFocusTheirEditor_data();
    void wizardFindingsFocusTheirEditor();
    void everyPlaceTheCompanionNamesHasItsPage_data();
    void everyPlaceTheCompanionNamesHasItsPage();
    void aSourceNoBrowserOpensIsShownToCopy_data();
    void aSourceNoBrowserOpensIsShownToCopy();
    void anOpenedSourceShowsNoMessage();
    void theSourceLineIsOneTabStopAndCopies();
    void mnemonicsPressTheirButtons_data();
    void mnemonicsPressTheirButtons();
    void itFitsASmallScreenWithCloseInReach();
    void itStandsClearOfTheWizardsBlock_data();
    void itStandsClearOfTheWizardsBlock();
    void screenReadersHearListsByTheirLabels();
    void screenReadersHearEachFinding();

private:
    // Asked of the main window on each call, because the windows are opened anew for each test and
    // row; a stored pointer would not last.
    ModernHeadDialog *dialog() const { return Form1->modernHeadDialog(); }
    // The lines as the companion shows them, top down. Position 0 is the charset line; the
    // viewport line comes before the title while its box is ticked, so the title stands at 2, and
    // at 1 once the box is cleared.
    QStringList block() const { return child<OutputArea>(dialog(), "headblock")->lines(); }
    TextBox *field(const char *name) const { return child<TextBox>(dialog(), name); }
    QWidget *currentPage() const { return child<PageControl>(Form1, "pagecontrol")->currentWidget(); }
    // Opens the companion with the Generate page's button, runs `inside`
    // while it is open, then closes it with `closeKey` unless it is gone.
    void throughTheButton(const std::function<void()> &inside, int closeKey = Qt::Key_Escape)
    {
        // The button lives on this page, which must be shown before it can be clicked.
        child<PageControl>(Form1, "pagecontrol")->activatePage(child<QWidget>(Form1, "TabSheet12"));
        bool ran = false;
        // Set up before the click below, since that click returns only when the companion has
        // closed. Waiting for the active window as well means that key events and focus checks in
        // the function find a real focus.
        when([this] { return QApplication::activeModalWidget() == dialog() && dialog()->isActiveWindow(); },
             [&] {
                 // A failed check in there returns from that function alone, so the closing below
                 // still takes place.
                 inside();
                 ran = true;
                 // The key goes to the focus widget if it belongs to the companion, otherwise to
                 // the dialog itself. If the function has already closed the dialog, no key is
                 // sent.
                 QWidget *focus = QApplication::focusWidget();
                 if (dialog()->isVisible())
                     QTest::keyClick(focus && dialog()->isAncestorOf(focus) ? focus : dialog(), Qt::Key(closeKey));
                 // A failed check must not leave the modal loop running.
                 if (dialog()->isVisible()) {
                     // Must come before QFAIL, which returns at once and would leave the dialog
                     // open.
                     dialog()->reject();
                     QFAIL("the key did not close the companion");
                 }
             });
        QTest::mouseClick(child<QPushButton>(Form1, "ModernTags"), Qt::LeftButton);
        // Without this a companion that never opened, or never became active, would pass with none
        // of its checks run.
        QVERIFY(ran);
        QVERIFY(!dialog()->isVisible());
    }

    AdviceList *advice() const { return child<AdviceList>(dialog(), "advicelist"); }
    // The first row whose text in the column begins with the given start, or -1. Tests use a
    // negative result to show that a finding is absent.
    int adviceRow(AdviceList::Column column, const QString &start) const
    {
        for (int row = 0; row < advice()->count(); ++row) {
            if (advice()->text(row, column).startsWith(start))
                return row;
        }
        return -1;
    }

    WindowsPerTest m_windows;
};

void TestModernHead::init()
{
    QVERIFY(m_windows.open());
}

void TestModernHead::cleanup()
{
    m_windows.close();
}

void TestModernHead::theButtonOpensItModallyAndItKeepsItsValues()
{
    auto *button = child<QPushButton>(Form1, "ModernTags");
    auto *strip = child<QWidget>(Form1, "Panel23");
    QCOMPARE(button->text(), QStringLiteral("Modern tags"));
    QCOMPARE(button->parentWidget(), strip);
    QCOMPARE(button->geometry(), QRect(8, 4, 145, 25));
    // The same look as the Refresh page's button in the same place.
    auto *javascript = child<QPushButton>(Form1, "Button25");
    QCOMPARE(javascript->geometry(), button->geometry());
    QCOMPARE(button->font(), javascript->font());
    QVERIFY(button->toolTip().isEmpty());

    // Taken before the first opening, to be compared after both.
    const QString wizardBlock = child<OutputArea>(Form1, "generated")->toPlainText();
    throughTheButton([this] {
        QVERIFY(dialog()->isModal());
        QCOMPARE(QApplication::focusWidget(), field("titlefield"));
        QTest::keyClicks(field("titlefield"), QStringLiteral("Kept"));
    });
    // Close too hides it, and the next opening shows what was typed.
    throughTheButton([this] {
        QCOMPARE(field("titlefield")->text(), QStringLiteral("Kept"));
        // This closes the dialog, so the helper finds it gone and sends no Escape.
        QTest::mouseClick(child<QPushButton>(dialog(), "closebutton"), Qt::LeftButton);
    });
    // Nothing of the wizard changed, and no rebuild ran.
    QCOMPARE(child<OutputArea>(Form1, "generated")->toPlainText(), wizardBlock);
    QCOMPARE(currentPage(), child<QWidget>(Form1, "TabSheet12"));
}

void TestModernHead::theBlockFollowsEveryKeystroke()
{
    // The description is edited only in the wizard, so it is set on the main window before the
    // companion opens.
    child<TextBox>(Form1, "descriptionfield")->setText(QStringLiteral("Clubs & \"bags\""));
    throughTheButton([this] {
        // The wizard's description, shown and written, never a copy to edit.
        QCOMPARE(child<OutputArea>(dialog(), "descriptionview")->lines(), QStringList{"Clubs & \"bags\""});
        QVERIFY(block().contains("<meta property=\"og:description\" content=\"Clubs &amp; &quot;bags&quot;\">"));

        TextBox *title = field("titlefield");
        QTest::keyClick(title, Qt::Key_A);
        // One key is enough to change the block; nothing here waits for a timer or for the field
        // to lose the focus.
        QCOMPARE(block().value(2), QStringLiteral("<title>a</title>"));
        QTest::keyClicks(title, QStringLiteral("</title>"));
        // The angle brackets are escaped, so a typed closing tag stays text and cannot end the
        // title element early.
        QCOMPARE(block().value(2), QStringLiteral("<title>a&lt;/title&gt;</title>"));
        QTest::keyClick(title, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(title, Qt::Key_Delete);
        // An empty title leaves out its lines altogether. The search is for the bare word, so it
        // would also find a property line that names the title.
        QVERIFY(!block().join('\n').contains(QStringLiteral("title")));

        // The card as chosen, with the image or without.
        QVERIFY(block().contains("<meta name=\"twitter:card\" content=\"summary_large_image\">"));
        QTest::keyClicks(field("imagefield"), QStringLiteral("https://example.org/a.png"));
        QVERIFY(block().contains("<meta name=\"twitter:card\" content=\"summary_large_image\">"));
        child<QComboBox>(dialog(), "cardsizefield")->setCurrentIndex(0);
        QVERIFY(block().contains("<meta name=\"twitter:card\" content=\"summary\">"));
        child<QComboBox>(dialog(), "contenttypefield")->setCurrentIndex(1);
        QVERIFY(block().contains("<meta property=\"og:type\" content=\"article\">"));
        child<QCheckBox>(dialog(), "viewportfield")->click();
        // From here on the block has one line less above the title, which is why the later checks
        // read it at position 1.
        QVERIFY(!block().join('\n').contains(QStringLiteral("viewport")));
        field("themecolourfield")->setText(QStringLiteral("#336699"));
        QCOMPARE(block().last(), QStringLiteral("<meta name=\"theme-color\" content=\"#336699\">"));
        QCOMPARE(block().first(), QStringLiteral("<meta charset=\"utf-8\">"));

        // A megabyte: one line, cut in the preview, a note in the advice.
        const QString huge(1024 * 1024, QLatin1Char('w'));
        title->setText(huge);
        QCOMPARE(block().value(1), QStringLiteral("<title>") + huge + QStringLiteral("</title>"));
        auto *preview = child<SearchPreview>(dialog(), "searchpreview");
        QVERIFY(preview->titleFit().cut);
        QVERIFY(preview->titleFit().shown.size() < 200);
        // 1024 * 1024 gives the 1,048,576 in the text. The counter tells the full length, while
        // the text kept for drawing stays under 200 characters.
        QVERIFY(preview->titleCount().startsWith(QStringLiteral("1,048,576 characters, past 600 px")));
        QVERIFY(!preview->descriptionFit().cut);
        QVERIFY(adviceRow(AdviceList::FindingColumn, QStringLiteral("The title runs past about 600 pixels")) >= 0);

        // Long texts are converted in pieces: an emoji across every place a
        // piece could end, and a lone surrogate at the very end, come out as
        // a conversion of the whole text would give them.
        QString mixed;
        // Each run of seven characters is one e and six emojis, 1 + 6 * 2 = 13 code units. As 13
        // is odd, the surrogate pairs change between even and odd positions from run to run, so a
        // piece of fixed length can end inside a pair. The loop makes 74,285 units.
        for (int i = 0; i < 40000; ++i)
            mixed += i % 7 ? QStringLiteral("\U0001F389") : QStringLiteral("e");
        // The first half of a pair with nothing after it.
        mixed += QChar(0xD83C);
        title->setText(mixed);
        // Both sides go through toUtf8, because a lone surrogate has no UTF-8 form and is replaced
        // alike on both.
        QCOMPARE(block().value(1).toUtf8(), (QStringLiteral("<title>") + mixed + QStringLiteral("</title>")).toUtf8());
        // A short title after the long ones shows that nothing of them is left in the line.
        title->setText(QStringLiteral("x"));
        QCOMPARE(block().value(1), QStringLiteral("<title>x</title>"));
    });
}

void TestModernHead::copyAndCopyAll()
{
    // Gives the wizard a block of its own; with an empty one Copy and Copy all would yield the
    // same text and the test could not tell them apart.
    child<TextBox>(Form1, "keywordsfield")->setText(QStringLiteral("golf"));
    const std::string wizard = velloran::JoinBlock(Form1->generatedLines());
    QVERIFY(wizard.find("keywords") != std::string::npos);
    throughTheButton([this, wizard] {
        QTest::keyClicks(field("titlefield"), QStringLiteral("Tees & <balls>"));
        const std::string head = velloran::JoinBlock(dialog()->headLines());
        for (const char *name : {"copybutton", "copyallbutton"}) {
            // Overwritten in each round, so that the text copied by the first button cannot pass
            // for the work of the second.
            QGuiApplication::clipboard()->setText(QStringLiteral("before"));
            MessageBoxWatch watch;
            // Armed before the click, as the message is modal and the click comes back only after
            // it has been closed.
            watch.arm();
            child<QPushButton>(dialog(), name)->click();
            QVERIFY(watch.seen);
            QCOMPARE(watch.text, QStringLiteral("Copied to the clipboard"));
            QCOMPARE(watch.title, QStringLiteral("Success"));
            QCOMPARE(watch.icon, QMessageBox::NoIcon);
            QCOMPARE(watch.parent, dialog());
            // Wrapped in QByteArray to compare the characters; two plain char pointers would be
            // compared by address.
            const std::string expected = QByteArray(name) == "copybutton" ? head : head + wizard;
            QCOMPARE(QGuiApplication::clipboard()->text().toStdString(), expected);
        }
        QVERIFY(head.rfind("<title>Tees &amp; &lt;balls&gt;</title>\r\n") != std::string::npos);
        // The block must end in a line break, because Copy all puts the wizard's first line
        // straight after it.
        QVERIFY(head.size() > 2 && head.compare(head.size() - 2, 2, "\r\n") == 0);
    });
}

void TestModernHead::thePreviewDrawsTheTitleInItsFace()
{
    // The title's blue ink must stand as tall as a 20 px face draws "Golf" and
    // reach as far as the counter says; a smaller face would do neither.
    auto *preview = child<SearchPreview>(dialog(), "searchpreview");
    // The preview is drawn without opening the companion, so no layout has sized it yet.
    preview->resize(preview->sizeHint());
    preview->setResult("https://example.org/", "Golf", "");
    const QImage image = preview->grab().toImage();
    // Start values outside the image: each pixel found pulls them in, and if none is found the
    // height below comes out negative and the check fails.
    int top = image.height(), bottom = -1, right = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < 600; ++x) {
            const QColor c = image.pixelColor(x, y);
            // Takes in strong blue only. White fails on red and green, black on blue, so the
            // background and dark text are not counted.
            if (c.blue() > 120 && c.red() < 110 && c.green() < 90) {
                top = qMin(top, y);
                bottom = qMax(bottom, y);
                right = qMax(right, x);
            }
        }
    }
    // Both rows count, hence the added 1: ink from row 20 to row 33 is 14 pixels tall and just
    // passes.
    QVERIFY2(bottom - top + 1 >= 14, qPrintable(QStringLiteral("ink %1 px tall").arg(bottom - top + 1)));
    const double width = preview->titleFit().width;
    // The last inked column less 10 must agree with the measured width within 3 pixels; for a
    // width of 38, ink may end anywhere from column 45 to 51.
    QVERIFY2(qAbs(right - 10 - width) <= 3, qPrintable(QStringLiteral("ink to %1, measured %2").arg(right).arg(width)));
}

void TestModernHead::findingsLeadToTheirPlace()
{
    // A field of the companion: the focus goes there and the companion stays.
    throughTheButton([this] {
        // With nothing typed yet, the missing page title is the first finding, and the later tests
        // that use row 0 count on this order.
        QCOMPARE(advice()->text(0, AdviceList::LevelColumn), QStringLiteral("Warning"));
        QCOMPARE(advice()->text(0, AdviceList::PlaceColumn), QStringLiteral("Page title"));
        QCOMPARE(advice()->text(0, AdviceList::SourceColumn),
                 QStringLiteral("https://developers.google.com/search/docs/appearance/title-link"));
        // The current finding's source stands below the list as a link.
        QCOMPARE(child<LinkLabel>(dialog(), "advicesource")->address(),
                 QStringLiteral("https://developers.google.com/search/docs/appearance/title-link"));
        advice()->setFocus();
        // End moves away first, so that Home has to bring the current row back to 0.
        QTest::keyClick(advice(), Qt::Key_End);
        QTest::keyClick(advice(), Qt::Key_Home);
        QCOMPARE(advice()->currentRow(), 0);
        QTest::keyClick(advice(), Qt::Key_Return);
        QVERIFY(dialog()->isVisible());
        QCOMPARE(QApplication::focusWidget(), field("titlefield"));
    });

    // A page of the wizard: the companion closes and the page shows, with
    // the focus on its editor. Its revisit-after line, and so the finding
    // about it, is there once the wizard has been edited.
    child<TextBox>(Form1, "descriptionfield")->setText(QStringLiteral("Golf clubs"));
    throughTheButton([this] {
        const int row = adviceRow(AdviceList::PlaceColumn, QStringLiteral("Revisit page"));
        QVERIFY(row >= 0);
        // Scrolled into view first, as a small screen leaves the list a few rows.
        const int rowHeight = advice()->rowRect(1).top() - advice()->rowRect(0).top();
        // The step is the distance between the tops of two rows, so any gap between them is
        // included. The scroll bar limits the value to its range, which is why the position is
        // checked before clicking.
        advice()->verticalScrollBar()->setValue(row * rowHeight);
        // Read after scrolling, since the cell's place in the viewport depends on the scroll
        // position.
        const QPoint finding = advice()->cellRect(row, AdviceList::FindingColumn).center();
        QVERIFY(advice()->viewport()->rect().contains(finding));
        // A single click only makes the row current and leaves the companion open; the double
        // click is what leads to the page.
        QTest::mouseClick(advice()->viewport(), Qt::LeftButton, {}, finding);
        QCOMPARE(advice()->currentRow(), row);
        QTest::mouseDClick(advice()->viewport(), Qt::LeftButton, {}, finding);
    });
    QCOMPARE(currentPage(), child<QWidget>(Form1, "TabSheet6"));
    // The window's focus, which it has again once it is active: the page's
    // editor, so the next key changes what the finding is about.
    QCOMPARE(Form1->focusWidget(), child<QWidget>(Form1, "revisitfield"));

    // The description's own button leads to the wizard's Description page.
    throughTheButton([this] {
        // The click closes the companion by itself, so the helper has nothing left to close.
        child<QPushButton>(dialog(), "editdescriptionbutton")->click();
    });
    QCOMPARE(currentPage(), child<QWidget>(Form1, "TabSheet3"));
}

void TestModernHead::itReadsAndStripsValuesAsBrowsersDo()
{
    // Before the wizard's first edit its block is empty, and the advice says
    // nothing of the lines it does not have.
    QVERIFY(Form1->generatedLines().empty());
    throughTheButton([this] {
        // These pages have findings only about lines in the wizard's block, so with an empty block
        // each search must come back with -1.
        for (const char *page : {"Language page", "Robots page", "Revisit page", "Rating page"})
            QVERIFY2(adviceRow(AdviceList::PlaceColumn, QString::fromLatin1(page)) < 0, page);
    });

    // The wizard writes its values as markup: the companion takes the text a
    // browser reads from the wizard's line, stripped as it strips its own.
    child<TextBox>(Form1, "descriptionfield")->setText(QStringLiteral("  Tom &amp; Jerry &eacute;t&eacute; "));
    throughTheButton([this] {
        QVERIFY(adviceRow(AdviceList::PlaceColumn, QStringLiteral("Revisit page")) >= 0);
        const QString read = QStringLiteral("Tom & Jerry été");
        QCOMPARE(child<OutputArea>(dialog(), "descriptionview")->lines(), QStringList{read});
        // The entities were decoded first and only then escaped again: the ampersand returns as an
        // entity, while the accented letters stay as they are, which the utf-8 charset line
        // allows.
        QVERIFY(block().contains("<meta property=\"og:description\" content=\"Tom &amp; Jerry été\">"));
        auto *preview = child<SearchPreview>(dialog(), "searchpreview");
        QCOMPARE(QString::fromStdString(preview->descriptionFit().shown), read);

        // A title of spaces is no title.
        QTest::keyClicks(field("titlefield"), QStringLiteral("   "));
        QVERIFY(!block().join('\n').contains(QStringLiteral("title")));
        QCOMPARE(advice()->text(0, AdviceList::PlaceColumn), QStringLiteral("Page title"));
        QCOMPARE(preview->titleFit().characters, std::size_t(0));
        // Typed after the three spaces already in the field, so it holds spaces on both sides of
        // Golf; neither side reaches the block.
        QTest::keyClicks(field("titlefield"), QStringLiteral("Golf  "));
        QCOMPARE(block().value(2), QStringLiteral("<title>Golf</title>"));

        // Controls are dropped from what is written.
        field("sitenamefield")->setText(QStringLiteral("Site\x01\x7f") + QChar(0) + QStringLiteral("name"));
        // U+0001, U+007F and U+0000 vanish without a space in their place, so the two halves join
        // to one word.
        QVERIFY(block().contains("<meta property=\"og:site_name\" content=\"Sitename\">"));

        // One colour rule for the block, the advice and the swatch.
        auto *swatch = child<QAbstractButton>(dialog(), "themecolourbutton");
        field("themecolourfield")->setText(QStringLiteral(" hsl(210 50% 40%) "));
        QCOMPARE(block().last(), QStringLiteral("<meta name=\"theme-color\" content=\"hsl(210 50% 40%)\">"));
        QVERIFY(!swatch->icon().isNull());
        // Lightness 40% with saturation 50% puts the channels between 0.2 and 0.6, and hue 210
        // sets green halfway at 0.4; times 255 that is 51, 102 and 153. The pixel read is in the
        // middle of the 14 by 14 icon.
        QCOMPARE(swatch->icon().pixmap(14, 14).toImage().pixelColor(7, 7), QColor(51, 102, 153));
        QVERIFY(adviceRow(AdviceList::PlaceColumn, QStringLiteral("Theme colour")) < 0);
        field("themecolourfield")->setText(QStringLiteral("bogus\"><script>"));
        // A value that is no colour is left out entirely instead of being written escaped, and the
        // swatch and the advice must agree with that.
        QVERIFY(!block().join('\n').contains(QStringLiteral("theme-color")));
        QVERIFY(swatch->icon().isNull());
        const int row = adviceRow(AdviceList::PlaceColumn, QStringLiteral("Theme colour"));
        QVERIFY(row >= 0);
        QCOMPARE(advice()->text(row, AdviceList::LevelColumn), QStringLiteral("Warning"));
    });
}

void TestModernHead::wizardFindingsFocusTheirEditor_data()
{
    QTest::addColumn<QString>("place");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("editor");
    QTest::newRow("keywords") << "Keywords page" << "TabSheet2" << "keywordsfield";
    QTest::newRow("language") << "Language page" << "TabSheet4" << "languagefield";
    QTest::newRow("robots") << "Robots page" << "TabSheet5" << "robotsfield";
    QTest::newRow("rating") << "Rating page" << "tabsheet8" << "ratingfield";
    QTest::newRow("refresh") << "Refresh page" << "TabSheet10" << "refreshurl";
    // An empty place stands for no finding: the test then presses the button beside the
    // description instead of using the list.
    QTest::newRow("the description's own button") << QString() << "TabSheet3" << "descriptionfield";
}

void TestModernHead::wizardFindingsFocusTheirEditor()
{
    QFETCH(QString, place);
    QFETCH(QString, page);
    QFETCH(QString, editor);
    // Lines in the wizard's block for the findings to speak of.
    child<TextBox>(Form1, "keywordsfield")->setText(QStringLiteral("golf"));
    child<TextBox>(Form1, "refreshurl")->setText(QStringLiteral("next.html"));
    throughTheButton([&] {
        if (place.isEmpty()) {
            child<QPushButton>(dialog(), "editdescriptionbutton")->click();
            // Leaves the lambda alone; the page and focus checks after it run for this row as
            // well.
            return;
        }
        const int row = adviceRow(AdviceList::PlaceColumn, place);
        QVERIFY2(row >= 0, qPrintable(place));
        advice()->setFocus();
        advice()->setCurrentRow(row);
        QTest::keyClick(advice(), Qt::Key_Return);
    });
    QCOMPARE(currentPage(), child<QWidget>(Form1, qPrintable(page)));
    QWidget *field = child<QWidget>(Form1, qPrintable(editor));
    QWidget *focus = Form1->focusWidget();
    // Some editors are made of several widgets, and the focus may rest on an inner one, so a
    // descendant counts too. The window's own focus widget is asked because it is known even while
    // the window is inactive.
    QVERIFY2(focus == field || field->isAncestorOf(focus), qPrintable(focus ? focus->objectName() : "nothing"));
    // The next key goes there once the wizard is active again.
    Form1->activateWindow();
    // The application has a focus widget only while one of its windows is active, so the last
    // check must wait for this.
    QVERIFY(QTest::qWaitForWindowActive(Form1));
    QTRY_VERIFY(QApplication::focusWidget() == field || field->isAncestorOf(QApplication::focusWidget()));
}

void TestModernHead::everyPlaceTheCompanionNamesHasItsPage_data()
{
    // The enum value travels through the test data as an int and is cast back when the signal is
    // sent.
    QTest::addColumn<int>("place");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("editor");
    using velloran::AdvicePlace;
    QTest::newRow("keywords") << int(AdvicePlace::KeywordsPage) << "TabSheet2" << "keywordsfield";
    QTest::newRow("description") << int(AdvicePlace::DescriptionPage) << "TabSheet3" << "descriptionfield";
    QTest::newRow("language") << int(AdvicePlace::LanguagePage) << "TabSheet4" << "languagefield";
    QTest::newRow("robots") << int(AdvicePlace::RobotsPage) << "TabSheet5" << "robotsfield";
    QTest::newRow("revisit") << int(AdvicePlace::RevisitPage) << "TabSheet6" << "revisitfield";
    QTest::newRow("author") << int(AdvicePlace::AuthorPage) << "TabSheet7" << "authorfield";
    QTest::newRow("rating") << int(AdvicePlace::RatingPage) << "tabsheet8" << "ratingfield";
    QTest::newRow("copyright") << int(AdvicePlace::CopyrightPage) << "TabSheet9" << "copyrightfield";
    QTest::newRow("refresh") << int(AdvicePlace::RefreshPage) << "TabSheet10" << "refreshurl";
    // The findings there speak against the tags, which the check box turns off.
    QTest::newRow("transitions") << int(AdvicePlace::TransitionsPage) << "TabSheet11" << "transenabled";
    // The companion's own editors are no page of the wizard.
    QTest::newRow("a field of the companion") << int(AdvicePlace::TitleField) << "TabSheet12" << "ModernTags";
}

void TestModernHead::everyPlaceTheCompanionNamesHasItsPage()
{
    QFETCH(int, place);
    QFETCH(QString, page);
    QFETCH(QString, editor);
    child<PageControl>(Form1, "pagecontrol")->activatePage(child<QWidget>(Form1, "TabSheet12"));
    // Page and focus are put where the last row expects them to stay: a place that belongs to the
    // companion must change neither.
    child<QWidget>(Form1, "ModernTags")->setFocus();
    // Sent by hand with the companion closed, so places are covered whether or not the advice has
    // a finding for them at the moment.
    emit dialog()->placeRequested(velloran::AdvicePlace(place));
    QCOMPARE(currentPage(), child<QWidget>(Form1, qPrintable(page)));
    QWidget *field = child<QWidget>(Form1, qPrintable(editor));
    QWidget *focus = Form1->focusWidget();
    QVERIFY2(focus == field || field->isAncestorOf(focus), qPrintable(focus ? focus->objectName() : "nothing"));
}

namespace {

// An opener in place of the desktop's, on a PATH of its own, for as long as
// the test runs: it records what it was asked to open and ends as told.
struct Opener
{
    QTemporaryDir dir;
    // Read when the object is created, before the constructor's body replaces the variable, and
    // put back by the destructor.
    QByteArray path = qgetenv("PATH");

    explicit Opener(int status, bool present = true)
    {
        if (present) {
            QFile script(dir.filePath(QStringLiteral("xdg-open")));
            script.open(QIODevice::WriteOnly);
            // The script writes its first argument without a line break, so the file holds exactly
            // the address. It needs nothing from PATH: the shell is named in full, and printf and
            // exit are built into it.
            script.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1'\nexit %2\n")
                                 .arg(asked(), QString::number(status))
                                 .toUtf8());
            script.close();
            script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        // The directory becomes the whole PATH, so a real xdg-open elsewhere is not found; without
        // the script there is no opener at all.
        qputenv("PATH", dir.path().toLocal8Bit());
        qunsetenv("BROWSER");
    }
    ~Opener() { qputenv("PATH", path); }
    QString asked() const { return dir.filePath(QStringLiteral("asked")); }
    QByteArray addressAsked() const
    {
        QFile file(asked());
        // Empty while the script has not run yet, which lets a test poll until the address
        // arrives.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

QDialog *unopenedMessage()
{
    // The companion is a modal dialog too, so the title has to tell the message from it; null as
    // long as the message is not on top.
    auto *box = qobject_cast<QDialog *>(QApplication::activeModalWidget());
    return box && box->windowTitle() == QLatin1String("Link not opened") ? box : nullptr;
}

} // namespace

void TestModernHead::aSourceNoBrowserOpensIsShownToCopy_data()
{
    QTest::addColumn<bool>("openerPresent");
    QTest::addColumn<bool>("byKeyboard");
    QTest::newRow("the opener gives up, a click in the list") << true << false;
    QTest::newRow("the opener gives up, Return on the link") << true << true;
    QTest::newRow("no opener at all, a click in the list") << false << false;
}

void TestModernHead::aSourceNoBrowserOpensIsShownToCopy()
{
    QFETCH(bool, openerPresent);
    QFETCH(bool, byKeyboard);
    // xdg-open's status when no browser could be started.
    Opener opener(4, openerPresent);
    const QString source = QStringLiteral("https://developers.google.com/search/docs/appearance/title-link");
    QString shown, copied;
    bool answered = false;
    throughTheButton([&] {
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        // Set up inside the companion's callback and before the source is opened, because the
        // message is a second modal dialog on top of the first. It must be active before its focus
        // can be checked.
        when([] { return unopenedMessage() && unopenedMessage()->isActiveWindow(); }, [&] {
            QDialog *box = unopenedMessage();
            auto *line = child<QLineEdit>(box, "address");
            // Kept in variables outside the lambdas, to be compared after both dialogs have
            // closed.
            shown = line->text();
            // The address is selected, ready for Ctrl+C, and the Copy button copies it.
            QCOMPARE(QApplication::focusWidget(), line);
            QCOMPARE(line->selectedText(), shown);
            QTest::keyClick(box, Qt::Key_C, Qt::AltModifier);
            QTRY_COMPARE(QGuiApplication::clipboard()->text(), shown);
            copied = QGuiApplication::clipboard()->text();
            QTest::keyClick(box, Qt::Key_Escape);
            // Set last, so that it also tells that no check above returned early.
            answered = true;
        });
        QCOMPARE(advice()->text(0, AdviceList::SourceColumn), source);
        if (byKeyboard) {
            // Alt+R only moves the focus to the link; opening the address takes the Return that
            // follows.
            QTest::keyClick(dialog(), Qt::Key_R, Qt::AltModifier);
            QCOMPARE(QApplication::focusWidget(), child<QWidget>(dialog(), "advicesource"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        } else {
            QTest::mouseClick(advice()->viewport(), Qt::LeftButton, {},
                              advice()->cellRect(0, AdviceList::SourceColumn).center());
        }
        // Keeps events running until the message has come and been dealt with; the companion must
        // still be there afterwards.
        QTRY_VERIFY(answered);
        QVERIFY(dialog()->isVisible());
    });
    QCOMPARE(shown, source);
    QCOMPARE(copied, source);
    // With no script in place nobody writes the file, so there is nothing to compare.
    if (openerPresent)
        QCOMPARE(opener.addressAsked(), source.toUtf8());
}

void TestModernHead::anOpenedSourceShowsNoMessage()
{
    Opener opener(0);
    throughTheButton([&] {
        // An address with characters a shell would act on reaches the opener whole.
        const QString address = QStringLiteral("https://example.org/a?b=1&c=\"2\";$(x)`y` 'z'");
        auto *link = child<LinkLabel>(dialog(), "advicesource");
        link->setAddress(address);
        link->setFocus();
        // Space opens the link as well, where the test above uses Return.
        QTest::keyClick(link, Qt::Key_Space);
        QTRY_COMPARE(opener.addressAsked(), address.toUtf8());
        // No message comes after a moment's grace.
        QVERIFY(!QTest::qWaitFor([] { return unopenedMessage() != nullptr; }, 500));
    });
}

void TestModernHead::theSourceLineIsOneTabStopAndCopies()
{
    throughTheButton([this] {
        auto *link = child<LinkLabel>(dialog(), "advicesource");
        advice()->setFocus();
        QTest::keyClick(advice(), Qt::Key_Tab);
        // One Tab leaves the whole list, however many rows it has.
        QCOMPARE(QApplication::focusWidget(), link);
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        QTest::keyClick(link, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), advice()->text(0, AdviceList::SourceColumn));
        QTest::keyClick(link, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), child<QWidget>(dialog(), "openpagebutton"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), child<QWidget>(dialog(), "closebutton"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        // Two steps back from Close pass the open-page button and reach the link, so the order
        // holds in both directions.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), link);
        // Moving in the list moves the link along.
        advice()->setFocus();
        // Row 0 is current when the companion opens, so one step down makes row 1 the one the link
        // must follow.
        QTest::keyClick(advice(), Qt::Key_Down);
        QCOMPARE(link->address(), advice()->text(1, AdviceList::SourceColumn));
    });
}

void TestModernHead::mnemonicsPressTheirButtons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("key");
    QTest::newRow("Copy") << "copybutton" << int(Qt::Key_C);
    QTest::newRow("Copy all") << "copyallbutton" << int(Qt::Key_A);
    QTest::newRow("Edit on the Description page") << "editdescriptionbutton" << int(Qt::Key_P);
    // Alt+C belongs to Copy, so Close answers to Alt+O.
    QTest::newRow("Close") << "closebutton" << int(Qt::Key_O);
}

void TestModernHead::mnemonicsPressTheirButtons()
{
    QFETCH(QString, button);
    QFETCH(int, key);
    bool pressed = false;
    throughTheButton([&] {
        // No two controls answer the same Alt key.
        const QString clash = MnemonicClash(dialog());
        QVERIFY2(clash.isEmpty(), qPrintable(clash));
        auto *target = child<QPushButton>(dialog(), qPrintable(button));
        // Checks the letter in the caption itself, so that a key press handled by something else
        // cannot stand in for the button's mnemonic.
        QCOMPARE(QKeySequence::mnemonic(target->text()), QKeySequence(Qt::ALT | Qt::Key(key)));
        connect(target, &QPushButton::clicked, this, [&] { pressed = true; });
        MessageBoxWatch watch;
        // Copy and Copy all end in a message box, which would hold up the key press if nothing
        // were waiting to close it.
        watch.arm();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::AltModifier);
        QTRY_VERIFY(pressed);
    });
}

void TestModernHead::itFitsASmallScreenWithCloseInReach()
{
    // The test platform's screen is 800 pixels wide (800 by 600 is tried
    // from outside, on the real window system).
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // A precondition of the checks below: with more room the columns need not stack.
    QVERIFY(screen.width() <= 800);
    throughTheButton([&] {
        // The frame counts too, so the title bar must be on the screen along with the contents.
        QVERIFY2(screen.contains(dialog()->frameGeometry()), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(
                dialog()->x()).arg(dialog()->y()).arg(dialog()->width()).arg(dialog()->height())));
        auto *close = child<QPushButton>(dialog(), "closebutton");
        QVERIFY(close->isVisible());
        // The button's position is relative to its parent, so it has to be mapped before it can be
        // compared with the screen.
        QVERIFY(screen.contains(QRect(close->mapToGlobal(QPoint(0, 0)), close->size())));
        // The columns stack rather than run past the right edge, and only
        // the preview scrolls sideways.
        auto *scroll = child<QScrollArea>(dialog(), "contentscroll");
        QVERIFY(!scroll->horizontalScrollBar()->isVisible());
        QWidget *block = child<QWidget>(dialog(), "headblock");
        // Both positions are taken in the scrolled contents, so they do not depend on how far the
        // area is scrolled. The block lying below the companion's last-named field shows that the
        // columns are stacked.
        QVERIFY(block->mapTo(scroll->widget(), QPoint(0, 0)).y()
                > field("sitenamefield")->mapTo(scroll->widget(), QPoint(0, 0)).y());
        QVERIFY(block->mapTo(dialog(), QPoint(block->width(), 0)).x() <= dialog()->width());
        // Every control is reached by scrolling to it: the focus brings the
        // advice list into view.
        QWidget *copyAll = child<QWidget>(dialog(), "copyallbutton");
        copyAll->setFocus(Qt::TabFocusReason);
        QTest::keyClick(copyAll, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), advice());
        const QRect seen = scroll->viewport()->rect();
        // The list in viewport coordinates; it may be taller than the visible part, so an overlap
        // is enough.
        const QRect list(advice()->mapTo(scroll->viewport(), QPoint(0, 0)), advice()->size());
        QVERIFY(seen.intersects(list));
    });
}

void TestModernHead::itStandsClearOfTheWizardsBlock_data()
{
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QSize>("companion");
    QTest::addColumn<QString>("expected");
    // The wizard starts at x 954, too little for a companion 980 wide, but its block starts at
    // 1127, so there is room beside the block.
    QTest::newRow("2560x1440") << QRect(0, 0, 2560, 1440) << QSize(980, 720) << "the block in view";
    // The wizard starts at x 1594 here, which leaves more than 980 free beside it.
    QTest::newRow("3840x2160") << QRect(0, 0, 3840, 2160) << QSize(980, 720) << "clear of the wizard";
    // The block starts at x 807, so a companion at the left edge covers 980 - 807 = 173 of its 465
    // columns.
    QTest::newRow("1920x1080") << QRect(0, 0, 1920, 1080) << QSize(980, 720) << "most of the block in view";
    // The companion is as large as the screen, so there is only one place for it.
    QTest::newRow("1920x1080 at scale 2") << QRect(0, 0, 960, 540) << QSize(960, 540) << "over the wizard";
    QTest::newRow("1024x768") << QRect(0, 0, 1024, 768) << QSize(980, 720) << "over the wizard";
    QTest::newRow("800x600") << QRect(0, 0, 800, 600) << QSize(800, 600) << "over the wizard";
    // The same sizes with an origin of 1920, which catches a calculation that takes screens to
    // begin at 0.
    QTest::newRow("a screen right of the first") << QRect(1920, 0, 1920, 1080) << QSize(980, 720)
                                                 << "most of the block in view";
}

void TestModernHead::itStandsClearOfTheWizardsBlock()
{
    QFETCH(QRect, screen);
    QFETCH(QSize, companion);
    QFETCH(QString, expected);
    // The wizard, 650 by 425, in the middle of the screen; its block stands
    // at 173,97 inside it, 465 by 217.
    const QRect wizard(screen.center() - QPoint(325, 212), QSize(650, 425));
    const QRect block(wizard.topLeft() + QPoint(173, 97), QSize(465, 217));
    // The function gives the top left corner only; the size comes from the row.
    const QRect placed(velloran::PlaceClearOf(screen, companion, block, wizard), companion);
    QVERIFY(screen.contains(placed));
    if (expected == QLatin1String("clear of the wizard")) {
        QVERIFY(!placed.intersects(wizard));
    } else if (expected == QLatin1String("the block in view")) {
        QVERIFY(!placed.intersects(block));
    } else if (expected == QLatin1String("most of the block in view")) {
        const QRect hidden = placed & block;
        // Less than half of the width may be hidden. For the 1920 wide screen, 173 * 2 = 346 is
        // below 465; without any overlap the width is 0.
        QVERIFY2(hidden.width() * 2 < block.width(), qPrintable(QString::number(hidden.width())));
    } else {
        // Nowhere clear of it: in its middle, as far as the screen lets it.
        const QPoint off = placed.center() - wizard.center();
        // One pixel is allowed for the rounding of the two centres. A larger offset is accepted
        // only when the companion touches an edge of the screen in that direction.
        QVERIFY2(qAbs(off.x()) <= 1 || placed.left() == screen.left() || placed.right() == screen.right(),
                 qPrintable(QString::number(off.x())));
        QVERIFY2(qAbs(off.y()) <= 1 || placed.top() == screen.top() || placed.bottom() == screen.bottom(),
                 qPrintable(QString::number(off.y())));
    }
}

void TestModernHead::screenReadersHearListsByTheirLabels()
{
    throughTheButton([this] {
        // Neither list is touched before, so the expected values are also the choices the
        // companion opens with.
        for (auto [name, label, value] : {std::tuple{"contenttypefield", "Content type", "website"},
                                          std::tuple{"cardsizefield", "Card size",
                                                     "Summary with a large image (summary_large_image)"}}) {
            QAccessibleInterface *list = QAccessible::queryAccessibleInterface(child<QComboBox>(dialog(), name));
            QVERIFY(list);
            QCOMPARE(list->role(), QAccessible::ComboBox);
            QCOMPARE(list->text(QAccessible::Name), QString::fromUtf8(label));
            QCOMPARE(list->text(QAccessible::Value), QString::fromUtf8(value));
        }
    });
}

void TestModernHead::screenReadersHearEachFinding()
{
    throughTheButton([this] {
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(advice());
        QVERIFY(list);
        QCOMPARE(list->role(), QAccessible::List);
        QCOMPARE(list->childCount(), advice()->count());
        // With two rows or more, the comparison with the current row below sees a selected and an
        // unselected item.
        QVERIFY(advice()->count() >= 2);
        for (int row = 0; row < advice()->count(); ++row) {
            QAccessibleInterface *item = list->child(row);
            QVERIFY(item);
            QCOMPARE(item->role(), QAccessible::ListItem);
            QCOMPARE(list->indexOfChild(item), row);
            QCOMPARE(item->parent()->object(), advice());
            // Level and finding make up the name, so the severity is heard first; place and source
            // follow in the description.
            QCOMPARE(item->text(QAccessible::Name), advice()->text(row, AdviceList::LevelColumn) + QStringLiteral(": ")
                             + advice()->text(row, AdviceList::FindingColumn));
            QCOMPARE(item->text(QAccessible::Description),
                     QStringLiteral("Concerns: %1. Source: %2")
                             .arg(advice()->text(row, AdviceList::PlaceColumn),
                                  advice()->text(row, AdviceList::SourceColumn)));
            QCOMPARE(item->state().selected, row == advice()->currentRow());
            QCOMPARE(item->childCount(), 1);
            QAccessibleInterface *link = item->child(0);
            QCOMPARE(link->role(), QAccessible::Link);
            QCOMPARE(link->text(QAccessible::Name), advice()->text(row, AdviceList::SourceColumn));
            QCOMPARE(link->parent()->object(), item->object());
            // Tested for null first, as an interface without actions returns none.
            QVERIFY(item->actionInterface() && item->actionInterface()->actionNames().contains(
                    QAccessibleActionInterface::pressAction()));
        }
        // The link below the list reads as a link too.
        QAccessibleInterface *source =
                QAccessible::queryAccessibleInterface(child<LinkLabel>(dialog(), "advicesource"));
        QCOMPARE(source->role(), QAccessible::Link);
        // Row 0 is still the current one, and the link shows the source of the current row.
        QCOMPARE(source->text(QAccessible::Name), advice()->text(0, AdviceList::SourceColumn));

        // Pressing the title's finding goes to the title field, as Return does.
        const int row = adviceRow(AdviceList::PlaceColumn, QStringLiteral("Page title"));
        QVERIFY(row >= 0);
        // The companion opens with the focus on the title field, so it is moved away first;
        // otherwise the last check would pass without the press doing anything.
        field("canonicalfield")->setFocus();
        list->child(row)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE(QApplication::focusWidget(), field("titlefield"));
    });
}

QTEST_MAIN(TestModernHead)
#include "tst_modernhead.moc"
