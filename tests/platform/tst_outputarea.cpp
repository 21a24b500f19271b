/*
 * Drives OutputArea with simulated keys and mouse events and checks what it selects, copies,
 * draws, wraps and tells a screen reader. Each test gets a new, exposed widget from init, while
 * the accessibility support is installed once before them. The scroll position is read as a pair:
 * topLine is the line at the top of the view and topOffset the place within that line where the
 * top row starts. The result of scrollRows tells whether the view moved, which is how the tests
 * find the first and last positions.
 */
#include "outputarea.h"

#include "accessibility.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QtTest>

namespace {

// Renders the widget to an image and counts the pixels that have exactly the highlight colour of
// the palette's Active group. Pixels blended with the edges of letters do not match, so callers
// compare the count with zero and not with an area.
int highlightPixels(OutputArea &area)
{
    const QImage image = area.grab().toImage();
    const QColor highlight = area.palette().color(QPalette::Active, QPalette::Highlight);
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += QColor(image.pixel(x, y)) == highlight ? 1 : 0;
    return n;
}

} // namespace

class TestOutputArea : public QObject
{
    Q_OBJECT

private slots:
    // As the program does at start-up, before any widget exists.
    void initTestCase() { velloran::InstallAccessibility(); }
    void init();
    void cleanup();
    void selectAllCopiesEveryLine();
    void dragSelectsAndCtrlCCopies();
    void selectionShowsOnlyWithFocus();
    void longLinesWrapAndScroll();
    void wrapsAtSpacesWhenItCan();
    void newContentStartsAtTheTop();
    void screenReadersGetTheText();
    void longRunsOfMarksDrawOnlyTheirStart_data();
    void longRunsOfMarksDrawOnlyTheirStart();

private:
    OutputArea *m_area = nullptr;
};

void TestOutputArea::init()
{
    m_area = new OutputArea;
    m_area->resize(300, 120);
    m_area->show();
    // A failed check here keeps the test body from running on a window that never appeared.
    QVERIFY(QTest::qWaitForWindowExposed(m_area));
}

void TestOutputArea::cleanup()
{
    delete m_area;
}

void TestOutputArea::selectAllCopiesEveryLine()
{
    // The empty line in the middle must still give a CR LF of its own, so the block has two in a
    // row.
    m_area->setLines({QStringLiteral("<META a=\"1\">"), QString(), QStringLiteral("日本 🎉")});
    QVERIFY(!m_area->hasSelection());
    m_area->setFocus();
    QTest::keyClick(m_area, Qt::Key_A, Qt::ControlModifier);
    // Every line ends in CR LF, the last one too, as the block does.
    const QString block = QStringLiteral("<META a=\"1\">\r\n\r\n日本 🎉\r\n");
    QCOMPARE(m_area->selectedText(), block);
    QTest::keyClick(m_area, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), block);
    m_area->clear();
    QVERIFY(!m_area->hasSelection());
    // Selecting everything in an empty area gives an empty string, without a stray line end.
    m_area->selectAll();
    QCOMPARE(m_area->selectedText(), QString());
}

