/*
 * Drives the windows behind Form1 like a user would: a page is written into a temporary folder or
 * onto the clipboard, opened into the wizard and companion editors, perhaps edited, then saved
 * back and compared with the bytes expected. Opening sets a baseline, pageEdits() reports how the
 * editors differ from it, and SavePageClick() shows those edits in a PageDiffDialog before
 * anything is written. Because modal dialogs block their caller, their handlers have to be set up
 * with when(), MessageBoxWatch or the helpers of the class before the call that raises them.
 * Windows and folder are made anew around each test.
 */
#include "appwindows.h"

#include "completingcombobox.h"
#include "modernheaddialog.h"
#include "outputarea.h"
#include "pagecontrol.h"
#include "pagediffdialog.h"
#include "pagewindow.h"
#include "spinedit.h"
#include "textbox.h"

#include <QAccessible>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QListWidget>
#include <QScrollBar>
#include <QMenu>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

// A page in the shapes the wizard and the companion write, a value in every field.
const char kFullPage[] = "<!DOCTYPE html>\n"
                         "<html lang=\"en\">\n"
                         "<head>\n"
                         "  <meta charset=\"utf-8\">\n"
                         "  <title>Golf balls</title>\n"
                         "  <meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                         "  <link rel=\"canonical\" href=\"https://example.org/golf\">\n"
                         "  <META HTTP-EQUIV=\"Refresh\" content=\"5;URL=https://example.org/next\">\n"
                         "  <META name=\"keywords\" content=\"golf, balls\">\n"
                         "  <META name=\"description\" content=\"Balls &amp; tees for golf\">\n"
                         "  <META name=\"language\" content=\"German\">\n"
                         "  <META name=\"robots\" content=\"NOINDEX, FOLLOW, NOIMAGEINDEX\">\n"
                         "  <META name=\"revisit-after\" content=\"7 days\">\n"
                         "  <META name=\"author\" content=\"Ann Author\">\n"
                         "  <META name=\"rating\" content=\"General\">\n"
                         "  <META name=\"copyright\" content=\"2026 Example\">\n"
                         "  <META http-equiv=\"Page-Enter\" content=\"revealTrans(Transition=3,Duration=2.000)\">\n"
                         "  <META http-equiv=\"Page-Exit\" content=\"revealTrans(Transition=23,Duration=4.000)\">\n"
                         "  <meta property=\"og:type\" content=\"article\">\n"
                         "  <meta property=\"og:title\" content=\"Golf balls\">\n"
                         "  <meta property=\"og:image\" content=\"https://example.org/ball.png\">\n"
                         "  <meta property=\"og:image:alt\" content=\"A white ball\">\n"
                         "  <meta property=\"og:site_name\" content=\"Example Golf\">\n"
                         "  <meta name=\"twitter:card\" content=\"summary\">\n"
                         "  <meta name=\"theme-color\" content=\"#336699\">\n"
                         "  <script src=\"x.js\"></script>\n"
                         "  <!-- kept as it is -->\n"
                         "</head>\n"
                         "<body><p>Hello</p></body>\n"
                         "</html>\n";

// Holds a title and none of the other tags, so it shows what the editors do when the page has
// nothing for them.
const char kBarePage[] = "<html><head><title>Only a title</title></head><body></body></html>";

// Opening for writing truncates, so a second call with the same name replaces the earlier page;
// aPageChangedOnDiskIsNotOverwritten uses that to play the other writer. A test that needs two
// pages at once has to pass another name or another folder. The file is flushed and closed when
// `file` goes out of scope, before the caller sees the path.
QString writePage(const QTemporaryDir &dir, const QByteArray &bytes,
                  const QString &name = QStringLiteral("page.html"))
{
    const QString path = dir.filePath(name);
    QFile file(path);
    // qFatal and not QFAIL: the QFAIL macro contains a plain return, which does not compile in a
    // function that returns a value, and no test can go on without its fixture.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write the fixture");
    return path;
}

// A file that cannot be opened gives a marker text rather than an empty array, so a missing page
// cannot pass for an empty one and the failed comparison shows the reason.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// A message as one line: message boxes break long lines after a space or a
// "/", where a path of any length puts the break.
QString oneLine(QString text)
{
    // The argument is a copy, so the caller's text keeps its breaks. The break is taken out and
    // not turned into a space, because the space or "/" before it is still there: "/tmp/" + break
    // + "page.html" becomes "/tmp/page.html" again.
    return text.remove(QLatin1Char('\n'));
}

// The text a control shows, whatever kind of control it is.
QString shownValue(QWidget *control)
{
    // Each cast gives null for another kind of control, and also for a null pointer, so the chain
    // simply falls through to the next kind.
    if (auto *box = qobject_cast<TextBox *>(control))
        return box->text();
    if (auto *spin = qobject_cast<SpinEdit *>(control))
        return spin->text();
    if (auto *combo = qobject_cast<QComboBox *>(control))
        return combo->currentText();
    if (auto *check = qobject_cast<QCheckBox *>(control))
        return check->isChecked() ? QStringLiteral("checked") : QStringLiteral("unchecked");
    // Reached for a null control or a kind not handled above. A data row with such a control then
    // fails on its comparison instead of crashing.
    return QStringLiteral("(no value)");
}

} // namespace

// Opening a page into the wizard and the companion, and saving the changed
// tags back into it.
class TestOpenPage : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds these slots by name: initTestCase() runs once, init() and cleanup() run around
    // each test function and around each of its data rows. Tests run in the order declared here,
    // which matters for the backup choice, as it outlives a single test.
    void initTestCase();
    void init();
    void cleanup();

    void theButtonsStandOnTheStripAndInTheCompanion();
    void theFileChoiceOpensThePagePicked();
    void aLongLineOfTheDiffCanBeReadWhole();
    void typingIsNotReplacedWithoutAsking();
    void theTitleNamesThePageAndItsChanges();
    // A slot ending in _data is not a test of its own. It fills the table from which the slot of
    // the same name without the ending fetches one row per run, by column name and type.
    void openingFillsEveryEditor_data();
    void openingFillsEveryEditor();
    void thePageWindowShowsWhatTheEditorsDoNot();
    void savingWithoutAnEditChangesNothing_data();
    void savingWithoutAnEditChangesNothing();
    void aChangedDescriptionIsShownAndSavedAlone();
    void anEmptiedFieldRemovesItsElement();
    void openGraphTagsFollowTheirSourceOnlyInStep_data();
    void openGraphTagsFollowTheirSourceOnlyInStep();
    void cancellingTheDiffWritesNothing();
    void problemsAreSaidAndNothingIsWritten_data();
    void problemsAreSaidAndNothingIsWritten();
    void theBackupChoiceIsRemembered();
    void pagesThatCannotBeOpenedChangeNothing_data();
    void pagesThatCannotBeOpenedChangeNothing();
    void theEncodingChoiceReadsThePageAgain();
    void anUnknownLabelIsReadAsBrowsersReadIt();
    void aRefusedEncodingCanBeChosen();
    void unsavedChangesAreNotLeftWithoutAsking();
    void readingAgainAsksBeforeDroppingChanges();
    void aRefusedPageLeavesNoPageToSaveTo();
    void aPageChangedOnDiskIsNotOverwritten();
    void pageSourceFromTheClipboardGoesBackThere();
    void theCompanionSavesWhileItIsOpen();
    void aPageWrittenInPlaceSaysSo();

