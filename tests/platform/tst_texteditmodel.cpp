#include "texteditmodel.h"

#include <QtTest>

using velloran::TextEditModel;
using Command = TextEditModel::Command;

namespace {

struct Step
{
    Step(Command command = Command::None, const QString &text = QString())
        : command(command)
        , text(text)
    {
    }
    Command command;
    QString text;
};
using Steps = QList<Step>;

// Keeps a copy of the text from what the model reports alone, as the box's
// view and screen reader do: a change it does not hear of shows here.
class Mirror : public TextEditModel::Listener
{
public:
    QString text;
    int cursor = 0;
    int anchor = 0;
    const TextEditModel *model = nullptr;

private:
    void textAboutToBeReplaced(int from, int removed, const QString &inserted) override
    {
        m_pending = {from, removed, inserted};
    }
    void textReplaced(int from, int removed, int inserted) override
    {
        QCOMPARE(from, m_pending.from);
        QCOMPARE(removed, m_pending.removed);
        QCOMPARE(inserted, int(m_pending.inserted.size()));
        text.replace(from, removed, m_pending.inserted);
    }
    void textReset(const QString &old) override
    {
        QCOMPARE(old, text);
        text = model->text();
    }
    void cursorSet(int oldCursor, int oldAnchor) override
    {
        QCOMPARE(oldCursor, cursor);
        QCOMPARE(oldAnchor, anchor);
        cursor = model->cursor();
        anchor = model->anchor();
    }

    struct
    {
        int from = 0;
        int removed = 0;
        QString inserted;
    } m_pending;
};

} // namespace

Q_DECLARE_METATYPE(Step)

class TestTextEditModel : public QObject
{
    Q_OBJECT

private slots:
    void commands_data();
    void commands();
};

