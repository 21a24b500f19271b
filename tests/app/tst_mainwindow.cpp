/*
 * Drives the wizard's main window with mouse and key events and checks the page shown, the step
 * list beside it, the focus and what a screen reader is told. The windows are opened before and
 * closed after each test function and data row, and the private helpers look up the page control
 * and the step bar by object name at each call. One index, from 0 to 11, links a page, its step
 * entry and its caption. A timer of the window rewrites the marker in the captions, so tests wait
 * for those texts instead of reading them once.
 */
#include "appwindows.h"

#include "outputarea.h"

#include "pagecontrol.h"
#include "tdxcontainer.h"
#include "tdxwinxpbar.h"
#include "textbox.h"

#include <QAction>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QAccessible>
#include <QtTest>

namespace {

// Object names in page order, so position 0 is the first page. The comparison is case-sensitive,
// which is why the eighth name stands in lower case here.
const QStringList kPages = {"TabSheet1", "TabSheet2", "TabSheet3", "TabSheet4", "TabSheet5", "TabSheet6",
                            "TabSheet7", "tabsheet8", "TabSheet9", "TabSheet10", "TabSheet11", "TabSheet12"};
// Step captions without the marker, in the same order as the page names: entry 5, Revisit, belongs
// to TabSheet6.
const QStringList kStepCaptions = {"Introduction", "Keywords", "Description", "Language", "Robots", "Revisit",
                                   "Author", "Rating", "Copyright", "Refresh", "Transitions", "Generate"};

// Counts paint events of one widget.
class PaintCounter : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // False lets the event go on to the widget, so it still paints while it is being counted.
        return false;
    }
};

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void frame();
    void navigationButtons_data();
    void navigationButtons();
    void stepEntriesActivateTheirPages_data();
    void stepEntriesActivateTheirPages();
    void markerFollowsTheActivePage_data();
    void markerFollowsTheActivePage();
    void markerRestoresACaptionChangedFromOutside();
    void ctrlTabWrapsBothWays();
    void focusLandsOnTheFirstStripButton();
    void groupsSizeToTheirItems();
    void hoveredItemIsUnderlinedInTheHoverColour();
    void groupNeverTakesTheFocus();
    void idleStepListDoesNotRepaint();
    void pageChangeRebuildsNothing();
    void groupsReadAsListsForScreenReaders();
    void returnPressesTheFocusedButton();

private:
    PageControl *pages() const { return child<PageControl>(Form1, "pagecontrol"); }
    QString currentPage() const { return pages()->currentWidget()->objectName(); }
    TdxWinXPBar *steps() const { return child<TdxWinXPBar>(Form1, "dxWinXPBar1"); }
    // The main window's timer that moves the step marker, every 10 ms.
    static QTimer *stepMarker()
    {
        // Only direct children are searched, and the timer is known by its interval and by
        // running, so a second active 10 ms timer on the window would make the pick uncertain.
        // Null when there is none; the caller checks.
        for (QTimer *timer : Form1->findChildren<QTimer *>(Qt::FindDirectChildrenOnly)) {
            if (timer->isActive() && timer->interval() == 10)
                return timer;
        }
        return nullptr;
    }
    void clickItem(TdxWinXPBar *bar, int index)
    {
        // Clicks the middle of the entry. An entry whose action is hidden has a null rectangle, so
        // the index must be that of a visible one.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->itemRect(index).center());
    }

    WindowsPerTest m_windows;
};

void TestMainWindow::init()
{
    // Runs before each data row as well, so each row works on windows opened for it; a failure
    // here skips the test function.
    QVERIFY(m_windows.open());
}

void TestMainWindow::cleanup()
{
    m_windows.close();
}

