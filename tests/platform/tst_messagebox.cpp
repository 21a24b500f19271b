/*
 * Checks how velloran::BreakPathText puts newlines into a message so that its lines stay within a
 * width in pixels. Each call uses the system's fixed-pitch font and a width of forty "m", so that
 * lengths in characters can be turned into expected lines. The results are judged from outside:
 * the pieces are measured again with the same font, and taking the breaks out must give the input
 * back. Paths and long names come as data rows; plain sentences and text with line breaks of its
 * own have a test each.
 */
#include "messagebox.h"

#include <QFontDatabase>
#include <QTextBoundaryFinder>
#include <QtTest>

class TestMessageBox : public QObject
{
    Q_OBJECT

private slots:
    void pathsBreakAfterASlashOrWhereANameIsTooWide_data();
    void pathsBreakAfterASlashOrWhereANameIsTooWide();
    void sentencesBreakBetweenWords();
    void linesOfTheTextStayLines();
};

void TestMessageBox::pathsBreakAfterASlashOrWhereANameIsTooWide_data()
{
    QTest::addColumn<QString>("text");
    // A positive value is the exact number of lines expected; -1 leaves the count open and asks
    // only for three or more.
    QTest::addColumn<int>("lines");
    // Each repeated folder has 38 characters with its slash: one fits in a line of 40, two do not,
    // so every folder ends up on a line of its own.
    const QString deep = QStringLiteral("Cannot create file /home/someone/") + QString(12, QLatin1Char('x'))
            + QStringLiteral("/") + QStringLiteral("configuration-folder-with-a-long-name/").repeated(6)
            + QStringLiteral("Velloran/opened.txt.");
    // 37 characters against a width of 40: no break at all.
    QTest::newRow("fits") << QStringLiteral("Cannot create file /tmp/a/opened.txt.") << 1;
    QTest::newRow("deep") << deep << -1;
    // 400 characters of 40 a line: ten lines of the name, its folder before it
    // and the rest after it on lines of their own.
    QTest::newRow("one long name") << QStringLiteral("/tmp/") + QString(400, QLatin1Char('n')) + QStringLiteral("/x")
                                   << 12;
    QTest::newRow("long name among short ones")
        << QStringLiteral("Cannot create file /home/a/") + QString(300, QLatin1Char('w'))
               + QStringLiteral("/Velloran/opened.txt.")
        << -1;
    // With no slash or space to break after, each break falls inside the name and so goes through
    // the check for a full line.
    QTest::newRow("long name without any slash") << QString(500, QLatin1Char('q')) << -1;
    // CJK characters are usually wider than an "m", so fewer than 40 fit: a break placed by
    // counting characters would make the lines too wide.
    QTest::newRow("wide letters") << QStringLiteral("/srv/") + QString(150, QChar(0x6587)) + QStringLiteral("/x")
                                  << -1;
    // A name of emoji is cut only between two of them, never inside one.
    QTest::newRow("emoji clusters")
        << QStringLiteral("/tmp/")
               + QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467\U0001F44D\U0001F3FD").repeated(60)
        << -1;
}

void TestMessageBox::pathsBreakAfterASlashOrWhereANameIsTooWide()
{
    QFETCH(QString, text);
    QFETCH(int, lines);
    const QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const QFontMetrics metrics(font);
    const int maxWidth = 40 * metrics.horizontalAdvance(QLatin1Char('m'));
    const QString broken = velloran::BreakPathText(text, font, maxWidth);
    // Nothing lost, nothing added but the breaks.
    QCOMPARE(QString(broken).remove(QLatin1Char('\n')), text);
    const QStringList parts = broken.split(QLatin1Char('\n'));
    if (lines > 0)
        QCOMPARE(parts.size(), lines);
    else
        QVERIFY(parts.size() > 2);
    // Where the current part ends in the unbroken text. Summing the part lengths gives it, as the
    // rows hold no newlines and the breaks add nothing else.
    int at = 0;
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
    for (int i = 0; i < parts.size(); ++i) {
        const QString &part = parts[i];
        // An empty part would mean a break at either end or two in a row.
        QVERIFY(!part.isEmpty());
        // Every line fits; only a single character wider than a line could not.
        QVERIFY2(metrics.horizontalAdvance(part) <= maxWidth, qPrintable(part));
        at += part.size();
        // The last part ends with the text rather than at a break, so the checks below do not
        // apply to it.
        if (i + 1 == parts.size())
            break;
        clusters.setPosition(at);
        QVERIFY2(clusters.isAtBoundary(), qPrintable(part));
        // A break inside a name only where the line is full: the next
        // character would not have fitted.
        if (!part.endsWith(QLatin1Char('/')) && !part.endsWith(QLatin1Char(' '))) {
            // The finder still stands at the break, so its next boundary closes the first cluster
            // of the next line: one code unit for a "q", eight for the family emoji (three
            // surrogate pairs and two joiners).
            clusters.toNextBoundary();
            const QString longer = part + text.mid(at, clusters.position() - at);
            QVERIFY2(metrics.horizontalAdvance(longer) > maxWidth, qPrintable(part));
        }
    }
}

void TestMessageBox::sentencesBreakBetweenWords()
{
    const QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const int maxWidth = 40 * QFontMetrics(font).horizontalAdvance(QLatin1Char('m'));
    const QString text = QStringLiteral("The block could not be placed on the clipboard, which still holds what it "
                                        "held before. Another program may be keeping hold of the clipboard: close "
                                        "or pause it (a clipboard tool, say) and copy again.");
    const QStringList parts = velloran::BreakPathText(text, font, maxWidth).split(QLatin1Char('\n'));
    QVERIFY(parts.size() > 3);
    // Joined without a separator: the space a line breaks at stays at that line's end and is not
    // replaced by the newline.
    QCOMPARE(parts.join(QString()), text);
    // The last line is left out, as it ends in the full stop and no word follows it.
    for (int i = 0; i + 1 < parts.size(); ++i) {
        QVERIFY2(parts[i].endsWith(QLatin1Char(' ')), qPrintable(parts[i]));
        // Each line takes as many words as fit: the next one would not.
        const QString next = parts[i + 1].section(QLatin1Char(' '), 0, 0) + QLatin1Char(' ');
        // The next word is measured with a space after it, so a word that would fit only without
        // that space counts as not fitting.
        QVERIFY2(QFontMetrics(font).horizontalAdvance(parts[i] + next) > maxWidth, qPrintable(parts[i]));
    }
}

void TestMessageBox::linesOfTheTextStayLines()
{
    const QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const int maxWidth = 40 * QFontMetrics(font).horizontalAdvance(QLatin1Char('m'));
    // 116 characters, so the path has to be broken while the paragraph after it keeps its place.
    const QString path = QStringLiteral("/tmp/") + QString(100, QLatin1Char('n')) + QStringLiteral("/opened.txt");
    const QString text = QStringLiteral("Cannot create file ") + path + QStringLiteral(".\n\nPermission denied.");
    const QString broken = velloran::BreakPathText(text, font, maxWidth);
    QVERIFY(broken.endsWith(QStringLiteral(".\n\nPermission denied.")));
    // Newlines are taken out of both sides, as the input's own cannot be told from the added ones.
    QCOMPARE(QString(broken).remove(QLatin1Char('\n')), QString(text).remove(QLatin1Char('\n')));
    // Lines that already fit come back unchanged, the empty one between them included.
    QCOMPARE(velloran::BreakPathText(QStringLiteral("short\n\nlines"), font, maxWidth),
             QStringLiteral("short\n\nlines"));
}

QTEST_MAIN(TestMessageBox)
#include "tst_messagebox.moc"
