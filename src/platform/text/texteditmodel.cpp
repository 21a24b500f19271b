/*
 * Holds the editing rules of a one-line text: what each command does to the text, the cursor and
 * the anchor, and which command a key press stands for. A key goes through commandForKey() and the
 * result through apply(), which calls the matching move or edit. Edits end in record(), which
 * flattens line breaks, gives the step to the history and then calls change(); undo and redo call
 * change() directly, so that replaying a step does not record it again. Moves end in place(), the
 * one spot where cursor and anchor are set and the listener hears of it. Moves also break the
 * history's merging, so typing after a move starts a new undo step.
 */
#include "texteditmodel.h"

#include "textboundaries.h"

#include <QKeyEvent>
#include <QKeySequence>

#include <algorithm>
#include <utility>

namespace velloran {

namespace {

// As QLineEdit decides which key presses are text to insert.
bool isTextInput(const QKeyEvent &event)
{
    const QString text = event.text();
    if (text.isEmpty())
        return false;
    // The first code unit decides for the whole text of the event.
    const QChar c = text.at(0);
    // Format characters such as the zero-width joiner must pass before the Ctrl test, since some
    // keyboard layouts enter them with Ctrl+Shift.
    if (c.category() == QChar::Other_Format)
        return true;
    // Compared for equality, not tested for the Ctrl bit: Ctrl+Alt, which is how AltGr can arrive,
    // still gets through and types its character.
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::ControlModifier || modifiers == (Qt::ShiftModifier | Qt::ControlModifier))
        return false;
    if (c.isPrint() || c.category() == QChar::Other_PrivateUse)
        return true;
    // A character outside the basic plane arrives as two surrogates, and isPrint() is false for a
    // surrogate on its own, so the pair is checked here.
    return c.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate();
}

} // namespace

// The box holds one line, so a CR LF, a CR or an LF becomes one space: kept,
// it would reach the block as a line the box never showed. The other
// separators (VT, FF, NEL, U+2028, U+2029) end no line of the block, nor of
// an attribute a browser reads, and some values need them exactly (the
// redirect script escapes U+2028), so they stay, shown as spaces.
QString TextEditModel::oneLine(const QString &text)
{
    const auto isBreak = [](QChar c) { return c == u'\r' || c == u'\n'; };
    // Text without a break is returned as it is; QString shares its data, so even a very long text
    // is not copied.
    if (std::none_of(text.cbegin(), text.cend(), isBreak))
        return text;
    QString line;
    line.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!isBreak(c)) {
            line += c;
            continue;
        }
        line += u' ';
        // The LF of a CR LF is skipped, so "a\r\nb" becomes "a b". An LF followed by a CR is two
        // breaks and gives two spaces.
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
            ++i;
    }
    return line;
}

// --- text and history -------------------------------------------------------

bool TextEditModel::setText(const QString &text)
{
    QString line = oneLine(text);
    const bool changed = line != m_text;
    m_history.clear();
    // The old text is kept alive for the listener. During textReset() the cursor and anchor still
    // have their old values and may lie past the end of the new text; place() corrects them right
    // after.
    const QString old = std::exchange(m_text, std::move(line));
    if (m_listener)
        m_listener->textReset(old);
    place(int(m_text.size()), int(m_text.size()));
    return changed;
}

bool TextEditModel::insert(const QString &text)
{
    // Without a selection selectionStart() and selectionEnd() are -1, so the cursor stands in for
    // both ends and the range is empty.
    const int from = hasSelectedText() ? selectionStart() : m_cursor;
    const int to = hasSelectedText() ? selectionEnd() : m_cursor;
    if (from == to && text.isEmpty())
        return false;
    // Closes the step before this one, so that the inserted text can be undone without the typing
    // that led up to it.
    m_history.breakMerge();
    record(from, to, text, Kind::Other);
    return true;
}

bool TextEditModel::type(const QString &text)
{
    const int from = hasSelectedText() ? selectionStart() : m_cursor;
    const int to = hasSelectedText() ? selectionEnd() : m_cursor;
    if (from == to && text.isEmpty())
        return false;
    // Typing over a selection is a step of its own; typing on gathers.
    if (from != to)
        m_history.breakMerge();
    record(from, to, text, Kind::Typing);
    return true;
}

// Call only with a selection: without one both ends are -1, which is no position in the text.
bool TextEditModel::removeSelection()
{
    m_history.breakMerge();
    record(selectionStart(), selectionEnd(), QString(), Kind::Other);
    return true;
}

