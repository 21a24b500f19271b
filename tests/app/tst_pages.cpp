/*
 * Drives the meta tag window as a user would, with key presses, mouse clicks and pastes, and now
 * and then through setters, then checks the generated block of tags. Most tests find a control by
 * its object name, bring its page to the front, change it and read the output area back through
 * generated(). The helpers above the class hide the difference between lists, spin editors and
 * plain text boxes. The windows are opened before a test and closed after it, so tests share no
 * state and may count on the first-show values, including an output area that is empty until
 * something changes.
 */
#include "appwindows.h"

#include "outputarea.h"

#include "completingcombobox.h"
#include "metatags.h"
#include "pagecontrol.h"
#include "spinedit.h"
#include "textbox.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

namespace {

// What the output area holds once a rebuild has run while the language, robots, revisit and rating
// lists still show their first values. Fields left empty, a zero delay without a URL and an
// unticked transitions box add no line. The lines are joined by a bare newline with none after the
// last, which the clipboard test has to allow for.
const QString kDefaultBlock = QStringLiteral(
        "<META name=\"language\" content=\"English\">\n"
        "<META name=\"robots\" content=\"INDEX, FOLLOW\">\n"
        "<META name=\"revisit-after\" content=\"14 days\">\n"
        "<META name=\"rating\" content=\"Safe for kids\">");

// Where a keyboard's key presses go when the editor has the focus. A list
// holds the focus itself and hands keys to its edit part past any filter on
// that part, so keys must go to the list, as the keyboard's do.
QWidget *typingTarget(QWidget *editor)
{
    if (qobject_cast<QComboBox *>(editor))
        return editor;
    // A spin editor is the opposite case: its inner line edit takes the keys, so that is what must
    // be focused and typed into.
    if (auto *spin = qobject_cast<SpinEdit *>(editor))
        return spin->lineEdit();
    return editor;
}

// Reads the shown text whatever kind of editor it is. The last cast is not checked, so the editor
// must be a list, a SpinEdit or a TextBox.
QString textOf(QWidget *editor)
{
    if (auto *combo = qobject_cast<QComboBox *>(editor))
        return combo->currentText();
    if (auto *spin = qobject_cast<SpinEdit *>(editor))
        return spin->text();
    return qobject_cast<TextBox *>(editor)->text();
}

} // namespace

class TestPages : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() and cleanup() around each test function and, for a test with data,
    // around each row, so even the rows of one table do not see each other's edits.
    void init();
    void cleanup();

    // A slot ending in _data fills the table for the slot of the same name, which then runs once
    // per row and reads its columns with QFETCH. The two names must stay in step.
    void firstShowState_data();
    void firstShowState();
    void typingRebuildsAtOnce_data();
    void typingRebuildsAtOnce();
    void pastedDelayGoesIntoTheRefreshLineAsText();
    void spinEditorsStopAtTheirPagesLimits();
    void refreshLineFollowsTheDelayPulledIntoRange_data();
    void refreshLineFollowsTheDelayPulledIntoRange();
    void completedLanguageGoesIntoTheBlock_data();
    void completedLanguageGoesIntoTheBlock();
    void listsHoldTheFocusThemselves();
    void onlyTheEntranceListDropsDownWhileTyping();
    void choosingAnEntryReplacesTheText();
    void transitionListsTickTheBox();
    void transitionsLabelTogglesTheBox();
    void typedTransitionNamingNoEntryWritesNoLine();
    void checkBoxesRebuild();
    void copyPutsTheBlockOnTheClipboard();
    void copyOfAnEmptyArea();
    void workedExampleThroughTheWindow();
    void hostileTextIsKeptAndQuoted();
    void largePasteKeepsNoUndoHistory();
    void pagesHaveTheirTitlesAndTemplates();
    void everyEditorHasAnAccessibleName_data();
    void everyEditorHasAnAccessibleName();
    void tabOrder_data();
    void tabOrder();
    void everyTextStandsWholeInsideItsPage();

private:
    // Reads the area afresh on each call, so a result kept in a variable is a snapshot from before
    // later edits. Lines come back separated by a bare newline.
    QString generated() const { return child<OutputArea>(Form1, "generated")->toPlainText(); }
    // Brings the page that contains the control to the front, since a widget on a hidden page
    // cannot take the keyboard focus. The control may sit at any depth inside the page; if no page
    // contains it, nothing changes.
    void showPageOf(QWidget *control)
    {
        auto *pages = child<PageControl>(Form1, "pagecontrol");
        for (int i = 0; i < pages->count(); ++i) {
            if (pages->widget(i)->isAncestorOf(control))
                pages->activatePage(i);
        }
    }
    // Returns the plain widget type so that one data table can name editors of different kinds;
    // typingTarget() and textOf() sort them out by cast.
    QWidget *editor(const QString &name) const { return child<QWidget>(Form1, qPrintable(name)); }

    WindowsPerTest m_windows;
};

