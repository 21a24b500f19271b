/*
 * Records text changes in an EditHistory, undoes and redoes them, and compares the steps that come
 * back. play feeds it a script of changes and breaks, and undoAll empties it into readable
 * strings, newest step first. The table shows which neighbouring changes join into one step; the
 * other tests cover the cursor, the loss of undone steps and the limit on stored characters.
 */
#include "edithistory.h"

#include <QtTest>

#include <vector>

using velloran::EditHistory;
using Kind = EditHistory::Kind;

namespace {

// One recorded change, or (position -1) a break such as a cursor move.
struct Change
{
    int position;
    QString removed;
    QString inserted;
    Kind kind;
};

const Change kMove{-1, {}, {}, Kind::Other};

void play(EditHistory &history, const std::vector<Change> &changes)
{
    for (const Change &change : changes) {
        // A negative position stands for a break. Cursor and anchor are passed as 0, as undoAll
        // doesn't print them.
        if (change.position < 0)
            history.breakMerge();
        else
            history.record(change.position, change.removed, change.inserted, 0, 0, change.kind);
    }
}

// The steps newest first, as undo hands them back, written "position:removed>inserted".
QStringList undoAll(EditHistory &history)
{
    // Leaves the history with nothing to undo but all of it to redo.
    QStringList steps;
    while (history.canUndo()) {
        const EditHistory::Step &step = history.undo();
        // Both texts go into one arg call, so a %3 inside the removed text would not be taken for
        // a marker.
        steps << QStringLiteral("%1:%2>%3").arg(step.position).arg(step.removed, step.inserted);
    }
    return steps;
}

} // namespace

// Lets the table hold the vector, since Qt Test stores its values by meta type.
Q_DECLARE_METATYPE(std::vector<Change>)

class TestEditHistory : public QObject
{
    Q_OBJECT

private slots:
    void stepsMerge_data();
    void stepsMerge();
    void undoHandsBackTheCursorAndRedoTheChange();
    void aChangeAfterUndoDropsWhatWasUndone();
    void boundDropsTheOldestButKeepsTheNewest();
};

void TestEditHistory::stepsMerge_data()
{
    QTest::addColumn<std::vector<Change>>("changes");
    QTest::addColumn<QStringList>("steps");

    // Each letter lands where the last one ended, at 0, 1 and 2, so the three become one step at
    // 0.
    QTest::newRow("typing in one place")
        << std::vector<Change>{{0, "", "a", Kind::Typing}, {1, "", "b", Kind::Typing}, {2, "", "c", Kind::Typing}}
        << QStringList{"0:>abc"};
    QTest::newRow("typing after a cursor move")
        << std::vector<Change>{{0, "", "a", Kind::Typing}, kMove, {1, "", "b", Kind::Typing}}
        << QStringList{"1:>b", "0:>a"};
    QTest::newRow("typing elsewhere")
        << std::vector<Change>{{0, "", "a", Kind::Typing}, {5, "", "b", Kind::Typing}}
        << QStringList{"5:>b", "0:>a"};
    // Position 1 does follow on from the a, but replacing text starts a new step.
    QTest::newRow("typing over a selection")
        << std::vector<Change>{{0, "", "a", Kind::Typing}, {1, "xy", "b", Kind::Typing}}
        << QStringList{"1:xy>b", "0:>a"};
    // Each removed letter goes in front of the earlier ones, d, cd, bcd, and the step moves to the
    // lowest position, 2.
    QTest::newRow("backspaces gather backwards")
        << std::vector<Change>{{4, "d", "", Kind::Backspace}, {3, "c", "", Kind::Backspace}, {2, "b", "", Kind::Backspace}}
        << QStringList{"2:bcd>"};
    // Delete leaves the cursor in place, so the position stays 2 and the letters are added at the
    // end.
    QTest::newRow("deletes gather forwards")
        << std::vector<Change>{{2, "c", "", Kind::Delete}, {2, "d", "", Kind::Delete}}
        << QStringList{"2:cd>"};
    // A change of kind starts a new step even where the positions meet.
    QTest::newRow("typing then backspace")
        << std::vector<Change>{{0, "", "ab", Kind::Typing}, {1, "b", "", Kind::Backspace}}
        << QStringList{"1:b>", "0:>ab"};
    QTest::newRow("pastes stay apart")
        << std::vector<Change>{{0, "", "ab", Kind::Other}, {2, "", "cd", Kind::Other}}
        << QStringList{"2:>cd", "0:>ab"};
    QTest::newRow("typing after a paste")
        << std::vector<Change>{{0, "", "ab", Kind::Other}, {2, "", "c", Kind::Typing}}
        << QStringList{"2:>c", "0:>ab"};
}

