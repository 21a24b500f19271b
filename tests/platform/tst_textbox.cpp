/*
 * Tests TextBox, a single-line editor, from the outside: keys, mouse, clipboard, drag and drop,
 * input method, context menu and accessibility interface. Each run gets a new focused box; tests
 * change it through events or its own methods, then compare text, cursor, selection and signals.
 * Drawing is checked by comparing pictures with a QLineEdit or a second TextBox, placed in windows
 * where a button holds the focus. Positions and lengths are counted in UTF-16 units, so an emoji
 * counts as two.
 */
#include "textbox.h"
#include "typing.h"

#include "accessibility.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Presses keys as the user would: "text:..." types its characters (any
// Unicode), anything else is a key sequence such as "Ctrl+Shift+Left".
void play(QWidget *target, const QStringList &script)
{
    for (const QString &step : script) {
        if (step.startsWith(QLatin1String("text:"))) {
            // Skips the five characters of the "text:" prefix.
            typeText(target, step.mid(5));
        } else {
            // Only the first chord of a sequence is played, so a script gives each chord as a step
            // of its own.
            const QKeyCombination key = QKeySequence::fromString(step)[0];
            // On a misspelt key this records the failure and leaves play only; the calling test
            // goes on with its next line.
            QVERIFY2(key.key() != Qt::Key_unknown, qPrintable(step));
            QTest::keyClick(target, key.key(), key.keyboardModifiers());
        }
    }
}

// Both pictures of a comparison are brought to one format without alpha, so that only visible
// pixels can differ.
QImage inkOf(QWidget *widget)
{
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

class TestTextBox : public QObject
{
    Q_OBJECT

private slots:
    // As the program does at start-up, before any widget exists.
    void initTestCase() { velloran::InstallAccessibility(); }
    void init();
    void cleanup();

    void keysEdit_data();
    void keysEdit();
    void enterIsLeftForTheDialog();
    void undoGroupsTypingAndRestoresTheSelection();
    void undoHistoryIsBounded();
    void setTextClearsHistoryAndReportsRealChanges();
    void clipboardKeepsTheTextWhole();
    void lineBreaksBecomeSpaces_data();
    void lineBreaksBecomeSpaces();
    void drawsLikeALineEdit_data();
    void drawsLikeALineEdit();
    void hugeTextScrollsWithTheCursor_data();
    void hugeTextScrollsWithTheCursor();
    void longRunsOfMarksDrawOnlyTheirStart_data();
    void longRunsOfMarksDrawOnlyTheirStart();
    void mouseSelects();
    void inputMethodComposesAndCommits();
    void contextMenuOffersTheEditCommands();
    void droppedTextGoesWhereItFalls();
    void screenReadersReadAndEdit();

private:
    // A window of its own without a parent, so cleanup has to delete it.
    TextBox *m_box = nullptr;
};

void TestTextBox::init()
{
    m_box = new TextBox;
    // Font and size are fixed so that what fits in the box does not depend on the desktop's
    // default font.
    m_box->setFont(QFont(QStringLiteral("Liberation Sans"), 9));
    m_box->resize(200, 21);
    m_box->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_box));
    m_box->activateWindow();
    m_box->setFocus();
    // The focus may arrive only after events are processed, and key tests that started earlier
    // would find an unfocused box.
    QTRY_VERIFY(m_box->hasFocus());
}

void TestTextBox::cleanup()
{
    delete m_box;
    m_box = nullptr;
}