void TestPages::init()
{
    // A failure here makes Qt Test skip the test function, so no test goes looking for controls in
    // windows that did not open.
    QVERIFY(m_windows.open());
}

void TestPages::cleanup()
{
    // Runs after a failed check too, because a failing QVERIFY or QCOMPARE only returns from the
    // test function.
    m_windows.close();
}

void TestPages::firstShowState_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::newRow("keywords") << "keywordsfield" << "";
    QTest::newRow("description") << "descriptionfield" << "";
    QTest::newRow("author") << "authorfield" << "";
    QTest::newRow("copyright") << "copyrightfield" << "";
    QTest::newRow("url") << "refreshurl" << "";
    // These four lists start with a value, and their values are the ones that make up
    // kDefaultBlock.
    QTest::newRow("language") << "languagefield" << "English";
    QTest::newRow("robots") << "robotsfield" << "INDEX, FOLLOW";
    QTest::newRow("revisit") << "revisitfield" << "14 days";
    QTest::newRow("rating") << "ratingfield" << "Safe for kids";
    // The placeholder is entry 0 of both transition lists and stands for no transition.
    QTest::newRow("entrance") << "transent" << "Select a transition";
    QTest::newRow("exit") << "transexit" << "Select a transition";
    QTest::newRow("delay") << "refreshtime" << "0";
    QTest::newRow("entrance duration") << "transtime1" << "1";
    QTest::newRow("exit duration") << "transtime2" << "1";
}

// Checks one editor per row, and with each row the state around it as well.
void TestPages::firstShowState()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QCOMPARE(textOf(editor(name)), text);
    QVERIFY(!child<QCheckBox>(Form1, "indeximages")->isChecked());
    QVERIFY(!child<QCheckBox>(Form1, "transenabled")->isChecked());
    // Empty although four lists already hold values: showing the window does not generate
    // anything, only a change does.
    QVERIFY(generated().isEmpty());
    // isVisibleTo() asks whether the button would show if Form1 did, so the answer does not hang
    // on the window itself being on screen.
    QVERIFY(!child<QPushButton>(Form1, "Button21")->isVisibleTo(Form1));
}

void TestPages::typingRebuildsAtOnce_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("line");
    QTest::newRow("keywords") << "keywordsfield" << "golf" << "<META name=\"keywords\" content=\"golf\">";
    QTest::newRow("description") << "descriptionfield" << "d" << "<META name=\"description\" content=\"d\">";
    QTest::newRow("author") << "authorfield" << "Jo" << "<META name=\"author\" content=\"Jo\">";
    QTest::newRow("copyright") << "copyrightfield" << "(c)" << "<META name=\"copyright\" content=\"(c)\">";
    // The delay is left at its first value, 0, which is why the expected line starts with "0;"
    // before the URL.
    QTest::newRow("url") << "refreshurl" << "a.html" << "<META HTTP-EQUIV=\"Refresh\" content=\"0;URL=a.html\">";
    QTest::newRow("language") << "languagefield" << "Welsh" << "<META name=\"language\" content=\"Welsh\">";
    QTest::newRow("rating") << "ratingfield" << "PG" << "<META name=\"rating\" content=\"PG\">";
    QTest::newRow("robots") << "robotsfield" << "NONE" << "<META name=\"robots\" content=\"NONE\">";
}

