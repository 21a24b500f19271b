#include "messagebox.h"

#include <QFontDatabase>
#include <QtTest>

class TestMessageBox : public QObject
{
    Q_OBJECT

private slots:
    void pathsBreakOnlyAfterASlash_data();
    void pathsBreakOnlyAfterASlash();
};

void TestMessageBox::pathsBreakOnlyAfterASlash_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("lines");
    const QString deep = QStringLiteral("Cannot create file /home/someone/") + QString(12, QLatin1Char('x'))
            + QStringLiteral("/") + QStringLiteral("configuration-folder-with-a-long-name/").repeated(6)
            + QStringLiteral("Velloran/opened.txt.");
    QTest::newRow("fits") << QStringLiteral("Cannot create file /tmp/a/opened.txt.") << 1;
    QTest::newRow("deep") << deep << -1;
    // A name wider than a line is never cut; it takes a line of its own.
    QTest::newRow("one long name") << QStringLiteral("/tmp/") + QString(400, QLatin1Char('n')) + QStringLiteral("/x") << 3;
}

void TestMessageBox::pathsBreakOnlyAfterASlash()
{
    QFETCH(QString, text);
    QFETCH(int, lines);
    const QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const int maxWidth = 40 * QFontMetrics(font).horizontalAdvance(QLatin1Char('m'));
    const QString broken = velloran::BreakPathText(text, font, maxWidth);
    // Nothing lost, nothing added but the breaks.
    QCOMPARE(QString(broken).remove(QLatin1Char('\n')), text);
    const QStringList parts = broken.split(QLatin1Char('\n'));
    if (lines > 0)
        QCOMPARE(parts.size(), lines);
    else
        QVERIFY(parts.size() > 2);
    for (int i = 0; i + 1 < parts.size(); ++i)
        QVERIFY2(parts[i].endsWith(QLatin1Char('/')), qPrintable(parts[i]));
    for (const QString &part : parts) {
        // Only a line holding a single name may be wider than allowed.
        if (QFontMetrics(font).horizontalAdvance(part) > maxWidth)
            QVERIFY(part.count(QLatin1Char('/')) <= 1);
    }
}

QTEST_MAIN(TestMessageBox)
#include "tst_messagebox.moc"