private:
    // Looked up afresh at each call, since init() opens new windows for each test and a pointer
    // kept from an earlier one would dangle. The companion's controls are searched below its own
    // dialog, not below Form1.
    QWidget *wizardControl(const char *name) const { return child<QWidget>(Form1, name); }
    QWidget *companionControl(const char *name) const { return child<QWidget>(Form1->modernHeadDialog(), name); }
    // Runs SavePageClick and, once the diff shows, `inside` with it; the
    // dialog is cancelled afterwards if `inside` left it open.
    bool saveThroughTheDiff(const std::function<void(PageDiffDialog *)> &inside)
    {
        // Stays false when saving never gets as far as the diff, so callers wrap the call in
        // QVERIFY to be sure that their checks in `inside` ran at all.
        bool shown = false;
        // Registered before SavePageClick(), which does not return while the diff is up; code
        // placed after that call would come too late to press anything.
        when([] { return qobject_cast<PageDiffDialog *>(QApplication::activeModalWidget()) != nullptr; },
             [&] {
                 auto *diff = qobject_cast<PageDiffDialog *>(QApplication::activeModalWidget());
                 shown = true;
                 inside(diff);
                 // A failed QVERIFY in `inside` returns from that function only and leaves the
                 // diff open. Rejecting it lets SavePageClick() return, so the test ends with a
                 // failure instead of hanging. After a confirm or a cancel the dialog is already
                 // hidden and is left alone.
                 if (diff->isVisible())
                     diff->reject();
             });
        Form1->SavePageClick();
        return shown;
    }
    // The next message box to come gets `answer`; its text goes to `question`.
    static void answerNextQuestion(QMessageBox::StandardButton answer, QString &question)
    {
        // `answer` is captured by value because this function has returned by the time the box
        // appears. `question` is captured by reference, so the caller's string has to live until
        // the box has been answered.
        when([] { return qobject_cast<QMessageBox *>(QApplication::activeModalWidget()) != nullptr; }, [&question, answer] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            // Read before the click, since the click ends the box and its text may be gone with
            // it.
            question = box->text();
            box->button(answer)->click();
        });
    }
    // The button is found by its label, mnemonic included: "&Save" for a page from a file, "Co&py
    // to clipboard" for one from the clipboard. Changing either label means changing it here too.
    // Being static with this signature, the function can be handed to saveThroughTheDiff() as it
    // is.
    static void pressConfirm(PageDiffDialog *diff)
    {
        for (QPushButton *button : diff->findChildren<QPushButton *>()) {
            if (button->text() == QStringLiteral("&Save") || button->text() == QStringLiteral("Co&py to clipboard")) {
                button->click();
                // Leaves at once, because the click can close the dialog whose children the loop
                // is walking through.
                return;
            }
        }
        // Marks the test as failed but returns from this helper only; the caller runs on, and
        // saveThroughTheDiff() then closes the diff.
        QFAIL("no confirming button");
    }

    WindowsPerTest m_windows;
    // Held by pointer so that init() can make a new folder for each test and cleanup() can delete
    // it at a chosen moment.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestOpenPage::initTestCase()
{
    // The backup choice is remembered in the user's settings: not the tester's.
    QStandardPaths::setTestModeEnabled(true);
}

// A check that fails here keeps the test function itself from running, so the tests can take open
// windows and a usable folder for granted. Each of them starts on TabSheet12, whatever tab the
// windows come up with.
void TestOpenPage::init()
{
    QVERIFY(m_windows.open());
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    child<PageControl>(Form1, "pagecontrol")->activatePage(child<QWidget>(Form1, "TabSheet12"));
}

// The windows go first, while the page they may still have open exists; resetting the pointer then
// deletes the folder with everything in it, backup copies included.
void TestOpenPage::cleanup()
{
    m_windows.close();
    m_dir.reset();
}

void TestOpenPage::theButtonsStandOnTheStripAndInTheCompanion()
{
    auto *strip = child<QWidget>(Form1, "Panel23");
    auto *open = child<QPushButton>(Form1, "OpenPage");
    auto *save = child<QPushButton>(Form1, "SavePage");
    auto *modern = child<QPushButton>(Form1, "ModernTags");
    QCOMPARE(open->parentWidget(), strip);
    QCOMPARE(save->parentWidget(), strip);
    // Beside "Modern tags", clear of it and of Back, and whole in view.
    QVERIFY(open->geometry().left() > modern->geometry().right());
    // QRect::right() is the last column inside the rectangle, so "greater than" allows buttons
    // that touch and refuses those that share even one column.
    QVERIFY(save->geometry().left() > open->geometry().right());
    // geometry() counts from the parent. Back sits in Panel24, so its rectangle is shifted by that
    // panel's position before it can be compared with buttons that sit on the strip itself.
    const QRect back =
        child<QPushButton>(Form1, "Button24")->geometry().translated(child<QWidget>(Form1, "Panel24")->pos());
    QVERIFY(save->geometry().right() < back.left());
    QCOMPARE(open->font(), modern->font());
    // The keyboard reaches both: by mnemonic and in the tab order after "Modern tags".
    QCOMPARE(open->text(), QStringLiteral("Open pa&ge…"));
    QCOMPARE(save->text(), QStringLiteral("Sav&e to page…"));
    // A real Tab key press tests the focus chain as the keyboard user meets it. "Save to page" is
    // still hidden here, so its place in the chain is tested further down, once a page is open.
    modern->setFocus(Qt::TabFocusReason);
    QTest::keyClick(modern, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), open);
    QVERIFY(!open->accessibleDescription().isEmpty());
    QVERIFY(!save->accessibleDescription().isEmpty());
    // Saving shows only once there is a page to save to.
    QVERIFY(open->isVisible());
    QVERIFY(!save->isVisible());
    QVERIFY(open->menu());
    QCOMPARE(open->menu()->actions().size(), 2);
    // Its mnemonic opens the choice of a file or the clipboard.
    bool menuShown = false;
    // The handler has to be in place before the key press, and it closes the menu again, since an
    // open popup would take the keys and clicks that follow.
    when([] { return qobject_cast<QMenu *>(QApplication::activePopupWidget()) != nullptr; },
         [&] {
             menuShown = true;
             QApplication::activePopupWidget()->close();
         });
    // Alt+G comes from the "&g" in "Open pa&ge…", so moving the mnemonic in the label breaks this
    // line as well.
    QTest::keyClick(Form1, Qt::Key_G, Qt::AltModifier);
    // Waits with the event loop running, as the handler may get its turn only after keyClick() has
    // returned.
    QTRY_VERIFY(menuShown);

    auto *companionSave = child<QPushButton>(Form1->modernHeadDialog(), "savepagebutton");
    auto *companionOpen = child<QPushButton>(Form1->modernHeadDialog(), "openpagebutton");
    // isHidden() and not isVisible(): the companion itself is not on screen, so isVisible() would
    // be false for each of its buttons, whether shown or hidden on purpose.
    QVERIFY(companionSave->isHidden());
    QVERIFY(companionOpen->menu());
    QCOMPARE(companionOpen->menu()->actions().size(), 2);

    QVERIFY(Form1->openPage(writePage(*m_dir, kBarePage)));
    QVERIFY(save->isVisible() && save->isEnabled());
    // The visible region leaves out what a parent clips or another widget covers; only when it
    // spans the whole rectangle is the button in full view.
    QCOMPARE(save->visibleRegion().boundingRect(), save->rect());
    QVERIFY(!companionSave->isHidden() && companionSave->isEnabled());
    // Opening a page brings up the page window, which can hold the activation; it is closed so
    // that the key presses below reach Form1.
    Form1->pageWindow()->close();
    // Without a window manager nobody hands the keyboard back by itself.
    Form1->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), Form1);
    // With the save button now shown, Tab from "Open page" has to land on it.
    open->setFocus(Qt::TabFocusReason);
    QTest::keyClick(open, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), save);
}

void TestOpenPage::theFileChoiceOpensThePagePicked()
{
    const QString path = writePage(*m_dir, kFullPage, QStringLiteral("golf.htm"));
    // The filters are only collected while the dialog is up and are compared after it has closed:
    // a failing comparison inside the handler would return from there and leave the dialog open,
    // with trigger() still waiting.
    QStringList filters;
    when([] { return qobject_cast<QFileDialog *>(QApplication::activeModalWidget()) != nullptr; },
         [&] {
             auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
             filters = dialog->nameFilters();
             dialog->selectFile(path);
             // Called by name through the meta-object because QFileDialog::accept() is protected
             // and cannot be called directly from here.
             QMetaObject::invokeMethod(dialog, "accept");
         });
    // The first entry of the menu is the file choice; the text is checked next so that a changed
    // order fails there and not in a dialog that never comes.
    QAction *fromFile = child<QPushButton>(Form1, "OpenPage")->menu()->actions().value(0);
    QCOMPARE(fromFile->text(), QStringLiteral("From a &file…"));
    fromFile->trigger();
    // Pages by their usual names, and any file when the user asks.
    QCOMPARE(filters, (QStringList{"Web pages (*.html *.htm)", "All files (*)"}));
    QVERIFY(Form1->isPageOpen());
    QCOMPARE(Form1->pageWindow()->sourceText(), path);
    QCOMPARE(child<TextBox>(Form1, "authorfield")->text(), QStringLiteral("Ann Author"));
}

