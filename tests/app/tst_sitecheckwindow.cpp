#include "appwindows.h"

#include "linklabel.h"
#include "pagecontrol.h"
#include "pagewindow.h"
#include "searchpreview.h"
#include "sitecheckwindow.h"
#include "textbox.h"

#include <QAbstractItemModel>
#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

namespace {

// A run over a folder of a few pages ends well within this; a run over the
// large folder is cancelled long before.
constexpr int kRunMs = 30000;
// The large folder: a whole run over it lasts many times as long as the
// window takes to show its first progress and be cancelled.
constexpr int kLargePages = 8000;
// A whole run over the large folder, on a slow or sanitised build.
constexpr int kLargeRunMs = 300000;

enum Column {
    Page,
    Title,
    TitleLength,
    TitleCut,
    Description,
    DescriptionLength,
    DescriptionCut,
    Canonical,
    Warnings,
    Notes
};

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write the fixture %s", qPrintable(path));
}

QByteArray page(const QByteArray &title, const QByteArray &description, const QByteArray &canonical = {})
{
    QByteArray head = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    if (!title.isNull())
        head += "<title>" + title + "</title>\n";
    if (!description.isNull())
        head += "<meta name=\"description\" content=\"" + description + "\">\n";
    if (!canonical.isNull())
        head += "<link rel=\"canonical\" href=\"" + canonical + "\">\n";
    return head + "</head>\n<body><p>Text</p></body>\n</html>\n";
}

// Two pages share a title, one has no description, one names a missing
// file as canonical, one's title runs past the result list's width.
void writeSmallSite(const QString &root)
{
    writeFile(root + "/index.html", page("Home of the club", "Where the club meets.", "index.html"));
    writeFile(root + "/a.html", page("Fixtures", "Matches of the season."));
    writeFile(root + "/b.htm", page("Fixtures", {}, "gone.html"));
    writeFile(root + "/sub/long.html",
              page("A title that goes on and on about the club, its grounds, its members and its history since the "
                   "year it was founded",
                   "The long one."));
    writeFile(root + "/notes.txt", "not a page");
}

// Enough pages that a run is still going when the test acts on it.
void writeLargeSite(const QString &root, int pages)
{
    const QByteArray body = QByteArray("<p>Filler text for the page body.</p>\n").repeated(200);
    for (int i = 0; i < pages; ++i) {
        const QByteArray n = QByteArray::number(i);
        writeFile(QStringLiteral("%1/d%2/p%3.html").arg(root).arg(i % 20).arg(i),
                  page("Page " + n, "About page " + n + ".").replace("<p>Text</p>", body));
    }
}

} // namespace

// The folder check: a run off the GUI thread into a sortable table, cancel
// and close while it runs, and pages opened from it as from the strip.
class TestSiteCheckWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void theButtonStandsOnTheGeneratePageAndOpensTheWindow();
    void rowsAndFindingsOfTheFolderAppear();
    void theSiteAddressChecksCanonicalAddressesUnderIt();
    void aFolderWithoutPagesSaysSo_data();
    void aFolderWithoutPagesSaysSo();
    void lengthsAndCutsAreThePreviewsOwn_data();
    void lengthsAndCutsAreThePreviewsOwn();
    void lengthColumnsSortAsNumbers_data();
    void lengthColumnsSortAsNumbers();
    void rowsComeAsPagesAreRead();
    void theRunsEndAddsItsFindingsToTheRowsInPlace();
    void cancelStopsTheRunAndTheWindowStaysUsable();
    void closingDuringARunCancelsIt();
    void aRunCancelledAtOnceSaysSo();
    void destroyingTheWindowDuringARunWaitsForIt();
    void aRowOpensItsPage_data();
    void aRowOpensItsPage();
    void aRowAsksBeforeLeavingUnsavedChanges();
    void noTwoControlsShareAnAltKey();

