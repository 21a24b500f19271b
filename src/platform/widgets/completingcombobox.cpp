#include "completingcombobox.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>

#include <limits>

CompletingComboBox::CompletingComboBox(QWidget *parent)
    : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setMaxVisibleItems(8);
    // Completion is ours: Qt's completer would change the case of what was typed.
    setCompleter(nullptr);
    // Any amount of text: a line edit would silently cut it at 32767 characters.
    lineEdit()->setMaxLength(std::numeric_limits<int>::max());
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // Key events sent to the edit part itself (by code, or by tools that
    // address it) take the same road as the keyboard's.
    lineEdit()->installEventFilter(this);
    connect(lineEdit(), &QLineEdit::textChanged, this, &CompletingComboBox::changed);
    connect(this, &CompletingComboBox::changed, this, [this] {
        if (QAccessible::isActive()) {
            QAccessibleValueChangeEvent event(this, currentText());
            QAccessible::updateAccessibility(&event);
        }
    });
    // A chosen entry shows from its start, all of it selected, as a list does;
    // an entry set from code shows from its start too.
    connect(this, &QComboBox::activated, this, [this] {
        const int length = lineEdit()->text().size();
        lineEdit()->setSelection(length, -length);
    });
    connect(this, &QComboBox::currentIndexChanged, this, [this] {
        if (!hasFocus())
            showStart();
    });
}

int CompletingComboBox::exactIndex(const QString &text) const
{
    return findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
}

void CompletingComboBox::showPopup()
{
    // The edit part loses its selection to the opening list; typing on
    // replaces a completed tail, so keep it.
    QLineEdit *edit = lineEdit();
    const int selectionStart = edit->selectionStart();
    const int selectionLength = edit->selectedText().size();
    const int cursor = edit->cursorPosition();
    QComboBox::showPopup();
    if (selectionStart >= 0)
        edit->setSelection(selectionStart + selectionLength, -selectionLength);
    else
        edit->setCursorPosition(cursor);
    // Typing continues in the edit part while the list is open.
    view()->installEventFilter(this);
}

void CompletingComboBox::showStart()
{
    lineEdit()->setCursorPosition(0);
}

bool CompletingComboBox::typeCharacters(const QString &typed)
{
    QLineEdit *edit = lineEdit();
    QString text = edit->text();
    int start = edit->cursorPosition();
    if (edit->hasSelectedText()) {
        start = edit->selectionStart();
        text.remove(start, edit->selectedText().size());
    }
    text.insert(start, typed);
    const int typedEnd = start + typed.size();
    if (typedEnd != text.size())
        return false; // typing in the middle: plain editing

    const int match = findText(text, Qt::MatchStartsWith);
    if (match < 0 || itemText(match).size() <= text.size())
        return false;
    const QString completed = text + itemText(match).mid(text.size());
    edit->setText(completed);
    edit->setSelection(completed.size(), -(completed.size() - text.size()));
    return true;
}

void CompletingComboBox::type(const QString &typed)
{
    if (!typeCharacters(typed))
        lineEdit()->insert(typed);
    if (m_dropDownOnTyping && !view()->isVisible())
        showPopup();
}

namespace {

bool isTyping(const QKeyEvent *key)
{
    const QString text = key->text();
    return !text.isEmpty() && text.at(0).isPrint()
            && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

} // namespace

bool CompletingComboBox::handleKey(QKeyEvent *key)
{
    // Enter would pick an entry matching the text in another case, replacing
    // what was typed.
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
        return true;
    if (!isTyping(key))
        return false;
    type(key->text());
    return true;
}

void CompletingComboBox::keyPressEvent(QKeyEvent *event)
{
    if (handleKey(event)) {
        event->accept();
        return;
    }
    QComboBox::keyPressEvent(event);
}

void CompletingComboBox::inputMethodEvent(QInputMethodEvent *event)
{
    // Composed text (dead keys, compose sequences, an input method) is
    // handled by the edit part, which keeps track of what is being composed;
    // a commit that ends at the end of the text then completes like typing.
    const bool plainCommit = !event->commitString().isEmpty() && event->preeditString().isEmpty();
    QComboBox::inputMethodEvent(event);
    QLineEdit *edit = lineEdit();
    if (!plainCommit || edit->hasSelectedText() || edit->cursorPosition() != edit->text().size())
        return;
    const QString text = edit->text();
    const int match = findText(text, Qt::MatchStartsWith);
    if (match >= 0 && itemText(match).size() > text.size()) {
        const QString completed = text + itemText(match).mid(text.size());
        edit->setText(completed);
        edit->setSelection(completed.size(), -(completed.size() - text.size()));
    }
    if (m_dropDownOnTyping && !view()->isVisible())
        showPopup();
}

void CompletingComboBox::focusOutEvent(QFocusEvent *event)
{
    QComboBox::focusOutEvent(event);
    // Leaving for the open list is still typing.
    if (!view()->isVisible())
        showStart();
}

bool CompletingComboBox::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || (watched != view() && watched != lineEdit()))
        return QComboBox::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    if (watched == view()) {
        // The open list would take letters for its own keyboard search and
        // Backspace for nothing; they belong to the edit part.
        if (isTyping(key)) {
            type(key->text());
            return true;
        }
        if (key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete) {
            QApplication::sendEvent(lineEdit(), event);
            return true;
        }
        return QComboBox::eventFilter(watched, event);
    }
    return handleKey(key);
}