// Replaces the editor's text one key at a time, expects the exact line for the final text, then
// empties the editor and expects that line to be gone.
void TestPages::typingRebuildsAtOnce()
{
    QFETCH(QString, name);
    QFETCH(QString, typed);
    QFETCH(QString, line);
    QWidget *target = typingTarget(editor(name));
    showPageOf(target);
    target->setFocus();
    // The old text is selected so that the first key replaces it. Without this, typing Welsh into
    // the language list would add to "English" instead.
    if (auto *edit = qobject_cast<QLineEdit *>(target))
        edit->selectAll();
    if (auto *box = qobject_cast<TextBox *>(target))
        box->selectAll();
    // The list receives the keys, but the selection belongs to its edit part.
    if (auto *list = qobject_cast<QComboBox *>(target))
        list->lineEdit()->selectAll();
    for (const QChar c : typed) {
        QTest::keyClicks(target, QString(c));
        // The area starts out empty, so finding a tag after the first key proves that this key
        // alone caused a rebuild.
        QVERIFY2(generated().contains(QStringLiteral("content=\"")), "rebuilt on the first key");
    }
    // Compares whole lines, so a longer value that merely contains the typed text does not pass.
    QVERIFY2(generated().split('\n').contains(line), qPrintable(generated()));

    // Deleting takes effect at once as well.
    QTest::keyClick(target, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(target, Qt::Key_Delete);
    QVERIFY(!generated().split('\n').contains(line));
}

void TestPages::pastedDelayGoesIntoTheRefreshLineAsText()
{
    auto *spin = child<SpinEdit>(Form1, "refreshtime");
    // A URL is needed first: with the URL empty and the delay at 0 the block has no refresh line
    // to look at.
    child<TextBox>(Form1, "refreshurl")->setText(QStringLiteral("u"));
    showPageOf(spin);
    spin->setFocus();
    spin->lineEdit()->selectAll();
    QGuiApplication::clipboard()->setText(QStringLiteral("abc"));
    QTest::keyClick(spin->lineEdit(), Qt::Key_V, Qt::ControlModifier);
    // Read as text, so the refresh line carries it as it reads.
    QVERIFY(generated().contains(QStringLiteral("content=\"abc;URL=u\"")));
}

// Shows both ends of the ranges by clicking the arrows: a duration stops at 1, while the delay
// starts from 0 and stops at 9999.
void TestPages::spinEditorsStopAtTheirPagesLimits()
{
    auto *delay = child<SpinEdit>(Form1, "refreshtime");
    auto *duration = child<SpinEdit>(Form1, "transtime1");
    child<TextBox>(Form1, "refreshurl")->setText(QStringLiteral("u"));
    // Already at its lowest value, so the click must leave 1 standing; the next click up gives 2.
    QTest::mouseClick(duration->downButton(), Qt::LeftButton);
    QCOMPARE(duration->text(), QStringLiteral("1"));
    QTest::mouseClick(duration->upButton(), Qt::LeftButton);
    QCOMPARE(duration->text(), QStringLiteral("2"));

    QTest::mouseClick(delay->upButton(), Qt::LeftButton);
    QVERIFY(generated().contains(QStringLiteral("content=\"1;URL=u\"")));
    // Puts the delay straight at its upper limit, so a single further click shows that it neither
    // grows nor wraps round.
    delay->setText(QStringLiteral("9999"));
    QTest::mouseClick(delay->upButton(), Qt::LeftButton);
    QCOMPARE(delay->text(), QStringLiteral("9999"));
}

void TestPages::refreshLineFollowsTheDelayPulledIntoRange_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("typedLine");
    QTest::addColumn<QString>("after");
    // 12345 goes into the refresh line as typed and becomes 9999 only when the editor is left; -5
    // becomes 0 in the same way.
    QTest::newRow("above") << "12345" << "12345;URL=u" << "9999";
    QTest::newRow("below") << "-5" << "-5;URL=u" << "0";
    // Empty text is not turned into 0, so the refresh line then begins with the semicolon.
    QTest::newRow("empty stays") << "" << ";URL=u" << "";
    // 0012 reads as 12, which is in range, so the text is left alone and keeps its leading zeros.
    QTest::newRow("inside stays") << "0012" << "0012;URL=u" << "0012";
}

// Checks the refresh line twice: while the delay is being typed, when it carries the raw text, and
// after Tab, when it must carry the corrected text. A correction that changed the editor without
// causing a rebuild would fail the second check.
void TestPages::refreshLineFollowsTheDelayPulledIntoRange()
{
    QFETCH(QString, typed);
    QFETCH(QString, typedLine);
    QFETCH(QString, after);
    auto *delay = child<SpinEdit>(Form1, "refreshtime");
    auto *url = child<TextBox>(Form1, "refreshurl");
    url->setText(QStringLiteral("u"));
    showPageOf(delay);
    delay->setFocus();
    delay->lineEdit()->selectAll();
    QTest::keyClick(delay->lineEdit(), Qt::Key_Delete);
    QTest::keyClicks(delay->lineEdit(), typed);
    QVERIFY(generated().contains("content=\"" + typedLine + "\""));
    QTest::keyClick(delay->lineEdit(), Qt::Key_Tab);
    // Makes sure the focus really left the editor; otherwise the check below could be reading a
    // state from before the correction.
    QVERIFY(!delay->lineEdit()->hasFocus());
    QVERIFY(generated().contains("content=\"" + after + ";URL=u\""));
}

void TestPages::completedLanguageGoesIntoTheBlock_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("completed");
    // Matching ignores case, and completion adds only the missing tail to what was typed: "Fr"
    // gains "ench" and gives French, "fr" gains the same and stays small.
    QTest::newRow("capital") << "Fr" << "French";
    QTest::newRow("small") << "fr" << "french";
}

// The block must hold the completed text, not just the two letters typed.
void TestPages::completedLanguageGoesIntoTheBlock()
{
    QFETCH(QString, typed);
    QFETCH(QString, completed);
    auto *language = child<CompletingComboBox>(Form1, "languagefield");
    showPageOf(language);
    language->setFocus();
    language->lineEdit()->selectAll();
    QTest::keyClicks(language, typed);
    QVERIFY(generated().contains("content=\"" + completed + "\""));
}