private:
    SiteCheckWindow *window() const { return Form1->siteCheckWindow(); }
    QTableView *table() const { return child<QTableView>(window(), "pagetable"); }
    QAbstractItemModel *model() const { return table()->model(); }
    QString cell(int row, int column) const { return model()->index(row, column).data().toString(); }
    int rowOf(const QString &page) const
    {
        for (int row = 0; row < model()->rowCount(); ++row) {
            if (cell(row, Page) == page)
                return row;
        }
        return -1;
    }
    // Starts a run and waits for its end; false when it did not end in time.
    bool checkAndWait(const QString &folder)
    {
        QSignalSpy finished(window(), &SiteCheckWindow::checkFinished);
        return window()->checkFolder(folder) && finished.wait(kRunMs);
    }
    // Starts a run over the large folder and waits until it is checking pages.
    bool startLargeRun()
    {
        if (!window()->checkFolder(m_large->path()))
            return false;
        auto *progress = child<QProgressBar>(window(), "progress");
        return QTest::qWaitFor([&] { return progress->maximum() > 1 && progress->value() > 0; }, kRunMs);
    }
    QStringList findingRules() const
    {
        QStringList rules;
        auto *findings = child<QTreeWidget>(window(), "findingslist");
        for (int i = 0; i < findings->topLevelItemCount(); ++i)
            rules << findings->topLevelItem(i)->text(3);
        return rules;
    }
    void selectRow(int row) { table()->setCurrentIndex(model()->index(row, Page)); }

    WindowsPerTest m_windows;
    std::unique_ptr<QTemporaryDir> m_small;
    std::unique_ptr<QTemporaryDir> m_large;
};

void TestSiteCheckWindow::initTestCase()
{
    m_large = std::make_unique<QTemporaryDir>();
    QVERIFY(m_large->isValid());
    writeLargeSite(m_large->path(), kLargePages);
}

void TestSiteCheckWindow::init()
{
    QVERIFY(m_windows.open());
    m_small = std::make_unique<QTemporaryDir>();
    QVERIFY(m_small->isValid());
    writeSmallSite(m_small->path());
    child<PageControl>(Form1, "pagecontrol")->activatePage(child<QWidget>(Form1, "TabSheet12"));
}

void TestSiteCheckWindow::cleanup()
{
    m_windows.close();
    m_small.reset();
}

void TestSiteCheckWindow::theButtonStandsOnTheGeneratePageAndOpensTheWindow()
{
    auto *generate = child<QWidget>(Form1, "TabSheet12");
    auto *open = child<QPushButton>(Form1, "OpenPage");
    auto *save = child<QPushButton>(Form1, "SavePage");
    auto *check = child<QPushButton>(Form1, "CheckFolder");
    auto *modern = child<QPushButton>(Form1, "ModernTags");
    auto *copy = child<QPushButton>(Form1, "Button20");
    auto *block = child<QWidget>(Form1, "generated");
    // In the row of "Copy to clipboard", clear of it, its right edge on the
    // block's, wide enough for its text, whole inside the page.
    QCOMPARE(check->parentWidget(), generate);
    QCOMPARE(check->geometry().top(), copy->geometry().top());
    QCOMPARE(check->height(), copy->height());
    QVERIFY(check->geometry().left() > copy->geometry().right());
    QCOMPARE(check->geometry().right(), block->geometry().right());
    QVERIFY2(check->sizeHint().width() <= check->width(), qPrintable(QString::number(check->sizeHint().width())));
    QVERIFY(QRect(0, 0, 480, 420).contains(check->geometry()));
    QCOMPARE(check->font(), copy->font());
    QVERIFY(check->isVisible());
    QVERIFY(check->visibleRegion().boundingRect() == check->rect());
    QCOMPARE(check->text(), QStringLiteral("Chec&k folder…"));
    QVERIFY(!check->accessibleDescription().isEmpty());

    // Reached by Tab after the strip's "Open page…", as the third of the
    // page commands (Save is off with no page open)...
    QVERIFY(!save->isVisible());
    open->setFocus(Qt::TabFocusReason);
    QTest::keyClick(open, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), check);
    // ...and by its mnemonic, which opens the window, not modal, over the main one.
    modern->setFocus();
    QTest::keyClick(Form1, Qt::Key_K, Qt::AltModifier);
    QTRY_VERIFY(window()->isVisible());
    QVERIFY(!window()->isModal());
    QCOMPARE(window()->parentWidget(), Form1);
    QVERIFY(QTest::qWaitForWindowActive(window()));
    // Wider than the test screen would like, it is fitted to it.
    const QRect screen = window()->screen()->availableGeometry();
    QVERIFY2(screen.contains(window()->frameGeometry()), qPrintable(QStringLiteral("%1,%2 %3x%4 on %5x%6").arg(
            window()->x()).arg(window()->y()).arg(window()->width()).arg(window()->height()).arg(
            screen.width()).arg(screen.height())));
    QCOMPARE(QApplication::focusWidget(), child<QWidget>(window(), "choosefolderbutton"));
    for (const char *name : {"pagetable", "findingslist", "progress", "siteaddressfield", "folderfield"})
        QVERIFY2(!child<QWidget>(window(), name)->accessibleName().isEmpty(), name);
    // What a screen reader reads of the summary is the summary.
    auto *summary = child<QLabel>(window(), "summary");
    QCOMPARE(QAccessible::queryAccessibleInterface(summary)->text(QAccessible::Name), summary->text());
    // Nothing to check again before a folder is chosen.
    QVERIFY(!child<QPushButton>(window(), "checkagainbutton")->isEnabled());
    QVERIFY(!child<QPushButton>(window(), "cancelbutton")->isEnabled());
}

