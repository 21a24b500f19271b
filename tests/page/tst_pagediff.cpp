/*
 * Checks velloran::DiffLines on small pages, on a run of changes too long for an exact comparison
 * and on one huge line. The small cases are rows of a table, each flattened by shown into strings
 * so that a single comparison covers marks, line numbers, text and order. The two large cases look
 * at the returned lines directly, as their expected output is too big to write out.
 */
#include "pagediff.h"

#include <QtTest>

using velloran::DiffMark;

namespace {

// The lines as "<mark><old>/<new> text", marks " ", "-", "+" and "~" for a gap.
QStringList shown(const std::vector<velloran::TDiffLine> &lines)
{
    QStringList out;
    for (const velloran::TDiffLine &line : lines) {
        // Whatever is not Same, Removed or Added shows as "~".
        const char *mark = line.mark == DiffMark::Same      ? " "
                           : line.mark == DiffMark::Removed ? "-"
                           : line.mark == DiffMark::Added   ? "+"
                                                            : "~";
        // The text is filled in last: a "%1" inside it would otherwise be taken for a place marker
        // by a later arg().
        out.append(QStringLiteral("%1%2/%3 %4")
                       .arg(QLatin1String(mark))
                       .arg(line.oldLine)
                       .arg(line.newLine)
                       .arg(QString::fromStdString(line.text)));
    }
    return out;
}

} // namespace

// Qt Test runs each private slot as a test; the one ending in _data is instead called to supply
// the rows for its namesake.
class TestPageDiff : public QObject
{
    Q_OBJECT

private slots:
    void showsChangesWithTheirContext_data();
    void showsChangesWithTheirContext();
    void aLongRunFallsBackToRemovedThenAdded();
    void aLongLineIsShownAroundItsChange();
};

void TestPageDiff::showsChangesWithTheirContext_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QStringList>("expected");
    // Equal pages give no lines at all, not a run of unchanged ones.
    QTest::newRow("same") << "a\nb\n"
                          << "a\nb\n"
                          << QStringList();
    QTest::newRow("only the line ending differs at the end") << "a\nb"
                                                             << "a\nb\n"
                                                             << QStringList();
    QTest::newRow("one line changed") << "a\nb\nc\nd\ne\nf\n"
                                      << "a\nb\nc\nD\ne\nf\n"
                                      << QStringList{" 2/2 b", " 3/3 c", "-4/0 d", "+0/4 D", " 5/5 e", " 6/6 f"};
    QTest::newRow("CR LF and CR end lines too") << "a\r\nb\rc\r\n"
                                                << "a\r\nB\rc\r\n"
                                                << QStringList{" 1/1 a", "-2/0 b", "+0/2 B", " 3/3 c"};
    QTest::newRow("a line added") << "a\nb\n"
                                  << "a\nnew\nb\n"
                                  << QStringList{" 1/1 a", "+0/2 new", " 2/3 b"};
    QTest::newRow("a line removed") << "a\nold\nb\n"
                                    << "a\nb\n"
                                    << QStringList{" 1/1 a", "-2/0 old", " 3/2 b"};
    QTest::newRow("changes far apart") << "1\n2\n3\n4\n5\n6\n7\n8\n9\n"
                                       << "x\n2\n3\n4\n5\n6\n7\n8\ny\n"
                                       << QStringList{"-1/0 1", "+0/1 x", " 2/2 2", " 3/3 3", "~0/0 ",
                                                      " 7/7 7", " 8/8 8", "-9/0 9", "+0/9 y"};
}

void TestPageDiff::showsChangesWithTheirContext()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(QStringList, expected);
    QCOMPARE(shown(velloran::DiffLines(before.toStdString(), after.toStdString(), 2)), expected);
}

void TestPageDiff::aLongRunFallsBackToRemovedThenAdded()
{
    // Too many changed lines for the exact comparison: still every old line
    // removed and every new one added, each once, in order.
    std::string before, after;
    // No old line equals a new one, so there is no context or gap to count: 3000 removed and 3000
    // added make 6000, with the added ones starting at index 3000.
    for (int i = 0; i < 3000; ++i) {
        before += "old " + std::to_string(i) + "\n";
        after += "new " + std::to_string(i) + "\n";
    }
    const auto lines = velloran::DiffLines(before, after, 2);
    QCOMPARE(int(lines.size()), 6000);
    QCOMPARE(lines.front().text, std::string("old 0"));
    QCOMPARE(lines[2999].text, std::string("old 2999"));
    QCOMPARE(lines[3000].text, std::string("new 0"));
    QVERIFY(lines[3000].mark == DiffMark::Added);
}

// A minified page: one line of a megabyte, changed in its middle. Each side
// is shown around the change, not whole, in whole characters.
void TestPageDiff::aLongLineIsShownAroundItsChange()
{
    const std::string filler(500000, 'x');
    const std::string before = "<p>" + filler + "é<meta name=description content=\"old\">" + filler + "</p>";
    std::string after = before;
    // The quotes are part of the search and the replacement, so both are five bytes and the rest
    // of the line stays put.
    after.replace(after.find("\"old\""), 5, "\"new\"");
    const auto lines = velloran::DiffLines(before, after);
    QCOMPARE(lines.size(), std::size_t(2));
    QVERIFY(lines[0].mark == DiffMark::Removed);
    QVERIFY(lines[1].mark == DiffMark::Added);
    for (const velloran::TDiffLine &line : lines) {
        QVERIFY2(line.text.size() < 1300, std::to_string(line.text.size()).c_str());
        // The change is half a million bytes from either end, so text is cut on both sides and
        // each cut is marked with an ellipsis, three bytes in UTF-8.
        QVERIFY(line.text.rfind("\u2026", 0) == 0);
        QVERIFY(line.text.size() >= 3 && line.text.compare(line.text.size() - 3, 3, "\u2026") == 0);
        // A character cut in half would decode to a replacement character and encode back to
        // different bytes.
        QVERIFY(QString::fromUtf8(line.text.data(), qsizetype(line.text.size())).toUtf8()
                == QByteArray(line.text.data(), qsizetype(line.text.size())));
    }
    QVERIFY(lines[0].text.find("content=\"old\"") != std::string::npos);
    QVERIFY(lines[1].text.find("content=\"new\"") != std::string::npos);
    // The two-byte letter stands just before the tag, so the excerpt has to reach back past the
    // changed value to it.
    QVERIFY(lines[0].text.find("é") != std::string::npos);
}

QTEST_APPLESS_MAIN(TestPageDiff)
#include "tst_pagediff.moc"
