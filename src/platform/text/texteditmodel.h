#pragma once

#include "edithistory.h"

#include <QString>

class QKeyEvent;

namespace velloran {

// What a single-line text box edits, without the box: the text, the cursor
// and the anchor of the selection, the undo steps, and the rules for what
// goes in. The text is one line whatever puts it in (typing, pasting,
// setText): each CR LF, CR or LF becomes a space. The cursor never stands
// inside a grapheme cluster after a move, so a selection never ends in half
// a character.
//
// The box listens for changes to keep its view, its screen reader and its
// signals in step; the model itself never paints or asks a clipboard.
class TextEditModel
{
public:
    enum class Command {
        None,
        // Moves; the Select... ones keep the anchor where it is. Next and
        // Previous run in the text's order, not across the screen.
        NextChar,
        PreviousChar,
        NextWord,
        PreviousWord,
        Home,
        End,
        SelectNextChar,
        SelectPreviousChar,
        SelectNextWord,
        SelectPreviousWord,
        SelectHome,
        SelectEnd,
        SelectAll,
        // Edits; Type, Insert and Paste take a text.
        Type,
        Insert,
        Paste,
        Backspace,
        Delete,
        DeleteEndOfWord,
        DeleteStartOfWord,
        DeleteEndOfLine,
        Undo,
        Redo,
        // Cut takes the selection out; the box puts it on the clipboard
        // first, as it does for Copy, which changes nothing here.
        Cut,
        Copy,
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        // [from, from + removed) is about to become `inserted`; the model
        // still holds the old text.
        virtual void textAboutToBeReplaced(int from, int removed, const QString &inserted) = 0;
        // The change announced last is made; the cursor has not moved yet.
        virtual void textReplaced(int from, int removed, int inserted) = 0;
        // setText() replaced everything that was `old`.
        virtual void textReset(const QString &old) = 0;
        // The cursor or the anchor were set, possibly to where they were.
        virtual void cursorSet(int oldCursor, int oldAnchor) = 0;
    };

    TextEditModel() = default;
    TextEditModel(const TextEditModel &) = delete;
    TextEditModel &operator=(const TextEditModel &) = delete;

    void setListener(Listener *listener) { m_listener = listener; }

    const QString &text() const { return m_text; }
    // Replaces the whole text as a program would: no undo step, history
    // cleared, the cursor at the end. Returns whether the text differs.
    bool setText(const QString &text);

    int cursor() const { return m_cursor; }
    int anchor() const { return m_anchor; }
    bool hasSelectedText() const { return m_anchor != m_cursor; }
    QString selectedText() const;
    // The first selected position and one past the last, or -1 for both
    // when nothing is selected.
    int selectionStart() const;
    int selectionEnd() const;

    // Places the cursor and the anchor (both clamped to the text) as a
    // click or a program does; the next edit starts an undo step.
    void setCursorAndAnchor(int cursor, int anchor);
    void moveCursor(int position, bool mark);
    // As QLineEdit: the cursor ends at start + length (length may be negative).
    void setSelection(int start, int length);
    void selectAll();

    // Moves by whole clusters; backwards for a negative count.
    void cursorForward(bool mark, int steps = 1);
    void cursorWordForward(bool mark);
    void cursorWordBackward(bool mark);
    void home(bool mark) { moveCursor(0, mark); }
    void end(bool mark) { moveCursor(int(m_text.size()), mark); }

    // The edits return whether the text changed. insert() replaces the
    // selection as one undo step; type() gathers with the typing around it.
    bool insert(const QString &text);
    bool type(const QString &text);
    bool backspace();
    bool del();
    // What the clipboard held goes in as one step of its own; an empty text
    // only takes the selection out.
    bool paste(const QString &text);
    // Replaces [from, to) as an input method commits, one undo step.
    bool replace(int from, int to, const QString &text);
    bool undo();
    bool redo();

    bool isUndoAvailable() const { return m_history.canUndo(); }
    bool isRedoAvailable() const { return m_history.canRedo(); }
    // The next change starts an undo step of its own (focus left, say).
    void breakUndoMerge() { m_history.breakMerge(); }

    // Carries out a command; returns whether the text changed.
    bool apply(Command command, const QString &text = QString());

    // The command a key press asks for, with the arrows pointing the way a
    // text of `direction` runs on screen. Text to type is Type with the
    // event's text; keys that are not the model's (Enter) are None.
    static Command commandForKey(const QKeyEvent &event, Qt::LayoutDirection direction);
    // Keys an editor takes before the window's shortcuts see them.
    static bool isEditingKey(const QKeyEvent &event);
    // Each CR LF, CR or LF as one space.
    static QString oneLine(const QString &text);

private:
    using Kind = EditHistory::Kind;

    // The one way the text changes: replaces [from, to) by `with`.
    void record(int from, int to, const QString &with, Kind kind);
    void change(int from, int removedLength, const QString &with);
    void place(int cursor, int anchor);
    bool removeSelection();

    QString m_text;
    int m_cursor = 0;
    int m_anchor = 0;
    EditHistory m_history;
    Listener *m_listener = nullptr;
};

} // namespace velloran