void TestSiteCheckWindow::rowsAndFindingsOfTheFolderAppear()
{
    QVERIFY(checkAndWait(m_small->path()));
    QVERIFY(!window()->isRunning());
    QCOMPARE(model()->rowCount(), 4);
    // Pages relative to the folder, sorted by page at first.
    QCOMPARE(cell(0, Page), QStringLiteral("a.html"));
    QCOMPARE(cell(1, Page), QStringLiteral("b.htm"));
    QCOMPARE(cell(2, Page), QStringLiteral("index.html"));
    QCOMPARE(cell(3, Page), QDir::toNativeSeparators(QStringLiteral("sub/long.html")));

    const int a = rowOf(QStringLiteral("a.html"));
    const int b = rowOf(QStringLiteral("b.htm"));
    const int index = rowOf(QStringLiteral("index.html"));
    const int longTitle = rowOf(QDir::toNativeSeparators(QStringLiteral("sub/long.html")));
    QCOMPARE(cell(a, Title), QStringLiteral("Fixtures"));
    QCOMPARE(model()->index(a, TitleLength).data().toInt(), 8);
    QCOMPARE(cell(a, TitleCut), QStringLiteral("no"));
    QCOMPARE(cell(a, Description), QStringLiteral("Matches of the season."));
    QCOMPARE(model()->index(a, DescriptionLength).data().toInt(), 22);
    QCOMPARE(cell(b, Description), QStringLiteral("(none)"));
    QVERIFY(model()->index(b, DescriptionLength).data().toString().isEmpty());
    QCOMPARE(cell(b, Canonical), QStringLiteral("gone.html"));
    // Measured in the preview's face: past 600 px.
    QCOMPARE(cell(longTitle, TitleCut), QStringLiteral("yes"));
    QCOMPARE(cell(index, TitleCut), QStringLiteral("no"));
    QCOMPARE(model()->index(index, Warnings).data().toInt(), 1); // a relative canonical address
    QVERIFY(model()->index(b, Warnings).data().toInt() >= 3);

    // Screen readers tell the two length and cut columns apart.
    QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(table());
    QVERIFY(reader && reader->tableInterface());
    QStringList headers;
    for (int column : {TitleLength, TitleCut, DescriptionLength, DescriptionCut}) {
        QAccessibleInterface *header = reader->tableInterface()->cellAt(0, column)
                ? reader->tableInterface()->cellAt(0, column)->tableCellInterface()->columnHeaderCells().value(0)
                : nullptr;
        headers << (header ? header->text(QAccessible::Name) : QString());
        // Header cells come back unowned, as a screen reader's bridge gets
        // them; it hands them to Qt's cache by asking their id, and so do we.
        if (header)
            QAccessible::uniqueId(header);
    }
    QCOMPARE(headers, QStringList({QStringLiteral("Title length in characters"), QStringLiteral("Title cut in results"),
                                   QStringLiteral("Description length in characters"),
                                   QStringLiteral("Description cut in results")}));

    // The findings of the page chosen, with place, rule and source.
    selectRow(b);
    const QStringList rules = findingRules();
    for (const char *rule : {"title-duplicate", "description-missing", "canonical-missing-file"})
        QVERIFY2(rules.contains(QLatin1String(rule)), qPrintable(rules.join(QLatin1Char(' '))));
    auto *findings = child<QTreeWidget>(window(), "findingslist");
    QTreeWidgetItem *duplicate = findings->topLevelItem(rules.indexOf(QStringLiteral("title-duplicate")));
    QCOMPARE(duplicate->text(0), QStringLiteral("5:1"));
    QCOMPARE(duplicate->text(1), QStringLiteral("warning"));
    QVERIFY(duplicate->text(4).startsWith(QStringLiteral("https://")));
    // Chosen, the finding is shown whole with a link to its source.
    findings->setCurrentItem(duplicate);
    const QString whole = child<QLabel>(window(), "findingtext")->text();
    QVERIFY2(whole.startsWith(QStringLiteral("warning at 5:1: The title is the same on 1 other page: ")), qPrintable(whole));
    QVERIFY2(whole.endsWith(QStringLiteral("a.html. [title-duplicate]")), qPrintable(whole));
    QCOMPARE(child<LinkLabel>(window(), "findingsource")->address(), duplicate->text(4));
    // The other page of a finding across pages, under it, leads to its row.
    QCOMPARE(duplicate->childCount(), 1);
    QCOMPARE(duplicate->child(0)->text(2), QStringLiteral("also on a.html"));
    emit findings->itemActivated(duplicate->child(0), 0);
    QTRY_COMPARE(table()->currentIndex().row(), a);
    QVERIFY(findingRules().contains(QStringLiteral("title-duplicate")));
    QVERIFY(child<QLabel>(window(), "findingslabel")->text().contains(QStringLiteral("a.html")));

    // A canonical naming the page itself names no missing file.
    selectRow(index);
    QCOMPARE(findingRules(), QStringList{QStringLiteral("canonical-not-absolute")});
    selectRow(a);
    QCOMPARE(findingRules(), QStringList{QStringLiteral("title-duplicate")});

    const QString summary = window()->summaryText();
    QVERIFY2(summary.startsWith(QStringLiteral("4 pages checked: ")), qPrintable(summary));
    QVERIFY2(summary.contains(
                 QStringLiteral("%1 warnings").arg(window()->result().count(velloran::AdviceLevel::Warning))),
             qPrintable(summary));
}