bool TextEditModel::backspace()
{
    if (hasSelectedText())
        return removeSelection();
    if (m_cursor == 0)
        return false;
    // One code point, so a combining mark can be taken back on its own.
    int from = m_cursor - 1;
    // Both halves of a surrogate pair go together. With "a" and an emoji the size is 3; from the
    // cursor at 3, from is first 2, then 1, and [1, 3) is removed.
    if (from > 0 && m_text.at(from).isLowSurrogate() && m_text.at(from - 1).isHighSurrogate())
        --from;
    record(from, m_cursor, QString(), Kind::Backspace);
    return true;
}

bool TextEditModel::del()
{
    if (hasSelectedText())
        return removeSelection();
    if (m_cursor >= m_text.size())
        return false;
    // Forwards a whole grapheme cluster goes, a letter together with its combining marks, where
    // backspace() takes one code point.
    record(m_cursor, TextBoundaries::nextGrapheme(m_text, m_cursor), QString(), Kind::Delete);
    return true;
}

bool TextEditModel::paste(const QString &text)
{
    const bool changed = (!text.isEmpty() || hasSelectedText()) && insert(text);
    // insert() closed the step before the paste; this closes the paste itself, so that typing
    // after it does not join it.
    m_history.breakMerge();
    return changed;
}

bool TextEditModel::replace(int from, int to, const QString &text)
{
    from = std::clamp(from, 0, int(m_text.size()));
    // The lower bound is the clamped from, so the range is never negative. In a text of 5, from 7
    // and to 3 both become 5: the new text is appended.
    to = std::clamp(to, from, int(m_text.size()));
    m_history.breakMerge();
    record(from, to, text, Kind::Other);
    return true;
}

bool TextEditModel::undo()
{
    if (!m_history.canUndo())
        return false;
    const EditHistory::Step &step = m_history.undo();
    // The step is played backwards: what it inserted is taken out and what it removed is put back.
    change(step.position, int(step.inserted.size()), step.removed);
    // change() leaves the cursor after the restored text; this second placement brings back the
    // cursor and anchor from before the edit, and with them a selection that was typed over.
    place(std::min<int>(step.cursorBefore, m_text.size()), std::min<int>(step.anchorBefore, m_text.size()));
    return true;
}

bool TextEditModel::redo()
{
    if (!m_history.canRedo())
        return false;
    const EditHistory::Step &step = m_history.redo();
    // No placement follows as in undo(): change() already leaves the cursor after the text put in
    // again.
    change(step.position, int(step.removed.size()), step.inserted);
    return true;
}

void TextEditModel::record(int from, int to, const QString &with, Kind kind)
{
    // Flattened before it is recorded, because undo() takes out as many characters as the step
    // says were inserted. "a\r\nb" has 4 but puts only 3 into the text.
    const QString line = oneLine(with);
    // Must come before change(): the removed text, the cursor and the anchor are read here as they
    // were before the edit.
    m_history.record(from, m_text.mid(from, to - from), line, m_cursor, m_anchor, kind);
    change(from, to - from, line);
}

void TextEditModel::change(int from, int removedLength, const QString &with)
{
    if (m_listener)
        m_listener->textAboutToBeReplaced(from, removedLength, with);
    m_text.replace(from, removedLength, with);
    if (m_listener)
        m_listener->textReplaced(from, removedLength, int(with.size()));
    // Cursor and anchor both go behind the new text, so no selection is left: 3 characters put in
    // at 2 leave both at 5.
    const int at = from + int(with.size());
    place(at, at);
}

// --- cursor and selection ---------------------------------------------------

void TextEditModel::place(int cursor, int anchor)
{
    const int oldCursor = m_cursor;
    const int oldAnchor = m_anchor;
    m_cursor = cursor;
    m_anchor = anchor;
    if (m_listener)
        m_listener->cursorSet(oldCursor, oldAnchor);
}

void TextEditModel::setCursorAndAnchor(int cursor, int anchor)
{
    m_history.breakMerge();
    const int size = int(m_text.size());
    place(std::clamp(cursor, 0, size), std::clamp(anchor, 0, size));
}

void TextEditModel::moveCursor(int position, bool mark)
{
    m_history.breakMerge();
    position = std::clamp(position, 0, int(m_text.size()));
    // Without mark the anchor follows the cursor, which drops any selection.
    place(position, mark ? m_anchor : position);
}

void TextEditModel::setSelection(int start, int length)
{
    const qsizetype size = m_text.size();
    start = int(std::clamp<qsizetype>(start, 0, size));
    // Added as qsizetype so that, where that is 64 bits wide, a length of INT_MAX cannot overflow.
    // In a text of 10, start 4 with that length ends at 10, and with length -3 puts the cursor at
    // 1 and the anchor at 4.
    const int end = int(std::clamp<qsizetype>(qsizetype(start) + length, 0, size));
    m_history.breakMerge();
    place(end, start);
}