void TestPages::listsHoldTheFocusThemselves()
{
    // The keyboard's keys reach the widget that holds the focus; for every
    // list that is the list, never its edit part.
    for (CompletingComboBox *list : Form1->findChildren<CompletingComboBox *>()) {
        // A list on a hidden page could not take the focus, so each one has its page shown first.
        showPageOf(list);
        list->setFocus();
        // Focus can arrive only after events have been handled, hence the waiting form of the
        // comparison.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(list));
        list->lineEdit()->selectAll();
        // The first character of the last entry is certain to match something in the list. For the
        // revisit list that entry is "50 days", so the key is 5.
        const QString first = list->itemText(list->count() - 1).left(1);
        // Sent to whatever holds the focus, not to the list by name, to follow the path a real key
        // takes.
        QTest::keyClicks(QApplication::focusWidget(), first);
        QCOMPARE(list->currentText().left(1), first);
        // Completion leaves the part it added selected, so the next key overwrites it. No
        // selection is right only when the text is just the typed character.
        QVERIFY2(list->lineEdit()->hasSelectedText() || list->currentText() == first, qPrintable(list->objectName()));
        // An open drop-down would hold on to the keyboard when the next list is tried.
        if (list->view()->isVisible())
            list->hidePopup();
    }
}

void TestPages::onlyTheEntranceListDropsDownWhileTyping()
{
    auto *entrance = child<CompletingComboBox>(Form1, "transent");
    auto *exit = child<CompletingComboBox>(Form1, "transexit");
    showPageOf(entrance);
    exit->setFocus();
    exit->lineEdit()->selectAll();
    QTest::keyClicks(exit, QStringLiteral("2"));
    QVERIFY(!exit->view()->isVisible());

    entrance->setFocus();
    entrance->lineEdit()->selectAll();
    QTest::keyClicks(entrance, QStringLiteral("1"));
    // The drop-down may open a little after the key, so this waits for it.
    QTRY_VERIFY(entrance->view()->isVisible());
    entrance->hidePopup();
}

void TestPages::choosingAnEntryReplacesTheText()
{
    auto *revisit = child<CompletingComboBox>(Form1, "revisitfield");
    // Entry i reads i + 1 days, with the singular for the first: entry 0 is "1 day", entry 2 is "3
    // days" and entry 49 is "50 days".
    QCOMPARE(revisit->count(), 50);
    QCOMPARE(revisit->itemText(0), QStringLiteral("1 day"));
    QCOMPARE(revisit->itemText(49), QStringLiteral("50 days"));
    revisit->setCurrentIndex(2);
    QCOMPARE(revisit->currentText(), QStringLiteral("3 days"));
    QVERIFY(generated().contains(QStringLiteral("<META name=\"revisit-after\" content=\"3 days\">")));
}

// Follows the transitions box through the ways it gets ticked, then checks which lines a ticked
// and an unticked box produce.
void TestPages::transitionListsTickTheBox()
{
    auto *box = child<QCheckBox>(Form1, "transenabled");
    auto *entrance = child<CompletingComboBox>(Form1, "transent");
    auto *exit = child<CompletingComboBox>(Form1, "transexit");
    // Both lists hold the generator's table, in its order.
    const auto &entries = velloran::TransitionEntries();
    QCOMPARE(entrance->count(), int(entries.size()));
    for (int i = 0; i < entrance->count(); ++i) {
        QCOMPARE(entrance->itemText(i).toStdString(), entries[std::size_t(i)]);
        QCOMPARE(exit->itemText(i).toStdString(), entries[std::size_t(i)]);
    }

    // Even going back to the placeholder ticks it, and gives no line.
    entrance->setCurrentIndex(1);
    entrance->setCurrentIndex(0);
    QVERIFY(box->isChecked());
    // Cleared so that the next tick can only come from the exit list.
    box->setChecked(false);
    exit->setCurrentIndex(5);
    exit->setCurrentIndex(0);
    QVERIFY(box->isChecked());
    // The box is ticked here, yet both lists show the placeholder, so neither may write a line.
    QVERIFY(!generated().contains(QStringLiteral("revealTrans")));

    // The placeholder takes entry 0, so the number written is one less than the index: entry 1
    // gives Transition=0 and entry 24 gives Transition=23.
    entrance->setCurrentIndex(1);
    exit->setCurrentIndex(24);
    QVERIFY(box->isChecked());
    const QString enter = QStringLiteral("<META http-equiv=\"Page-Enter\" content=\"revealTrans(Transition=0,Duration=1.000)\">");
    const QString leave = QStringLiteral("<META http-equiv=\"Page-Exit\" content=\"revealTrans(Transition=23,Duration=1.000)\">");
    // The two transition lines close the block, entrance before exit.
    QVERIFY(generated().endsWith(enter + '\n' + leave));

    // Unticking hides both lines and keeps the choices; ticking brings them back.
    QTest::mouseClick(box, Qt::LeftButton);
    QVERIFY(!generated().contains(QStringLiteral("revealTrans")));
    QCOMPARE(entrance->currentText(), QStringLiteral("0 - Box in"));
    // Changed while the box is unticked: the rebuild must not bring the lines back, but the new
    // duration has to show once the box is ticked again.
    child<SpinEdit>(Form1, "transtime1")->setText(QStringLiteral("7"));
    QVERIFY(!generated().contains(QStringLiteral("revealTrans")));
    QTest::mouseClick(box, Qt::LeftButton);
    // Only the entrance line changes to 7.000, as each list has its own duration. The text is
    // copied first because replace() alters the string it is called on.
    QVERIFY(generated().endsWith(QString(enter).replace("1.000", "7.000") + '\n' + leave));
}

