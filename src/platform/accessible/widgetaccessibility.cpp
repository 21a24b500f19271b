#include "widgetaccessibility.h"

#include "completingcombobox.h"
#include "linklabel.h"
#include "panel.h"
#include "picturebox.h"
#include "spinedit.h"
#include "tdxwinxpbar.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QLineEdit>
#include <QPointer>
#include <QStackedWidget>

#include <algorithm>

namespace {

// A task-pane group reads as a named list; its items are its children.
class TaskPaneAccessible : public QAccessibleWidget
{
public:
    explicit TaskPaneAccessible(TdxWinXPBar *group)
        : QAccessibleWidget(group, QAccessible::List)
    {
    }

    TdxWinXPBar *group() const { return static_cast<TdxWinXPBar *>(widget()); }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name)
            return group()->accessibleName().isEmpty() ? group()->caption() : group()->accessibleName();
        return QAccessibleWidget::text(kind);
    }
    int childCount() const override { return group()->count(); }
    QAccessibleInterface *child(int index) const override
    {
        return QAccessible::queryAccessibleInterface(group()->item(index));
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        const auto *item = qobject_cast<const TdxWinXPBarItem *>(child ? child->object() : nullptr);
        return item && item->group() == group() ? item->index() : -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        return child(group()->itemAt(group()->mapFromGlobal(QPoint(x, y))));
    }
};

// One line of a task-pane group: a list item whose press does what a click does.
class TaskPaneItemAccessible : public QAccessibleObject, public QAccessibleActionInterface
{
public:
    explicit TaskPaneItemAccessible(TdxWinXPBarItem *item)
        : QAccessibleObject(item)
    {
    }

    TdxWinXPBarItem *item() const { return static_cast<TdxWinXPBarItem *>(object()); }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface *>(this);
        return QAccessibleObject::interface_cast(type);
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QString text(QAccessible::Text kind) const override
    {
        return kind == QAccessible::Name ? item()->accessibleName() : QString();
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.selectable = true;
        s.selected = item()->group()->currentIndex() == item()->index();
        s.invisible = !item()->isVisible() || !item()->group()->isVisible();
        s.disabled = !item()->isEnabled();
        return s;
    }
    QRect rect() const override
    {
        const TdxWinXPBar *group = item()->group();
        const QRect line = group->itemRect(item()->index());
        return line.isEmpty() ? QRect() : QRect(group->mapToGlobal(line.topLeft()), line.size());
    }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(item()->group()); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QWindow *window() const override { return parent() ? parent()->window() : nullptr; }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &name) override
    {
        // After the reply: a step may open a modal window, whose loop would
        // keep the screen reader waiting for an answer until it closed.
        if (name == pressAction()) {
            QPointer<TdxWinXPBar> group = item()->group();
            const int index = item()->index();
            QMetaObject::invokeMethod(group, [group, index] {
                if (group)
                    group->activate(index);
            }, Qt::QueuedConnection);
        }
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }
};

// A list named after its prompt (Qt names it after its text on Linux), its
// value the text; pressing opens or closes the list. Without a name of its
// own it takes its buddy label's, as other controls do. AT-SPI carries no
// text value: a list that cannot be typed in also offers the choice shown
// as its text, read only, which is where screen readers look for the value
// once the name is the prompt (one that can be typed in has its editor).
class ListAccessible : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit ListAccessible(QComboBox *list)
        : QAccessibleWidget(list, QAccessible::ComboBox)
    {
    }

    QComboBox *list() const { return static_cast<QComboBox *>(widget()); }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface && !list()->isEditable())
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value)
            return list()->currentText();
        return QAccessibleWidget::text(kind);
    }

    // The choice shown, as text: no selection, the cursor at its start.
    QString text(int startOffset, int endOffset) const override
    {
        const QString shown = list()->currentText();
        const int from = std::clamp(startOffset, 0, int(shown.size()));
        return shown.mid(from, std::clamp(endOffset, from, int(shown.size())) - from);
    }
    int characterCount() const override { return int(list()->currentText().size()); }
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    void selection(int, int *startOffset, int *endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        *startOffset = std::max(0, offset);
        *endOffset = characterCount();
        return {};
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.editable = list()->isEditable();
        s.expandable = true;
        s.expanded = list()->view()->isVisible();
        s.collapsed = !s.expanded;
        return s;
    }
    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
    void doAction(const QString &name) override
    {
        if (name != showMenuAction() && name != pressAction())
            return QAccessibleWidget::doAction(name);
        if (list()->view()->isVisible())
            list()->hidePopup();
        else
            list()->showPopup();
    }
};