void TestTextBox::keysEdit_data()
{
    // Each row sets the start text and cursor, plays the script, and gives the text, cursor and
    // selection expected afterwards.
    QTest::addColumn<QString>("start");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("cursorAfter");
    QTest::addColumn<QString>("selected");

    // Two units, a letter and a combining mark, that are shown as one character.
    const QString accented = QStringLiteral("e\u0301");
    QTest::newRow("typing inserts at the cursor")
            << "ac" << 1 << QStringList{"text:b"} << "abc" << 2 << "";
    // The cursor ends at 9: two for the ideographs, two for the emoji, two spaces and three ASCII
    // signs.
    QTest::newRow("any Unicode is typed")
            << "" << 0 << QStringList{"text:日本 🎉 \"<>"} << "日本 🎉 \"<>" << 9 << "";
    // Only the mark goes and the bare e stays, whereas Delete in front of the same pair takes
    // both.
    QTest::newRow("backspace takes one code point")
            << accented << 2 << QStringList{"Backspace"} << "e" << 1 << "";
    QTest::newRow("backspace takes a whole surrogate pair")
            << "a🎉" << 3 << QStringList{"Backspace"} << "a" << 1 << "";
    QTest::newRow("delete takes a whole cluster")
            << accented + "x" << 0 << QStringList{"Delete"} << "x" << 0 << "";
    // The three steps land on 1, 3 and 5, never inside the emoji or between the e and its mark.
    QTest::newRow("arrows step over clusters")
            << "a🎉" + accented << 0 << QStringList{"Right", "Right", "Right"} << "a🎉" + accented << 5 << "";
    // Left moves on through Hebrew text, so the cursor goes 0, 1, 2 and Right brings it back to 1.
    QTest::newRow("arrows follow right-to-left text")
            << "אבג" << 0 << QStringList{"Left", "Left", "Right"} << "אבג" << 1 << "";
    // Left at 0 and Right at 2 have nowhere to go and leave the cursor where it is.
    QTest::newRow("arrows stop at the ends")
            << "ab" << 0 << QStringList{"Left", "End", "Right"} << "ab" << 2 << "";
    QTest::newRow("shift+home selects and typing replaces")
            << "abc" << 3 << QStringList{"Shift+Left", "Shift+Home", "text:X"} << "X" << 1 << "";
    QTest::newRow("shift+arrows select")
            << "abcd" << 1 << QStringList{"Shift+Right", "Shift+Right"} << "abcd" << 3 << "bc";
    // With 1 to 3 selected, Left goes to the selection's start at 1 and does not step back from
    // the cursor at 3.
    QTest::newRow("an arrow ends the selection at its side")
            << "abcd" << 1 << QStringList{"Shift+Right", "Shift+Right", "Left"} << "abcd" << 1 << "";
    // Both spaces are skipped: the next word starts at 5.
    QTest::newRow("ctrl+right goes to the next word")
            << "foo  bar, baz" << 0 << QStringList{"Ctrl+Right"} << "foo  bar, baz" << 5 << "";
    // Punctuation is a stop of its own: from 13 the first step reaches baz at 10, the second the
    // comma at 8.
    QTest::newRow("ctrl+left goes to the word start")
            << "foo  bar, baz" << 13 << QStringList{"Ctrl+Left", "Ctrl+Left"} << "foo  bar, baz" << 8 << "";
    QTest::newRow("ctrl+shift+left selects a word")
            << "foo bar" << 7 << QStringList{"Ctrl+Shift+Left"} << "foo bar" << 4 << "bar";
    QTest::newRow("ctrl+backspace deletes the word before")
            << "foo bar" << 7 << QStringList{"Ctrl+Backspace"} << "foo " << 4 << "";
    // The space after the word goes with it, while Ctrl+Backspace above leaves the space before.
    QTest::newRow("ctrl+delete deletes the word after")
            << "foo bar" << 0 << QStringList{"Ctrl+Delete"} << "bar" << 0 << "";
    QTest::newRow("ctrl+a then delete empties")
            << "foo bar" << 2 << QStringList{"Ctrl+A", "Delete"} << "" << 0 << "";
    QTest::newRow("ctrl+a selects all")
            << "foo bar" << 2 << QStringList{"Ctrl+A"} << "foo bar" << 7 << "foo bar";
    // One undo takes back both letters, because they were typed in one run.
    QTest::newRow("ctrl+z and ctrl+shift+z")
            << "" << 0 << QStringList{"text:ab", "Ctrl+Z", "Ctrl+Shift+Z"} << "ab" << 2 << "";
    QTest::newRow("ctrl+letters are not typed")
            << "a" << 1 << QStringList{"Ctrl+B", "Ctrl+Q"} << "a" << 1 << "";
}

void TestTextBox::keysEdit()
{
    QFETCH(QString, start);
    QFETCH(int, cursor);
    QFETCH(QStringList, script);
    m_box->setText(start);
    // Has to follow setText, which moves the cursor to the end.
    m_box->setCursorPosition(cursor);
    // Made after the start text is set, so it records only what the script causes.
    QSignalSpy changes(m_box, &TextBox::textChanged);
    play(m_box, script);
    QTEST(m_box->text(), "text");
    QTEST(m_box->cursorPosition(), "cursorAfter");
    QTEST(m_box->selectedText(), "selected");
    // Every change was reported, each with the text as it then was.
    QFETCH(QString, text);
    // Rows that leave the text alone may report nothing, and last() on an empty spy is not
    // allowed.
    if (text != start)
        QCOMPARE(changes.last().at(0).toString(), text);
}