// One row for each control and the text expected in it. The `companion` column says in which
// window the control is looked up, as shownValue() needs the widget and not only its name.
void TestOpenPage::openingFillsEveryEditor_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<bool>("companion");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("expected");
    const QByteArray full(kFullPage), bare(kBarePage);
    // Both lambdas keep the rows short; they differ in the flag alone. The row name is what Qt
    // Test prints on failure and what can be given on the command line to run a single row.
    const auto wizard = [&](const char *row, const QByteArray &page, const char *control, const QString &expected) {
        QTest::newRow(row) << page << false << QString::fromLatin1(control) << expected;
    };
    const auto companion = [&](const char *row, const QByteArray &page, const char *control,
                               const QString &expected) {
        QTest::newRow(row) << page << true << QString::fromLatin1(control) << expected;
    };
    wizard("keywords", full, "keywordsfield", "golf, balls");
    // The page holds "&amp;", the field shows "&": references are resolved on the way in, and
    // written again on the way out, as aChangedDescriptionIsShownAndSavedAlone shows for quotes.
    wizard("description, references read", full, "descriptionfield", "Balls & tees for golf");
    wizard("language", full, "languagefield", "German");
    // One robots element feeds two controls. From "NOINDEX, FOLLOW, NOIMAGEINDEX" the field gets
    // the first two words, and the third ends up in the check box of the next row.
    wizard("robots without the image switch", full, "robotsfield", "NOINDEX, FOLLOW");
    // The box is checked when the page carries NOIMAGEINDEX, which is the reverse of what the
    // control's name suggests. The bare page, without that word, leaves it unchecked.
    wizard("image indexing", full, "indeximages", "checked");
    wizard("revisit", full, "revisitfield", "7 days");
    wizard("author", full, "authorfield", "Ann Author");
    wizard("rating", full, "ratingfield", "General");
    wizard("copyright", full, "copyrightfield", "2026 Example");
    wizard("refresh delay", full, "refreshtime", "5");
    wizard("refresh address", full, "refreshurl", "https://example.org/next");
    // The number in "Transition=3" is looked up among the entries of the list, so the control
    // shows the entry's full text and not the bare number.
    wizard("entrance", full, "transent", "3 - Circle out");
    // "Duration=2.000" is shown as "2". Writing that back in another form would count as a change,
    // which savingWithoutAnEditChangesNothing rules out.
    wizard("entrance time", full, "transtime1", "2");
    wizard("exit", full, "transexit", "23 - Random");
    wizard("exit time", full, "transtime2", "4");
    wizard("transitions on", full, "transenabled", "checked");
    companion("title", full, "titlefield", "Golf balls");
    companion("canonical", full, "canonicalfield", "https://example.org/golf");
    companion("image", full, "imagefield", "https://example.org/ball.png");
    companion("image description", full, "imagealtfield", "A white ball");
    companion("site name", full, "sitenamefield", "Example Golf");
    companion("content type", full, "contenttypefield", "article");
    // The page says "summary"; the list shows its label with the page's value in brackets.
    companion("card size", full, "cardsizefield", "Summary (summary)");
    companion("theme colour", full, "themecolourfield", "#336699");
    companion("viewport", full, "viewportfield", "checked");
    // What the page lacks shows empty, not as the editors' first-show defaults.
    wizard("no language", bare, "languagefield", "");
    wizard("no robots", bare, "robotsfield", "");
    wizard("no image switch", bare, "indeximages", "unchecked");
    wizard("no revisit", bare, "revisitfield", "");
    wizard("no rating", bare, "ratingfield", "");
    wizard("no transitions", bare, "transenabled", "unchecked");
    companion("only a title", bare, "titlefield", "Only a title");
    companion("no content type", bare, "contenttypefield", "");
    companion("no card", bare, "cardsizefield", "");
    companion("no viewport", bare, "viewportfield", "unchecked");
}

void TestOpenPage::openingFillsEveryEditor()
{
    QFETCH(QByteArray, page);
    QFETCH(bool, companion);
    QFETCH(QString, control);
    QFETCH(QString, expected);
    // Values typed before are replaced, not kept beside the page's.
    child<TextBox>(Form1, "keywordsfield")->setText(QStringLiteral("typed before"));
    // Text has just been typed, yet no answer to a question is queued: openPage() replaces it
    // directly, and the question comes from the step before it, as in OpenPageTextClick().
    QVERIFY(Form1->openPage(writePage(*m_dir, page)));
    const QByteArray name = control.toLatin1();
    QCOMPARE(shownValue(companion ? companionControl(name) : wizardControl(name)), expected);
    // The block is rebuilt as after an edit, and the companion has it.
    const std::vector<std::string> &lines = Form1->generatedLines();
    QCOMPARE(child<OutputArea>(Form1, "generated")->lines().size(), int(lines.size()));
    // The companion builds on the wizard's block, so its copy has to be the same line by line
    // straight after opening, without the companion having been shown.
    QCOMPARE(Form1->modernHeadDialog()->wizardLines(), lines);
    const bool hasKeywords = std::any_of(lines.begin(), lines.end(), [](const std::string &line) {
        return line.find("name=\"keywords\"") != std::string::npos;
    });
    // The bare page has no keywords, so a keywords line in the block would mean that "typed
    // before" had survived the opening. The full page has them, so there the line must be present.
    QCOMPARE(hasKeywords, page == QByteArray(kFullPage));
}

void TestOpenPage::thePageWindowShowsWhatTheEditorsDoNot()
{
    QByteArray page(kFullPage);
    // Adds three elements that meet different fates: a second keywords element, a name with no
    // field of its own, and a second value of a property that may repeat. They go in after the
    // comment line, so the elements already in the page stay first.
    page.replace("  <!-- kept as it is -->\n",
                 "  <!-- kept as it is -->\n  <meta name=\"keywords\" content=\"second\">\n"
                 "  <meta name=\"twitter:site\" content=\"@golf\">\n"
                 "  <meta property=\"og:image\" content=\"https://example.org/second.png\">\n");
    const QString path = writePage(*m_dir, page);
    QVERIFY(Form1->openPage(path));
    PageWindow *window = Form1->pageWindow();
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QCOMPARE(window->sourceText(), path);
    QVERIFY2(window->encodingText().startsWith(QStringLiteral("UTF-8, as its character set declaration says")),
             qPrintable(window->encodingText()));
    // A screen reader reads the page and the encoding themselves.
    QStringList read;
    // Asks the accessibility interface for the names, not the labels for their text, because a
    // label with a different accessible name would look right and still be read out wrongly.
    for (QLabel *label : window->findChildren<QLabel *>())
        read << QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name);
    QVERIFY2(read.contains(path) && read.contains(window->encodingText()), qPrintable(read.join('\n')));
    // The whole list is compared, so this also says that the second og:image is not reported as a
    // duplicate: that property may be given more than once.
    QCOMPARE(window->duplicateNotes(), QStringList{"meta name=keywords: 2 elements, the first is used"});
    const QStringList kept = window->keptItems();
    // Compares beginnings only, so an item may carry further text after the element. The words
    // before the colon are the reason an element is listed, and they are part of what is tested.
    const auto holds = [&kept](const QString &start) {
        return std::any_of(kept.begin(), kept.end(),
                           [&start](const QString &item) { return item.startsWith(start); });
    };
    QVERIFY2(holds(QStringLiteral("script: <script src=\"x.js\"></script>")), qPrintable(kept.join('\n')));
    QVERIFY(holds(QStringLiteral("comment: <!-- kept as it is -->")));
    // "not used" is for an element that lost its field to an earlier one, "not shown" for one that
    // is valid but has no field to appear in.
    QVERIFY(holds(QStringLiteral("not used: <meta name=\"keywords\" content=\"second\">")));
    QVERIFY(holds(QStringLiteral("not shown: <meta name=\"twitter:site\" content=\"@golf\">")));
    // An array's later image is read by social sites, but no field shows it.
    QVERIFY2(holds(QStringLiteral("not shown: <meta property=\"og:image\" "
                                  "content=\"https://example.org/second.png\">")),
             qPrintable(kept.join('\n')));
    // Read only: listed, never edited.
    for (QListWidget *list : window->findChildren<QListWidget *>()) {
        QCOMPARE(list->editTriggers(), QAbstractItemView::NoEditTriggers);
        QVERIFY(!list->accessibleName().isEmpty());
    }
}

