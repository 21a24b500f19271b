#include "outputarea.h"
#include "textbox.h"

#include <QApplication>
#include <QClipboard>
#include <QTextBoundaryFinder>
#include <QtTest>

// Every position either text widget gives a click, a drag, a double click, a
// key or a wrapped row falls between grapheme clusters: a selection ending
// inside one would copy half an emoji, a lone surrogate, a mark without its
// letter.

namespace {

QSet<int> clusterBoundaries(const QString &text)
{
    QSet<int> boundaries{0, int(text.size())};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype at = finder.toNextBoundary(); at >= 0; at = finder.toNextBoundary())
        boundaries.insert(int(at));
    return boundaries;
}

// Text that survives a trip through UTF-8 holds no lone surrogate.
bool isWhole(const QString &text)
{
    return QString::fromUtf8(text.toUtf8()) == text;
}

void addTexts()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("emoji") << QStringLiteral("x🎉🎉🎉y");
    QTest::newRow("skin tones") << QStringLiteral("a👍🏽b👋🏿c🧑🏻‍🦰");
    QTest::newRow("zwj sequences") << QStringLiteral("👩‍💻 and 👨‍👩‍👧‍👦!");
    QTest::newRow("flags") << QStringLiteral("🇫🇷🇩🇪🇯🇵 🏳️‍🌈");
    QTest::newRow("keycaps") << QStringLiteral("1️⃣ #️⃣ ok");
    QTest::newRow("combining marks") << QStringLiteral("e\u0301te\u0301 n\u0303o\u0308\u0323 a\u20DD");
    QTest::newRow("hangul jamo") << QStringLiteral("\u1100\u1161\u11A8 \u1112\u1161\u11AB\u1100\u116E\u11A8 한국어");
    QTest::newRow("hebrew with points") << QStringLiteral("abc שָׁלוֹם עוֹלָם def");
    QTest::newRow("arabic") << QStringLiteral("مرحبًا بالعالم 42");
    QTest::newRow("crlf") << QStringLiteral("a\r\nb");
}

} // namespace

class TestGraphemes : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void textBoxMouse_data() { addTexts(); }
    void textBoxMouse();
    void textBoxKeys_data() { addTexts(); }
    void textBoxKeys();
    void textBoxDragPastTheEdges_data() { addTexts(); }
    void textBoxDragPastTheEdges();

    void outputAreaMouse_data() { addTexts(); }
    void outputAreaMouse();
    void outputAreaWrapping_data() { addTexts(); }
    void outputAreaWrapping();

    void clusterLongerThanAnySearch();
    void textBoxAndOutputAreaHitAlike();

private:
    TextBox *m_box = nullptr;
    OutputArea *m_area = nullptr;
};

void TestGraphemes::init()
{
    m_box = new TextBox;
    m_box->setFont(QFont(QStringLiteral("Liberation Sans"), 9));
    m_box->resize(360, 21);
    m_box->move(0, 0);
    m_box->show();
    m_area = new OutputArea;
    m_area->resize(360, 120);
    m_area->move(0, 100);
    m_area->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_box));
    QVERIFY(QTest::qWaitForWindowExposed(m_area));
}

void TestGraphemes::cleanup()
{
    delete m_box;
    m_box = nullptr;
    delete m_area;
    m_area = nullptr;
}

void TestGraphemes::textBoxMouse()
{
    QFETCH(QString, text);
    m_box->activateWindow();
    m_box->setFocus();
    m_box->setText(text);
    // Of what the box holds, which has spaces for line breaks.
    const QSet<int> boundaries = clusterBoundaries(m_box->text());
    const int y = m_box->height() / 2;
    const QPoint start(1, y);
    for (int x = 0; x < m_box->width(); ++x) {
        const QPoint at(x, y);
        QTest::mouseClick(m_box, Qt::LeftButton, {}, at);
        QVERIFY2(boundaries.contains(m_box->cursorPosition()), qPrintable(QString::number(x)));

        QTest::mousePress(m_box, Qt::LeftButton, {}, start);
        QTest::mouseMove(m_box, at);
        QTest::mouseRelease(m_box, Qt::LeftButton, {}, at);
        QVERIFY2(boundaries.contains(m_box->cursorPosition()), qPrintable(QString::number(x)));
        m_box->copy();
        QVERIFY(isWhole(QGuiApplication::clipboard()->text()));
    }
    // Last, as a click soon after a double click would be a triple click.
    for (int x = 0; x < m_box->width(); ++x) {
        QTest::mouseDClick(m_box, Qt::LeftButton, {}, QPoint(x, y));
        QVERIFY2(boundaries.contains(m_box->selectionStart()), qPrintable(QString::number(x)));
        QVERIFY2(boundaries.contains(m_box->selectionEnd()), qPrintable(QString::number(x)));
    }
}