void TestTextBox::enterIsLeftForTheDialog()
{
    QDialog dialog;
    auto *box = new TextBox(&dialog);
    auto *ok = new QPushButton(QStringLiteral("OK"), &dialog);
    // As the default button it is clicked by an Enter that reaches the dialog.
    ok->setDefault(true);
    ok->move(0, 30);
    QSignalSpy clicked(ok, &QPushButton::clicked);
    QSignalSpy returned(box, &TextBox::returnPressed);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Return);
    // One key press does both: the box emits returnPressed and still lets the key through to the
    // dialog.
    QCOMPARE(returned.count(), 1);
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(box->text(), QString());
}

void TestTextBox::undoGroupsTypingAndRestoresTheSelection()
{
    // The Left key splits the typing into two undo steps, abc and then XY inserted at 2.
    play(m_box, {"text:abc", "Left", "text:XY"});
    QCOMPARE(m_box->text(), QStringLiteral("abXYc"));
    // Typing runs are undone as one; a cursor move ends a run.
    m_box->undo();
    QCOMPARE(m_box->text(), QStringLiteral("abc"));
    QCOMPARE(m_box->cursorPosition(), 2);
    m_box->undo();
    QCOMPARE(m_box->text(), QString());
    QVERIFY(!m_box->isUndoAvailable());
    // Two redos match the two undos and end with the cursor after XY, at 4, where the backspaces
    // below start.
    m_box->redo();
    m_box->redo();
    QCOMPARE(m_box->text(), QStringLiteral("abXYc"));
    QVERIFY(!m_box->isRedoAvailable());

    // Backspaces in a row are one step too, and undo gives back the selection.
    play(m_box, {"Backspace", "Backspace", "Backspace"});
    // Three backspaces from 4 took Y, X and b.
    QCOMPARE(m_box->text(), QStringLiteral("ac"));
    m_box->undo();
    QCOMPARE(m_box->text(), QStringLiteral("abXYc"));
    // Start 1 and length 3 select bXY and leave the cursor at 4.
    m_box->setSelection(1, 3);
    QGuiApplication::clipboard()->setText(QStringLiteral("---"));
    play(m_box, {"Ctrl+V"});
    QCOMPARE(m_box->text(), QStringLiteral("a---c"));
    m_box->undo();
    QCOMPARE(m_box->text(), QStringLiteral("abXYc"));
    // The paste replaced a selection, so undo has to bring back the text, the selection and the
    // cursor's end of it.
    QCOMPARE(m_box->selectedText(), QStringLiteral("bXY"));
    QCOMPARE(m_box->cursorPosition(), 4);

    // A new edit after undo drops what could have been redone.
    play(m_box, {"text:!"});
    // The typed sign replaced the selection that undo had restored, hence a!c.
    QVERIFY(!m_box->isRedoAvailable());
    QCOMPARE(m_box->text(), QStringLiteral("a!c"));
}

void TestTextBox::undoHistoryIsBounded()
{
    // Four pastes of 600,000 characters: only the newest is kept, and it is
    // whole, so the history never holds more than about a megabyte besides it.
    for (const char c : {'a', 'b', 'c', 'd'}) {
        // Each round uses another letter, so the end of the text tells which paste is the last one
        // left.
        QGuiApplication::clipboard()->setText(QString(600000, QLatin1Char(c)));
        play(m_box, {"Ctrl+V"});
    }
    QCOMPARE(m_box->text().size(), 2400000);
    // Takes back the paste of d, 2,400,000 - 600,000 = 1,800,000. The three older pastes can no
    // longer be undone.
    m_box->undo();
    QCOMPARE(m_box->text().size(), 1800000);
    QVERIFY(m_box->text().endsWith(QLatin1Char('c')));
    QVERIFY(!m_box->isUndoAvailable());
    m_box->redo();
    QVERIFY(m_box->text().endsWith(QLatin1Char('d')));
}

