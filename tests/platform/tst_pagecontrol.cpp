/*
 * Checks how PageControl turns its pages on Ctrl+Tab, Ctrl+Shift+Tab and activatePage, and where
 * the keyboard focus goes when it does. Most keys are sent to whichever widget has the focus, so
 * they take the way of real typing, from a control on the page up to the page control. That needs
 * an active window, so init waits for one, and the tests wait for the focus to arrive before they
 * send a key. Each test starts on the first page of a newly built window.
 */
#include "pagecontrol.h"

#include "completingcombobox.h"
#include "spinedit.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

// A page control alone in a window, beside a line edit of the window's own:
// a page with a button and a line edit; a page whose first controls cannot
// take the focus (disabled, hidden, no focus), then a list and a spin editor;
// and a page with nothing to focus.
class TestPageControl : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void ctrlTabStepsThroughThePages_data();
    void ctrlTabStepsThroughThePages();
    void ctrlTabWorksFromEveryKindOfEditor_data();
    void ctrlTabWorksFromEveryKindOfEditor();
    void keysOutsideChangeNoPage();
    void focusGoesToTheNewPagesFirstControl();
    void focusOutsideStaysWhereItIs();
    void activatingTheShownPageChangesNothing();
    void aSinglePageStays();

private:
    // The tests pass 0 to 2; for an index without a page QStackedWidget::widget gives null.
    QWidget *page(int index) const { return m_pages->widget(index); }

    // Owns all the widgets below through Qt's parent links, so the plain pointers are valid only
    // from init until cleanup resets this one.
    std::unique_ptr<QWidget> m_window;
    PageControl *m_pages = nullptr;
    QLineEdit *m_outside = nullptr;
    QPushButton *m_button = nullptr;
    QLineEdit *m_edit = nullptr;
    CompletingComboBox *m_list = nullptr;
    SpinEdit *m_spin = nullptr;
};

void TestPageControl::init()
{
    m_window = std::make_unique<QWidget>();
    auto *layout = new QHBoxLayout(m_window.get());
    m_outside = new QLineEdit;
    layout->addWidget(m_outside);
    m_pages = new PageControl;
    layout->addWidget(m_pages);

    auto *first = new QWidget;
    auto *firstLayout = new QVBoxLayout(first);
    m_button = new QPushButton(QStringLiteral("Start"));
    firstLayout->addWidget(m_button);
    m_edit = new QLineEdit;
    firstLayout->addWidget(m_edit);
    // The first page added to a stacked widget becomes the current one, so the tests begin at
    // index 0.
    m_pages->addWidget(first);

    auto *second = new QWidget;
    auto *secondLayout = new QVBoxLayout(second);
    auto *disabled = new QPushButton(QStringLiteral("Disabled"));
    disabled->setEnabled(false);
    secondLayout->addWidget(disabled);
    auto *hidden = new QPushButton(QStringLiteral("Hidden"));
    // Hidden explicitly, so that showing the window does not show it along with its siblings.
    hidden->hide();
    secondLayout->addWidget(hidden);
    auto *label = new QLabel(QStringLiteral("Label"));
    secondLayout->addWidget(label);
    m_list = new CompletingComboBox;
    m_list->addItems({QStringLiteral("One"), QStringLiteral("Two")});
    secondLayout->addWidget(m_list);
    m_spin = new SpinEdit;
    secondLayout->addWidget(m_spin);
    m_pages->addWidget(second);

    auto *third = new QWidget;
    auto *thirdLayout = new QVBoxLayout(third);
    thirdLayout->addWidget(new QLabel(QStringLiteral("Nothing to focus")));
    m_pages->addWidget(third);

    m_window->show();
    m_window->activateWindow();
    // Only an active window has a focus widget; without this wait QApplication::focusWidget()
    // could still be null when a test sends its key.
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
}

void TestPageControl::cleanup()
{
    m_window.reset();
}

void TestPageControl::ctrlTabStepsThroughThePages_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("to");
    const int ctrl = Qt::ControlModifier;
    const int ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    QTest::newRow("forward") << 0 << int(Qt::Key_Tab) << ctrl << 1;
    // The pages form a ring: from 2 the next is 0, and from 0 the previous is 2.
    QTest::newRow("forward from the last") << 2 << int(Qt::Key_Tab) << ctrl << 0;
    // An X server sends Ctrl+Shift+Tab as Backtab; other sources as Tab with Shift.
    QTest::newRow("back") << 1 << int(Qt::Key_Backtab) << ctrlShift << 0;
    QTest::newRow("back from the first") << 0 << int(Qt::Key_Backtab) << ctrlShift << 2;
    QTest::newRow("back as shifted tab") << 0 << int(Qt::Key_Tab) << ctrlShift << 2;
    // Another modifier beside Ctrl makes it a different shortcut, so the page to end on is the one
    // it started from.
    QTest::newRow("with alt, none") << 0 << int(Qt::Key_Tab) << int(Qt::ControlModifier | Qt::AltModifier) << 0;
    QTest::newRow("with meta, none") << 0 << int(Qt::Key_Tab) << int(Qt::ControlModifier | Qt::MetaModifier) << 0;
}

