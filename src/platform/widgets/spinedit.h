#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

// A box for a whole number with up and down arrows and limits. Its text is
// what counts: typing lets only digits, signs and the decimal separator
// through (anything else beeps), pasting is not filtered, and a whole number
// outside the limits is pulled to the nearer limit when the box loses the
// focus. The arrows and the Up/Down keys step by one within the limits; a
// held arrow repeats after 400 ms, then every 100 ms.
class SpinEdit : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY changed USER true)
    Q_PROPERTY(int minimum READ minimum WRITE setMinimum)
    Q_PROPERTY(int maximum READ maximum WRITE setMaximum)

public:
    explicit SpinEdit(QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);
    int minimum() const { return m_minimum; }
    void setMinimum(int minimum) { m_minimum = minimum; }
    int maximum() const { return m_maximum; }
    void setMaximum(int maximum) { m_maximum = maximum; }

    // The integer the text spells, or the minimum when it spells none.
    int value() const;

    void stepBy(int delta);

    QLineEdit *lineEdit() const { return m_edit; }
    QToolButton *upButton() const { return m_up; }
    QToolButton *downButton() const { return m_down; }

    QSize sizeHint() const override;

signals:
    // Every change of the text: typed, pasted, stepped or pulled into range.
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void clampToLimits();

    QLineEdit *m_edit;
    QToolButton *m_up;
    QToolButton *m_down;
    int m_minimum = 0;
    int m_maximum = 100;
};