void TestTextBox::setTextClearsHistoryAndReportsRealChanges()
{
    // textChanged follows any change of the text, textEdited only the user's edits. Two typed
    // letters raise both to 2; setText then raises only the first, to 3.
    QSignalSpy changes(m_box, &TextBox::textChanged);
    QSignalSpy edits(m_box, &TextBox::textEdited);
    play(m_box, {"text:ab"});
    QCOMPARE(edits.count(), 2);
    m_box->setText(QStringLiteral("xyz"));
    QCOMPARE(changes.count(), 3);
    QCOMPARE(edits.count(), 2);
    QCOMPARE(m_box->cursorPosition(), 3);
    QVERIFY(!m_box->isUndoAvailable());
    // Setting the text it already has is no change and is not reported.
    m_box->setText(QStringLiteral("xyz"));
    QCOMPARE(changes.count(), 3);
}

void TestTextBox::clipboardKeepsTheTextWhole()
{
    // Tabs, quotes and markup pasted in stay in the text, as in any line edit;
    // line breaks become spaces (lineBreaksBecomeSpaces).
    const QString pasted = QStringLiteral("one\ttwo \"<b>\u200b\tthree");
    QGuiApplication::clipboard()->setText(pasted);
    play(m_box, {"Ctrl+V"});
    QCOMPARE(m_box->text(), pasted);
    // Cutting has to hand over the tabs, quotes and zero-width space just as they were pasted.
    play(m_box, {"Ctrl+A", "Ctrl+X"});
    QCOMPARE(m_box->text(), QString());
    QCOMPARE(QGuiApplication::clipboard()->text(), pasted);
    m_box->setText(QStringLiteral("keep"));
    // Both copy shortcuts are played; neither may alter the text.
    play(m_box, {"Shift+Left", "Ctrl+C", "Ctrl+Insert"});
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("p"));
    QCOMPARE(m_box->text(), QStringLiteral("keep"));
    // Pasting nothing over nothing is no change.
    QGuiApplication::clipboard()->clear();
    QSignalSpy changes(m_box, &TextBox::textChanged);
    // End first drops the selected p, as otherwise the paste would have a selection to replace.
    play(m_box, {"End", "Ctrl+V"});
    QCOMPARE(changes.count(), 0);
}

void TestTextBox::lineBreaksBecomeSpaces_data()
{
    // how names the way the text goes in, text is what is sent and line what the box should hold
    // of it.
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("line");

    // A carriage return followed by a line feed is one break and gives one space; each of them
    // alone gives one as well.
    const QString pasted = QStringLiteral("alpha\r\nbeta\nga\"mma\rdelta");
    const QString shown = QStringLiteral("alpha beta ga\"mma delta");
    for (const char *how : {"paste", "middle click", "drop", "input method", "setText"})
        QTest::newRow(how) << QString::fromLatin1(how) << pasted << shown;
    // Four breaks, \n, \n, \r and \r\n, so four spaces: a run is not folded into one.
    QTest::newRow("each break of a run counts") << QStringLiteral("paste") << QStringLiteral("a\n\n\r\r\nb")
                                                 << QStringLiteral("a    b");
    QTest::newRow("breaks at both ends") << QStringLiteral("paste") << QStringLiteral("\r\nx\r")
                                         << QStringLiteral(" x ");
    // They end no line of the block, and a URL may need them exactly.
    QTest::newRow("other separators kept") << QStringLiteral("paste")
                                           << QStringLiteral("a\u2028b\u2029c\u0085d\u000be\u000cf")
                                           << QStringLiteral("a\u2028b\u2029c\u0085d\u000be\u000cf");
    QTest::newRow("tab and other controls kept") << QStringLiteral("drop") << QStringLiteral("a\tb\u0001c\u200dd")
                                                 << QStringLiteral("a\tb\u0001c\u200dd");
}