void TextEditModel::selectAll()
{
    m_history.breakMerge();
    place(int(m_text.size()), 0);
}

QString TextEditModel::selectedText() const
{
    if (!hasSelectedText())
        return QString();
    return m_text.mid(selectionStart(), selectionEnd() - selectionStart());
}

int TextEditModel::selectionStart() const
{
    // The cursor stands before the anchor when the selection was made backwards, hence the minimum
    // here and the maximum in selectionEnd().
    return hasSelectedText() ? std::min(m_cursor, m_anchor) : -1;
}

int TextEditModel::selectionEnd() const
{
    return hasSelectedText() ? std::max(m_cursor, m_anchor) : -1;
}

void TextEditModel::cursorForward(bool mark, int steps)
{
    // The sign of steps picks the loop that runs. The position is worked out first and set once,
    // so the listener hears of one move however many steps it took.
    int position = m_cursor;
    for (int i = 0; i < steps; ++i)
        position = TextBoundaries::nextGrapheme(m_text, position);
    for (int i = 0; i > steps; --i)
        position = TextBoundaries::previousGrapheme(m_text, position);
    moveCursor(position, mark);
}

void TextEditModel::cursorWordForward(bool mark)
{
    moveCursor(TextBoundaries::nextWord(m_text, m_cursor), mark);
}

void TextEditModel::cursorWordBackward(bool mark)
{
    moveCursor(TextBoundaries::previousWord(m_text, m_cursor), mark);
}

// --- commands and keys ------------------------------------------------------

bool TextEditModel::apply(Command command, const QString &text)
{
    switch (command) {
    case Command::None:
    case Command::Copy:
        return false;
    case Command::NextChar:
    case Command::PreviousChar: {
        const bool forward = command == Command::NextChar;
        // An arrow ends the selection at its side rather than moving on.
        if (hasSelectedText())
            moveCursor(forward ? selectionEnd() : selectionStart(), false);
        else
            cursorForward(false, forward ? 1 : -1);
        return false;
    }
    case Command::NextWord:
        cursorWordForward(false);
        return false;
    case Command::PreviousWord:
        cursorWordBackward(false);
        return false;
    case Command::Home:
        home(false);
        return false;
    case Command::End:
        end(false);
        return false;
    case Command::SelectNextChar:
        cursorForward(true, 1);
        return false;
    case Command::SelectPreviousChar:
        cursorForward(true, -1);
        return false;
    case Command::SelectNextWord:
        cursorWordForward(true);
        return false;
    case Command::SelectPreviousWord:
        cursorWordBackward(true);
        return false;
    case Command::SelectHome:
        home(true);
        return false;
    case Command::SelectEnd:
        end(true);
        return false;
    case Command::SelectAll:
        selectAll();
        return false;
    case Command::Type:
        return type(text);
    case Command::Insert:
        return insert(text);
    case Command::Paste:
        return paste(text);
    case Command::Backspace:
        return backspace();
    case Command::Delete:
        return del();
    case Command::DeleteEndOfWord:
        // The word is selected first and del() then removes the selection, so undo brings the word
        // back selected. A selection already there is removed alone.
        if (!hasSelectedText())
            cursorWordForward(true);
        return del();
    case Command::DeleteStartOfWord:
        if (!hasSelectedText())
            cursorWordBackward(true);
        return del();
    case Command::DeleteEndOfLine:
        // The anchor stays where it is, so a selection is stretched to the end: with the anchor at
        // 2 and the cursor at 5 in a text of 10, [2, 10) goes.
        end(true);
        return del();
    case Command::Undo:
        return undo();
    case Command::Redo:
        return redo();
    case Command::Cut:
        // The test is needed because del() without a selection would take the next character.
        return hasSelectedText() && del();
    }
    // The switch names each command and has no default, which lets a compiler warn when a new one
    // is not handled.
    return false;
}