void TestSiteCheckWindow::theSiteAddressChecksCanonicalAddressesUnderIt()
{
    writeFile(m_small->path() + "/index.html",
              page("Home of the club", "Where the club meets.", "https://example.org/moved.html"));
    QVERIFY(checkAndWait(m_small->path()));
    selectRow(rowOf(QStringLiteral("index.html")));
    QVERIFY(!findingRules().contains(QStringLiteral("canonical-missing-file")));

    // Typed, then Return in the field checks again.
    auto *address = child<QLineEdit>(window(), "siteaddressfield");
    address->setText(QStringLiteral("https://example.org/"));
    QSignalSpy finished(window(), &SiteCheckWindow::checkFinished);
    QTest::keyClick(address, Qt::Key_Return);
    QVERIFY(finished.wait(kRunMs));
    selectRow(rowOf(QStringLiteral("index.html")));
    QVERIFY(findingRules().contains(QStringLiteral("canonical-missing-file")));
}

void TestSiteCheckWindow::aFolderWithoutPagesSaysSo_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QString>("rule");
    QTest::newRow("no pages in it") << true << QString();
    QTest::newRow("gone before the run") << false << QStringLiteral("path-missing");
}

void TestSiteCheckWindow::aFolderWithoutPagesSaysSo()
{
    QFETCH(bool, exists);
    QFETCH(QString, rule);
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("notes.txt")), "no page");
    const QString folder = exists ? dir.path() : dir.filePath(QStringLiteral("gone"));
    QVERIFY(checkAndWait(folder));
    QCOMPARE(model()->rowCount(), 0);
    const QString summary = window()->summaryText();
    QVERIFY2(summary.startsWith(QStringLiteral("No .html or .htm pages under")), qPrintable(summary));
    // With no page to choose, the list holds what the listing found.
    QVERIFY(child<QLabel>(window(), "findingslabel")->text().contains(QStringLiteral("listing")));
    if (rule.isEmpty()) {
        QCOMPARE(findingRules(), QStringList{QString()});
    } else {
        QCOMPARE(findingRules(), QStringList{rule});
        QVERIFY2(summary.contains(QStringLiteral("1 path could not be listed")), qPrintable(summary));
    }
    // And the window takes the next folder.
    QVERIFY(checkAndWait(m_small->path()));
    QCOMPARE(model()->rowCount(), 4);
}