void TestPages::transitionsLabelTogglesTheBox()
{
    auto *box = child<QCheckBox>(Form1, "transenabled");
    auto *label = child<QLabel>(Form1, "Label88");
    // Choosing an entry ticks the box, so the first click on the label below unticks it and the
    // second restores the same block.
    child<CompletingComboBox>(Form1, "transexit")->setCurrentIndex(3);
    const QString before = generated();
    QVERIFY(before.contains(QStringLiteral("Page-Exit")));
    showPageOf(label);
    QTest::mouseClick(label, Qt::LeftButton);
    QVERIFY(!box->isChecked());
    QVERIFY(!generated().contains(QStringLiteral("Page-Exit")));
    QTest::mouseClick(label, Qt::LeftButton);
    QVERIFY(box->isChecked());
    QCOMPARE(generated(), before);
}

void TestPages::typedTransitionNamingNoEntryWritesNoLine()
{
    auto *entrance = child<CompletingComboBox>(Form1, "transent");
    showPageOf(entrance);
    entrance->setFocus();
    entrance->lineEdit()->selectAll();
    // No entry starts with x, so nothing is completed. Typing still ticks the box, as choosing an
    // entry does, but text that names no entry writes no line.
    QTest::keyClicks(entrance, QStringLiteral("x"));
    entrance->hidePopup();
    QVERIFY(child<QCheckBox>(Form1, "transenabled")->isChecked());
    QCOMPARE(entrance->currentText(), QStringLiteral("x"));
    QVERIFY(!generated().contains(QStringLiteral("revealTrans")));
    // A typed text equal to an entry counts as that entry.
    entrance->lineEdit()->setText(QStringLiteral("5 - Wipe down"));
    // The comma ends the number, so only 5 itself matches and not a longer number that begins with
    // 5.
    QVERIFY(generated().contains(QStringLiteral("Transition=5,")));
}

void TestPages::checkBoxesRebuild()
{
    auto *images = child<QCheckBox>(Form1, "indeximages");
    showPageOf(images);
    images->setFocus();
    QTest::keyClick(images, Qt::Key_Space);
    // The box does not replace the list's robots text; it adds its own word after it.
    QVERIFY(generated().contains(QStringLiteral("content=\"INDEX, FOLLOW, NOIMAGEINDEX\"")));
    images->setChecked(false); // from code too
    // Full equality also shows that the word is gone again and that nothing else was added.
    QCOMPARE(generated(), kDefaultBlock);
}

void TestPages::copyPutsTheBlockOnTheClipboard()
{
    child<TextBox>(Form1, "keywordsfield")->setText(QStringLiteral("golf"));
    auto *copy = child<QPushButton>(Form1, "Button20");
    showPageOf(copy);
    MessageBoxWatch watch;
    // Armed before the click, since nothing waits afterwards: the message has to be seen and dealt
    // with by the time mouseClick() returns.
    watch.arm();
    QTest::mouseClick(copy, Qt::LeftButton);
    QVERIFY(watch.seen);
    QCOMPARE(watch.text, QStringLiteral("Copied to the clipboard"));
    QCOMPARE(watch.title, QStringLiteral("Success"));
    QCOMPARE(watch.icon, QMessageBox::NoIcon);
    QCOMPARE(watch.buttons, 1);
    QCOMPARE(watch.parent, Form1);
    QVERIFY(!watch.iconOnAButton);
    QVERIFY(watch.ownersFont);
    // On the clipboard each line ends in a carriage return and newline, the last one included. The
    // default block has no final line end, so one is added here, and its inner newlines are
    // converted on a copy.
    const QString expected = "<META name=\"keywords\" content=\"golf\">\r\n"
            + QString(kDefaultBlock).replace('\n', QStringLiteral("\r\n")) + "\r\n";
    QCOMPARE(QGuiApplication::clipboard()->text(), expected);
    // The whole block stays selected, and the area's own copy of it gives
    // exactly what the button gave.
    auto *output = child<OutputArea>(Form1, "generated");
    QCOMPARE(output->selectedText(), expected);
}