// Each row is a page that the editors might be tempted to tidy up. Opening and saving without an
// edit has to leave the bytes alone, so any difference between the way a value is read and the way
// it is written shows up here.
void TestOpenPage::savingWithoutAnEditChangesNothing_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::newRow("every field") << QByteArray(kFullPage);
    QTest::newRow("only a title") << QByteArray(kBarePage);
    // No head and no elements to read: the editors are left without values, and that state must
    // not turn into elements to insert.
    QTest::newRow("nothing at all") << QByteArray("<p>text");
    // A value that is the same as one of the editors' own defaults still belongs to the page; it
    // must not be taken for "nothing set" and reported as an edit.
    QTest::newRow("defaults written out") << QByteArray(
        "<head><META name=\"language\" content=\"English\"><META name=\"robots\" content=\"INDEX, FOLLOW\">"
        "<META name=\"revisit-after\" content=\"14 days\"><META name=\"rating\" content=\"Safe for kids\">"
        "<meta property=\"og:type\" content=\"website\">"
        "<meta name=\"twitter:card\" content=\"summary_large_image\"></head>");
    // The address in lower case, a blendTrans effect and a fixed viewport width differ from the
    // forms in kFullPage. Rebuilding them in the wizard's form would change the page although the
    // user touched nothing.
    QTest::newRow("shapes the wizard does not write")
        << QByteArray("<head><meta http-equiv=\"refresh\" content=\"5; url=next.html\">"
                      "<meta http-equiv=\"page-enter\" content=\"blendTrans(Duration=2)\">"
                      "<meta name=\"viewport\" content=\"width=500\"></head>");
    // og:title "Shared" differs from the title "Page", and there is neither a description nor a
    // canonical address behind the other two tags. Bringing them into line by itself would be an
    // edit nobody made.
    QTest::newRow("open graph apart from the title") << QByteArray(
        "<head><title>Page</title><meta property=\"og:title\" content=\"Shared\">"
        "<meta property=\"og:description\" content=\"Elsewhere\"><meta property=\"og:url\" content=\"x\">"
        "</head>");
    QTest::newRow("values the lists lack")
        << QByteArray("<head><meta property=\"og:type\" content=\"product\">"
                      "<meta name=\"twitter:card\" content=\"player\">"
                      "<meta name=\"theme-color\" content=\"not a colour\"></head>");
    // A text field may trim or fold such values. The comparison with the baseline must not take
    // that for an edit.
    QTest::newRow("white space and line breaks in values")
        << QByteArray("<head><title>  Spaced\r\n title </title><meta name=\"description\" content=\"two\nlines\">"
                      "<meta name=\"keywords\" content=\"  padded  \"></head>");
    // The first of two elements fills the field, as thePageWindowShowsWhatTheEditorsDoNot checks;
    // the second has to stay in the page and not be cleaned away.
    QTest::newRow("duplicates") << QByteArray(
        "<head><title>One</title><title>Two</title>"
        "<meta name=\"author\" content=\"A\"><meta name=\"author\" content=\"B\">"
        "</head>");
    // The byte 0xE9 followed by a quote is not valid UTF-8. In the source the escape ends only
    // because a backslash follows it; a letter from a to f or a digit right after it would be read
    // as part of the number.
    QTest::newRow("windows-1252") << QByteArray("<head><meta name=\"author\" content=\"Ren\xe9\"></head>");
}

void TestOpenPage::savingWithoutAnEditChangesNothing()
{
    QFETCH(QByteArray, page);
    const QString path = writePage(*m_dir, page);
    QVERIFY(Form1->openPage(path));
    QVERIFY(Form1->pageEdits().empty());
    // The companion, shown once, takes the wizard's block over: still nothing.
    Form1->modernHeadDialog()->show();
    // Showing and hiding is enough to make the companion take over the block; edits that this
    // alone produces would be caught by the check that follows.
    Form1->modernHeadDialog()->hide();
    QVERIFY(Form1->pageEdits().empty());

    MessageBoxWatch watch;
    // Armed before the click, since the box is modal and SavePageClick() returns only when it has
    // been closed.
    watch.arm();
    Form1->SavePageClick();
    QCOMPARE(watch.count, 1);
    QCOMPARE(oneLine(watch.text), QStringLiteral("Nothing to change: the page already holds these tags."));
    QCOMPARE(readAll(path), page);
    // The complete listing of the folder: neither a backup copy nor a temporary file may be left
    // when there was nothing to write.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{"page.html"});
}

void TestOpenPage::aChangedDescriptionIsShownAndSavedAlone()
{
    const QByteArray page(kFullPage);
    const QString path = writePage(*m_dir, page);
    QVERIFY(Form1->openPage(path));
    auto *description = child<TextBox>(Form1, "descriptionfield");
    description->setText(QStringLiteral("New balls \"for\" golf"));

    // Only the description: the page has no Open Graph description to follow it.
    QCOMPARE(int(Form1->pageEdits().size()), 1);

    bool saved = false;
    MessageBoxWatch confirm;
    QVERIFY(saveThroughTheDiff([&](PageDiffDialog *diff) {
        // The diff is compared as text, number and mark included: the number is padded to five
        // places, then comes "-" or "+", then the line with its own indentation. The description
        // is the tenth line of kFullPage, and a replaced line keeps that number on both sides.
        const QStringList shown = diff->shownLines();
        const QString old = QStringLiteral("  <META name=\"description\" content=\"Balls &amp; tees for golf\">");
        // The quotes typed into the field come out as &quot;, because the value stands between
        // double quotes and a bare one would end it early.
        const QString now = QStringLiteral(
            "  <META name=\"description\" content=\"New balls &quot;for&quot; golf\">");
        QVERIFY2(shown.contains(QStringLiteral("   10 - ") + old), qPrintable(shown.join('\n')));
        QVERIFY2(shown.contains(QStringLiteral("   10 + ") + now), qPrintable(shown.join('\n')));
        // The spoken form replaces the marks by words, as a screen reader may pass over a lone "-"
        // or "+".
        QVERIFY(diff->spokenLines().contains(QStringLiteral("Old line 10, removed: ") + old));
        QVERIFY(diff->spokenLines().contains(QStringLiteral("New line 10, added: ") + now));
        QVERIFY(diff->keepBackup());
        // Nothing written while the change is only shown.
        QCOMPARE(readAll(path), page);
        pressConfirm(diff);
        // Set last, after the checks above. A check that fails returns from the lambda before this
        // line, and QVERIFY(saved) then stops the test as well.
        saved = true;
    }));
    QVERIFY(saved);
    // Byte for byte the old page but for the value.
    QByteArray expected = page;
    expected.replace("content=\"Balls &amp; tees for golf\">", "content=\"New balls &quot;for&quot; golf\">");
    QCOMPARE(readAll(path), expected);
    // The old page kept beside it.
    QCOMPARE(readAll(path + QLatin1Char('~')), page);
    // Saved, the page is what the editors say: a second save has nothing to do.
    QVERIFY(Form1->pageEdits().empty());
}

