#include "completingcombobox.h"

#include <QAbstractItemView>
#include <QApplication>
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
    lineEdit()->installEventFilter(this);
    connect(lineEdit(), &QLineEdit::textChanged, this, &CompletingComboBox::changed);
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

bool CompletingComboBox::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QComboBox::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    const bool printable = !key->text().isEmpty() && key->text().at(0).isPrint()
            && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));

    if (watched == view()) {
        // The open list would take letters for its own keyboard search and
        // Backspace for nothing; they belong to the edit part.
        if (printable || key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete) {
            QApplication::sendEvent(lineEdit(), event);
            return true;
        }
        return QComboBox::eventFilter(watched, event);
    }
    if (watched != lineEdit())
        return QComboBox::eventFilter(watched, event);
    // Enter would pick an entry matching the text in another case, replacing
    // what was typed.
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
        return true;
    if (!printable)
        return QComboBox::eventFilter(watched, event);

    if (!m_dropDownOnTyping || view()->isVisible())
        return typeCharacters(key->text());
    if (!typeCharacters(key->text()))
        lineEdit()->insert(key->text());
    showPopup();
    return true;
}