// Copying with nothing generated still shows the message and still replaces the clipboard's
// contents.
void TestPages::copyOfAnEmptyArea()
{
    // Put there so that an empty clipboard at the end can only be the button's doing.
    QGuiApplication::clipboard()->setText(QStringLiteral("old"));
    MessageBoxWatch watch;
    watch.arm();
    child<QPushButton>(Form1, "Button20")->click();
    QVERIFY(watch.seen);
    QCOMPARE(QGuiApplication::clipboard()->text(), QString());
}

// Fills in several pages in one session and compares the whole block, which fixes the order of the
// lines as well as their text. Language and rating are never touched and still appear with their
// first values.
void TestPages::workedExampleThroughTheWindow()
{
    // Empties the editor before typing. It does not switch pages, so the right page has to be
    // active before each call.
    const auto type = [](QWidget *w, const QString &text) {
        QWidget *target = typingTarget(w);
        target->setFocus();
        QTest::keyClick(target, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(target, Qt::Key_Delete);
        QTest::keyClicks(target, text);
    };
    auto *pages = child<PageControl>(Form1, "pagecontrol");
    pages->activatePage(9);
    type(editor("refreshurl"), QStringLiteral("next.html"));
    type(editor("refreshtime"), QStringLiteral("5"));
    pages->activatePage(1);
    type(editor("keywordsfield"), QStringLiteral("sports, football, golf, tennis"));
    pages->activatePage(4);
    // Completion turns "NOINDEX, F" into "NOINDEX, FOLLOW", and the box clicked next adds
    // NOIMAGEINDEX.
    type(editor("robotsfield"), QStringLiteral("NOINDEX, F"));
    QTest::mouseClick(child<QCheckBox>(Form1, "indeximages"), Qt::LeftButton);
    pages->activatePage(5);
    // Completed to "7 days".
    type(editor("revisitfield"), QStringLiteral("7"));
    pages->activatePage(6);
    type(editor("authorfield"), QStringLiteral("John nobody"));
    pages->activatePage(10);
    // Entry 13 is written as Transition=12, for the placeholder takes entry 0.
    child<CompletingComboBox>(Form1, "transent")->setCurrentIndex(13);
    type(editor("transtime1"), QStringLiteral("2"));
    child<CompletingComboBox>(Form1, "transexit")->setCurrentIndex(24);
    QCOMPARE(generated(), QStringLiteral(
            "<META HTTP-EQUIV=\"Refresh\" content=\"5;URL=next.html\">\n"
            "<META name=\"keywords\" content=\"sports, football, golf, tennis\">\n"
            "<META name=\"language\" content=\"English\">\n"
            "<META name=\"robots\" content=\"NOINDEX, FOLLOW, NOIMAGEINDEX\">\n"
            "<META name=\"revisit-after\" content=\"7 days\">\n"
            "<META name=\"author\" content=\"John nobody\">\n"
            "<META name=\"rating\" content=\"Safe for kids\">\n"
            "<META http-equiv=\"Page-Enter\" content=\"revealTrans(Transition=12,Duration=2.000)\">\n"
            "<META http-equiv=\"Page-Exit\" content=\"revealTrans(Transition=23,Duration=1.000)\">"));
}

void TestPages::hostileTextIsKeptAndQuoted()
{
    auto *keywords = child<TextBox>(Form1, "keywordsfield");
    // Only the double quotes change, each to &quot;, because they would end the attribute. Angle
    // brackets, apostrophes and an entity already in the text pass through as they are, so &amp;
    // does not become &amp;amp;.
    const QString hostile = QStringLiteral("\"><script>alert('x')</script> &amp; 日本 🎉");
    keywords->setText(hostile);
    QCOMPARE(keywords->text(), hostile);
    QVERIFY(generated().contains(QStringLiteral(
            "content=\"&quot;><script>alert('x')</script> &amp; 日本 🎉\">")));

    // A megabyte pasted in, then one more key: still one rebuild, nothing lost.
    QString huge(1024 * 1024, QLatin1Char('k'));
    keywords->setText(huge);
    showPageOf(keywords);
    keywords->setFocus();
    // Moves the cursor to the end without selecting, so the next key is added to the megabyte
    // instead of replacing it.
    keywords->end(false);
    QTest::keyClicks(keywords, QStringLiteral("!"));
    QCOMPARE(keywords->text().size(), huge.size() + 1);
    QVERIFY(generated().contains(huge + "!\">"));
    // The block shown on the Generate page, and a key typed while it shows.
    child<PageControl>(Form1, "pagecontrol")->activatePage(11);
    QVERIFY(!Form1->grab().isNull());
    QTest::keyClicks(keywords, QStringLiteral("?"));
    QVERIFY(!Form1->grab().isNull());
    QVERIFY(generated().contains(huge + "!?\">"));
}

void TestPages::largePasteKeepsNoUndoHistory()
{
    // The lists' edit parts are Qt line edits, which keep a step per pasted character.
    auto *language = child<QComboBox>(Form1, "languagefield");
    QLineEdit *edit = language->lineEdit();
    showPageOf(edit);
    edit->setFocus();
    // setText() also clears a line edit's undo history, so what is found later comes from the keys
    // typed here.
    edit->setText(QString());
    QTest::keyClicks(edit, QStringLiteral("ab"));
    edit->setCursorPosition(2);
    QTest::keyClick(edit, Qt::Key_Backspace);
    // Confirms there is a history to lose; without it the check after the paste would prove
    // nothing.
    QVERIFY(edit->isUndoAvailable());
    QGuiApplication::clipboard()->setText(QString(300000, QLatin1Char('p')));
    // After the Backspace the text is "a". Pasting behind it gives 1 + 300000 = 300001 characters,
    // with the cursor at the end.
    edit->setCursorPosition(1);
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    // Waits, as the history may be dropped only after the paste itself has been handled.
    QTRY_VERIFY(!edit->isUndoAvailable());
    // Text, cursor and block stay as the paste left them.
    QCOMPARE(edit->text().size(), 300001);
    QCOMPARE(edit->cursorPosition(), 300001);
    QVERIFY(generated().contains(QStringLiteral("content=\"a") + QString(300000, QLatin1Char('p')) + QStringLiteral("\">")));
    // Typing after it is undoable as usual.
    QTest::keyClicks(edit, QStringLiteral("z"));
    QVERIFY(edit->isUndoAvailable());
    QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
    // Undo takes back just the z; the pasted text is not part of the step.
    QCOMPARE(edit->text().size(), 300001);
}

void TestPages::pagesHaveTheirTitlesAndTemplates()
{
    for (int i = 1; i <= 12; ++i)
        QVERIFY(child<QWidget>(Form1, qPrintable(QStringLiteral("Image%1").arg(i)))->geometry() == QRect(5, 8, 150, 30));
    const velloran::TMetaTagTemplates defaults;
    // The labels must show the same strings the generator uses when it is given no other
    // templates.
    QCOMPARE(child<QLabel>(Form1, "keywordsstart")->text().toStdString(), defaults.keywordsstart);
    QCOMPARE(child<QLabel>(Form1, "refreshstart")->text().toStdString(), defaults.refreshstart);
    QCOMPARE(child<QLabel>(Form1, "metaend")->text().toStdString(), defaults.metaend);
    // This label is present with its text but is kept hidden.
    QVERIFY(!child<QLabel>(Form1, "metaend")->isVisibleTo(Form1));
    // No pop-up hints anywhere.
    for (QWidget *w : Form1->findChildren<QWidget *>())
        QVERIFY2(w->toolTip().isEmpty(), qPrintable(w->objectName()));
}

void TestPages::everyEditorHasAnAccessibleName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("prompt");
    const auto row = [](const char *name, QAccessible::Role role, const char *prompt) {
        // The role travels as an int, since the column is declared as one, and is compared as an
        // int again in the test.
        QTest::newRow(name) << QString::fromLatin1(name) << int(role) << QString::fromUtf8(prompt);
    };
    row("keywordsfield", QAccessible::EditableText, "Type your keywords below");
    row("descriptionfield", QAccessible::EditableText, "Type a short description of what this page is about below");
    row("languagefield", QAccessible::ComboBox, "Select a language below");
    row("robotsfield", QAccessible::ComboBox, "Robots");
    row("indeximages", QAccessible::CheckBox, "Do not index images");
    row("revisitfield", QAccessible::ComboBox, "Select number of days below");
    row("authorfield", QAccessible::EditableText, "Type your name below");
    row("ratingfield", QAccessible::ComboBox, "Select a rating below");
    row("copyrightfield", QAccessible::EditableText, "Type your copyright tag below");
    row("refreshurl", QAccessible::EditableText, "URL:");
    row("refreshtime", QAccessible::SpinBox, "Delay:");
    row("transent", QAccessible::ComboBox, "Entrance transition");
    row("transexit", QAccessible::ComboBox, "Exit transition");
    row("transtime1", QAccessible::SpinBox, "Entrance transition duration in seconds");
    row("transtime2", QAccessible::SpinBox, "Exit transition duration in seconds");
    row("transenabled", QAccessible::CheckBox, "Use page transitions");
    row("generated", QAccessible::EditableText, "Generated meta tags");
}