void TestOpenPage::anEmptiedFieldRemovesItsElement()
{
    const QString path = writePage(*m_dir, kFullPage);
    QVERIFY(Form1->openPage(path));
    child<TextBox>(Form1, "authorfield")->setText(QString());
    // A copy, taken before saving, because a successful save empties the list of edits. Clearing a
    // field gives an edit marked `remove`, not one that writes an empty value.
    const auto edits = Form1->pageEdits();
    QCOMPARE(int(edits.size()), 1);
    QVERIFY(edits[0].remove);
    QCOMPARE(edits[0].key.name, std::string("author"));
    QVERIFY(saveThroughTheDiff([](PageDiffDialog *diff) {
        QVERIFY(
            diff->shownLines().contains(QStringLiteral("   14 -   <META name=\"author\" content=\"Ann Author\">")));
        pressConfirm(diff);
    }));
    // The piece cut from the expected page takes in the indentation and the line break, so the
    // save may not leave a blank line where the element was.
    QByteArray expected(kFullPage);
    expected.replace("  <META name=\"author\" content=\"Ann Author\">\n", "");
    QCOMPARE(readAll(path), expected);
}

// `title` is what gets typed into the companion, `expected` the whole page after saving. Whether
// og:title follows depends on whether it equalled the title when the page was opened, unless the
// button makes it follow regardless.
void TestOpenPage::openGraphTagsFollowTheirSourceOnlyInStep_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("follow"); // "Use the title, description and address" pressed
    QTest::addColumn<QByteArray>("expected");
    const QByteArray head = "<head><title>Old</title>";
    const QByteArray shared = head + "<meta property=\"og:title\" content=\"Shared\"></head>";
    // Both say "Old" on opening, so they are in step and one typed title changes two elements.
    QTest::newRow("in step") << head + "<meta property=\"og:title\" content=\"Old\"></head>" << QStringLiteral("New")
                             << false
                             << QByteArray(
                                    "<head><title>New</title><meta property=\"og:title\" content=\"New\"></head>");
    QTest::newRow("kept apart") << shared << QStringLiteral("New") << false
                                << QByteArray(
                                       "<head><title>New</title><meta property=\"og:title\" content=\"Shared\"></head>");
    QTest::newRow("kept apart, then told to follow")
        << shared << QStringLiteral("New") << true
        << QByteArray("<head><title>New</title><meta property=\"og:title\" content=\"New\"></head>");
    // Typing "Old" over "Old" changes nothing, so the only edit comes from the button: og:title
    // goes from "Shared" to "Old". Without that edit there would be no diff to confirm.
    QTest::newRow("told to follow, title unchanged")
        << shared << QStringLiteral("Old") << true
        << QByteArray("<head><title>Old</title><meta property=\"og:title\" content=\"Old\"></head>");
    // The page has no og:title, and a new title does not add one: following means updating what is
    // there.
    QTest::newRow("none") << head + "</head>" << QStringLiteral("New") << false
                          << QByteArray("<head><title>New</title></head>");
    // In step also holds for emptying: with the title gone, both elements are removed and the head
    // is left bare.
    QTest::newRow("emptied in step") << head + "<meta property=\"og:title\" content=\"Old\"></head>" << QString()
                                     << false << QByteArray("<head></head>");
}

void TestOpenPage::openGraphTagsFollowTheirSourceOnlyInStep()
{
    QFETCH(QByteArray, page);
    QFETCH(QString, title);
    QFETCH(bool, follow);
    QFETCH(QByteArray, expected);
    const QString path = writePage(*m_dir, page);
    QVERIFY(Form1->openPage(path));
    QWidget *companion = Form1->modernHeadDialog();
    auto *followButton = child<QPushButton>(companion, "followbutton");
    // The page's own og:title is said, with the way back to following.
    QCOMPARE(!followButton->isHidden(), page.contains("Shared"));
    // Only the rows whose og:title differs from the title have a note to check; for the others the
    // button stays hidden. isHidden() is used because the companion is not on screen in this test.
    if (page.contains("Shared"))
        QVERIFY(child<QLabel>(companion, "ownsocialnote")->text().contains(QStringLiteral("og:title \u201CShared\u201D")));
    child<TextBox>(companion, "titlefield")->setText(title);
    if (follow) {
        // Pressed after the title was typed, so og:title has to take the new title at once. The
        // button then hides, as there is nothing left to bring into line.
        followButton->click();
        QVERIFY(followButton->isHidden());
    }
    // "Copy all" and the saved page say the same og:title.
    const QStringList block = child<OutputArea>(companion, "headblock")->lines();
    // [^"]* stops at the closing quote, so a match is exactly one element, whatever the value is.
    const QRegularExpression ogTitle(QStringLiteral("<meta property=\"og:title\" content=\"[^\"]*\">"));
    const QRegularExpressionMatch saved = ogTitle.match(QString::fromUtf8(expected));
    // Where the saved page has no og:title there is no element to look for, and the block is not
    // compared. Otherwise the filtered block has to be a list of exactly one line, so a doubled
    // og:title fails as well.
    if (saved.hasMatch())
        QCOMPARE(block.filter(ogTitle), QStringList{saved.captured()});
    QVERIFY(saveThroughTheDiff(pressConfirm));
    QCOMPARE(readAll(path), expected);
}

void TestOpenPage::cancellingTheDiffWritesNothing()
{
    const QString path = writePage(*m_dir, kFullPage);
    QVERIFY(Form1->openPage(path));
    child<TextBox>(Form1, "keywordsfield")->setText(QStringLiteral("changed"));
    QVERIFY(saveThroughTheDiff([](PageDiffDialog *diff) { diff->reject(); }));
    QCOMPARE(readAll(path), QByteArray(kFullPage));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{"page.html"});
    // Cancelling gives up the save, not the edit: the typed keywords are still pending and can be
    // saved later.
    QCOMPARE(Form1->pageEdits().size(), std::size_t(1));
}

// `diffShown` tells the two kinds of failure apart: changes that cannot be spliced into the page
// are refused before a diff exists, while a file that cannot be written is noticed only after the
// diff has been confirmed.
void TestOpenPage::problemsAreSaidAndNothingIsWritten_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<bool>("diffShown");
    QTest::addColumn<QString>("message");
    // The splice refuses a title without its end tag: it cannot tell where the title ends.
    QTest::newRow("title without its end tag")
        << QByteArray("<head><title>Open") << false << false << QStringLiteral("The page cannot take these changes");
    QTest::newRow("read-only file") << QByteArray("<head><title>Old</title></head>") << true << true
                                    << QStringLiteral("is read-only");
}

void TestOpenPage::problemsAreSaidAndNothingIsWritten()
{
    QFETCH(QByteArray, page);
    QFETCH(bool, readOnly);
    QFETCH(bool, diffShown);
    QFETCH(QString, message);
    const QString path = writePage(*m_dir, page);
    if (readOnly)
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    QVERIFY(Form1->openPage(path));
    child<TextBox>(Form1->modernHeadDialog(), "titlefield")->setText(QStringLiteral("New"));
    MessageBoxWatch watch;
    bool shown = false;
    // With no diff to come, the warning is raised directly by SavePageClick(), so the watch has to
    // be ready before that call. In the other case it is armed in the handler below, just before
    // the button that leads to the warning is pressed.
    if (!diffShown)
        watch.arm();
    // Registered for both rows. For the title without an end tag its condition must not come true,
    // and `shown` staying false is what the comparison after the click relies on.
    when([] { return qobject_cast<PageDiffDialog *>(QApplication::activeModalWidget()) != nullptr; },
         [&] {
             shown = true;
             watch.arm();
             pressConfirm(qobject_cast<PageDiffDialog *>(QApplication::activeModalWidget()));
         });
    Form1->SavePageClick();
    QCOMPARE(shown, diffShown);
    QCOMPARE(watch.count, 1);
    QCOMPARE(watch.icon, QMessageBox::Warning);
    QVERIFY2(oneLine(watch.text).contains(message), qPrintable(watch.text));
    QCOMPARE(readAll(path), page);
    // Says that a failed save cleans up after itself: a backup copy or half-written file beside
    // the page would show up in this listing.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{"page.html"});
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
}