void TestSiteCheckWindow::lengthsAndCutsAreThePreviewsOwn_data()
{
    QTest::addColumn<QByteArray>("title");
    QTest::addColumn<QByteArray>("description");

    QTest::newRow("plain") << QByteArray("Fixtures") << QByteArray("Matches of the season.");
    // White space a result collapses, and characters made of several code points.
    QTest::newRow("white space runs") << QByteArray("  Golf \t  balls  ") << QByteArray("Balls\n\n  and   tees ");
    QTest::newRow("graphemes") << QByteArray("Cafe\xCC\x81 \xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9 "
                                             "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA")
                               << QByteArray("e\xCC\x81\xCC\x82 \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD");
    QTest::newRow("cut") << QByteArray("A title that goes on and on about the club, its grounds, its members and "
                                       "its history since the year it was founded")
                         << QByteArray("Words ").repeated(40);
}

void TestSiteCheckWindow::lengthsAndCutsAreThePreviewsOwn()
{
    // The folder check and the companion's preview measure a text alike:
    // the same length and the same cut for the same title and description.
    QFETCH(QByteArray, title);
    QFETCH(QByteArray, description);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    writeFile(dir.path() + "/p.html", page(title, description));
    QVERIFY(checkAndWait(dir.path()));
    QCOMPARE(model()->rowCount(), 1);

    SearchPreview preview;
    preview.setResult({}, title.toStdString(), description.toStdString());
    const auto cutText = [](bool cut) { return cut ? QStringLiteral("yes") : QStringLiteral("no"); };
    QCOMPARE(model()->index(0, TitleLength).data().toInt(), int(preview.titleFit().characters));
    QCOMPARE(cell(0, TitleCut), cutText(preview.titleFit().cut));
    QCOMPARE(model()->index(0, DescriptionLength).data().toInt(), int(preview.descriptionFit().characters));
    QCOMPARE(cell(0, DescriptionCut), cutText(preview.descriptionFit().cut));
}

void TestSiteCheckWindow::lengthColumnsSortAsNumbers_data()
{
    QTest::addColumn<int>("column");
    QTest::newRow("title length") << int(TitleLength);
    QTest::newRow("description length") << int(DescriptionLength);
}