void TestEditHistory::stepsMerge()
{
    QFETCH(std::vector<Change>, changes);
    EditHistory history;
    play(history, changes);
    QVERIFY(!history.canRedo());
    QTEST(undoAll(history), "steps");
    QVERIFY(history.canRedo());
}

void TestEditHistory::undoHandsBackTheCursorAndRedoTheChange()
{
    EditHistory history;
    // Typing "x" over the selection [2, 5), cursor at 5 and anchor at 2.
    history.record(2, QStringLiteral("abc"), QStringLiteral("x"), 5, 2, Kind::Typing);
    const EditHistory::Step undone = history.undo();
    QCOMPARE(undone.cursorBefore, 5);
    QCOMPARE(undone.anchorBefore, 2);
    QVERIFY(!history.canUndo());
    const EditHistory::Step &redone = history.redo();
    QCOMPARE(redone.removed, QStringLiteral("abc"));
    QCOMPARE(redone.inserted, QStringLiteral("x"));
    // Typing on after an undo and redo is a step of its own.
    history.record(3, QString(), QStringLiteral("y"), 3, 3, Kind::Typing);
    // The y at 3 directly follows the x at 2, yet it stays separate.
    QCOMPARE(undoAll(history), (QStringList{"3:>y", "2:abc>x"}));
}

void TestEditHistory::aChangeAfterUndoDropsWhatWasUndone()
{
    EditHistory history;
    play(history, {{0, "", "one", Kind::Other}, {3, "", "two", Kind::Other}});
    QCOMPARE(history.characters(), 6);
    history.undo();
    QVERIFY(history.canRedo());
    history.record(3, QString(), QStringLiteral("2"), 3, 3, Kind::Other);
    QVERIFY(!history.canRedo());
    // "one" and "2" make 4; the undone "two" no longer counts.
    QCOMPARE(history.characters(), 4);
    QCOMPARE(undoAll(history), (QStringList{"3:>2", "0:>one"}));
    history.clear();
    QVERIFY(!history.canUndo() && !history.canRedo());
    QCOMPARE(history.characters(), 0);
}

void TestEditHistory::boundDropsTheOldestButKeepsTheNewest()
{
    EditHistory history(10);
    play(history, {{0, "", "aaaa", Kind::Other}, {4, "", "bbbb", Kind::Other}, {8, "", "cccc", Kind::Other}});
    // Two steps make 8, within the limit of 10. The third would make 12, so "aaaa" goes and 8
    // remain.
    QCOMPARE(history.characters(), 8);
    QCOMPARE(undoAll(history), (QStringList{"8:>cccc", "4:>bbbb"}));
    // The newest step stays whatever its size.
    EditHistory big(10);
    play(big, {{0, "", "aaaa", Kind::Other}, {4, "", QString(32, u'z'), Kind::Other}});
    // 4 and 32 exceed 10, so the older step goes. The 32 left are still too many, but belong to
    // the newest step.
    QCOMPARE(big.characters(), 32);
    QCOMPARE(undoAll(big), QStringList{"4:>" + QString(32, u'z')});
}

// The history is tested without widgets, so no application object is needed.
QTEST_APPLESS_MAIN(TestEditHistory)
#include "tst_edithistory.moc"