void TestMainWindow::frame()
{
    QCOMPARE(Form1->windowTitle(), QStringLiteral("Velloran version 2.0"));
    QCOMPARE(Form1->size(), QSize(650, 425));
    // Equal minimum and maximum keep the user from resizing the window, which the fixed rectangles
    // below rely on.
    QCOMPARE(Form1->minimumSize(), Form1->maximumSize());
    QVERIFY(!(Form1->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(Form1->windowFlags() & Qt::WindowMinimizeButtonHint);
    QCOMPARE(Form1->palette().color(QPalette::Window), QColor(Qt::white));
    QCOMPARE(pages()->geometry(), QRect(165, 1, 480, 420));
    QCOMPARE(child<TdxContainer>(Form1, "cntWinXPBar")->geometry(), QRect(0, 0, 161, 425));
    QCOMPARE(currentPage(), QStringLiteral("TabSheet1"));
    QCOMPARE(pages()->count(), 12);
    for (int i = 0; i < pages()->count(); ++i)
        QCOMPARE(pages()->widget(i)->objectName(), kPages[i]);
    // The page's title ends in a space, unlike the step caption of the same index.
    QCOMPARE(pages()->widget(5)->windowTitle(), QStringLiteral("Revisit "));
}

void TestMainWindow::navigationButtons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("caption");
    // Page numbers here count from 1. Row Button5, from 3 to 4, activates index 2 and expects
    // kPages[3], TabSheet4, after the click.
    const struct { const char *button; int from; int to; const char *caption; } rows[] = {
        {"Button2", 1, 2, "Start"}, {"Button1", 2, 1, "Back"}, {"Button3", 2, 3, "Forward"},
        {"Button4", 3, 2, "Back"}, {"Button5", 3, 4, "Forward"}, {"Button6", 4, 3, "Back"},
        {"Button7", 4, 5, "Forward"}, {"Button8", 5, 4, "Back"}, {"Button9", 5, 6, "Forward"},
        {"Button10", 6, 5, "Back"}, {"Button11", 6, 7, "Forward"}, {"Button12", 7, 6, "Back"},
        {"Button13", 7, 8, "Forward"}, {"Button14", 8, 7, "Back"}, {"Button15", 8, 9, "Forward"},
        {"Button16", 9, 8, "Back"}, {"Button17", 9, 10, "Forward"}, {"Button18", 10, 9, "Back"},
        {"Button19", 10, 11, "Forward"}, {"Button22", 11, 10, "Back"}, {"Button23", 11, 12, "Forward"},
        {"Button24", 12, 11, "Back"},
    };
    for (const auto &r : rows)
        QTest::newRow(r.button) << r.button << r.from << r.to << r.caption;
}

void TestMainWindow::navigationButtons()
{
    QFETCH(QString, button);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QString, caption);
    pages()->activatePage(from - 1);
    auto *b = child<QPushButton>(Form1, qPrintable(button));
    QCOMPARE(b->text(), caption);
    // The button must sit on the page it leaves, or the click would test a button the user does
    // not see there.
    QVERIFY(pages()->widget(from - 1)->isAncestorOf(b));
    QTest::mouseClick(b, Qt::LeftButton);
    QCOMPARE(currentPage(), kPages[to - 1]);
}

void TestMainWindow::stepEntriesActivateTheirPages_data()
{
    QTest::addColumn<int>("step");
    for (int i = 0; i < kStepCaptions.size(); ++i)
        QTest::newRow(qPrintable(kStepCaptions[i])) << i;
}

void TestMainWindow::stepEntriesActivateTheirPages()
{
    QFETCH(int, step);
    // From the other end of the wizard, straight to the step's page.
    pages()->activatePage(step == 0 ? 11 : 0);
    // The spy starts after the page was prepared, so it counts only the clicks: 1 after the first,
    // and still 1 after the second, which asks for the page already shown.
    QSignalSpy changes(pages(), &QStackedWidget::currentChanged);
    clickItem(steps(), step);
    QCOMPARE(currentPage(), kPages[step]);
    QCOMPARE(changes.count(), 1);
    clickItem(steps(), step);
    QCOMPARE(changes.count(), 1);
}

void TestMainWindow::markerFollowsTheActivePage_data()
{
    stepEntriesActivateTheirPages_data();
}

