#include "textaccessible.h"

#include "outputarea.h"
#include "textbox.h"

#include <algorithm>
#include <cstdlib>

namespace velloran {

QAccessibleInterface *TextAccessibleFactory(const QString &className, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto *widget = static_cast<QWidget *>(object);
    if (className == QLatin1String("TextBox"))
        return new TextBoxAccessible(widget);
    if (className == QLatin1String("OutputArea"))
        return new OutputAreaAccessible(widget);
    return nullptr;
}

// --- TextBox -------------------------------------------------------------------

TextBoxAccessible::TextBoxAccessible(QWidget *widget)
    : QAccessibleWidget(widget, QAccessible::EditableText)
{
}

TextBox *TextBoxAccessible::box() const
{
    return static_cast<TextBox *>(widget());
}

void *TextBoxAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    if (type == QAccessible::EditableTextInterface)
        return static_cast<QAccessibleEditableTextInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

QString TextBoxAccessible::text(QAccessible::Text kind) const
{
    if (kind == QAccessible::Value)
        return box()->text();
    return QAccessibleWidget::text(kind);
}

void TextBoxAccessible::setText(QAccessible::Text kind, const QString &text)
{
    if (kind == QAccessible::Value)
        replaceText(0, characterCount(), text);
    else
        QAccessibleWidget::setText(kind, text);
}

QAccessible::State TextBoxAccessible::state() const
{
    QAccessible::State s = QAccessibleWidget::state();
    s.editable = true;
    s.selectableText = true;
    return s;
}

void TextBoxAccessible::selection(int index, int *start, int *end) const
{
    *start = *end = 0;
    if (index == 0 && box()->hasSelectedText()) {
        *start = box()->selectionStart();
        *end = box()->selectionEnd();
    }
}

int TextBoxAccessible::selectionCount() const
{
    return box()->hasSelectedText() ? 1 : 0;
}

void TextBoxAccessible::addSelection(int start, int end)
{
    setSelection(0, start, end);
}

void TextBoxAccessible::removeSelection(int index)
{
    if (index == 0)
        box()->deselect();
}

void TextBoxAccessible::setSelection(int index, int start, int end)
{
    if (index == 0)
        box()->setSelection(start, end - start);
}

int TextBoxAccessible::cursorPosition() const
{
    return box()->cursorPosition();
}

void TextBoxAccessible::setCursorPosition(int position)
{
    box()->setCursorPosition(position);
}

QString TextBoxAccessible::text(int start, int end) const
{
    const int length = box()->text().size();
    start = std::clamp(start, 0, length);
    end = std::clamp(end, start, length);
    return box()->text().mid(start, end - start);
}

int TextBoxAccessible::characterCount() const
{
    return box()->text().size();
}

QRect TextBoxAccessible::characterRect(int offset) const
{
    const QRect here = box()->cursorRect(offset);
    const QRect next = box()->cursorRect(offset + 1);
    if (here.isEmpty() || next.isEmpty())
        return QRect();
    const int left = here.center().x();
    const int right = next.center().x();
    const QRect local(std::min(left, right), here.y(), std::abs(right - left), here.height());
    return QRect(box()->mapToGlobal(local.topLeft()), local.size());
}

int TextBoxAccessible::offsetAtPoint(const QPoint &point) const
{
    return box()->positionAt(box()->mapFromGlobal(point));
}

void TextBoxAccessible::scrollToSubstring(int start, int end)
{
    box()->setSelection(start, end - start);
}

QString TextBoxAccessible::attributes(int offset, int *start, int *end) const
{
    *start = *end = offset;
    return QString();
}

void TextBoxAccessible::deleteText(int start, int end)
{
    replaceText(start, end, QString());
}

void TextBoxAccessible::insertText(int offset, const QString &text)
{
    replaceText(offset, offset, text);
}

void TextBoxAccessible::replaceText(int start, int end, const QString &text)
{
    box()->setSelection(start, end - start);
    box()->insert(text);
}

// --- OutputArea ----------------------------------------------------------------

OutputAreaAccessible::OutputAreaAccessible(QWidget *widget)
    : QAccessibleWidget(widget, QAccessible::EditableText)
{
}

OutputArea *OutputAreaAccessible::area() const
{
    return static_cast<OutputArea *>(widget());
}

QString OutputAreaAccessible::text(QAccessible::Text kind) const
{
    if (kind == QAccessible::Value)
        return area()->toPlainText();
    return QAccessibleWidget::text(kind);
}

QAccessible::State OutputAreaAccessible::state() const
{
    QAccessible::State s = QAccessibleWidget::state();
    s.readOnly = true;
    s.multiLine = true;
    return s;
}

void *OutputAreaAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

void OutputAreaAccessible::selection(int index, int *start, int *end) const
{
    *start = *end = 0;
    if (index == 0 && area()->hasSelection())
        area()->selectionOffsets(start, end);
}

int OutputAreaAccessible::selectionCount() const
{
    return area()->hasSelection() ? 1 : 0;
}

void OutputAreaAccessible::addSelection(int start, int end)
{
    area()->selectOffsets(start, end);
}

void OutputAreaAccessible::removeSelection(int index)
{
    if (index == 0)
        area()->selectOffsets(0, 0);
}

void OutputAreaAccessible::setSelection(int index, int start, int end)
{
    if (index == 0)
        area()->selectOffsets(start, end);
}

int OutputAreaAccessible::cursorPosition() const
{
    int start = 0;
    int end = 0;
    area()->selectionOffsets(&start, &end);
    return end;
}

void OutputAreaAccessible::setCursorPosition(int position)
{
    area()->selectOffsets(position, position);
}

QString OutputAreaAccessible::text(int start, int end) const
{
    const QString all = area()->toPlainText();
    start = qBound(0, start, int(all.size()));
    end = end < 0 ? int(all.size()) : qBound(start, end, int(all.size()));
    return all.mid(start, end - start);
}

int OutputAreaAccessible::characterCount() const
{
    int count = 0;
    for (const QString &line : area()->lines())
        count += int(line.size()) + 1;
    return qMax(0, count - 1);
}

QRect OutputAreaAccessible::characterRect(int) const
{
    // Rows are laid out only while in view; the area as a whole stands for
    // every character.
    return rect();
}

int OutputAreaAccessible::offsetAtPoint(const QPoint &) const
{
    return -1;
}

void OutputAreaAccessible::scrollToSubstring(int, int)
{
}

QString OutputAreaAccessible::attributes(int offset, int *start, int *end) const
{
    *start = *end = offset;
    return QString();
}

} // namespace velloran