void TestGraphemes::textBoxKeys()
{
    QFETCH(QString, text);
    m_box->activateWindow();
    m_box->setFocus();
    m_box->setText(text);
    const QSet<int> boundaries = clusterBoundaries(m_box->text());

    const struct
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } moves[] = {
        {Qt::Key_Left, Qt::NoModifier},
        {Qt::Key_Right, Qt::NoModifier},
        {Qt::Key_Left, Qt::ShiftModifier},
        {Qt::Key_Right, Qt::ShiftModifier},
        {Qt::Key_Left, Qt::ControlModifier},
        {Qt::Key_Right, Qt::ControlModifier},
        {Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier},
        {Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier},
    };
    for (const auto &move : moves) {
        // From either end until the cursor stops, every stop on a boundary.
        for (const bool fromEnd : {true, false}) {
            if (fromEnd)
                m_box->end(false);
            else
                m_box->home(false);
            for (int presses = 0; presses <= text.size(); ++presses) {
                QTest::keyClick(m_box, move.key, move.modifiers);
                QVERIFY2(boundaries.contains(m_box->cursorPosition()),
                         qPrintable(QStringLiteral("key %1 at %2").arg(move.key).arg(m_box->cursorPosition())));
            }
        }
    }
    // Delete takes a whole cluster.
    m_box->home(false);
    while (!m_box->text().isEmpty()) {
        const QString before = m_box->text();
        QTest::keyClick(m_box, Qt::Key_Delete);
        QVERIFY(isWhole(m_box->text()));
        QVERIFY(clusterBoundaries(before).contains(int(before.size() - m_box->text().size())));
    }
}

void TestGraphemes::textBoxDragPastTheEdges()
{
    QFETCH(QString, text);
    // Long enough to be laid out a stretch at a time.
    QString longText;
    while (longText.size() < 6000)
        longText += text + u' ';
    m_box->setText(longText);
    const QSet<int> boundaries = clusterBoundaries(m_box->text());
    m_box->setCursorPosition(longText.size() / 2);
    const int y = m_box->height() / 2;
    QTest::mousePress(m_box, Qt::LeftButton, {}, QPoint(m_box->width() / 2, y));
    for (int i = 0; i < 40; ++i) {
        QTest::mouseMove(m_box, QPoint(m_box->width() + 20, y));
        QVERIFY2(boundaries.contains(m_box->cursorPosition()), qPrintable(QString::number(m_box->cursorPosition())));
    }
    for (int i = 0; i < 80; ++i) {
        QTest::mouseMove(m_box, QPoint(-20, y));
        QVERIFY2(boundaries.contains(m_box->cursorPosition()), qPrintable(QString::number(m_box->cursorPosition())));
    }
    QTest::mouseRelease(m_box, Qt::LeftButton, {}, QPoint(-20, y));
    QVERIFY(boundaries.contains(m_box->firstVisiblePosition())
            || boundaries.contains(m_box->cursorPosition()));
}

void TestGraphemes::outputAreaMouse()
{
    QFETCH(QString, text);
    const QSet<int> boundaries = clusterBoundaries(text);
    m_area->setLines({text, QStringLiteral("second")});
    m_area->activateWindow();
    m_area->setFocus();
    const QRect contents = m_area->contentsRect();
    const int y = contents.top() + 4 + m_area->fontMetrics().lineSpacing() / 2;
    const QPoint lineStart(contents.left(), y);
    for (int x = contents.left(); x < contents.right(); ++x) {
        const QPoint at(x, y);
        // A drag from the start of the line: the selection's length is where it ends.
        QTest::mousePress(m_area, Qt::LeftButton, {}, lineStart);
        QMouseEvent move(QEvent::MouseMove, at, m_area->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_area, &move);
        QTest::mouseRelease(m_area, Qt::LeftButton, {}, at);
        const QString selected = m_area->selectedText();
        QVERIFY2(boundaries.contains(int(selected.size())), qPrintable(QString::number(x)));
        QTest::keyClick(m_area, Qt::Key_C, Qt::ControlModifier);
        QVERIFY(isWhole(QGuiApplication::clipboard()->text()));

        // A click, then a Shift+click back at the start.
        QTest::mouseClick(m_area, Qt::LeftButton, {}, at);
        QTest::mouseClick(m_area, Qt::LeftButton, Qt::ShiftModifier, lineStart);
        QCOMPARE(m_area->selectedText(), selected);
    }
    QTest::mouseDClick(m_area, Qt::LeftButton, {}, lineStart);
    QCOMPARE(m_area->selectedText(), text);
}

