/*
 * Drives SpinEdit with key and mouse events and checks the text it holds while focused and after
 * the focus has left. A fresh window with one line edit is built before each test run; a test adds
 * its editors, then shows the window, since typing and focus checks need an active one. The
 * editors and the line edit belong to that window and go with it.
 */
#include "spinedit.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

// Spin editors in a window of their own, with a line edit after them for the
// focus to leave to.
class TestSpinEdit : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void refusesOtherCharacters();
    void takesPasteUnfiltered();
    void arrowsStayWithinLimits();
    void clampsOnLeaving_data();
    void clampsOnLeaving();

private:
    // The window owns the editor. The range is in place before the text is set, and the tab order
    // puts m_next right after the new editor, which the Tab key in clampsOnLeaving relies on.
    SpinEdit *addSpin(int minimum, int maximum, const QString &text)
    {
        auto *spin = new SpinEdit(m_window.get());
        spin->setMinimum(minimum);
        spin->setMaximum(maximum);
        spin->setText(text);
        m_window->layout()->addWidget(spin);
        QWidget::setTabOrder(spin, m_next);
        return spin;
    }
    // False when the window does not become active in time. Callers wrap this in QVERIFY, since
    // focus checks mean nothing in an inactive window.
    bool showWindow()
    {
        m_window->show();
        m_window->activateWindow();
        return QTest::qWaitForWindowActive(m_window.get());
    }

    std::unique_ptr<QWidget> m_window;
    // Owned by m_window and replaced by each init, so valid only between init and cleanup.
    QLineEdit *m_next = nullptr;
};

void TestSpinEdit::init()
{
    m_window = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(m_window.get());
    m_next = new QLineEdit(m_window.get());
    layout->addWidget(m_next);
}

void TestSpinEdit::cleanup()
{
    m_window.reset();
}

void TestSpinEdit::refusesOtherCharacters()
{
    SpinEdit *spin = addSpin(1, 9999, QStringLiteral("1"));
    QVERIFY(showWindow());
    spin->setFocus();
    spin->lineEdit()->selectAll();
    // The first key replaces the selected 1; x and the space are dropped, which leaves 123.
    QTest::keyClicks(spin->lineEdit(), QStringLiteral("1x2 3"));
    QCOMPARE(spin->text(), QStringLiteral("123"));
    QTest::keyClick(spin->lineEdit(), Qt::Key_Return);
    QCOMPARE(spin->text(), QStringLiteral("123"));
    // Signs pass the key filter even after digits, so 123-+ may stand while the editor has the
    // focus.
    QTest::keyClicks(spin->lineEdit(), QStringLiteral("-+"));
    QCOMPARE(spin->text(), QStringLiteral("123-+"));
    QTest::keyClick(spin->lineEdit(), Qt::Key_Backspace);
    QCOMPARE(spin->text(), QStringLiteral("123-"));
}

void TestSpinEdit::takesPasteUnfiltered()
{
    SpinEdit *spin = addSpin(0, 9999, QStringLiteral("0"));
    QVERIFY(showWindow());
    spin->setFocus();
    spin->lineEdit()->selectAll();
    QGuiApplication::clipboard()->setText(QStringLiteral("abc"));
    QTest::keyClick(spin->lineEdit(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(spin->text(), QStringLiteral("abc"));
    // Leaving keeps text that is no whole number.
    m_next->setFocus();
    QTRY_VERIFY(m_next->hasFocus());
    QCOMPARE(spin->text(), QStringLiteral("abc"));
}

void TestSpinEdit::arrowsStayWithinLimits()
{
    SpinEdit *delay = addSpin(0, 9999, QStringLiteral("0"));
    SpinEdit *duration = addSpin(1, 9999, QStringLiteral("1"));
    QVERIFY(showWindow());
    // Already at its minimum of 1, so a step down changes nothing.
    QTest::mouseClick(duration->downButton(), Qt::LeftButton);
    QCOMPARE(duration->text(), QStringLiteral("1"));
    QTest::mouseClick(duration->upButton(), Qt::LeftButton);
    QCOMPARE(duration->text(), QStringLiteral("2"));

    QTest::mouseClick(delay->upButton(), Qt::LeftButton);
    QCOMPARE(delay->text(), QStringLiteral("1"));
    delay->setText(QStringLiteral("9999"));
    QTest::mouseClick(delay->upButton(), Qt::LeftButton);
    QCOMPARE(delay->text(), QStringLiteral("9999"));

    delay->setFocus();
    QTest::keyClick(delay->lineEdit(), Qt::Key_Down);
    QCOMPARE(delay->text(), QStringLiteral("9998"));
    // Up on an empty field gives 1, the same as from 0.
    delay->setText(QString());
    QTest::keyClick(delay->lineEdit(), Qt::Key_Up);
    QCOMPARE(delay->text(), QStringLiteral("1"));

    // A held arrow repeats after 400 ms, then every 100 ms.
    QCOMPARE(delay->upButton()->autoRepeatDelay(), 400);
    QCOMPARE(delay->upButton()->autoRepeatInterval(), 100);
    QVERIFY(delay->upButton()->autoRepeat());
}

void TestSpinEdit::clampsOnLeaving_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("after");
    QTest::newRow("above") << "12345" << "9999";
    // Can be typed because the key filter lets signs through; the limit is applied on leaving.
    QTest::newRow("below") << "-5" << "0";
    QTest::newRow("empty stays") << "" << "";
    // 0012 is 12 and within 0 to 9999, so it is not rewritten as 12.
    QTest::newRow("inside stays") << "0012" << "0012";
}

void TestSpinEdit::clampsOnLeaving()
{
    QFETCH(QString, typed);
    QFETCH(QString, after);
    SpinEdit *delay = addSpin(0, 9999, QStringLiteral("0"));
    QVERIFY(showWindow());
    delay->setFocus();
    delay->lineEdit()->selectAll();
    // Emptied by key first, because typing nothing in the "empty stays" row would leave the old 0
    // in place.
    QTest::keyClick(delay->lineEdit(), Qt::Key_Delete);
    QTest::keyClicks(delay->lineEdit(), typed);
    QCOMPARE(delay->text(), typed);
    // Whoever follows the text hears of the pull into range.
    QSignalSpy changes(delay, &SpinEdit::changed);
    // The spy was made after the typing, so it counts only what leaving does: one change for 12345
    // becoming 9999, none for 0012.
    QTest::keyClick(delay->lineEdit(), Qt::Key_Tab);
    QVERIFY(!delay->lineEdit()->hasFocus());
    QCOMPARE(delay->text(), after);
    QCOMPARE(changes.count(), after == typed ? 0 : 1);
}

QTEST_MAIN(TestSpinEdit)
#include "tst_spinedit.moc"