void TestTextEditModel::commands_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<int>("anchor");
    QTest::addColumn<Steps>("commands");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("cursorAfter");
    QTest::addColumn<int>("anchorAfter");

    const QString accented = QStringLiteral("e\u0301");
    const QString coder = QStringLiteral("👩‍💻");      // woman, joiner, laptop: five units
    const QString family = QStringLiteral("👨‍👩‍👧‍👦"); // four people, three joiners: eleven
    const QString thumb = QStringLiteral("👍🏽");       // with a skin tone: four
    const QString flags = QStringLiteral("🇫🇷🇩🇪");     // two flags of two indicators each

    // Typing and inserting.
    QTest::newRow("type inserts at the cursor")
            << "ac" << 1 << 1 << Steps{{Command::Type, "b"}} << "abc" << 2 << 2;
    QTest::newRow("type replaces the selection")
            << "abcd" << 3 << 1 << Steps{{Command::Type, "X"}} << "aXd" << 2 << 2;
    QTest::newRow("a combining mark typed joins its letter")
            << "e" << 1 << 1 << Steps{{Command::Type, "\u0301"}} << accented << 2 << 2;
    QTest::newRow("insert makes line breaks spaces")
            << "[]" << 1 << 1 << Steps{{Command::Insert, "a\r\nb\rc\nd"}} << "[a b c d]" << 8 << 8;
    QTest::newRow("insert of nothing changes nothing and leaves no step")
            << "ab" << 1 << 1 << Steps{{Command::Insert, ""}, {Command::Undo}} << "ab" << 1 << 1;

    // Pasting: each CR LF, CR or LF one space, never a line of its own.
    QTest::newRow("paste makes each line break one space")
            << "[]" << 1 << 1 << Steps{{Command::Paste, "\r\n\n\r"}} << "[   ]" << 4 << 4;
    QTest::newRow("paste of a pasted block keeps its words apart")
            << "" << 0 << 0 << Steps{{Command::Paste, "sports,\r\ngolf\r\n"}} << "sports, golf " << 13 << 13;
    QTest::newRow("paste replaces the selection")
            << "a--d" << 3 << 1 << Steps{{Command::Paste, "b\nc"}} << "ab cd" << 4 << 4;
    QTest::newRow("paste of nothing takes the selection")
            << "abc" << 3 << 1 << Steps{{Command::Paste, ""}} << "a" << 1 << 1;
    QTest::newRow("paste of nothing without a selection changes nothing")
            << "abc" << 1 << 1 << Steps{{Command::Paste, ""}} << "abc" << 1 << 1;

    // Taking out.
    QTest::newRow("backspace takes one code point")
            << accented << 2 << 2 << Steps{{Command::Backspace}} << "e" << 1 << 1;
    QTest::newRow("backspace takes a whole surrogate pair")
            << "a🎉" << 3 << 3 << Steps{{Command::Backspace}} << "a" << 1 << 1;
    QTest::newRow("backspace takes the selection")
            << "abcd" << 1 << 3 << Steps{{Command::Backspace}} << "ad" << 1 << 1;
    QTest::newRow("backspace at the start changes nothing")
            << "ab" << 0 << 0 << Steps{{Command::Backspace}} << "ab" << 0 << 0;
    QTest::newRow("delete takes a letter with its mark")
            << accented + "x" << 0 << 0 << Steps{{Command::Delete}} << "x" << 0 << 0;
    QTest::newRow("delete takes a joined emoji whole")
            << coder + "!" << 0 << 0 << Steps{{Command::Delete}} << "!" << 0 << 0;
    QTest::newRow("delete takes an emoji with its skin tone")
            << thumb + "x" << 0 << 0 << Steps{{Command::Delete}} << "x" << 0 << 0;
    QTest::newRow("delete at the end changes nothing")
            << "ab" << 2 << 2 << Steps{{Command::Delete}} << "ab" << 2 << 2;
    QTest::newRow("delete to the word start")
            << "foo bar" << 7 << 7 << Steps{{Command::DeleteStartOfWord}} << "foo " << 4 << 4;
    QTest::newRow("delete to the word end")
            << "foo bar" << 0 << 0 << Steps{{Command::DeleteEndOfWord}} << "bar" << 0 << 0;
    QTest::newRow("delete to the word end takes a selection instead")
            << "foo bar" << 1 << 2 << Steps{{Command::DeleteEndOfWord}} << "fo bar" << 1 << 1;
    QTest::newRow("delete to the line end")
            << "foo bar" << 3 << 3 << Steps{{Command::DeleteEndOfLine}} << "foo" << 3 << 3;
    QTest::newRow("cut takes the selection")
            << "foo bar" << 3 << 0 << Steps{{Command::Cut}} << " bar" << 0 << 0;
    QTest::newRow("cut without a selection changes nothing")
            << "foo" << 1 << 1 << Steps{{Command::Cut}} << "foo" << 1 << 1;
    QTest::newRow("copy changes nothing")
            << "foo" << 3 << 0 << Steps{{Command::Copy}} << "foo" << 3 << 0;

    // Moving, never into a cluster.
    QTest::newRow("next char steps over a mark")
            << accented + "x" << 0 << 0 << Steps{{Command::NextChar}} << accented + "x" << 2 << 2;
    QTest::newRow("next char steps over a family joined by joiners")
            << family + "x" << 0 << 0 << Steps{{Command::NextChar}} << family + "x" << 11 << 11;
    QTest::newRow("next char steps over a keycap")
            << "1\uFE0F\u20E3x" << 0 << 0 << Steps{{Command::NextChar}} << "1\uFE0F\u20E3x" << 3 << 3;
    QTest::newRow("previous char steps over a surrogate pair")
            << "a🎉" << 3 << 3 << Steps{{Command::PreviousChar}} << "a🎉" << 1 << 1;
    QTest::newRow("previous char steps over a flag")
            << flags << 8 << 8 << Steps{{Command::PreviousChar}} << flags << 4 << 4;
    QTest::newRow("chars stop at the ends")
            << "ab" << 0 << 0 << Steps{{Command::PreviousChar}, {Command::End}, {Command::NextChar}} << "ab" << 2 << 2;
    QTest::newRow("next char ends a selection at its end")
            << "abcd" << 1 << 3 << Steps{{Command::NextChar}} << "abcd" << 3 << 3;
    QTest::newRow("previous char ends a selection at its start")
            << "abcd" << 3 << 1 << Steps{{Command::PreviousChar}} << "abcd" << 1 << 1;
    QTest::newRow("select next char takes a whole cluster")
            << "a" + accented + "b" << 1 << 1 << Steps{{Command::SelectNextChar}} << "a" + accented + "b" << 3 << 1;
    QTest::newRow("select previous chars over emoji")
            << coder + thumb << 9 << 9 << Steps{{Command::SelectPreviousChar}, {Command::SelectPreviousChar}}
            << coder + thumb << 0 << 9;
    QTest::newRow("next word goes past the spaces")
            << "foo  bar, baz" << 0 << 0 << Steps{{Command::NextWord}} << "foo  bar, baz" << 5 << 5;
    QTest::newRow("previous word goes to word starts")
            << "foo  bar, baz" << 13 << 13 << Steps{{Command::PreviousWord}, {Command::PreviousWord}}
            << "foo  bar, baz" << 8 << 8;
    QTest::newRow("word moves take marks with their letters")
            << "caf" + accented + " x" << 0 << 0 << Steps{{Command::NextWord}} << "caf" + accented + " x" << 6 << 6;
    QTest::newRow("select next word")
            << "foo bar" << 0 << 0 << Steps{{Command::SelectNextWord}} << "foo bar" << 4 << 0;
    QTest::newRow("select previous word")
            << "foo bar" << 7 << 7 << Steps{{Command::SelectPreviousWord}} << "foo bar" << 4 << 7;
    QTest::newRow("home")
            << "abc" << 2 << 2 << Steps{{Command::Home}} << "abc" << 0 << 0;
    QTest::newRow("end")
            << "abc" << 1 << 1 << Steps{{Command::End}} << "abc" << 3 << 3;
    QTest::newRow("select home keeps the anchor")
            << "abc" << 2 << 2 << Steps{{Command::SelectHome}} << "abc" << 0 << 2;
    QTest::newRow("select end keeps the anchor")
            << "abc" << 1 << 1 << Steps{{Command::SelectEnd}} << "abc" << 3 << 1;
    QTest::newRow("select all")
            << "foo bar" << 2 << 2 << Steps{{Command::SelectAll}} << "foo bar" << 7 << 0;
    QTest::newRow("select all then delete empties")
            << "foo bar" << 2 << 2 << Steps{{Command::SelectAll}, {Command::Delete}} << "" << 0 << 0;
    QTest::newRow("select home then type replaces")
            << "abc" << 3 << 3 << Steps{{Command::SelectPreviousChar}, {Command::SelectHome}, {Command::Type, "X"}}
            << "X" << 1 << 1;

    // Undo and redo.
    QTest::newRow("typing gathers into one step")
            << "x" << 1 << 1 << Steps{{Command::Type, "a"}, {Command::Type, "b"}, {Command::Type, "c"}, {Command::Undo}}
            << "x" << 1 << 1;
    QTest::newRow("redo types it again")
            << "x" << 1 << 1 << Steps{{Command::Type, "a"}, {Command::Type, "b"}, {Command::Undo}, {Command::Redo}}
            << "xab" << 3 << 3;
    QTest::newRow("a move starts a new step")
            << "" << 0 << 0 << Steps{{Command::Type, "a"}, {Command::Home}, {Command::Type, "b"}, {Command::Undo}}
            << "a" << 0 << 0;
    QTest::newRow("a paste is a step of its own")
            << "" << 0 << 0
            << Steps{{Command::Type, "a"}, {Command::Type, "b"}, {Command::Paste, "c\nd"}, {Command::Type, "e"},
                     {Command::Undo}, {Command::Undo}}
            << "ab" << 2 << 2;
    QTest::newRow("undo of a paste and redo keep the spaces")
            << "ab" << 1 << 1 << Steps{{Command::Paste, "x\r\ny"}, {Command::Undo}, {Command::Redo}}
            << "ax yb" << 4 << 4;
    QTest::newRow("undo brings back the selection typed over")
            << "abcd" << 3 << 1 << Steps{{Command::Type, "X"}, {Command::Undo}} << "abcd" << 3 << 1;
    QTest::newRow("undo of a cut brings the selection back")
            << "foo bar" << 3 << 0 << Steps{{Command::Cut}, {Command::Undo}} << "foo bar" << 3 << 0;
    QTest::newRow("backspaces gather into one step")
            << "abc" << 3 << 3 << Steps{{Command::Backspace}, {Command::Backspace}, {Command::Undo}} << "abc" << 3 << 3;
    QTest::newRow("deletes gather into one step")
            << "abc" << 0 << 0 << Steps{{Command::Delete}, {Command::Delete}, {Command::Undo}} << "abc" << 0 << 0;
    QTest::newRow("undo of a whole cluster deleted")
            << "a" + family << 1 << 1 << Steps{{Command::Delete}, {Command::Undo}} << "a" + family << 1 << 1;
    QTest::newRow("a new edit drops what was undone")
            << "" << 0 << 0 << Steps{{Command::Type, "a"}, {Command::Undo}, {Command::Type, "b"}, {Command::Redo}}
            << "b" << 1 << 1;
    QTest::newRow("nothing to undo after setText")
            << "abc" << 1 << 1 << Steps{{Command::Undo}, {Command::Redo}} << "abc" << 1 << 1;
}

void TestTextEditModel::commands()
{
    QFETCH(QString, start);
    QFETCH(int, cursor);
    QFETCH(int, anchor);
    QFETCH(Steps, commands);

    TextEditModel model;
    Mirror mirror;
    mirror.model = &model;
    model.setListener(&mirror);
    model.setText(start);
    model.setCursorAndAnchor(cursor, anchor);
    QCOMPARE(model.text(), start);
    for (const Step &step : commands) {
        const QString before = model.text();
        const bool changed = model.apply(step.command, step.text);
        // The box signals a change when told of one, and only then.
        QCOMPARE(changed, model.text() != before);
        QCOMPARE(mirror.text, model.text());
        QCOMPARE(mirror.cursor, model.cursor());
        QCOMPARE(mirror.anchor, model.anchor());
    }
    QTEST(model.text(), "text");
    QTEST(model.cursor(), "cursorAfter");
    QTEST(model.anchor(), "anchorAfter");
}

QTEST_APPLESS_MAIN(TestTextEditModel)
#include "tst_texteditmodel.moc"