void TestGraphemes::outputAreaWrapping()
{
    QFETCH(QString, text);
    // Copies apart: Qt's own finder pairs regional indicators wrongly after
    // an emoji (🌈🇫🇷), and it is the reference here.
    QString line;
    while (line.size() < 400)
        line += text + u' ';
    const QSet<int> boundaries = clusterBoundaries(line);
    m_area->setLines({line});
    // Narrow enough to wrap inside words, down to a cluster a row.
    for (int width : {240, 97, 61, 40, 23}) {
        m_area->resize(width, 60);
        m_area->setLines({line});
        int rows = 0;
        while (m_area->scrollRows(1)) {
            QCOMPARE(m_area->topLine(), 0);
            QVERIFY2(boundaries.contains(m_area->topOffset()),
                     qPrintable(QStringLiteral("width %1, row %2 at %3").arg(width).arg(rows).arg(m_area->topOffset())));
            ++rows;
        }
        QVERIFY(rows > 0);
        while (m_area->scrollRows(-1))
            QVERIFY(boundaries.contains(m_area->topOffset()));
        QCOMPARE(m_area->topOffset(), 0);
    }
}

void TestGraphemes::clusterLongerThanAnySearch()
{
    // A letter with more marks than a boundary search looks at is still one
    // character to every key, click and row.
    const QString text = QStringLiteral("x a") + QString(20000, QChar(0x0301)) + QStringLiteral("y z");
    const QList<int> stops{0, 1, 2, 20003, 20004, 20005, 20006};
    QCOMPARE(QSet<int>(stops.cbegin(), stops.cend()), clusterBoundaries(text));
    m_box->setText(text);
    m_box->home(false);
    for (int i = 1; i < stops.size(); ++i) {
        QTest::keyClick(m_box, Qt::Key_Right);
        QCOMPARE(m_box->cursorPosition(), stops[i]);
    }
    for (int i = stops.size() - 2; i >= 0; --i) {
        QTest::keyClick(m_box, Qt::Key_Left);
        QCOMPARE(m_box->cursorPosition(), stops[i]);
    }
    m_box->setCursorPosition(2);
    QTest::keyClick(m_box, Qt::Key_Delete);
    QCOMPARE(m_box->text(), QStringLiteral("x y z"));
    m_box->undo();
    m_box->setCursorPosition(20003);
    QTest::keyClick(m_box, Qt::Key_Left, Qt::ShiftModifier);
    QCOMPARE(m_box->selectedText(), text.mid(2, 20001));
    for (int x = 0; x < m_box->width(); x += 3) {
        QTest::mouseClick(m_box, Qt::LeftButton, {}, QPoint(x, m_box->height() / 2));
        QVERIFY2(stops.contains(m_box->cursorPosition()), qPrintable(QString::number(x)));
    }

    // Wrapped a cluster a row in an area only wide enough for one, a row high.
    m_area->resize(40, 30);
    m_area->setLines({text});
    while (m_area->scrollRows(1))
        QVERIFY2(stops.contains(m_area->topOffset()), qPrintable(QString::number(m_area->topOffset())));
    QVERIFY(m_area->topOffset() > 0);
}

void TestGraphemes::textBoxAndOutputAreaHitAlike()
{
    // Kerning pairs, joining Arabic, pointed Hebrew, marks and emoji, which
    // measured a cluster at a time sit elsewhere than where a line lays them
    // out: a click as far from where the text starts lands on the same
    // position in either widget.
    const QString text = QStringLiteral("AVATAR Tw Yo WAVE e\u0301 👩‍💻 שָׁלוֹם مرحبًا بالعالم 🇫🇷 ok");
    m_box->resize(600, m_box->height());
    m_area->resize(600, 120);
    m_area->setFont(m_box->font());
    m_box->setText(text);
    QCOMPARE(m_box->firstVisiblePosition(), 0);
    QCOMPARE(m_box->lastVisiblePosition(), int(text.size()));
    m_area->setLines({text, QStringLiteral("second")});
    m_area->activateWindow();
    m_area->setFocus();
    // Where the text starts: the box's cursor rectangle is ten pixels wide
    // around its position.
    const int boxLeft = m_box->cursorRect(0).left() + 5;
    const int boxY = m_box->height() / 2;
    const int areaLeft = m_area->contentsRect().left() + 4;
    const int areaY = m_area->contentsRect().top() + 4 + m_area->fontMetrics().lineSpacing() / 2;
    const QPoint areaStart(m_area->contentsRect().left(), areaY);
    const int width = m_box->cursorRect(int(text.size())).left() + 5 - boxLeft;
    QVERIFY(width > 100);
    for (int dx = -2; dx <= width + 2; ++dx) {
        const int inBox = m_box->positionAt(QPoint(boxLeft + dx, boxY));
        QTest::mouseClick(m_area, Qt::LeftButton, {}, areaStart);
        QTest::mouseClick(m_area, Qt::LeftButton, Qt::ShiftModifier, QPoint(areaLeft + dx, areaY));
        QVERIFY2(m_area->selectedText().size() == inBox,
                 qPrintable(QStringLiteral("%1 px: %2 in the area, %3 in the box")
                                .arg(dx)
                                .arg(m_area->selectedText().size())
                                .arg(inBox)));
    }
}

QTEST_MAIN(TestGraphemes)
#include "tst_graphemes.moc"