void TestSiteCheckWindow::lengthColumnsSortAsNumbers()
{
    QFETCH(int, column);
    // 9, 10 and 100 characters: as text, "10" < "100" < "9".
    QTemporaryDir dir;
    for (int length : {100, 9, 10})
        writeFile(dir.filePath(QStringLiteral("p%1.html").arg(length)),
                  page(QByteArray(length, 'x'), QByteArray(length, 'y')));
    QVERIFY(checkAndWait(dir.path()));
    QCOMPARE(model()->rowCount(), 3);

    // Through the header, as a user sorts.
    QHeaderView *header = table()->horizontalHeader();
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    QList<int> shown;
    for (int row = 0; row < 3; ++row)
        shown << model()->index(row, column).data().toInt();
    const Qt::SortOrder order = header->sortIndicatorOrder();
    QCOMPARE(shown, order == Qt::AscendingOrder ? QList<int>({9, 10, 100}) : QList<int>({100, 10, 9}));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    shown.clear();
    for (int row = 0; row < 3; ++row)
        shown << model()->index(row, column).data().toInt();
    QCOMPARE(shown, order == Qt::AscendingOrder ? QList<int>({100, 10, 9}) : QList<int>({9, 10, 100}));
}

void TestSiteCheckWindow::rowsComeAsPagesAreRead()
{
    Form1->CheckFolderClick();
    QVERIFY(startLargeRun());
    QVERIFY(window()->isRunning());
    const int listed = model()->rowCount();
    QVERIFY(listed > 0 && listed < kLargePages);
    // A page chosen while the run goes on stays chosen when it ends.
    table()->setCurrentIndex(model()->index(listed - 1, Page));
    const QString chosen = cell(listed - 1, Page);
    QSignalSpy finished(window(), &SiteCheckWindow::checkFinished);
    QVERIFY(finished.wait(kLargeRunMs));
    QVERIFY(!window()->result().cancelled);
    QCOMPARE(model()->rowCount(), kLargePages);
    QCOMPARE(cell(table()->currentIndex().row(), Page), chosen);
    QVERIFY(child<QLabel>(window(), "findingslabel")->text().contains(chosen));
}

// The findings across pages come at the end to rows already shown: the
// table is not filled anew (which sorts every row again, seconds for a large
// site), and a reader scrolled down stays where they were.
void TestSiteCheckWindow::theRunsEndAddsItsFindingsToTheRowsInPlace()
{
    QTemporaryDir site;
    QVERIFY(site.isValid());
    writeLargeSite(site.path(), 3000);
    // The first page listed shares its title with one listed late.
    writeFile(site.filePath(QStringLiteral("d0/p0.html")), page("Page 2999", "About page 0."));
    Form1->CheckFolderClick();
    QSignalSpy finished(window(), &SiteCheckWindow::checkFinished);
    QVERIFY(window()->checkFolder(site.path()));
    QVERIFY(QTest::qWaitFor([&] { return model()->rowCount() > 300; }, kRunMs));
    QVERIFY(window()->isRunning());
    const QString first = QDir::toNativeSeparators(QStringLiteral("d0/p0.html"));
    QCOMPARE(model()->index(rowOf(first), Warnings).data().toInt(), 0);
    QScrollBar *bar = table()->verticalScrollBar();
    bar->setValue(200);
    QSignalSpy reset(model(), &QAbstractItemModel::modelReset);
    QVERIFY(finished.wait(kLargeRunMs));
    QVERIFY(!window()->result().cancelled);
    QCOMPARE(model()->rowCount(), 3000);
    QCOMPARE(bar->value(), 200);
    QCOMPARE(reset.count(), 0);
    QCOMPARE(model()->index(rowOf(first), Warnings).data().toInt(), 1);
    const QString said = model()->index(rowOf(first), Warnings).data(Qt::ToolTipRole).toString();
    QVERIFY2(said.startsWith(QStringLiteral("warning: ")), qPrintable(said));
}