void TestOutputArea::dragSelectsAndCtrlCCopies()
{
    m_area->setLines({QStringLiteral("first line"), QStringLiteral("second line")});
    m_area->setFocus();
    const int row = m_area->fontMetrics().lineSpacing();
    // Text starts 4 pixels inside the contents rectangle, so the advance of "first " leads to just
    // before the "l" of "line", and half a line spacing down is the middle of the first row.
    const QPoint start(m_area->contentsRect().left() + 4 + m_area->fontMetrics().horizontalAdvance(QStringLiteral("first ")),
                       m_area->contentsRect().top() + 4 + row / 2);
    // One pixel past "sec" and one row lower, so the drag ends after the third letter of the
    // second line.
    const QPoint end(m_area->contentsRect().left() + 4 + m_area->fontMetrics().horizontalAdvance(QStringLiteral("sec")) + 1,
                     start.y() + row);
    QTest::mousePress(m_area, Qt::LeftButton, {}, start);
    // A move has no button as its cause, hence NoButton, but lists the left one as held, which
    // tells a drag from a hover. It is sent directly, so it is handled before the release.
    QMouseEvent move(QEvent::MouseMove, end, m_area->mapToGlobal(end), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_area, &move);
    QTest::mouseRelease(m_area, Qt::LeftButton, {}, end);
    QCOMPARE(m_area->selectedText(), QStringLiteral("line\r\nsec"));
    QTest::keyClick(m_area, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("line\r\nsec"));
    QTest::mouseDClick(m_area, Qt::LeftButton, {}, end);
    // The last line's word and its line end: the selection reaches the end.
    QCOMPARE(m_area->selectedText(), QStringLiteral("second line\r\n"));
}

void TestOutputArea::selectionShowsOnlyWithFocus()
{
    m_area->setLines({QStringLiteral("some text to select")});
    m_area->selectAll();
    m_area->clearFocus();
    QCOMPARE(highlightPixels(*m_area), 0);
    // Nothing is selected again here: the highlight returning with the focus shows that the
    // selection was kept and only not drawn.
    m_area->activateWindow();
    m_area->setFocus();
    // The window system may take a moment to activate the window, so the focus is polled for.
    QTRY_VERIFY(m_area->hasFocus());
    QVERIFY(highlightPixels(*m_area) > 0);
}

void TestOutputArea::longLinesWrapAndScroll()
{
    // A megabyte on one line: shown, scrolled and selected without trouble.
    const QString huge(1024 * 1024, QLatin1Char('k'));
    m_area->setLines({QStringLiteral("head"), huge, QStringLiteral("tail")});
    m_area->setFocus();
    QVERIFY(!m_area->grab().isNull());
    QVERIFY(m_area->scrollRows(1));
    QCOMPARE(m_area->topLine(), 1);
    QVERIFY(m_area->scrollRows(3));
    QCOMPARE(m_area->topLine(), 1);
    QVERIFY(m_area->topOffset() > 0);
    const int offset = m_area->topOffset();
    QVERIFY(m_area->scrollRows(-1));
    QVERIFY(m_area->topOffset() < offset);
    QTest::keyClick(m_area, Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(m_area->topLine(), 0);
    QVERIFY(!m_area->scrollRows(-1));
    // Ctrl+End shows the end: nothing lies below, and the tail is in view.
    QTest::keyClick(m_area, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(m_area->topLine(), 1);
    QVERIFY(!m_area->scrollRows(1));
    QVERIFY(m_area->scrollRows(-1));
    m_area->selectAll();
    // Each line counts its CR LF: 6 for "head", 1048578 for the long line and 6 for "tail",
    // 1048590 in all.
    QCOMPARE(m_area->selectedText().size(), 4 + 2 + huge.size() + 2 + 4 + 2);

    // Short content has nowhere to scroll.
    m_area->setLines({QStringLiteral("one"), QStringLiteral("two")});
    QVERIFY(!m_area->scrollRows(1));
}

void TestOutputArea::wrapsAtSpacesWhenItCan()
{
    const QString words = QStringLiteral("alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu");
    m_area->setLines({words});
    // Scrolling row by row visits row starts; each follows a space.
    m_area->resize(120, 3 * m_area->fontMetrics().lineSpacing() + 10);
    int rows = 0;
    while (m_area->scrollRows(1)) {
        ++rows;
        // The character before the row is always there: all the text is one line, so after a step
        // down the offset is above 0.
        QCOMPARE(words.at(m_area->topOffset() - 1), QLatin1Char(' '));
    }
    // Without a single step the loop would have checked nothing.
    QVERIFY(rows > 0);
}

void TestOutputArea::newContentStartsAtTheTop()
{
    m_area->setLines(QStringList(40, QStringLiteral("line")));
    // Both the scroll position and the selection are moved off their defaults first, so that the
    // checks below show setLines resetting them.
    QVERIFY(m_area->scrollRows(5));
    m_area->selectAll();
    m_area->setLines({QStringLiteral("new")});
    QCOMPARE(m_area->topLine(), 0);
    QVERIFY(!m_area->hasSelection());
}

void TestOutputArea::screenReadersGetTheText()
{
    m_area->setAccessibleName(QStringLiteral("Generated meta tags"));
    m_area->setLines({QStringLiteral("<META a>"), QStringLiteral("<META b>")});
    // The interface belongs to Qt's accessibility cache, so the test does not delete it.
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(m_area);
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), QAccessible::EditableText);
    QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Generated meta tags"));
    // Joined by a plain LF with none after the last line, unlike the copied text, where each line
    // ends in CR LF.
    QCOMPARE(accessible->text(QAccessible::Value), QStringLiteral("<META a>\n<META b>"));
    QVERIFY(accessible->state().readOnly);
    QVERIFY(accessible->state().focusable);
}