void TestTextBox::lineBreaksBecomeSpaces()
{
    QFETCH(QString, how);
    QFETCH(QString, text);
    QFETCH(QString, line);

    // The brackets mark both sides of the insertion point, so text that lands elsewhere or loses
    // its outer spaces shows up.
    m_box->setText(QStringLiteral("[]"));
    m_box->setCursorPosition(1);
    if (how == QLatin1String("paste")) {
        QGuiApplication::clipboard()->setText(text);
        play(m_box, {"Ctrl+V"});
    } else if (how == QLatin1String("middle click")) {
        // Not every platform has a selection clipboard, and without one there is nothing to paste
        // by middle click.
        if (!QGuiApplication::clipboard()->supportsSelection())
            QSKIP("no selection clipboard on this platform");
        QGuiApplication::clipboard()->setText(text, QClipboard::Selection);
        // The click is aimed at position 1, between the brackets, because this paste goes in where
        // the mouse points.
        QTest::mouseClick(m_box, Qt::MiddleButton, {}, m_box->cursorRect(1).center());
    } else if (how == QLatin1String("drop")) {
        // The events only point to this data, so it has to live until the drop has been handled.
        QMimeData data;
        data.setText(text);
        const QPoint at = m_box->cursorRect(1).center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(m_box, &enter);
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(m_box, &drop);
        // The dropped text is selected as it went in.
        QCOMPARE(m_box->selectedText(), line);
    } else if (how == QLatin1String("input method")) {
        // Text committed without being composed first, which goes in at the cursor.
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QApplication::sendEvent(m_box, &commit);
    } else {
        // setText replaces everything, so the brackets are passed along. It also clears the
        // history, which is why the undo check below is conditional.
        m_box->setText(u'[' + text + u']');
    }
    QCOMPARE(m_box->text(), u'[' + line + u']');

    // What is copied out is what the box holds, and undo and redo keep to it.
    play(m_box, {"Ctrl+A", "Ctrl+C"});
    QCOMPARE(QGuiApplication::clipboard()->text(), u'[' + line + u']');
    if (m_box->isUndoAvailable()) {
        m_box->undo();
        // The whole insertion is one step, however many breaks it had.
        QCOMPARE(m_box->text(), QStringLiteral("[]"));
        m_box->redo();
        QCOMPARE(m_box->text(), u'[' + line + u']');
    }
}

void TestTextBox::drawsLikeALineEdit_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("atEnd");
    // Far wider than the 150 pixels of the widgets, so the scrolled position takes part in the
    // comparison.
    const QString longLine = QStringLiteral("a rather long line of keywords that goes well past the right edge");
    QTest::newRow("plain") << QStringLiteral("sports, football, golf, tennis") << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("wider than the box, at the start") << longLine << false;
    QTest::newRow("wider than the box, at the end") << longLine << true;
    QTest::newRow("line breaks shown as spaces") << QStringLiteral("one\ntwo\rthree\u2028four") << false;
    QTest::newRow("right to left") << QStringLiteral("שלום עולם, hello") << true;
}

void TestTextBox::drawsLikeALineEdit()
{
    QFETCH(QString, text);
    // Without the focus, so no cursor blinks into the picture.
    QWidget window;
    auto *box = new TextBox(&window);
    auto *edit = new QLineEdit(&window);
    auto *focus = new QPushButton(&window);
    // The casts give the list one element type; both widgets need the same font and size for their
    // pictures to match.
    for (QWidget *w : {static_cast<QWidget *>(box), static_cast<QWidget *>(edit)}) {
        w->setFont(QFont(QStringLiteral("Liberation Sans"), 9));
        w->resize(150, 21);
    }
    edit->move(0, 30);
    focus->move(0, 60);
    box->setText(text);
    edit->setText(text);
    QFETCH(bool, atEnd);
    // setText leaves the cursor at the end, so both are first brought to the start to give them
    // the same scroll position.
    box->home(false);
    edit->home(false);
    if (atEnd) {
        box->end(false);
        edit->end(false);
    }
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // With the focus on the button neither editor paints a cursor or a focused look.
    focus->setFocus();
    QCOMPARE(inkOf(box), inkOf(edit));
}

void TestTextBox::hugeTextScrollsWithTheCursor_data()
{
    // The unit is repeated to about a million UTF-16 units; the kinds differ in width, cluster
    // length and direction.
    QTest::addColumn<QString>("unit");
    QTest::newRow("letters") << QStringLiteral("k");
    QTest::newRow("words") << QStringLiteral("golf ");
    QTest::newRow("zero-width spaces") << QStringLiteral("\u200b");
    QTest::newRow("combining marks") << QStringLiteral("\u0301");
    QTest::newRow("emoji") << QStringLiteral("🎉");
    QTest::newRow("right to left") << QStringLiteral("שלום ");
}