void TestMainWindow::markerFollowsTheActivePage()
{
    QFETCH(int, step);
    pages()->activatePage(step);
    // 100 ms leaves room for about ten ticks of the marker timer. Once the new caption is marked
    // the others must be bare already, as they are compared without waiting.
    QTRY_COMPARE_WITH_TIMEOUT(steps()->item(step)->text(), ">> " + kStepCaptions[step], 100);
    for (int i = 0; i < kStepCaptions.size(); ++i) {
        if (i != step)
            QCOMPARE(steps()->item(i)->text(), kStepCaptions[i]);
    }
    QCOMPARE(child<TdxWinXPBar>(Form1, "dxWinXPBar3")->item(0)->text(), QStringLiteral("About"));
}

void TestMainWindow::markerRestoresACaptionChangedFromOutside()
{
    QTRY_COMPARE_WITH_TIMEOUT(steps()->item(0)->text(), QStringLiteral(">> Introduction"), 100);
    // Two wrong captions at once: the active step loses its marker and its text, and an inactive
    // one gains a marker. The timer must put both right, item 3 back to plain Language.
    steps()->item(0)->action()->setText(QStringLiteral("Intro"));
    steps()->item(3)->action()->setText(QStringLiteral(">> Language"));
    QTRY_COMPARE_WITH_TIMEOUT(steps()->item(0)->text(), QStringLiteral(">> Introduction"), 100);
    QTRY_COMPARE_WITH_TIMEOUT(steps()->item(3)->text(), QStringLiteral("Language"), 100);
}