void TestOutputArea::longRunsOfMarksDrawOnlyTheirStart_data()
{
    QTest::addColumn<QString>("run");
    // The length of the run in UTF-16 code units, not in repetitions: a tag takes two, so 3000
    // stands for 1500 of them.
    QTest::addColumn<int>("length");
    QTest::newRow("a million marks on one letter") << QStringLiteral("\u0301") << 1024 * 1024;
    QTest::newRow("zero-width spaces") << QStringLiteral("\u200b") << 1024 * 1024;
    QTest::newRow("tags, outside the BMP") << QStringLiteral("\U000E0041") << 3000;
}

void TestOutputArea::longRunsOfMarksDrawOnlyTheirStart()
{
    QFETCH(QString, run);
    QFETCH(int, length);
    // The block's line as it reads with a pasted run: drawn as with thirty
    // marks, wrapped and selected as such, and copied whole.
    const QString head = QStringLiteral("<META name=\"keywords\" content=\"sports a");
    const QString tail = QStringLiteral("b golf, tennis, chess\">");
    const QString huge = head + run.repeated(length / run.size()) + tail;
    // Counted in code points, so that thirty tags are thirty whole characters and not fifteen
    // surrogate pairs.
    const QList<uint> marks = run.repeated(30).toUcs4().mid(0, 30);
    const QString thirty = head + QString::fromUcs4(reinterpret_cast<const char32_t *>(marks.data()), marks.size()) + tail;
    const QStringList second{QStringLiteral("<META name=\"robots\" content=\"INDEX, FOLLOW\">")};
    // Narrow, so that the line wraps and the view scrolls.
    m_area->resize(150, 60);
    // The reference to compare with. Being on the stack, it goes away even when a failed check
    // returns early.
    OutputArea shortArea;
    shortArea.resize(m_area->size());
    shortArea.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shortArea));
    m_area->setLines(QStringList{huge} + second);
    shortArea.setLines(QStringList{thirty} + second);
    // Equal to the last pixel: the long run may neither add rows nor push the text after it or the
    // second line elsewhere.
    QCOMPARE(m_area->grab().toImage(), shortArea.grab().toImage());
    // One step in each area: the next row has to start at the same visible text too, although the
    // offsets behind it may be far apart.
    QVERIFY(m_area->scrollRows(1));
    QVERIFY(shortArea.scrollRows(1));
    QCOMPARE(m_area->grab().toImage(), shortArea.grab().toImage());

    m_area->selectAll();
    // Only the drawing is cut short; the selected text still holds the whole run.
    QCOMPARE(m_area->selectedText(), huge + QStringLiteral("\r\n") + second.first() + QStringLiteral("\r\n"));
}

QTEST_MAIN(TestOutputArea)
#include "tst_outputarea.moc"