void TestPages::everyEditorHasAnAccessibleName()
{
    // What a screen reader is told: each editor by its prompt, never by its
    // value, with the role it has; and the same for the part that holds the
    // keyboard focus, since that is what is announced.
    QFETCH(QString, name);
    QFETCH(int, role);
    QFETCH(QString, prompt);
    QWidget *w = editor(name);
    QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(w);
    QVERIFY(reader);
    QCOMPARE(int(reader->role()), role);
    QCOMPARE(reader->text(QAccessible::Name), prompt);
    // An editor may pass its focus on to an inner part. Without such a proxy the editor is its own
    // focus taker and the same name is checked twice.
    QWidget *focusTaker = w->focusProxy() ? w->focusProxy() : w;
    QAccessibleInterface *focused = QAccessible::queryAccessibleInterface(focusTaker);
    QCOMPARE(focused->text(QAccessible::Name), prompt);
    if (role == QAccessible::SpinBox) {
        QCOMPARE(int(focused->role()), role);
        QAccessibleValueInterface *value = focused->valueInterface();
        QVERIFY(value);
        // The upper limit is 9999 for the delay and for both durations.
        QCOMPARE(value->maximumValue().toInt(), 9999);
        QCOMPARE(value->currentValue().toInt(), qobject_cast<SpinEdit *>(w)->value());
        // The arrows are part of the spin button, not buttons of their own.
        QCOMPARE(reader->childCount(), 0);
    }
    if (role == QAccessible::ComboBox)
        QCOMPARE(reader->text(QAccessible::Value), qobject_cast<QComboBox *>(w)->currentText());
}

