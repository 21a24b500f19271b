/*
 * Sends mouse presses and releases to a ClickLabel and a PictureBox and counts their clicked()
 * signals. One table drives both widgets through the same cases, each on a fresh window. After
 * each case an ordinary click and a stray release follow, to show that no state is left over.
 */
#include "clicklabel.h"
#include "picturebox.h"

#include <QtTest>

#include <memory>

// What counts as a click, through both widgets that report one.
class TestClickTracker : public QObject
{
    Q_OBJECT

private slots:
    void onlyALeftPressAndReleaseOverTheWidgetClicks_data();
    void onlyALeftPressAndReleaseOverTheWidgetClicks();
};

void TestClickTracker::onlyALeftPressAndReleaseOverTheWidgetClicks_data()
{
    QTest::addColumn<QString>("widget");
    QTest::addColumn<Qt::MouseButton>("pressed");
    QTest::addColumn<Qt::MouseButton>("released");
    QTest::addColumn<QPoint>("releasedAt");
    QTest::addColumn<int>("clicks");
    const QPoint inside(10, 10);
    const QPoint outside(200, 10);
    for (const char *widget : {"ClickLabel", "PictureBox"}) {
        // Fills the first column and returns the row, so each line below streams only the
        // remaining four values, in the order of the columns.
        const auto row = [widget](const char *name) -> QTestData & {
            return QTest::addRow("%s, %s", widget, name) << QString::fromLatin1(widget);
        };
        row("left click") << Qt::LeftButton << Qt::LeftButton << inside << 1;
        row("right click") << Qt::RightButton << Qt::RightButton << inside << 0;
        row("middle click") << Qt::MiddleButton << Qt::MiddleButton << inside << 0;
        row("dragged off") << Qt::LeftButton << Qt::LeftButton << outside << 0;
        // The widget is 100 by 50 from the origin, so its pixels run to (99, 49). At x = 100 the
        // release is one pixel outside.
        row("dragged to the last pixel") << Qt::LeftButton << Qt::LeftButton << QPoint(99, 49) << 1;
        row("dragged just past it") << Qt::LeftButton << Qt::LeftButton << QPoint(100, 49) << 0;
    }
}

void TestClickTracker::onlyALeftPressAndReleaseOverTheWidgetClicks()
{
    QFETCH(QString, widget);
    QFETCH(Qt::MouseButton, pressed);
    QFETCH(Qt::MouseButton, released);
    QFETCH(QPoint, releasedAt);
    QFETCH(int, clicks);

    QWidget window;
    window.resize(300, 100);
    // The window is the parent and deletes the widget at the end of the test.
    QWidget *target = widget == QLatin1String("ClickLabel") ? static_cast<QWidget *>(new ClickLabel(&window))
                                                            : static_cast<QWidget *>(new PictureBox(&window));
    target->setGeometry(0, 0, 100, 50);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Connected by name, since target is a plain QWidget pointer and QWidget has no clicked
    // signal.
    QSignalSpy spy(target, SIGNAL(clicked()));

    QTest::mousePress(target, pressed, {}, QPoint(10, 10));
    QTest::mouseRelease(target, released, {}, releasedAt);
    QCOMPARE(spy.count(), clicks);

    // Whatever that was, the widget is ready for the next click, and a
    // release that follows no press of its own is none.
    QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(20, 20));
    QCOMPARE(spy.count(), clicks + 1);
    QTest::mouseRelease(target, Qt::LeftButton, {}, QPoint(20, 20));
    QCOMPARE(spy.count(), clicks + 1);
}

QTEST_MAIN(TestClickTracker)
#include "tst_clicktracker.moc"