// Saves twice in one session: the first dialog switches the backup off, the second has to come up
// with it still off. Each save needs its own typed value, since without an edit no diff would
// appear.
void TestOpenPage::theBackupChoiceIsRemembered()
{
    const QString path = writePage(*m_dir, kFullPage);
    QVERIFY(Form1->openPage(path));
    auto *keywords = child<TextBox>(Form1, "keywordsfield");
    keywords->setText(QStringLiteral("first"));
    QVERIFY(saveThroughTheDiff([](PageDiffDialog *diff) {
        auto *box = diff->findChild<QCheckBox *>();
        QVERIFY(box->isChecked());
        QVERIFY(box->text().startsWith(QStringLiteral("&Keep a backup copy")));
        box->setChecked(false);
        pressConfirm(diff);
    }));
    QVERIFY(readAll(path).contains("content=\"first\""));
    QVERIFY(!QFile::exists(path + QLatin1Char('~')));

    keywords->setText(QStringLiteral("second"));
    QVERIFY(saveThroughTheDiff([](PageDiffDialog *diff) {
        auto *box = diff->findChild<QCheckBox *>();
        QVERIFY(!box->isChecked());
        // Switches the choice on again, which also leaves it on for the tests that run later;
        // aPageWrittenInPlaceSaysSo expects to find a backup copy.
        box->setChecked(true);
        pressConfirm(diff);
    }));
    QVERIFY(readAll(path).contains("content=\"second\""));
    // The backup holds "first", the page as it was just before this save, not the page first
    // opened. It always trails the page by one save made with the box checked.
    QVERIFY(readAll(path + QLatin1Char('~')).contains("content=\"first\""));
}

void TestOpenPage::pagesThatCannotBeOpenedChangeNothing_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("message");
    QTest::newRow("a folder") << QStringLiteral("folder") << QStringLiteral("is not a file");
    QTest::newRow("missing") << QStringLiteral("missing") << QStringLiteral("");
    QTest::newRow("NUL bytes") << QStringLiteral("binary") << QStringLiteral("");
}

void TestOpenPage::pagesThatCannotBeOpenedChangeNothing()
{
    QFETCH(QString, what);
    QFETCH(QString, message);
    QString path;
    if (what == QLatin1String("folder")) {
        path = m_dir->filePath(QStringLiteral("pages.html"));
        // The folder gets a name that ends in .html, so it has to be refused for being a folder
        // and not for its name.
        QVERIFY(QDir().mkdir(path));
    } else if (what == QLatin1String("missing")) {
        path = m_dir->filePath(QStringLiteral("gone.html"));
    } else {
        // The length is given because a plain C string would end at the first NUL: 16 characters
        // of title element plus 4 bytes make 20. Without it the page would be harmless text and
        // open normally.
        path = writePage(*m_dir, QByteArray("<title>x</title>\0\0\0\x01", 20));
    }
    child<TextBox>(Form1, "keywordsfield")->setText(QStringLiteral("typed"));
    // A copy, not a reference: after the failed opening the block is compared with this earlier
    // state, and a reference would compare it with itself.
    const std::vector<std::string> block = Form1->generatedLines();

    MessageBoxWatch watch;
    watch.arm();
    QVERIFY(!Form1->openPage(path));
    QCOMPARE(watch.count, 1);
    QCOMPARE(watch.icon, QMessageBox::Warning);
    QVERIFY2(oneLine(watch.text).contains(QFileInfo(path).fileName()), qPrintable(watch.text));
    QVERIFY2(oneLine(watch.text).contains(message), qPrintable(watch.text));
    QCOMPARE(watch.parent, Form1);
    QVERIFY(!Form1->isPageOpen());
    QVERIFY(!child<QPushButton>(Form1, "SavePage")->isVisible());
    QCOMPARE(child<TextBox>(Form1, "keywordsfield")->text(), QStringLiteral("typed"));
    QCOMPARE(Form1->generatedLines(), block);
    // No page window comes up for these pages, as another encoding would not help. This is where
    // they differ from aRefusedEncodingCanBeChosen, in which the window stays to offer the choice.
    QVERIFY(!Form1->pageWindow());
}

void TestOpenPage::theEncodingChoiceReadsThePageAgain()
{
    // Not UTF-8 and nothing declared: read as windows-1252, as browsers do.
    const QString path = writePage(*m_dir, QByteArray("<head><meta name=\"author\" content=\"Ren\xe9\"></head>"));
    QVERIFY(Form1->openPage(path));
    auto *author = child<TextBox>(Form1, "authorfield");
    QCOMPARE(author->text(), QStringLiteral("René"));
    PageWindow *window = Form1->pageWindow();
    QVERIFY(window->encodingText().startsWith(QStringLiteral("windows-1252, no usable declaration")));

    auto *choice = window->findChild<QComboBox *>();
    QVERIFY(choice);
    QCOMPARE(choice->accessibleName(), QStringLiteral("Read it as"));
    // Choosing an entry does not read anything yet; that takes the "Read again" button, so the
    // accessible state of the box can be checked before the page changes.
    choice->setCurrentIndex(choice->findText(QStringLiteral("UTF-8")));
    // A screen reader hears the choice: as the value, and as the text AT-SPI
    // carries, the name staying the prompt.
    QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(choice);
    QVERIFY(reader);
    QCOMPARE(reader->role(), QAccessible::ComboBox);
    QCOMPARE(reader->text(QAccessible::Name), QStringLiteral("Read it as"));
    QCOMPARE(reader->text(QAccessible::Value), QStringLiteral("UTF-8"));
    QAccessibleTextInterface *shown = reader->textInterface();
    QVERIFY(shown);
    QCOMPARE(shown->text(0, shown->characterCount()), QStringLiteral("UTF-8"));
    // Selected text would be announced as selected, which is noise for a value that was merely
    // chosen.
    QCOMPARE(shown->selectionCount(), 0);
    QPushButton *again = nullptr;
    for (QPushButton *button : window->findChildren<QPushButton *>()) {
        if (button->text() == QStringLiteral("&Read again"))
            again = button;
    }
    QVERIFY(again);
    QTest::mouseClick(again, Qt::LeftButton);
    // In UTF-8 the byte 0xE9 opens a sequence of three bytes, but a quote follows it. The broken
    // sequence becomes the replacement character U+FFFD, which proves that the page really was
    // decoded anew.
    QCOMPARE(author->text(), QStringLiteral("Ren\uFFFD"));
    // The same window is brought up to date instead of a second one being made, so the pointers
    // taken from it above stay usable.
    QCOMPARE(Form1->pageWindow(), window);
    QVERIFY2(window->encodingText().startsWith(QStringLiteral("UTF-8, chosen here")),
             qPrintable(window->encodingText()));
    // Read again, the page is the baseline again: nothing to save.
    QVERIFY(Form1->pageEdits().empty());
}

// A label of no encoding on bytes that are not UTF-8: read as browsers read
// it, and the window says so without calling the bytes UTF-8.
void TestOpenPage::anUnknownLabelIsReadAsBrowsersReadIt()
{
    const QString path =
            writePage(*m_dir, QByteArray("<head><meta charset=\"klingon-8\"><meta name=\"author\" content=\"Ren\xe9\">"));
    QVERIFY(Form1->openPage(path));
    QCOMPARE(child<TextBox>(Form1, "authorfield")->text(), QStringLiteral("René"));
    const QString text = Form1->pageWindow()->encodingText();
    // The fallback is named in the same words as for a page with no declaration at all; the label
    // that was not understood is mentioned in addition.
    QVERIFY2(text.startsWith(QStringLiteral("windows-1252, no usable declaration")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("klingon-8")), qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral("UTF-8")), qPrintable(text));
}