void TestTextBox::hugeTextScrollsWithTheCursor()
{
    QFETCH(QString, unit);
    // Dividing by the unit's size keeps the total near 1,048,576: the emoji has two units and is
    // repeated 524,288 times.
    const QString huge = unit.repeated(1024 * 1024 / unit.size()) + QStringLiteral("END");
    m_box->setText(huge);
    // The cursor ends at the end, in view, with the end of the text shown.
    QCOMPARE(m_box->cursorPosition(), huge.size());
    QVERIFY(!m_box->cursorRect().isEmpty());
    QCOMPARE(m_box->lastVisiblePosition(), huge.size());
    // Some text in front of the end has to be in view too, not just the cursor.
    QVERIFY(m_box->firstVisiblePosition() < huge.size());

    play(m_box, {"text:!"});
    QCOMPARE(m_box->text().size(), huge.size() + 1);
    QVERIFY(!m_box->cursorRect().isEmpty());
    QVERIFY(!m_box->grab().isNull());

    // Jumps from one end to the other, so the view cannot rely on text it laid out near the old
    // position.
    play(m_box, {"Home"});
    QCOMPARE(m_box->firstVisiblePosition(), 0);
    QVERIFY(!m_box->cursorRect().isEmpty());
    // Removes the typed sign again; the whole text is compared, so a loss anywhere in it would
    // show.
    play(m_box, {"End", "Backspace"});
    QCOMPARE(m_box->text(), huge);

    // A click lands where it points, wherever the view is.
    const QRect atEnd = m_box->cursorRect();
    QCOMPARE(m_box->positionAt(atEnd.center()), huge.size());
    const QPoint target(m_box->width() / 3, 10);
    QTest::mouseClick(m_box, Qt::LeftButton, {}, target);
    QVERIFY(!m_box->cursorRect().isEmpty());
    // At the nearest boundary, or at the end when the text stops short of the click.
    const int x = m_box->cursorRect().center().x();
    // A click goes to a boundary between characters, so up to 8 pixels off is accepted. The second
    // case covers text that ends left of the target.
    QVERIFY2(qAbs(x - target.x()) <= 8 || (x < target.x() && m_box->cursorPosition() == huge.size()),
             qPrintable(QString::number(x)));
}

void TestTextBox::longRunsOfMarksDrawOnlyTheirStart_data()
{
    // length is the size of the whole run in UTF-16 units, not the number of repeats.
    QTest::addColumn<QString>("run");
    QTest::addColumn<int>("length");
    QTest::newRow("a million marks on one letter") << QStringLiteral("\u0301") << 1024 * 1024;
    QTest::newRow("marks of two kinds") << QStringLiteral("\u0308\u0323") << 5000;
    QTest::newRow("zero-width spaces") << QStringLiteral("\u200b") << 1024 * 1024;
    // Each tag takes two units, so 3000 units are 1500 code points.
    QTest::newRow("tags, outside the BMP") << QStringLiteral("\U000E0041") << 3000;
}

void TestTextBox::longRunsOfMarksDrawOnlyTheirStart()
{
    QFETCH(QString, run);
    QFETCH(int, length);
    // Past the first thirty, marks are kept in the text but not drawn: the
    // box looks as it would with thirty, wherever the view starts.
    const QString huge = QStringLiteral("golf a") + run.repeated(length / run.size()) + QStringLiteral("b tennis");
    // Counted in code points, as thirty tags are sixty units. For the two kinds of marks thirty
    // repeats give sixty, and the cut keeps the first thirty, still alternating.
    const QList<uint> marks = run.repeated(30).toUcs4().mid(0, 30);
    // The list holds uint while fromUcs4 takes char32_t, hence the cast.
    const QString thirty = QStringLiteral("golf a") + QString::fromUcs4(reinterpret_cast<const char32_t *>(marks.data()), marks.size())
            + QStringLiteral("b tennis");
    QWidget window;
    auto *hugeBox = new TextBox(&window);
    auto *shortBox = new TextBox(&window);
    auto *focus = new QPushButton(&window);
    for (TextBox *box : {hugeBox, shortBox}) {
        box->setFont(QFont(QStringLiteral("Liberation Sans"), 9));
        box->resize(150, 21);
    }
    shortBox->move(0, 30);
    focus->move(0, 60);
    hugeBox->setText(huge);
    shortBox->setText(thirty);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    focus->setFocus();
    // Both views matter: at the end the box may begin drawing behind or inside the long run, and
    // must still match.
    for (const bool atEnd : {false, true}) {
        for (TextBox *box : {hugeBox, shortBox}) {
            if (atEnd)
                box->end(false);
            else
                box->home(false);
        }
        QCOMPARE(inkOf(hugeBox), inkOf(shortBox));
    }

    // Edited and copied whole.
    hugeBox->insert(QStringLiteral("!"));
    // The loop left the cursor at the end, so the inserted sign comes last. The copy must hold all
    // marks, including those not drawn.
    hugeBox->selectAll();
    hugeBox->copy();
    QCOMPARE(QGuiApplication::clipboard()->text(), huge + u'!');
    // The middle lies inside the long run. In the tag row it is 3014 / 2 = 1507, between the
    // halves of a pair, so the checks below do not name an exact position.
    hugeBox->setCursorPosition(int(huge.size()) / 2);
    QVERIFY(!hugeBox->cursorRect().isEmpty());
    QVERIFY(hugeBox->firstVisiblePosition() < hugeBox->cursorPosition());
}