void TestMainWindow::ctrlTabWrapsBothWays()
{
    pages()->activatePage(11);
    auto *copy = child<QPushButton>(Form1, "Button20");
    copy->setFocus();
    QTest::keyClick(copy, Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(currentPage(), QStringLiteral("TabSheet1"));
    // Sent to the focus widget instead of the button, because the page change has moved the focus
    // to the new page.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(currentPage(), QStringLiteral("TabSheet12"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(currentPage(), QStringLiteral("TabSheet11"));

    // From inside an editor too.
    pages()->activatePage(1);
    auto *keywords = child<TextBox>(Form1, "keywordsfield");
    keywords->setFocus();
    QTest::keyClick(keywords, Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(currentPage(), QStringLiteral("TabSheet3"));
    // The editor must not have taken the key as a tab character.
    QVERIFY(keywords->text().isEmpty());

    // From a list and a spin editor, whose widgets would take Backtab for a
    // focus move; the keys go where the keyboard's go.
    for (const char *name : {"languagefield", "refreshtime"}) {
        auto *editor = child<QWidget>(Form1, name);
        pages()->activatePage(editor->parentWidget());
        const QString page = currentPage();
        editor->setFocus();
        QTRY_VERIFY(editor->hasFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        // Back and forth must cancel out; this check makes sure that the page really changed in
        // between.
        QVERIFY2(currentPage() != page, name);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(currentPage(), page);
    }
}

void TestMainWindow::focusLandsOnTheFirstStripButton()
{
    QTest::mouseClick(child<QPushButton>(Form1, "Button2"), Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), child<QPushButton>(Form1, "Button1"));

    // An editor with the focus, then a step entry: the new page's first button.
    auto *keywords = child<TextBox>(Form1, "keywordsfield");
    keywords->setFocus();
    clickItem(steps(), 9);
    QCOMPARE(QApplication::focusWidget(), child<QPushButton>(Form1, "Button18"));

    clickItem(steps(), 0);
    QCOMPARE(QApplication::focusWidget(), child<QPushButton>(Form1, "Button2"));

    // Every page, reached from every other page's first button by its step entry.
    const char *firstButtons[] = {"Button2", "Button1", "Button4", "Button6", "Button8", "Button10",
                                  "Button12", "Button14", "Button16", "Button18", "Button22", "Button24"};
    for (int page = 0; page < 12; ++page) {
        // Five steps on, wrapped round, is never the page itself: page 0 comes from 5, page 9 from
        // 2. Both clicks therefore change the page, and the focus is checked after each.
        const int from = (page + 5) % 12;
        clickItem(steps(), from);
        QCOMPARE(QApplication::focusWidget(), child<QPushButton>(Form1, firstButtons[from]));
        clickItem(steps(), page);
        QCOMPARE(QApplication::focusWidget(), child<QPushButton>(Form1, firstButtons[page]));
    }
    clickItem(steps(), 0);

    // Keyboard switching moves it the same way.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), child<QPushButton>(Form1, "Button24"));
}

void TestMainWindow::groupsSizeToTheirItems()
{
    // The heights fit 20 pixels for each item and 43 for the rest: 43 + 12 * 20 = 283 and 43 + 2 *
    // 20 = 83. Each container adds 8, giving 291 and 91, together 382, which fits the 423 of the
    // scroll area without bars.
    QCOMPARE(steps()->geometry(), QRect(4, 4, 151, 283));
    QCOMPARE(child<TdxWinXPBar>(Form1, "dxWinXPBar3")->geometry(), QRect(4, 4, 151, 83));
    QCOMPARE(child<TdxContainer>(Form1, "cntWinXPBarPanel1")->geometry(), QRect(0, 0, 159, 291));
    QCOMPARE(child<TdxContainer>(Form1, "dxContainer2")->geometry(), QRect(0, 291, 159, 91));
    auto *scroll = child<QScrollArea>(Form1, "sbxWinXPBar");
    QCOMPARE(scroll->geometry(), QRect(1, 1, 159, 423));
    QVERIFY(!scroll->verticalScrollBar()->isVisible());
    QVERIFY(!scroll->horizontalScrollBar()->isVisible());

    // Hiding an action hides its line and shrinks the group.
    steps()->item(2)->action()->setVisible(false);
    // One item less is 283 - 20 = 263. The resize may come after the action's change, so both
    // heights are polled.
    QTRY_COMPARE(steps()->height(), 263);
    QVERIFY(steps()->itemRect(2).isNull());
    steps()->item(2)->action()->setVisible(true);
    QTRY_COMPARE(steps()->height(), 283);
}

void TestMainWindow::hoveredItemIsUnderlinedInTheHoverColour()
{
    const QColor hover(0x35, 0x7C, 0xFF);
    const auto countHover = [&](int index) {
        // Renders only the item's rectangle and counts the pixels that have exactly the hover
        // colour; blended edge pixels do not count.
        const QImage image = steps()->grab(steps()->itemRect(index)).toImage();
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += QColor(image.pixel(x, y)) == hover ? 1 : 0;
        return n;
    };
    // Nothing is hovered yet, so the count must start at 0 or the later one would prove nothing.
    QCOMPARE(countHover(4), 0);
    QTest::mouseMove(steps(), steps()->itemRect(4).center());
    QTRY_COMPARE(steps()->hoveredItem(), 4);
    // The whole caption is drawn in the hover colour, and so is a full-width underline.
    QVERIFY(countHover(4) > steps()->itemRect(4).width() / 4);
    QCOMPARE(countHover(5), 0);
    QCOMPARE(steps()->cursor().shape(), Qt::ArrowCursor);
}

void TestMainWindow::groupNeverTakesTheFocus()
{
    QCOMPARE(steps()->focusPolicy(), Qt::NoFocus);
    QCOMPARE(child<TdxWinXPBar>(Form1, "dxWinXPBar3")->focusPolicy(), Qt::NoFocus);
    pages()->activatePage(1);
    auto *keywords = child<TextBox>(Form1, "keywordsfield");
    keywords->setFocus();
    clickItem(steps(), 1); // the page already shown
    QCOMPARE(QApplication::focusWidget(), keywords);
    // The header does nothing and the group does not collapse.
    QTest::mouseClick(steps(), Qt::LeftButton, {}, QPoint(60, 20));
    // A collapsed group would be lower than its full height of 283.
    QCOMPARE(steps()->height(), 283);
    QCOMPARE(QApplication::focusWidget(), keywords);
}

void TestMainWindow::idleStepListDoesNotRepaint()
{
    QTRY_COMPARE_WITH_TIMEOUT(steps()->item(0)->text(), QStringLiteral(">> Introduction"), 100);
    QTimer *marker = stepMarker();
    QVERIFY(marker);
    QSignalSpy ticks(marker, &QTimer::timeout);
    PaintCounter counter;
    steps()->installEventFilter(&counter);
    // The repaint for the marker's first appearance may still be on its way;
    // by the third tick after it, it has been delivered.
    QTRY_VERIFY(ticks.count() >= 3);
    counter.paints = 0;
    ticks.clear();
    // Thirty ticks are about 300 ms in which the timer found the captions right already; a tick
    // that repainted the list all the same would be counted.
    QTRY_VERIFY(ticks.count() >= 30);
    QCOMPARE(counter.paints, 0);
    pages()->activatePage(2);
    // Shows that the counter works at all, without which zero paints would mean nothing.
    QTRY_VERIFY(counter.paints > 0);
    steps()->removeEventFilter(&counter);
}

void TestMainWindow::pageChangeRebuildsNothing()
{
    auto *generated = child<OutputArea>(Form1, "generated");
    for (int i = 0; i < 12; ++i)
        clickItem(steps(), i);
    QCOMPARE(currentPage(), QStringLiteral("TabSheet12"));
    // The output is still empty because nothing has been edited; text here would mean that showing
    // a page had run a rebuild.
    QVERIFY(generated->toPlainText().isEmpty());
}

void TestMainWindow::groupsReadAsListsForScreenReaders()
{
    // Each group is a named list whose items carry their step's name; the
    // step of the page shown is selected; pressing an item does what a click does.
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(steps());
    QCOMPARE(list->role(), QAccessible::List);
    QCOMPARE(list->text(QAccessible::Name), QStringLiteral("Steps"));
    QCOMPARE(list->childCount(), 12);
    const QStringList names{"Introduction", "Keywords", "Description", "Language", "Robots", "Revisit",
                            "Author", "Rating", "Copyright", "Refresh", "Transitions", "Generate"};
    for (int i = 0; i < names.size(); ++i) {
        QAccessibleInterface *item = list->child(i);
        QCOMPARE(item->role(), QAccessible::ListItem);
        // The name is the plain caption, even while the marker stands in front of the active
        // entry's text.
        QCOMPARE(item->text(QAccessible::Name), names[i]);
        QCOMPARE(item->state().selected, i == 0);
        QCOMPARE(item->parent(), list);
        // Parent, child and index must agree in both directions, as a reader may walk the tree
        // either way.
        QCOMPARE(list->indexOfChild(item), i);
        QVERIFY(!item->rect().isEmpty());
    }
    // Index 10 is the eleventh step, so TabSheet11 must follow, with the selection moved off item
    // 0.
    list->child(10)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTRY_COMPARE(currentPage(), QStringLiteral("TabSheet11"));
    QVERIFY(list->child(10)->state().selected);
    QVERIFY(!list->child(0)->state().selected);
    // The page itself is a panel named after its step, so a change is heard.
    QAccessibleInterface *page = QAccessible::queryAccessibleInterface(pages()->currentWidget());
    QCOMPARE(page->role(), QAccessible::Pane);
    QCOMPARE(page->text(QAccessible::Name), QStringLiteral("Transitions"));

    QAccessibleInterface *settings = QAccessible::queryAccessibleInterface(child<TdxWinXPBar>(Form1, "dxWinXPBar3"));
    QCOMPARE(settings->text(QAccessible::Name), QStringLiteral("Settings"));
    QCOMPARE(settings->childCount(), 2);
    QCOMPARE(settings->child(0)->text(QAccessible::Name), QStringLiteral("About"));
    QCOMPARE(settings->child(1)->text(QAccessible::Name), QStringLiteral("Exit"));
    QVERIFY(settings->child(1)->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    // The window is a frame; the navigation strips are panels.
    QCOMPARE(QAccessible::queryAccessibleInterface(Form1)->role(), QAccessible::Window);
    QCOMPARE(QAccessible::queryAccessibleInterface(child<QWidget>(Form1, "Button1")->parentWidget())->role(),
             QAccessible::Pane);
}

void TestMainWindow::returnPressesTheFocusedButton()
{
    auto *start = child<QPushButton>(Form1, "Button2");
    start->setFocus();
    QTRY_VERIFY(start->hasFocus());
    QTest::keyClick(start, Qt::Key_Return);
    QCOMPARE(currentPage(), QStringLiteral("TabSheet2"));
    // The first key moved the focus to the second page's Back button, so Enter on the keypad leads
    // to the first page again.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(currentPage(), QStringLiteral("TabSheet1"));
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