void TestOpenPage::aRefusedEncodingCanBeChosen()
{
    // A label browsers read as nothing: not guessed at.
    const QString path =
            writePage(*m_dir, QByteArray("<head><meta charset=\"hz-gb-2312\"><meta name=\"author\" content=\"Ren\xe9\">"));
    child<TextBox>(Form1, "authorfield")->setText(QStringLiteral("typed"));
    MessageBoxWatch watch;
    watch.arm();
    QVERIFY(!Form1->openPage(path));
    QCOMPARE(watch.count, 1);
    QVERIFY2(oneLine(watch.text).contains(QStringLiteral("hz-gb-2312")), qPrintable(watch.text));
    QVERIFY(!Form1->isPageOpen());
    QCOMPARE(child<TextBox>(Form1, "authorfield")->text(), QStringLiteral("typed"));

    // openPage() has returned false and no page counts as open, yet the window is there, because
    // it is the way out: the user picks an encoding and reads the page again.
    PageWindow *window = Form1->pageWindow();
    QVERIFY(window && window->isVisible());
    auto *choice = window->findChild<QComboBox *>();
    QVERIFY(choice->isEnabled());
    choice->setCurrentIndex(choice->findText(QStringLiteral("windows-1252")));
    for (QPushButton *button : window->findChildren<QPushButton *>()) {
        if (button->text() == QStringLiteral("&Read again"))
            button->click();
    }
    // The button finishes the opening that was refused before, and sets the baseline too, hence no
    // pending edits two lines on.
    QVERIFY(Form1->isPageOpen());
    QCOMPARE(child<TextBox>(Form1, "authorfield")->text(), QStringLiteral("René"));
    QVERIFY(Form1->pageEdits().empty());
}

// Reading the page again in another encoding refills the editors: what was
// typed since is not dropped without a question, and "No" leaves the
// editors and the window's choice as they were.
void TestOpenPage::readingAgainAsksBeforeDroppingChanges()
{
    // The bytes are plain ASCII, so "Ann" reads the same in UTF-8 and windows-1252. After "Yes" a
    // field showing "Ann" therefore means that the typed text was replaced, with no effect of the
    // encoding mixed in.
    QVERIFY(Form1->openPage(
        writePage(*m_dir, QByteArray("<head><meta charset=utf-8><meta name=\"author\" content=\"Ann\"></head>"))));
    auto *author = child<TextBox>(Form1, "authorfield");
    PageWindow *window = Form1->pageWindow();
    auto *choice = window->findChild<QComboBox *>();
    const QString before = choice->currentText();
    author->setText(QStringLiteral("typed"));
    // "No" has to come first: it must leave the typed text in place, and that text is what raises
    // the question again in the second round. After "Yes" nothing would be left to ask about.
    for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
        QString question;
        answerNextQuestion(answer, question);
        // Chosen again in each round, because "No" puts the box back to the encoding in use.
        choice->setCurrentIndex(choice->findText(QStringLiteral("windows-1252")));
        for (QPushButton *button : window->findChildren<QPushButton *>()) {
            if (button->text() == QStringLiteral("&Read again"))
                button->click();
        }
        QVERIFY2(oneLine(question).contains(QStringLiteral("Read it again anyway")), qPrintable(question));
        if (answer == QMessageBox::No) {
            QCOMPARE(author->text(), QStringLiteral("typed"));
            QCOMPARE(Form1->pageWindow()->findChild<QComboBox *>()->currentText(), before);
        } else {
            QCOMPARE(author->text(), QStringLiteral("Ann"));
        }
    }
}

// A page whose encoding is refused is shown for a choice of encoding; the
// page open before is left, so Save cannot write to a page the window no
// longer shows.
void TestOpenPage::aRefusedPageLeavesNoPageToSaveTo()
{
    QVERIFY(Form1->openPage(writePage(*m_dir, kFullPage)));
    QVERIFY(Form1->isPageOpen());
    // A second folder, since writePage() gives both pages the same file name and would otherwise
    // overwrite the page that is open.
    QTemporaryDir other;
    QVERIFY(other.isValid());
    const QString refused =
            writePage(other, QByteArray("<head><meta charset=\"hz-gb-2312\"><meta name=\"author\" content=\"Ren\xe9\">"));
    MessageBoxWatch watch;
    watch.arm();
    QVERIFY(!Form1->openPage(refused));
    QCOMPARE(watch.count, 1);
    QVERIFY(!Form1->isPageOpen());
    QVERIFY(!child<QPushButton>(Form1, "SavePage")->isVisible());
    // The window already shows the refused page. If the first one still counted as open, saving
    // would write to a file other than the one named here.
    QCOMPARE(Form1->pageWindow()->sourceText(), refused);
}

void TestOpenPage::unsavedChangesAreNotLeftWithoutAsking()
{
    QVERIFY(Form1->openPage(writePage(*m_dir, kFullPage)));
    auto *author = child<TextBox>(Form1, "authorfield");
    author->setText(QStringLiteral("unsaved"));
    QGuiApplication::clipboard()->setText(QString::fromLatin1(kBarePage));
    // "No" first, so that the unsaved author is still there to raise the question a second time.
    // After "Yes" the field is empty, as kBarePage names no author; a null QString compares equal
    // to an empty one.
    for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
        QString question;
        answerNextQuestion(answer, question);
        Form1->OpenPageTextClick();
        QVERIFY2(oneLine(question).contains(QStringLiteral("not saved")), qPrintable(question));
        QCOMPARE(author->text(), answer == QMessageBox::No ? QStringLiteral("unsaved") : QString());
    }
    QCOMPARE(Form1->pageWindow()->sourceText(), QStringLiteral("Page source from the clipboard"));
    // Nothing changed since: no question.
    Form1->OpenPageTextClick();
    // The call before this had no answer queued, so a question would have kept it waiting in the
    // box. Getting here is itself part of the test.
    QVERIFY(Form1->isPageOpen());
}

void TestOpenPage::aPageChangedOnDiskIsNotOverwritten()
{
    const QString path = writePage(*m_dir, kFullPage);
    QVERIFY(Form1->openPage(path));
    child<TextBox>(Form1, "keywordsfield")->setText(QStringLiteral("mine"));
    QByteArray theirs(kFullPage);
    // Both texts are 11 characters long, so the file keeps its size and a check that looked at the
    // length alone would miss the change.
    theirs.replace("golf, balls", "theirs, too");
    writePage(*m_dir, theirs);

    QString question;
    // This handler and the one in saveThroughTheDiff() wait at the same time. Each tests for its
    // own kind of dialog, so neither can grab the other's.
    when([] { return qobject_cast<QMessageBox *>(QApplication::activeModalWidget()) != nullptr; },
         [&] {
             auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
             question = box->text();
             box->button(QMessageBox::Yes)->click();
         });
    QVERIFY(saveThroughTheDiff(pressConfirm));
    QVERIFY2(oneLine(question).contains(QStringLiteral("changed on disk")), qPrintable(question));
    QCOMPARE(readAll(path), theirs);
    // No backup copy either: the save was given up before anything was put beside the page.
    QVERIFY(!QFile::exists(path + QLatin1Char('~')));
    // Yes opened it again, as it is now.
    QCOMPARE(child<TextBox>(Form1, "keywordsfield")->text(), QStringLiteral("theirs, too"));
    QVERIFY(Form1->pageEdits().empty());
}

void TestOpenPage::pageSourceFromTheClipboardGoesBackThere()
{
    QGuiApplication::clipboard()->setText(QString::fromUtf8(kFullPage));
    Form1->OpenPageTextClick();
    QVERIFY(Form1->isPageOpen());
    QCOMPARE(child<TextBox>(Form1, "authorfield")->text(), QStringLiteral("Ann Author"));
    QCOMPARE(Form1->pageWindow()->sourceText(), QStringLiteral("Page source from the clipboard"));
    // The clipboard hands over text that is already decoded, so there are no bytes that could be
    // read in another encoding.
    QVERIFY(!Form1->pageWindow()->findChild<QComboBox *>()->isEnabled());

    child<TextBox>(Form1, "authorfield")->setText(QStringLiteral("Bea Author"));
    MessageBoxWatch copied;
    QVERIFY(saveThroughTheDiff([&](PageDiffDialog *diff) {
        // There is no file to keep a copy of, so the diff leaves the backup box out altogether
        // instead of showing it disabled.
        QVERIFY(!diff->findChild<QCheckBox *>());
        copied.arm();
        pressConfirm(diff);
    }));
    QCOMPARE(copied.count, 1);
    QByteArray expected(kFullPage);
    expected.replace("Ann Author", "Bea Author");
    QCOMPARE(QGuiApplication::clipboard()->text(), QString::fromUtf8(expected));
}

