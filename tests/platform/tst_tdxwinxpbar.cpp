/*
 * Presses, hovers and clicks on a TdxWinXPBar and checks which items act and which item it takes
 * to be under the mouse. Each run starts from a shown window with three items, which the tests
 * address by index. Items bound to an action are watched through its triggered signal, the unbound
 * one through its own clicked signal.
 */
#include "tdxwinxpbar.h"

#include <QAction>
#include <QtTest>

#include <memory>

// A group of three items in a window of its own: two bound to actions, the
// last one unbound.
class TestTdxWinXPBar : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void anItemActsOnlyWhereItWasPressed_data();
    void anItemActsOnlyWhereItWasPressed();
    void hidingTheHoveredItemForgetsIt();
    void aDeletedActionBreaksNothing();

private:
    std::unique_ptr<QWidget> m_window;
    // The bar and both actions are children of m_window, so resetting the window deletes them.
    TdxWinXPBar *m_bar = nullptr;
    QAction *m_first = nullptr;
    QAction *m_second = nullptr;
};

void TestTdxWinXPBar::init()
{
    m_window = std::make_unique<QWidget>();
    m_window->resize(200, 200);
    m_bar = new TdxWinXPBar(m_window.get());
    m_bar->setCaption(QStringLiteral("Steps"));
    m_first = new QAction(QStringLiteral("First"), m_window.get());
    m_second = new QAction(QStringLiteral("Second"), m_window.get());
    m_bar->addItem(m_first);
    m_bar->addItem(m_second);
    m_bar->addItem(QStringLiteral("Third"));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestTdxWinXPBar::cleanup()
{
    m_window.reset();
}

void TestTdxWinXPBar::anItemActsOnlyWhereItWasPressed_data()
{
    // pressed and released are item indexes, with -1 for the header; acted lists how often the
    // first, second and third item fired.
    QTest::addColumn<int>("pressed");
    QTest::addColumn<int>("released");
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QList<int>>("acted");
    QTest::newRow("first") << 0 << 0 << Qt::LeftButton << true << QList<int>{1, 0, 0};
    QTest::newRow("unbound") << 2 << 2 << Qt::LeftButton << true << QList<int>{0, 0, 1};
    QTest::newRow("released on another") << 0 << 1 << Qt::LeftButton << true << QList<int>{0, 0, 0};
    QTest::newRow("released on the header") << 1 << -1 << Qt::LeftButton << true << QList<int>{0, 0, 0};
    QTest::newRow("pressed on the header") << -1 << 1 << Qt::LeftButton << true << QList<int>{0, 0, 0};
    QTest::newRow("right button") << 0 << 0 << Qt::RightButton << true << QList<int>{0, 0, 0};
    QTest::newRow("disabled") << 0 << 0 << Qt::LeftButton << false << QList<int>{0, 0, 0};
}

void TestTdxWinXPBar::anItemActsOnlyWhereItWasPressed()
{
    QFETCH(int, pressed);
    QFETCH(int, released);
    QFETCH(Qt::MouseButton, button);
    QFETCH(bool, enabled);
    QFETCH(QList<int>, acted);
    // Only the first action is switched, so the disabled row presses item 0.
    m_first->setEnabled(enabled);
    QSignalSpy first(m_first, &QAction::triggered);
    QSignalSpy second(m_second, &QAction::triggered);
    QSignalSpy third(m_bar->item(2), &TdxWinXPBarItem::clicked);
    // Items are hit at their centre; a negative index becomes a fixed point on the header.
    const auto pointOf = [this](int index) { return index < 0 ? QPoint(60, 20) : m_bar->itemRect(index).center(); };
    QTest::mousePress(m_bar, button, {}, pointOf(pressed));
    QTest::mouseRelease(m_bar, button, {}, pointOf(released));
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    QCOMPARE((QList<int>{int(first.count()), int(second.count()), int(third.count())}), acted);
}

void TestTdxWinXPBar::hidingTheHoveredItemForgetsIt()
{
    QTest::mouseMove(m_bar, m_bar->itemRect(1).center());
    QTRY_COMPARE(m_bar->hoveredItem(), 1);
    m_second->setVisible(false);
    // An empty rectangle marks the hidden item. It is waited for, as the bar may take up the
    // action's change later.
    QTRY_VERIFY(m_bar->itemRect(1).isNull());
    QCOMPARE(m_bar->hoveredItem(), -1);
    // The line below moved up into its place.
    QCOMPARE(m_bar->itemAt(m_bar->itemRect(2).center()), 2);
    // Hiding does not renumber: the third item keeps index 2 but now sits in the second row, one
    // item height below the header.
    QCOMPARE(m_bar->itemRect(2).top(), TdxWinXPBar::kHeaderHeight + TdxWinXPBar::kItemHeight);
}

void TestTdxWinXPBar::aDeletedActionBreaksNothing()
{
    // The bar still has the item when its action goes. The item stays at index 0 with an empty
    // text, and must still paint, hover and take a click.
    delete m_first;
    // Cleared so that no dangling pointer is left in the fixture.
    m_first = nullptr;
    QTRY_VERIFY(m_bar->item(0)->text().isEmpty());
    QVERIFY(!m_bar->grab().isNull());
    QTest::mouseMove(m_bar, m_bar->itemRect(0).center());
    QTest::mouseClick(m_bar, Qt::LeftButton, {}, m_bar->itemRect(0).center());
    QVERIFY(!m_bar->grab().isNull());
}

QTEST_MAIN(TestTdxWinXPBar)
#include "tst_tdxwinxpbar.moc"