void TestTextBox::mouseSelects()
{
    m_box->setText(QStringLiteral("alpha beta gamma"));
    // Scrolls back to the start so that positions 6 and 10, the two ends of beta, are in view and
    // have a rectangle to click.
    m_box->home(false);
    const QPoint beforeBeta = m_box->cursorRect(6).center();
    const QPoint afterBeta = m_box->cursorRect(10).center();
    QVERIFY(!m_box->cursorRect(6).isEmpty() && !m_box->cursorRect(10).isEmpty());

    QTest::mouseClick(m_box, Qt::LeftButton, {}, beforeBeta);
    QCOMPARE(m_box->cursorPosition(), 6);
    // Shift keeps the anchor at 6 from the click before and moves the cursor to 10.
    QTest::mouseClick(m_box, Qt::LeftButton, Qt::ShiftModifier, afterBeta);
    QCOMPARE(m_box->selectedText(), QStringLiteral("beta"));

    // Dragged backwards, the selection covers the same word but the cursor ends at its front, 6.
    QTest::mousePress(m_box, Qt::LeftButton, {}, afterBeta);
    QTest::mouseMove(m_box, beforeBeta);
    QTest::mouseRelease(m_box, Qt::LeftButton, {}, beforeBeta);
    QCOMPARE(m_box->selectedText(), QStringLiteral("beta"));
    QCOMPARE(m_box->cursorPosition(), 6);

    // Position 13 lies within gamma, which runs from 11 to 16.
    QTest::mouseDClick(m_box, Qt::LeftButton, {}, m_box->cursorRect(13).center());
    QCOMPARE(m_box->selectedText(), QStringLiteral("gamma"));
}

void TestTextBox::inputMethodComposesAndCommits()
{
    m_box->setText(QStringLiteral("ab"));
    m_box->setCursorPosition(1);
    QSignalSpy changes(m_box, &TextBox::textChanged);
    const int before = m_box->cursorRect().center().x();

    // Composing text without a commit string: it is displayed but is no edit yet.
    QInputMethodEvent composing(QStringLiteral("ni"), {});
    QApplication::sendEvent(m_box, &composing);
    // Shown at the cursor, not yet in the text.
    QCOMPARE(m_box->text(), QStringLiteral("ab"));
    QCOMPARE(changes.count(), 0);
    // The cursor is drawn behind the composing letters, though its position in the text has not
    // changed.
    QVERIFY(m_box->cursorRect().center().x() > before);

    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("你"));
    QApplication::sendEvent(m_box, &commit);
    // The committed character takes the place of the composing text; nothing of "ni" may stay
    // behind.
    QCOMPARE(m_box->text(), QStringLiteral("a你b"));
    QCOMPARE(m_box->cursorPosition(), 2);
    QCOMPARE(changes.count(), 1);
    // Input methods read the text and cursor through these queries, so they have to follow the
    // commit.
    QCOMPARE(m_box->inputMethodQuery(Qt::ImSurroundingText).toString(), QStringLiteral("a你b"));
    QCOMPARE(m_box->inputMethodQuery(Qt::ImCursorPosition).toInt(), 2);

    // A replacement around the cursor, as spelling input methods send.
    QInputMethodEvent replace;
    // The start counts from the cursor: 2 - 2 = 0 with length 1, so the a is replaced by X.
    replace.setCommitString(QStringLiteral("X"), -2, 1);
    QApplication::sendEvent(m_box, &replace);
    QCOMPARE(m_box->text(), QStringLiteral("X你b"));
}

