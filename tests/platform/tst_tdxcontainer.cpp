/*
 * Checks how a TdxContainer and its child size each other, and which edge lines it paints. With
 * auto size the child's height plus the border on both sides sets the container's height, while
 * the container's width sets the child's. Without it the child is stretched over the inside.
 * Geometry is read straight after each resize, with no event loop in between.
 */
#include "tdxcontainer.h"

#include <QtTest>

// Containers inside a shown window, where their size changes arrive at once.
class TestTdxContainer : public QObject
{
    Q_OBJECT

private slots:
    void autoSizeFollowsTheChildsHeight();
    void withoutAutoSizeTheChildFillsTheInside();
    void boundLinesAreDrawnOnTheChosenSides_data();
    void boundLinesAreDrawnOnTheChosenSides();
};

void TestTdxContainer::autoSizeFollowsTheChildsHeight()
{
    QWidget window;
    window.resize(300, 300);
    // Created with new because the window deletes it as its child.
    TdxContainer &container = *new TdxContainer(&window);
    container.resize(159, 10);
    container.setBorderWidth(4);
    container.setAutoSize(true);
    auto *child = new QWidget(&container);
    child->resize(10, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // 100 for the child and 4 above and below make 108; the starting height of 10 is overruled.
    // Across, 159 - 2 * 4 leaves 151, which overrules the child's own 10.
    QCOMPARE(container.height(), 108);
    QCOMPARE(child->geometry(), QRect(4, 4, 151, 100));
    QCOMPARE(container.sizeHint(), QSize(159, 108));

    // A child that grows or shrinks later takes the container along.
    child->resize(child->width(), 60);
    QCOMPARE(container.height(), 68);
    child->resize(child->width(), 140);
    QCOMPARE(container.height(), 148);
    QCOMPARE(child->geometry(), QRect(4, 4, 151, 140));
    // Its width stays the container's.
    container.resize(200, container.height());
    // 200 - 2 * 4 = 192; the height is left alone.
    QCOMPARE(child->geometry(), QRect(4, 4, 192, 140));
}

void TestTdxContainer::withoutAutoSizeTheChildFillsTheInside()
{
    QWidget window;
    window.resize(300, 300);
    TdxContainer &container = *new TdxContainer(&window);
    container.resize(200, 100);
    container.setBorderWidth(3);
    auto *child = new QWidget(&container);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // A border of 3 on each side takes 6 off both measures: 200 x 100 becomes 194 x 94.
    QCOMPARE(child->geometry(), QRect(3, 3, 194, 94));
    container.resize(120, 50);
    QCOMPARE(child->geometry(), QRect(3, 3, 114, 44));
    child->resize(20, 20); // the container keeps its own size
    QCOMPARE(container.size(), QSize(120, 50));
    // A border below zero is none.
    container.setBorderWidth(-5);
    QCOMPARE(container.borderWidth(), 0);
    QCOMPARE(child->geometry(), QRect(0, 0, 120, 50));
}

void TestTdxContainer::boundLinesAreDrawnOnTheChosenSides_data()
{
    // A mask of line flags, passed to setBoundLines as it is and tested bit by bit afterwards.
    QTest::addColumn<int>("lines");
    QTest::newRow("none") << int(TdxContainer::NoLines);
    QTest::newRow("left") << int(TdxContainer::LeftLine);
    QTest::newRow("top") << int(TdxContainer::TopLine);
    QTest::newRow("right") << int(TdxContainer::RightLine);
    QTest::newRow("bottom") << int(TdxContainer::BottomLine);
    QTest::newRow("left and bottom") << int(TdxContainer::LeftLine | TdxContainer::BottomLine);
    QTest::newRow("all") << int(TdxContainer::AllLines);
}

void TestTdxContainer::boundLinesAreDrawnOnTheChosenSides()
{
    QFETCH(int, lines);
    const QColor fill(0x20, 0x40, 0x60);
    const QColor bound(0xF0, 0x10, 0x10);
    TdxContainer container;
    container.resize(40, 30);
    container.setColor(fill);
    container.setBoundColor(bound);
    container.setBoundLines(lines);
    // grab renders the widget without it being shown, so this test needs no window.
    const QImage image = container.grab().toImage();
    // The middle of each side, away from the corners another side may draw.
    const struct
    {
        // In a 40 x 30 widget the last column is 39 and the last row 29.
        int line;
        QPoint at;
    } sides[] = {{TdxContainer::LeftLine, {0, 15}},
                 {TdxContainer::TopLine, {20, 0}},
                 {TdxContainer::RightLine, {39, 15}},
                 {TdxContainer::BottomLine, {20, 29}}};
    for (const auto &side : sides) {
        // The image is in device pixels: at a ratio of 2 the logical point (39, 15) is read at
        // (78, 30).
        const QPoint at = side.at * image.devicePixelRatio();
        QCOMPARE(image.pixelColor(at), (lines & side.line) ? bound : fill);
    }
    // The inside keeps the fill colour whatever lines are chosen.
    QCOMPARE(image.pixelColor(QPoint(20, 15) * image.devicePixelRatio()), fill);
}

QTEST_MAIN(TestTdxContainer)
#include "tst_tdxcontainer.moc"