void TestSiteCheckWindow::cancelStopsTheRunAndTheWindowStaysUsable()
{
    Form1->CheckFolderClick();
    QVERIFY(startLargeRun());
    QVERIFY(window()->isRunning());
    // The pages read so far are listed while the run goes on.
    QVERIFY(model()->rowCount() > 0);
    auto *cancel = child<QPushButton>(window(), "cancelbutton");
    QVERIFY(cancel->isEnabled());
    QVERIFY(!child<QPushButton>(window(), "choosefolderbutton")->isEnabled());
    // Another run waits for this one.
    QVERIFY(!window()->checkFolder(m_small->path()));

    QSignalSpy finished(window(), &SiteCheckWindow::checkFinished);
    QTest::mouseClick(cancel, Qt::LeftButton);
    QVERIFY(finished.wait(kRunMs));
    QCOMPARE(finished.first().first().toBool(), true);
    QVERIFY(!window()->isRunning());
    const velloran::TSiteCheck &result = window()->result();
    QVERIFY(result.cancelled);
    QCOMPARE(result.listing.pages.size(), std::size_t(kLargePages));
    QVERIFY(result.pages.size() < result.listing.pages.size());
    // The pages read so far are listed, and the summary says it was cut short.
    QCOMPARE(model()->rowCount(), int(result.pages.size()));
    QVERIFY2(window()->summaryText().startsWith(QStringLiteral("Cancelled")), qPrintable(window()->summaryText()));

    // Usable again: another folder is checked to its end.
    QVERIFY(child<QPushButton>(window(), "choosefolderbutton")->isEnabled());
    QVERIFY(!cancel->isEnabled());
    QVERIFY(checkAndWait(m_small->path()));
    QVERIFY(!window()->result().cancelled);
    QCOMPARE(model()->rowCount(), 4);
}

void TestSiteCheckWindow::closingDuringARunCancelsIt()
{
    Form1->CheckFolderClick();
    QVERIFY(startLargeRun());
    QSignalSpy finished(window(), &SiteCheckWindow::checkFinished);
    QVERIFY(window()->close());
    QVERIFY(!window()->isVisible());
    QVERIFY(finished.wait(kRunMs));
    QVERIFY(window()->result().cancelled);
    QVERIFY(window()->result().pages.size() < std::size_t(kLargePages));
    // Shown again, it holds what was read and checks anew.
    Form1->CheckFolderClick();
    QVERIFY(window()->isVisible());
    QVERIFY(checkAndWait(m_small->path()));
    QCOMPARE(model()->rowCount(), 4);

    // Escape closes it too, and cancels in the same way.
    QVERIFY(startLargeRun());
    QSignalSpy again(window(), &SiteCheckWindow::checkFinished);
    QTest::keyClick(table(), Qt::Key_Escape);
    QVERIFY(!window()->isVisible());
    QVERIFY(again.wait(kRunMs));
    QVERIFY(window()->result().cancelled);
}

void TestSiteCheckWindow::aRunCancelledAtOnceSaysSo()
{
    // Cancelled before the worker may even have begun: a cancelled run all
    // the same, and the window ready for the next.
    Form1->CheckFolderClick();
    QSignalSpy finished(window(), &SiteCheckWindow::checkFinished);
    QVERIFY(window()->checkFolder(m_large->path()));
    window()->cancel();
    QVERIFY(finished.wait(kRunMs));
    QCOMPARE(finished.first().first().toBool(), true);
    QVERIFY(window()->result().cancelled);
    QVERIFY(window()->result().pages.size() < std::size_t(kLargePages));
    QVERIFY2(window()->summaryText().startsWith(QStringLiteral("Cancelled")), qPrintable(window()->summaryText()));
    QVERIFY(checkAndWait(m_small->path()));
    QVERIFY(!window()->result().cancelled);
    QCOMPARE(model()->rowCount(), 4);
}

void TestSiteCheckWindow::destroyingTheWindowDuringARunWaitsForIt()
{
    Form1->CheckFolderClick();
    QVERIFY(startLargeRun());
    // With the main window, as when the program ends while a run goes on;
    // the run's posts must not reach a window that is gone.
    QPointer<SiteCheckWindow> gone = window();
    m_windows.close();
    QVERIFY(gone.isNull());
    QCoreApplication::processEvents();
    QVERIFY(m_windows.open());
    QVERIFY(!window()->isRunning());
    QVERIFY(window()->result().pages.empty());
}

void TestSiteCheckWindow::aRowOpensItsPage_data()
{
    QTest::addColumn<bool>("byKey");
    QTest::newRow("double click") << false;
    QTest::newRow("enter") << true;
}