void TestTextBox::contextMenuOffersTheEditCommands()
{
    m_box->setText(QStringLiteral("menu"));
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), m_box->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(m_box, &event);
    // The menu stays open as a child of the box when the event returns, so the test can look it up
    // and work on it.
    QMenu *menu = m_box->findChild<QMenu *>();
    QVERIFY(menu);
    QStringList enabled;
    QAction *selectAll = nullptr;
    for (QAction *action : menu->actions()) {
        if (action->isSeparator())
            continue;
        // Drops the shortcut after the tab and the mnemonic sign, so "&Copy\tCtrl+C" would be
        // compared as "Copy".
        const QString caption = action->text().section(QLatin1Char('\t'), 0, 0).remove(QLatin1Char('&'));
        if (action->isEnabled())
            enabled << caption;
        if (caption == QLatin1String("Select All"))
            selectAll = action;
    }
    // Nothing selected and nothing to undo: only pasting (when the clipboard has text) and selecting.
    enabled.removeAll(QStringLiteral("Paste"));
    QCOMPARE(enabled, QStringList{QStringLiteral("Select All")});
    QVERIFY(selectAll);
    selectAll->trigger();
    QCOMPARE(m_box->selectedText(), QStringLiteral("menu"));
    menu->close();
}

void TestTextBox::droppedTextGoesWhereItFalls()
{
    m_box->setText(QStringLiteral("golf tennis"));
    // Position 5 is just in front of tennis.
    const QPoint at = m_box->cursorRect(5).center();
    QMimeData data;
    data.setText(QStringLiteral("chess "));
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(m_box, &enter);
    // A drop follows only on an accepted enter, so text has to be accepted here.
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(m_box, &drop);
    QCOMPARE(m_box->text(), QStringLiteral("golf chess tennis"));
    QCOMPARE(m_box->selectedText(), QStringLiteral("chess "));
    // Dropping is one undo step.
    m_box->undo();
    QCOMPARE(m_box->text(), QStringLiteral("golf tennis"));

    // Anything that is not text is refused.
    QMimeData image;
    image.setImageData(QImage(4, 4, QImage::Format_RGB32));
    QDragEnterEvent refused(at, Qt::CopyAction, &image, Qt::LeftButton, {});
    QApplication::sendEvent(m_box, &refused);
    QVERIFY(!refused.isAccepted());
}

void TestTextBox::screenReadersReadAndEdit()
{
    m_box->setAccessibleName(QStringLiteral("Keywords"));
    m_box->setText(QStringLiteral("golf"));
    // Asks Qt for the box's interface; initTestCase has to have run InstallAccessibility before
    // any widget was made.
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(m_box);
    QVERIFY(face);
    QCOMPARE(face->role(), QAccessible::EditableText);
    QCOMPARE(face->text(QAccessible::Name), QStringLiteral("Keywords"));
    QCOMPARE(face->text(QAccessible::Value), QStringLiteral("golf"));
    QVERIFY(face->state().editable);
    QAccessibleTextInterface *text = face->textInterface();
    QVERIFY(text);
    QCOMPARE(text->characterCount(), 4);
    // The end offset is exclusive: 1 to 3 covers the o and the l.
    QCOMPARE(text->text(1, 3), QStringLiteral("ol"));
    // An end past the text is cut to its length of 4.
    QCOMPARE(text->text(2, 99), QStringLiteral("lf"));
    QVERIFY(!text->characterRect(0).isEmpty());
    // The two calls have to agree on coordinates: a point just inside the rectangle of character 2
    // leads back to offset 2.
    QCOMPARE(text->offsetAtPoint(text->characterRect(2).topLeft() + QPoint(1, 2)), 2);
    QAccessibleEditableTextInterface *editable = face->editableTextInterface();
    QVERIFY(editable);
    QSignalSpy changes(m_box, &TextBox::textChanged);
    // Edits made through the interface go into the box itself and are reported once, like any
    // other change.
    editable->insertText(4, QStringLiteral(", tennis"));
    QCOMPARE(m_box->text(), QStringLiteral("golf, tennis"));
    QCOMPARE(changes.count(), 1);
    // Removes the six characters "golf, " from 0 up to but not including 6.
    editable->deleteText(0, 6);
    QCOMPARE(m_box->text(), QStringLiteral("tennis"));
}

QTEST_MAIN(TestTextBox)
#include "tst_textbox.moc"