void TestPageControl::ctrlTabStepsThroughThePages()
{
    QFETCH(int, from);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, to);
    m_pages->activatePage(from);
    // The page itself takes the focus, so no editor stands between the key and the page control. A
    // plain QWidget accepts setFocus although its focus policy is NoFocus, which bars only Tab and
    // the mouse.
    page(from)->setFocus();
    QTRY_VERIFY(page(from)->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(m_pages->currentIndex(), to);
}

void TestPageControl::ctrlTabWorksFromEveryKindOfEditor_data()
{
    QTest::addColumn<QString>("editor");
    QTest::newRow("line edit") << "edit";
    QTest::newRow("list") << "list";
    QTest::newRow("spin editor") << "spin";
}

void TestPageControl::ctrlTabWorksFromEveryKindOfEditor()
{
    // Each would take the keys for itself: a focus move, or text.
    QFETCH(QString, editor);
    QWidget *target = m_spin;
    if (editor == QLatin1String("edit"))
        target = m_edit;
    else if (editor == QLatin1String("list"))
        target = m_list;
    // A combo box gives its text through currentText; the other two are read by the name of their
    // property, so one function serves all three.
    const auto textOf = [this, target] {
        return target == m_list ? m_list->currentText() : target->property("text").toString();
    };
    // Each editor is a direct child of its page, so its parent is the page to show.
    m_pages->activatePage(target->parentWidget());
    const int shown = m_pages->currentIndex();
    const QString text = textOf();
    target->setFocus();
    QTRY_VERIFY(target->hasFocus());
    // Back and then forward, which has to end where it began: the line edit goes from page 0 to 2
    // and to 0 again, the other two from page 1 to 0 and to 1 again.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(m_pages->currentIndex() != shown);
    // The first key moved the focus to another page, so the second goes to the widget that has it
    // now and not to the editor.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(m_pages->currentIndex(), shown);
    // The same text as before shows that the editor neither typed a tab nor moved to another
    // entry.
    QCOMPARE(textOf(), text);
}

void TestPageControl::keysOutsideChangeNoPage()
{
    m_outside->setFocus();
    QTRY_VERIFY(m_outside->hasFocus());
    QTest::keyClick(m_outside, Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(m_pages->currentIndex(), 0);
    // Sent to whatever has the focus now: had the first key moved it into the pages, this one
    // would turn a page and the check below would fail.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(m_pages->currentIndex(), 0);
}

void TestPageControl::focusGoesToTheNewPagesFirstControl()
{
    // Past the controls that cannot take it.
    m_edit->setFocus();
    QTRY_VERIFY(m_edit->hasFocus());
    m_pages->activatePage(1);
    // The cast gives both sides the same pointer type, which QCOMPARE needs.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(m_list));
    QCOMPARE(m_pages->firstFocusWidget(page(1)), static_cast<QWidget *>(m_list));
    // A page with nothing to focus takes it itself, so the keys still work.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(m_pages->currentIndex(), 2);
    QCOMPARE(QApplication::focusWidget(), page(2));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(m_pages->currentIndex(), 0);
    // Back on the first page the focus is on its first control, not on the line edit that had it
    // when the page was left.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(m_button));
}

void TestPageControl::focusOutsideStaysWhereItIs()
{
    m_outside->setFocus();
    QTRY_VERIFY(m_outside->hasFocus());
    // The focus moves along only when it was inside the pages; here the page turns and the line
    // edit beside them keeps it.
    m_pages->activatePage(1);
    QCOMPARE(m_pages->currentIndex(), 1);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(m_outside));
}

void TestPageControl::activatingTheShownPageChangesNothing()
{
    // The second control of the page, not the first: if activating the shown page moved the focus,
    // it would land on the button and be noticed.
    m_edit->setFocus();
    QTRY_VERIFY(m_edit->hasFocus());
    // Counting the signals also catches a switch away and back, which the index alone would not
    // show.
    QSignalSpy changes(m_pages, &QStackedWidget::currentChanged);
    m_pages->activatePage(0);
    m_pages->activatePage(page(0));
    // Nor do pages that are not there.
    m_pages->activatePage(7);
    m_pages->activatePage(-1);
    // A null pointer selects the overload that takes a page, which has to ignore it like an index
    // out of range.
    m_pages->activatePage(nullptr);
    QCOMPARE(changes.count(), 0);
    QCOMPARE(m_pages->currentIndex(), 0);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(m_edit));
}

void TestPageControl::aSinglePageStays()
{
    // Its parent is the window, yet it lives on the stack: it is destroyed when the test returns,
    // before cleanup deletes the window, and so leaves the window's children in time.
    PageControl single(m_window.get());
    auto *only = new QLineEdit;
    single.addWidget(only);
    // A child added to a window that is already visible stays hidden until it is shown, and a
    // hidden line edit could not get the focus.
    single.show();
    only->setFocus();
    QTRY_VERIFY(only->hasFocus());
    // With a single page the next and the previous are both the page itself, so neither key may
    // change the index or take the focus from the line edit.
    QTest::keyClick(only, Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(single.currentIndex(), 0);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(single.currentIndex(), 0);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(only));
}

QTEST_MAIN(TestPageControl)
#include "tst_pagecontrol.moc"
