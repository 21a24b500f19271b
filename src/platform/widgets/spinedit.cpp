/*
 * Lays a line edit beside two arrow buttons and keeps the number only as text in that edit. Arrow
 * clicks and the Up and Down keys both go through stepBy, which hands the text and the limits to
 * the spin rules and writes the result back; losing the focus applies a separate rule. Every
 * change of the text leaves as the changed signal, which also feeds screen readers. Setting a
 * limit does not touch the text already there.
 */
#include "spinedit.h"

#include "spinrules.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QAccessible>
#include <QToolButton>

#include <limits>

namespace {

constexpr int kRepeatDelayMs = 400;
constexpr int kRepeatIntervalMs = 100;
constexpr int kButtonWidth = 16;

QToolButton *makeArrow(QWidget *parent, Qt::ArrowType arrow)
{
    auto *button = new QToolButton(parent);
    button->setArrowType(arrow);
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoRepeat(true);
    button->setAutoRepeatDelay(kRepeatDelayMs);
    button->setAutoRepeatInterval(kRepeatIntervalMs);
    return button;
}

} // namespace

SpinEdit::SpinEdit(QWidget *parent)
    : QWidget(parent)
    , m_edit(new QLineEdit(this))
    , m_up(makeArrow(this, Qt::UpArrow))
    , m_down(makeArrow(this, Qt::DownArrow))
{
    setFocusPolicy(Qt::StrongFocus);
    setFocusProxy(m_edit);
    // Lifts QLineEdit's default cap of 32767 characters, past which text would be cut off.
    m_edit->setMaxLength(std::numeric_limits<int>::max());
    m_edit->installEventFilter(this);
    connect(m_edit, &QLineEdit::textChanged, this, &SpinEdit::changed);
    // A screen reader hears a spin button's value change, however it changed.
    connect(this, &SpinEdit::changed, this, [this] {
        if (!QAccessible::isActive())
            return;
        // Both objects report, since the focus sits in the inner edit while the outer widget is
        // the spin box.
        for (QObject *reader : {static_cast<QObject *>(this), static_cast<QObject *>(m_edit)}) {
            QAccessibleValueChangeEvent event(reader, value());
            QAccessible::updateAccessibility(&event);
        }
    });
    connect(m_up, &QToolButton::clicked, this, [this] { stepBy(1); });
    connect(m_down, &QToolButton::clicked, this, [this] { stepBy(-1); });
}

QString SpinEdit::text() const
{
    return m_edit->text();
}

void SpinEdit::setText(const QString &text)
{
    // Text set here is neither filtered nor clamped; limits apply at the next step or focus loss.
    m_edit->setText(text);
}

int SpinEdit::value() const
{
    return velloran::SpinIntegerValue(text().toStdString(), m_minimum);
}

void SpinEdit::stepBy(int delta)
{
    const std::string next = velloran::SpinTextAfterStep(text().toStdString(), delta, {m_minimum, m_maximum});
    m_edit->setText(QString::fromStdString(next));
    // With everything selected, the next typed digit replaces the stepped number.
    m_edit->selectAll();
}

void SpinEdit::clampToLimits()
{
    const QString current = text();
    const QString next = QString::fromStdString(
            velloran::SpinTextOnLeave(current.toStdString(), {m_minimum, m_maximum}));
    // Writing back equal text would still clear the edit's undo history and move its cursor.
    if (next != current)
        m_edit->setText(next);
}

bool SpinEdit::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_edit)
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::FocusOut) {
        // No return here: the edit must still get the event to finish losing the focus.
        clampToLimits();
    } else if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
            stepBy(key->key() == Qt::Key_Up ? 1 : -1);
            return true;
        }
        // Shortcuts (paste, cut, select all, undo) and editing keys pass;
        // only typed characters are filtered.
        if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            return false;
        const QString typed = key->text();
        const bool editingKey = key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete
                || key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab || key->key() == Qt::Key_Escape;
        if (typed.isEmpty() || editingKey)
            return false;
        const char32_t separator = QLocale().decimalPoint().toUcs4().value(0, U'.');
        // One refused character rejects the whole key event, so none of its text is entered.
        for (const char32_t c : typed.toUcs4()) {
            if (!velloran::SpinAcceptsTyped(c, separator)) {
                QApplication::beep();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SpinEdit::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int w = width();
    const int h = height();
    // In a very narrow box the arrows take at most half: at width 20 they get 10 pixels, not 16.
    const int buttonWidth = qMin(kButtonWidth, w / 2);
    m_edit->setGeometry(0, 0, w - buttonWidth, h);
    m_up->setGeometry(w - buttonWidth, 0, buttonWidth, h / 2);
    // The lower arrow takes the odd pixel: height 23 splits into 11 and 12.
    m_down->setGeometry(w - buttonWidth, h / 2, buttonWidth, h - h / 2);
}

QSize SpinEdit::sizeHint() const
{
    return QSize(60, m_edit->sizeHint().height());
}