void TestSiteCheckWindow::aRowOpensItsPage()
{
    QFETCH(bool, byKey);
    Form1->CheckFolderClick();
    QVERIFY(QTest::qWaitForWindowActive(window()));
    QVERIFY(checkAndWait(m_small->path()));
    // Sorted by title, so the row is not where the listing had it.
    table()->sortByColumn(Title, Qt::DescendingOrder);
    const int row = rowOf(QStringLiteral("a.html"));
    QVERIFY(row != 0);
    QSignalSpy asked(window(), &SiteCheckWindow::openPageRequested);
    const QModelIndex index = model()->index(row, Description);
    table()->scrollTo(index);
    if (byKey) {
        table()->setFocus();
        table()->setCurrentIndex(index);
        QTest::keyClick(table(), Qt::Key_Return);
    } else {
        // The press, release and second press of a real double click.
        const QPoint at = table()->visualRect(index).center();
        QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(table()->viewport(), Qt::LeftButton, {}, at);
    }
    QCOMPARE(asked.count(), 1);
    const QString path = QDir(m_small->path()).filePath(QStringLiteral("a.html"));
    QCOMPARE(asked.first().first().toString(), path);
    // Opened as "Open page…" opens it: the editors filled, the page window over the check.
    QVERIFY(Form1->isPageOpen());
    QTRY_VERIFY(Form1->pageWindow() && Form1->pageWindow()->isVisible());
    QCOMPARE(Form1->pageWindow()->sourceText(), QDir::toNativeSeparators(path));
    QCOMPARE(Form1->pageWindow()->parentWidget(), window());
    QCOMPARE(Form1->metaTagValues().descriptionfield, std::string("Matches of the season."));
    QVERIFY(child<QPushButton>(Form1, "SavePage")->isVisible());
    // The check is still there, with its rows.
    QCOMPARE(model()->rowCount(), 4);
}

void TestSiteCheckWindow::aRowAsksBeforeLeavingUnsavedChanges()
{
    Form1->CheckFolderClick();
    QVERIFY(checkAndWait(m_small->path()));
    const QString a = QDir(m_small->path()).filePath(QStringLiteral("a.html"));
    QVERIFY(Form1->openPage(a));
    auto *author = child<TextBox>(Form1, "authorfield");
    author->setText(QStringLiteral("unsaved"));
    for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
        QString question;
        QWidget *over = nullptr;
        when([] { return qobject_cast<QMessageBox *>(QApplication::activeModalWidget()) != nullptr; }, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            question = box->text();
            over = box->parentWidget();
            box->button(answer)->click();
        });
        const QModelIndex index = model()->index(rowOf(QStringLiteral("b.htm")), Page);
        emit table()->doubleClicked(index);
        // The box breaks long lines itself.
        QVERIFY2(question.simplified().contains(QStringLiteral("not saved")), qPrintable(question));
        QCOMPARE(over, window());
        QCOMPARE(Form1->pageWindow()->sourceText(),
                 QDir::toNativeSeparators(answer == QMessageBox::No ? a : QDir(m_small->path()).filePath("b.htm")));
        QCOMPARE(author->text(), answer == QMessageBox::No ? QStringLiteral("unsaved") : QString());
    }
}

// Alt+F is the folder button's; the findings' label names the page chosen,
// and a page named with "&" must not give it another key.
void TestSiteCheckWindow::noTwoControlsShareAnAltKey()
{
    QTemporaryDir site;
    QVERIFY(site.isValid());
    writeFile(site.path() + "/R&D.html", page("Research", "What we try."));
    QVERIFY(checkAndWait(site.path()));
    selectRow(rowOf(QStringLiteral("R&D.html")));
    const QString clash = MnemonicClash(window());
    QVERIFY2(clash.isEmpty(), qPrintable(clash));
    QCOMPARE(child<QLabel>(window(), "findingslabel")->text(), QStringLiteral("F&indings of R&&D.html:"));
}

QTEST_MAIN(TestSiteCheckWindow)
#include "tst_sitecheckwindow.moc"