void TestOpenPage::theCompanionSavesWhileItIsOpen()
{
    const QString path = writePage(*m_dir, kFullPage);
    QVERIFY(Form1->openPage(path));
    Form1->pageWindow()->close();
    ModernHeadDialog *companion = Form1->modernHeadDialog();
    bool ran = false;
    // Clicking "Modern tags" runs the companion modally and does not return before it closes, so
    // the whole edit and save has to happen inside this handler.
    when([companion] { return QApplication::activeModalWidget() == companion; },
         [&] {
             child<TextBox>(companion, "titlefield")->setText(QStringLiteral("Golf tees"));
             auto *save = child<QPushButton>(companion, "savepagebutton");
             QVERIFY(save->isVisible());
             // The diff comes up over the companion, modal in its turn.
             when([] { return qobject_cast<PageDiffDialog *>(QApplication::activeModalWidget()) != nullptr; },
                  [&] {
                      auto *diff = qobject_cast<PageDiffDialog *>(QApplication::activeModalWidget());
                      // The parent has to be the companion: a diff belonging to Form1 could end up
                      // behind the modal dialog it was called from.
                      QCOMPARE(diff->parentWidget(), companion);
                      pressConfirm(diff);
                  });
             save->click();
             // Reached only after the nested save has finished; closing the companion on the next
             // line then lets the click that opened it return.
             ran = true;
             companion->close();
         });
    QTest::mouseClick(child<QPushButton>(Form1, "ModernTags"), Qt::LeftButton);
    QVERIFY(ran);
    QByteArray expected(kFullPage);
    // The title and the Open Graph title that followed it.
    expected.replace("<title>Golf balls</title>", "<title>Golf tees</title>");
    // With its closing quote and bracket this text occurs once in the page, in og:title, which was
    // in step with the title and so follows it.
    expected.replace("content=\"Golf balls\">", "content=\"Golf tees\">");
    QCOMPARE(readAll(path), expected);
}

// A page with a second name (a hard link) is written over in place, so that
// both names show the new page; the user is told, and why.
void TestOpenPage::aPageWrittenInPlaceSaysSo()
{
    const QString path = writePage(*m_dir, kFullPage);
    const QString other = m_dir->filePath(QStringLiteral("same-page.html"));
    // link() gives the same file a second name and returns 0 on success. Both names lie in one
    // folder because a hard link cannot cross file systems.
    QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);
    QVERIFY(Form1->openPage(path));
    child<TextBox>(Form1, "authorfield")->setText(QStringLiteral("Bea Author"));
    MessageBoxWatch told;
    QVERIFY(saveThroughTheDiff([&](PageDiffDialog *diff) {
        // Armed once the diff is up, so that it catches the box that follows the confirmation.
        told.arm();
        pressConfirm(diff);
    }));
    QCOMPARE(told.count, 1);
    QCOMPARE(told.icon, QMessageBox::Information);
    QVERIFY2(oneLine(told.text).contains(QStringLiteral("written over in place")), qPrintable(told.text));
    QVERIFY2(oneLine(told.text).contains(QStringLiteral("hard links")), qPrintable(told.text));
    QByteArray expected(kFullPage);
    expected.replace("Ann Author", "Bea Author");
    QCOMPARE(readAll(path), expected);
    // Writing a new file and renaming it over the page would leave this second name with the old
    // contents; equal bytes under both names show that the file itself was written.
    QCOMPARE(readAll(other), expected);
    // The backup has to be a copy with contents of its own, made before the write: a further link
    // to the same file would now show the new page.
    QCOMPARE(readAll(path + QLatin1Char('~')), QByteArray(kFullPage));
}

// A description of 149 characters runs past the window: the list scrolls
// to its end, and the line shows whole on hover.
void TestOpenPage::aLongLineOfTheDiffCanBeReadWhole()
{
    const std::string description(149, 'd');
    const std::string line = "  <meta name=\"description\" content=\"" + description + "\">";
    std::vector<velloran::TDiffLine> lines;
    lines.push_back({velloran::DiffMark::Same, "<head>", 1, 1});
    // An added line has no place in the old page, hence the 0 beside its new number 2. The line
    // comes to 187 characters, far more than a dialog 500 pixels wide can show.
    lines.push_back({velloran::DiffMark::Added, line, 0, 2});
    PageDiffDialog diff(QStringLiteral("“page.html”"), lines, true, Form1);
    diff.resize(500, 300);
    // Shown without exec(), so the test goes on while the dialog is open. The wait that follows is
    // needed because sizes and scroll ranges mean little before the window is on screen.
    diff.show();
    QVERIFY(QTest::qWaitForWindowExposed(&diff));
    auto *list = diff.findChild<QListWidget *>();
    QVERIFY(list);
    const QListWidgetItem *item = list->item(1);
    QVERIFY(item->toolTip().contains(QString::fromStdString(description)));
    const int wanted = list->fontMetrics().horizontalAdvance(item->text());
    // The greatest scroll position plus the visible width is how far right the list can reach. A
    // text 1300 wide in a 480 wide view, for example, needs a scroll range of at least 820. The
    // check is repeated for a while, as the list may lay out its items late.
    QTRY_VERIFY2(list->horizontalScrollBar()->maximum() + list->viewport()->width() >= wanted,
                 qPrintable(QStringLiteral("%1 + %2 < %3")
                                .arg(list->horizontalScrollBar()->maximum())
                                .arg(list->viewport()->width())
                                .arg(wanted)));
}

// With no page open, what was typed in the editors is the user's too. (With
// nothing typed no question comes: pageSourceFromTheClipboardGoesBackThere.)
void TestOpenPage::typingIsNotReplacedWithoutAsking()
{
    QGuiApplication::clipboard()->setText(QString::fromLatin1(kFullPage));
    auto *keywords = child<TextBox>(Form1, "keywordsfield");
    keywords->setText(QStringLiteral("typed"));
    // "No" keeps the text and opens nothing, so the second round finds the same typed text and
    // asks again; "Yes" then opens the page and its keywords take the place of what was typed.
    for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
        QString question;
        answerNextQuestion(answer, question);
        Form1->OpenPageTextClick();
        QVERIFY2(oneLine(question).contains(QStringLiteral("what was typed here")), qPrintable(question));
        QCOMPARE(Form1->isPageOpen(), answer == QMessageBox::Yes);
        QCOMPARE(keywords->text(), answer == QMessageBox::No ? QStringLiteral("typed") : QStringLiteral("golf, balls"));
    }
}

void TestOpenPage::theTitleNamesThePageAndItsChanges()
{
    // Taken before a page is open; opening puts the file name, without its folder, in front of it.
    const QString base = Form1->windowTitle();
    const QString path = writePage(*m_dir, kFullPage, QStringLiteral("golf.html"));
    QVERIFY(Form1->openPage(path));
    // windowTitle() returns the "[*]" as it was set. On screen Qt shows an asterisk there while
    // isWindowModified() is true and nothing otherwise, so the text compared here is the same
    // before and after an edit.
    QCOMPARE(Form1->windowTitle(), QStringLiteral("golf.html[*] — ") + base);
    QVERIFY(!Form1->isWindowModified());
    child<TextBox>(Form1, "authorfield")->setText(QStringLiteral("Bo"));
    QVERIFY(Form1->isWindowModified());
    QVERIFY(saveThroughTheDiff(pressConfirm));
    // Saving makes the written page the new baseline, so the mark goes out without the page being
    // opened again.
    QVERIFY(!Form1->isWindowModified());
    QCOMPARE(Form1->windowTitle(), QStringLiteral("golf.html[*] — ") + base);
}

// Supplies main() with a QApplication, which the widgets need, and runs the slots. The moc output
// is included after it because the class with Q_OBJECT is declared in this .cpp and not in a
// header.
QTEST_MAIN(TestOpenPage)
#include "tst_openpage.moc"