TextEditModel::Command TextEditModel::commandForKey(const QKeyEvent &event, Qt::LayoutDirection direction)
{
    using Key = QKeySequence;
    // The arrows point the way the text runs on screen.
    const bool rightToLeft = direction == Qt::RightToLeft;
    // In right-to-left text the two directions swap: the key for the next character gives true !=
    // true, so backward, and PreviousChar is returned.
    const auto along = [rightToLeft](bool next, Command forward, Command backward) {
        return next != rightToLeft ? forward : backward;
    };
    if (event.matches(Key::Undo))
        return Command::Undo;
    if (event.matches(Key::Redo))
        return Command::Redo;
    if (event.matches(Key::Cut))
        return Command::Cut;
    if (event.matches(Key::Copy))
        return Command::Copy;
    if (event.matches(Key::Paste))
        return Command::Paste;
    if (event.matches(Key::SelectAll))
        return Command::SelectAll;
    if (event.matches(Key::MoveToNextChar) || event.matches(Key::MoveToPreviousChar))
        return along(event.matches(Key::MoveToNextChar), Command::NextChar, Command::PreviousChar);
    if (event.matches(Key::SelectNextChar) || event.matches(Key::SelectPreviousChar))
        return along(event.matches(Key::SelectNextChar), Command::SelectNextChar, Command::SelectPreviousChar);
    if (event.matches(Key::MoveToNextWord) || event.matches(Key::MoveToPreviousWord))
        return along(event.matches(Key::MoveToNextWord), Command::NextWord, Command::PreviousWord);
    if (event.matches(Key::SelectNextWord) || event.matches(Key::SelectPreviousWord))
        return along(event.matches(Key::SelectNextWord), Command::SelectNextWord, Command::SelectPreviousWord);
    if (event.matches(Key::MoveToStartOfLine) || event.matches(Key::MoveToStartOfBlock)
        || event.matches(Key::MoveToStartOfDocument))
        return Command::Home;
    if (event.matches(Key::MoveToEndOfLine) || event.matches(Key::MoveToEndOfBlock)
        || event.matches(Key::MoveToEndOfDocument))
        return Command::End;
    if (event.matches(Key::SelectStartOfLine) || event.matches(Key::SelectStartOfBlock)
        || event.matches(Key::SelectStartOfDocument))
        return Command::SelectHome;
    if (event.matches(Key::SelectEndOfLine) || event.matches(Key::SelectEndOfBlock)
        || event.matches(Key::SelectEndOfDocument))
        return Command::SelectEnd;
    if (event.matches(Key::Delete))
        return Command::Delete;
    if (event.matches(Key::DeleteEndOfWord))
        return Command::DeleteEndOfWord;
    if (event.matches(Key::DeleteStartOfWord))
        return Command::DeleteStartOfWord;
    if (event.matches(Key::DeleteEndOfLine))
        return Command::DeleteEndOfLine;

    // The keypad bit is dropped so that a key there counts like its twin on the main keyboard.
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    switch (event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return Command::None;
    case Qt::Key_Backspace:
        if (modifiers == Qt::NoModifier || modifiers == Qt::ShiftModifier)
            return Command::Backspace;
        break;
    default:
        break;
    }
    // Text comes last, after the platform's key bindings have had their chance to match.
    return isTextInput(event) ? Command::Type : Command::None;
}

bool TextEditModel::isEditingKey(const QKeyEvent &event)
{
    // The same sequences that commandForKey() matches. One added there belongs here too, or a
    // window shortcut on the same keys could take the press first.
    static const QKeySequence::StandardKey keys[] = {
        QKeySequence::Undo, QKeySequence::Redo, QKeySequence::Cut, QKeySequence::Copy,
        QKeySequence::Paste, QKeySequence::SelectAll, QKeySequence::Delete,
        QKeySequence::DeleteEndOfWord, QKeySequence::DeleteStartOfWord, QKeySequence::DeleteEndOfLine,
        QKeySequence::MoveToNextChar, QKeySequence::MoveToPreviousChar, QKeySequence::SelectNextChar,
        QKeySequence::SelectPreviousChar, QKeySequence::MoveToNextWord, QKeySequence::MoveToPreviousWord,
        QKeySequence::SelectNextWord, QKeySequence::SelectPreviousWord, QKeySequence::MoveToStartOfLine,
        QKeySequence::MoveToEndOfLine, QKeySequence::MoveToStartOfBlock, QKeySequence::MoveToEndOfBlock,
        QKeySequence::MoveToStartOfDocument, QKeySequence::MoveToEndOfDocument,
        QKeySequence::SelectStartOfLine, QKeySequence::SelectEndOfLine, QKeySequence::SelectStartOfBlock,
        QKeySequence::SelectEndOfBlock, QKeySequence::SelectStartOfDocument, QKeySequence::SelectEndOfDocument,
    };
    for (QKeySequence::StandardKey key : keys) {
        if (event.matches(key))
            return true;
    }
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    if (modifiers == Qt::NoModifier || modifiers == Qt::ShiftModifier || modifiers == Qt::KeypadModifier) {
        // Qt numbers the keys that stand for characters below Key_Escape and the special keys from
        // there on, so this covers plain typing. Return and Enter lie above and are not claimed.
        if (event.key() < Qt::Key_Escape)
            return true;
        switch (event.key()) {
        case Qt::Key_Delete:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_Backspace:
        case Qt::Key_Left:
        case Qt::Key_Right:
            return true;
        default:
            break;
        }
    }
    return false;
}

} // namespace velloran