void TestPages::tabOrder_data()
{
    QTest::addColumn<QStringList>("order");
    // A page with a single stop: one Tab must come back to the same button.
    QTest::newRow("Introduction") << QStringList{"Button2"};
    QTest::newRow("Keywords") << QStringList{"Button1", "Button3", "keywordsfield"};
    QTest::newRow("Robots") << QStringList{"Button8", "Button9", "indeximages", "robotsfield"};
    QTest::newRow("Refresh") << QStringList{"Button18", "Button19", "Button25", "refreshurl", "refreshtime"};
    QTest::newRow("Transitions") << QStringList{"Button22", "Button23", "transent", "transexit", "transtime1",
                                                "transtime2", "transenabled"};
    QTest::newRow("Generate") << QStringList{"Button24", "generated", "Button20", "ModernTags", "OpenPage",
                                             "CheckFolder"};
}

// Starts at the first name, notes where the focus is, presses Tab and repeats once per name. The
// number of Tabs equals the number of stops, so afterwards the focus should be on the first one
// again.
void TestPages::tabOrder()
{
    QFETCH(QStringList, order);
    QWidget *first = editor(order.first());
    showPageOf(first);
    first->setFocus();
    QStringList visited;
    for (int i = 0; i < order.size(); ++i) {
        QWidget *w = QApplication::focusWidget();
        // The focus may sit on an inner part, such as the line edit of a spin editor, so this
        // climbs to the nearest parent that is in the list. Reaching the top without a match is
        // recorded as a question mark, which fails the comparison readably.
        while (w && !order.contains(w->objectName()))
            w = w->parentWidget();
        visited << (w ? w->objectName() : QStringLiteral("?"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QCOMPARE(visited, order);
    // And round again on the same page.
    QWidget *w = QApplication::focusWidget();
    while (w && w->objectName() != order.first())
        w = w->parentWidget();
    QVERIFY2(w, qPrintable(QApplication::focusWidget()->objectName()));
}

void TestPages::everyTextStandsWholeInsideItsPage()
{
    // Every page is 480 by 420, whether the page control has laid it out yet or not.
    const QRect pageRect(0, 0, 480, 420);
    auto *pages = child<PageControl>(Form1, "pagecontrol");
    for (int i = 0; i < pages->count(); ++i) {
        QWidget *page = pages->widget(i);
        for (QLabel *label : page->findChildren<QLabel *>()) {
            // Judged relative to the page, so labels on pages that are not in front are checked
            // too, while those hidden on their own account are skipped.
            if (!label->isVisibleTo(page) || label->text().isEmpty())
                continue;
            // A label may be nested deeper than the page, so its corner is converted to page
            // coordinates.
            const QRect onPage(label->mapTo(page, QPoint()), label->size());
            // Rounded up, as a text 100.2 wide does not fit into 100 pixels.
            const int textWidth = qCeil(QFontMetricsF(label->font()).horizontalAdvance(label->text()));
            QVERIFY2(textWidth <= label->width(), qPrintable(label->objectName()));
            // The last column inside is 479: a label at 400 that is 80 wide just fits, and one
            // pixel more does not.
            QVERIFY2(pageRect.contains(onPage),
                     qPrintable(QStringLiteral("%1 ends at %2").arg(label->objectName()).arg(onPage.right())));
        }
    }
}

// Supplies main() with the application object that widgets need. The .moc include has to follow
// because the class with Q_OBJECT is declared in a source file, not a header.
QTEST_MAIN(TestPages)
#include "tst_pages.moc"