// A link: named by its address; pressing opens it, and it can be copied.
class LinkAccessible : public QAccessibleWidget
{
public:
    explicit LinkAccessible(LinkLabel *link)
        : QAccessibleWidget(link, QAccessible::Link)
    {
    }

    LinkLabel *link() const { return static_cast<LinkLabel *>(widget()); }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name || kind == QAccessible::Value)
            return link()->address();
        return QAccessibleWidget::text(kind);
    }
    QStringList actionNames() const override { return {pressAction(), copyAction()}; }
    void doAction(const QString &name) override
    {
        // After the reply: opening may bring up a modal message.
        QPointer<LinkLabel> target = link();
        if (name == pressAction())
            QMetaObject::invokeMethod(target, [target] {
                if (target && !target->address().isEmpty())
                    emit target->activated(target->address());
            }, Qt::QueuedConnection);
        else if (name == copyAction())
            link()->copyAddress();
    }
    QStringList keyBindingsForAction(const QString &name) const override
    {
        if (name == copyAction())
            return {QKeySequence(QKeySequence::Copy).toString()};
        return {};
    }
    static QString copyAction() { return QStringLiteral("Copy link address"); }
};

// A spin editor: a spin button named after its prompt with a numeric value.
// Its edit part holds the keyboard focus, so the same reading is given for
// the edit part: a screen reader told of the focus hears a spin button.
class SpinButtonAccessible : public QAccessibleWidget, public QAccessibleValueInterface
{
public:
    SpinButtonAccessible(QWidget *widget, SpinEdit *spin)
        : QAccessibleWidget(widget, QAccessible::SpinBox)
        , m_spin(spin)
    {
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name)
            return m_spin->accessibleName();
        if (kind == QAccessible::Value)
            return m_spin->text();
        return QAccessibleWidget::text(kind);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.focusable = true;
        s.focused = m_spin->lineEdit()->hasFocus();
        s.editable = true;
        return s;
    }
    // The arrows and the edit part are this one control.
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *parent() const override
    {
        return QAccessible::queryAccessibleInterface(m_spin->parentWidget());
    }
    QRect rect() const override { return QRect(m_spin->mapToGlobal(QPoint()), m_spin->size()); }

    QVariant currentValue() const override { return m_spin->value(); }
    void setCurrentValue(const QVariant &value) override { m_spin->setText(QString::number(value.toInt())); }
    QVariant maximumValue() const override { return m_spin->maximum(); }
    QVariant minimumValue() const override { return m_spin->minimum(); }
    QVariant minimumStepSize() const override { return 1; }

private:
    SpinEdit *m_spin;
};

} // namespace

QAccessibleInterface *velloran::WidgetAccessibleFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("TdxWinXPBarItem"))
        return new TaskPaneItemAccessible(static_cast<TdxWinXPBarItem *>(object));
    if (!object || !object->isWidgetType())
        return nullptr;
    auto *widget = static_cast<QWidget *>(object);
    if (className == QLatin1String("TdxWinXPBar"))
        return new TaskPaneAccessible(static_cast<TdxWinXPBar *>(widget));
    if (className == QLatin1String("CompletingComboBox") || className == QLatin1String("QComboBox"))
        return new ListAccessible(static_cast<QComboBox *>(widget));
    if (className == QLatin1String("LinkLabel"))
        return new LinkAccessible(static_cast<LinkLabel *>(widget));
    if (className == QLatin1String("SpinEdit"))
        return new SpinButtonAccessible(widget, static_cast<SpinEdit *>(widget));
    if (className == QLatin1String("QLineEdit")) {
        if (auto *spin = qobject_cast<SpinEdit *>(widget->parentWidget()))
            return new SpinButtonAccessible(widget, spin);
        return nullptr;
    }
    // Panels are panels, not windows' frames.
    if (className == QLatin1String("Panel"))
        return new QAccessibleWidget(widget, QAccessible::Pane);
    if (className == QLatin1String("PictureBox"))
        return new QAccessibleWidget(widget, QAccessible::Graphic);
    if (className == QLatin1String("QWidget")) {
        // A top-level window made of a plain widget is a frame; a page of a
        // page stack is a named panel.
        if (widget->isWindow())
            return new QAccessibleWidget(widget, QAccessible::Window);
        if (qobject_cast<QStackedWidget *>(widget->parentWidget()))
            return new QAccessibleWidget(widget, QAccessible::Pane);
    }
    return nullptr;
}

