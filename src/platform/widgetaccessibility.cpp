#include "widgetaccessibility.h"

#include "completingcombobox.h"
#include "panel.h"
#include "picturebox.h"
#include "spinedit.h"
#include "tdxwinxpbar.h"

#include <QAbstractItemView>
#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QLineEdit>
#include <QPointer>
#include <QStackedWidget>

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

// An editable list named after its prompt (Qt names it after its text on
// Linux), its value the text; pressing opens or closes the list.
class EditableListAccessible : public QAccessibleWidget
{
public:
    explicit EditableListAccessible(CompletingComboBox *list)
        : QAccessibleWidget(list, QAccessible::ComboBox)
    {
    }

    CompletingComboBox *list() const { return static_cast<CompletingComboBox *>(widget()); }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name)
            return list()->accessibleName();
        if (kind == QAccessible::Value)
            return list()->currentText();
        return QAccessibleWidget::text(kind);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.editable = true;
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

QAccessibleInterface *widgetAccessibleFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("TdxWinXPBarItem"))
        return new TaskPaneItemAccessible(static_cast<TdxWinXPBarItem *>(object));
    if (!object || !object->isWidgetType())
        return nullptr;
    auto *widget = static_cast<QWidget *>(object);
    if (className == QLatin1String("TdxWinXPBar"))
        return new TaskPaneAccessible(static_cast<TdxWinXPBar *>(widget));
    if (className == QLatin1String("CompletingComboBox"))
        return new EditableListAccessible(static_cast<CompletingComboBox *>(widget));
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

} // namespace

namespace velloran {

void InstallWidgetAccessibility()
{
    static bool installed = false;
    if (!installed) {
        installed = true;
        QAccessible::installFactory(widgetAccessibleFactory);
    }
}

} // namespace velloran
