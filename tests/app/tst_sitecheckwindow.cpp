#include "appwindows.h"

#include "appsettings.h"
#include "sitereport.h"

#include "linklabel.h"
#include "pagecontrol.h"
#include "pagediffdialog.h"
#include "pagewindow.h"
#include "searchpreview.h"
#include "sitecheckwindow.h"
#include "textbox.h"

#include <QAbstractItemModel>
#include <QAccessible>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QStandardPaths>
#include <QUrl>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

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
    void aNameThatIsNotUtf8OpensAndSavesThatFile();
    void namesShownAlikeStayApart();
    void noTwoControlsShareAnAltKey();
    void exportWritesTheRowsShownAndTheWholeCheck();
    void exportFailsWithAReasonAndLeavesTheOldFile();
    void filterShowsPagesWithTheLevelAndRuleChosen_data();
    void filterShowsPagesWithTheLevelAndRuleChosen();
    void numbersInTextsSortAsNumbers_data();
    void numbersInTextsSortAsNumbers();
    void theLastFolderAndAddressAreRemembered();
    void aTypedPathIsCheckedOrRefused_data();
    void aTypedPathIsCheckedOrRefused();
    void aDroppedFolderOrPageIsChecked_data();
    void aDroppedFolderOrPageIsChecked();
    void aDropOnTheMainWindowOpensThePageOrChecksTheFolder_data();
    void aDropOnTheMainWindowOpensThePageOrChecksTheFolder();
    void tabLeavesTheListsAndArrowsMoveInThem_data();
    void tabLeavesTheListsAndArrowsMoveInThem();
    void itFitsTheScreenAndTheFont_data();
    void itFitsTheScreenAndTheFont();
    void screenReadersHearANameAtEveryStop();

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
    QStringList column(int c) const
    {
        QStringList cells;
        for (int row = 0; row < model()->rowCount(); ++row)
            cells << cell(row, c);
        return cells;
    }
    static QByteArray readAll(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // A drag from a file manager: enter, then drop, at the widget's centre.
    static bool dropPath(QWidget *on, const QString &path)
    {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        data.setText(QUrl::fromLocalFile(path).toString());
        const QPointF at = QPointF(on->rect().center());
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(on, &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent drop(at, Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(on, &drop);
        return drop.isAccepted();
    }

    WindowsPerTest m_windows;
    QFont m_font;
    std::unique_ptr<QTemporaryDir> m_small;
    std::unique_ptr<QTemporaryDir> m_large;
};

void TestSiteCheckWindow::initTestCase()
{
    // The choices a window remembers go to a settings file of the tests' own.
    QStandardPaths::setTestModeEnabled(true);
    m_font = QApplication::font();
    m_large = std::make_unique<QTemporaryDir>();
    QVERIFY(m_large->isValid());
    writeLargeSite(m_large->path(), kLargePages);
}

void TestSiteCheckWindow::init()
{
    velloran::AppSettings().remove(QStringLiteral("folderCheck"));
    QVERIFY(m_windows.open());
    m_small = std::make_unique<QTemporaryDir>();
    QVERIFY(m_small->isValid());
    writeSmallSite(m_small->path());
    child<PageControl>(Form1, "pagecontrol")->activatePage(child<QWidget>(Form1, "TabSheet12"));
}

void TestSiteCheckWindow::cleanup()
{
    m_windows.close();
    QApplication::setFont(m_font);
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

// A file name with a byte UTF-8 does not have (é in Latin-1) is shown with
// U+FFFD, but opened, saved and opened again by its own bytes: the shown
// name names no file.
void TestSiteCheckWindow::aNameThatIsNotUtf8OpensAndSavesThatFile()
{
    QTemporaryDir site;
    QVERIFY(site.isValid());
    const QByteArray folder = QFile::encodeName(site.path());
    const QByteArray name = "caf\xE9.html";
    const QByteArray file = folder + '/' + name;
    const auto writeRaw = [&file](const QByteArray &bytes) {
        const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const bool written = fd >= 0 && ::write(fd, bytes.constData(), std::size_t(bytes.size())) == bytes.size();
        if (fd >= 0)
            ::close(fd);
        return written;
    };
    const auto readRaw = [&file] {
        QFile in;
        if (!in.open(::open(file.constData(), O_RDONLY | O_CLOEXEC), QIODevice::ReadOnly, QFile::AutoCloseHandle))
            return QByteArray();
        return in.readAll();
    };
    const auto namesInFolder = [&folder] {
        QList<QByteArray> names;
        if (DIR *dir = ::opendir(folder.constData())) {
            while (const dirent *entry = ::readdir(dir)) {
                if (entry->d_name[0] != '.')
                    names << QByteArray(entry->d_name);
            }
            ::closedir(dir);
        }
        std::sort(names.begin(), names.end());
        return names;
    };
    QVERIFY(writeRaw(page("Caf\xC3\xA9", "Old words.")));
    Form1->CheckFolderClick();
    QVERIFY(QTest::qWaitForWindowActive(window()));
    QVERIFY(checkAndWait(site.path()));
    const int row = rowOf(QStringLiteral("caf\uFFFD.html"));
    QVERIFY2(row >= 0, qPrintable(cell(0, Page)));

    auto *description = child<TextBox>(Form1, "descriptionfield");
    const auto save = [] {
        when([] { return qobject_cast<PageDiffDialog *>(QApplication::activeModalWidget()) != nullptr; },
             [] {
                 auto *diff = qobject_cast<PageDiffDialog *>(QApplication::activeModalWidget());
                 for (QPushButton *button : diff->findChildren<QPushButton *>()) {
                     if (button->text() == QStringLiteral("&Save"))
                         button->click();
                 }
                 if (diff->isVisible())
                     diff->reject();
             });
        Form1->SavePageClick();
    };
    {
        // Any box that comes, until the page is saved, is a fault: it ends
        // here, before the question the second save asks.
        QSignalSpy asked(window(), &SiteCheckWindow::openPageRequested);
        MessageBoxWatch refused;
        refused.arm();
        table()->setFocus();
        selectRow(row);
        QTest::keyClick(table(), Qt::Key_Return);
        QCOMPARE(asked.count(), 1);
        QCOMPARE(asked.first().first().toByteArray(), file);
        QVERIFY2(refused.count == 0, qPrintable(refused.text));
        QVERIFY(Form1->isPageOpen());
        QCOMPARE(Form1->metaTagValues().descriptionfield, std::string("Old words."));
        QCOMPARE(Form1->pageWindow()->sourceText(), QDir::toNativeSeparators(site.path() + "/caf\uFFFD.html"));

        description->setText(QStringLiteral("New words."));
        save();
        QVERIFY2(refused.count == 0, qPrintable(refused.text));
        QCOMPARE(readRaw(), page("Caf\xC3\xA9", "New words."));
        // The page and its backup, and no file of the name as shown.
        QCOMPARE(namesInFolder(), (QList<QByteArray>{name, name + '~'}));
        QVERIFY(Form1->pageEdits().empty());
    }

    // Changed on disk, it is opened again from the same file.
    QVERIFY(writeRaw(page("Caf\xC3\xA9", "Their words.")));
    description->setText(QStringLiteral("Mine."));
    MessageBoxWatch afterwards;
    when([] { return qobject_cast<QMessageBox *>(QApplication::activeModalWidget()) != nullptr; },
         [&afterwards] {
             auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
             afterwards.arm();
             box->button(QMessageBox::Yes)->click();
         });
    save();
    QVERIFY2(afterwards.count == 0, qPrintable(afterwards.text));
    QCOMPARE(description->text(), QStringLiteral("Their words."));
    QCOMPARE(readRaw(), page("Caf\xC3\xA9", "Their words."));
    QCOMPARE(namesInFolder(), (QList<QByteArray>{name, name + '~'}));
}

// Two names that differ only in bytes UTF-8 does not have show alike; each
// row still stands for its own file, and "also on" leads to the other one.
void TestSiteCheckWindow::namesShownAlikeStayApart()
{
    QTemporaryDir site;
    QVERIFY(site.isValid());
    const QByteArray folder = QFile::encodeName(site.path());
    const QMap<QByteArray, QByteArray> descriptions{{folder + "/caf\xE8.html", "Page E8."},
                                                    {folder + "/caf\xE9.html", "Page E9."}};
    for (auto it = descriptions.begin(); it != descriptions.end(); ++it) {
        const QByteArray bytes = page("Caf\xC3\xA9", it.value());
        const int fd = ::open(it.key().constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        QVERIFY(fd >= 0);
        const bool written = ::write(fd, bytes.constData(), std::size_t(bytes.size())) == bytes.size();
        ::close(fd);
        QVERIFY(written);
    }
    Form1->CheckFolderClick();
    QVERIFY(QTest::qWaitForWindowActive(window()));
    QVERIFY(checkAndWait(site.path()));
    QCOMPARE(model()->rowCount(), 2);
    QCOMPARE(cell(0, Page), cell(1, Page));

    QSignalSpy asked(window(), &SiteCheckWindow::openPageRequested);
    table()->setFocus();
    selectRow(0);
    QTest::keyClick(table(), Qt::Key_Return);
    // The shared title's "also on" leads to the other row, not the first alike.
    auto *findings = child<QTreeWidget>(window(), "findingslist");
    QTreeWidgetItem *duplicate = findings->topLevelItem(findingRules().indexOf(QStringLiteral("title-duplicate")));
    QVERIFY(duplicate && duplicate->childCount() == 1);
    emit findings->itemActivated(duplicate->child(0), 0);
    QTRY_COMPARE(table()->currentIndex().row(), 1);
    QTest::keyClick(table(), Qt::Key_Return);

    QCOMPARE(asked.count(), 2);
    const QByteArray first = asked.at(0).first().toByteArray();
    const QByteArray second = asked.at(1).first().toByteArray();
    QVERIFY(descriptions.contains(first) && descriptions.contains(second));
    QVERIFY(first != second);
    QCOMPARE(Form1->metaTagValues().descriptionfield, descriptions.value(second).toStdString());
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

// CSV of the rows as the table shows them, JSON of the whole run, both
// from the printers velloran-check uses.
void TestSiteCheckWindow::exportWritesTheRowsShownAndTheWholeCheck()
{
    auto *exportButton = child<QPushButton>(window(), "exportbutton");
    QVERIFY(!exportButton->isEnabled());
    QVERIFY(checkAndWait(m_small->path()));
    QVERIFY(exportButton->isEnabled());
    // Shown otherwise than listed: b.htm before a.html.
    table()->sortByColumn(Page, Qt::DescendingOrder);
    window()->setFilter(QStringLiteral("warning"), QStringLiteral("title-duplicate"));
    QCOMPARE(column(Page), QStringList({"b.htm", "a.html"}));

    QTemporaryDir out;
    const QString csvPath = out.filePath(QStringLiteral("table.csv"));
    writeFile(csvPath, "an older export, longer than the new one will be" + QByteArray(4000, 'x'));
    QString error;
    QVERIFY2(window()->exportCsv(csvPath, &error), qPrintable(error));
    const QList<QByteArray> lines = readAll(csvPath).split('\n');
    QCOMPARE(lines.size(), 4); // the header, two rows, and the empty rest after the last CR LF
    QVERIFY(lines[0].startsWith("path,read,encoding,title,"));
    QVERIFY(lines[3].isEmpty());
    // The rows shown, in the order shown, paths whole.
    for (int row = 0; row < 2; ++row) {
        const QByteArray path = QFile::encodeName(model()->index(row, Page).data(Qt::UserRole + 2).toString());
        QVERIFY2(lines[row + 1].startsWith(path + ",yes,"), lines[row + 1].constData());
    }

    const QString jsonPath = out.filePath(QStringLiteral("check.json"));
    QVERIFY2(window()->exportJson(jsonPath, &error), qPrintable(error));
    std::string expected;
    velloran::WriteSiteJson(window()->result(), "velloran", [&](const std::string &piece) {
        expected += piece;
        return true;
    });
    QCOMPARE(readAll(jsonPath), QByteArray::fromStdString(expected));
    // The whole check, whatever the table shows.
    QCOMPARE(QJsonDocument::fromJson(readAll(jsonPath)).object().value("pages").toArray().size(), 4);
    // Nothing else was left in the folder.
    QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"check.json", "table.csv"}));

    // While a run goes on the export waits for it.
    QVERIFY(startLargeRun());
    QVERIFY(!exportButton->isEnabled());
    QVERIFY(!window()->exportJson(jsonPath, &error));
    QCOMPARE(readAll(jsonPath), QByteArray::fromStdString(expected));
    QSignalSpy finished(window(), &SiteCheckWindow::checkFinished);
    window()->cancel();
    QVERIFY(finished.wait(kRunMs));
}

void TestSiteCheckWindow::exportFailsWithAReasonAndLeavesTheOldFile()
{
    QVERIFY(checkAndWait(m_small->path()));
    QTemporaryDir out;
    QString error;
    QVERIFY(!window()->exportCsv(out.filePath(QStringLiteral("gone/table.csv")), &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!QFileInfo::exists(out.filePath(QStringLiteral("gone"))));
    // A folder where the file would go is not replaced.
    QVERIFY(QDir(out.path()).mkdir(QStringLiteral("taken.json")));
    error.clear();
    QVERIFY(!window()->exportJson(out.filePath(QStringLiteral("taken.json")), &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(QFileInfo(out.filePath(QStringLiteral("taken.json"))).isDir());
    QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void TestSiteCheckWindow::filterShowsPagesWithTheLevelAndRuleChosen_data()
{
    QTest::addColumn<QString>("level");
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QStringList>("pages");
    QTest::newRow("any") << QString() << QString()
                         << QStringList{"a.html", "b.htm", "index.html", QDir::toNativeSeparators("sub/long.html")};
    QTest::newRow("a rule") << QString() << QStringLiteral("title-duplicate") << QStringList{"a.html", "b.htm"};
    QTest::newRow("warnings of a rule") << QStringLiteral("warning") << QStringLiteral("canonical-missing-file")
                                        << QStringList{"b.htm"};
    QTest::newRow("notes of a warning's rule") << QStringLiteral("note") << QStringLiteral("title-duplicate")
                                               << QStringList{};
}

void TestSiteCheckWindow::filterShowsPagesWithTheLevelAndRuleChosen()
{
    QFETCH(QString, level);
    QFETCH(QString, rule);
    QFETCH(QStringList, pages);
    QVERIFY(checkAndWait(m_small->path()));
    auto *levels = child<QComboBox>(window(), "levelfilter");
    auto *rules = child<QComboBox>(window(), "rulefilter");
    QVERIFY(!levels->accessibleName().isEmpty());
    QVERIFY(!rules->accessibleName().isEmpty());
    // The rules offered are those the pages have, each once.
    QSet<QString> present;
    for (const velloran::TPageCheck &checked : window()->result().pages)
        for (const velloran::TSiteFinding &finding : checked.findings)
            present.insert(QString::fromStdString(finding.rule));
    QStringList offered;
    for (int i = 1; i < rules->count(); ++i)
        offered << rules->itemData(i).toString();
    QCOMPARE(QSet<QString>(offered.begin(), offered.end()), present);
    QCOMPARE(offered.size(), present.size());

    // Each reached by the Alt key of its label (no other control has it:
    // noTwoControlsShareAnAltKey).
    QMap<QWidget *, QKeySequence> keys;
    for (QLabel *label : window()->findChildren<QLabel *>())
        if (label->buddy())
            keys.insert(label->buddy(), QKeySequence::mnemonic(label->text()));
    QCOMPARE(keys.value(levels), QKeySequence(Qt::ALT | Qt::Key_W));
    QCOMPARE(keys.value(rules), QKeySequence(Qt::ALT | Qt::Key_R));
    levels->setCurrentIndex(levels->findData(level));
    rules->setCurrentIndex(rules->findData(rule));
    QCOMPARE(column(Page), pages);
    // The table says what the filter leaves out.
    auto *label = child<QLabel>(window(), "pageslabel");
    const QString filtered = QStringLiteral("&Pages (%1 of 4 shown):").arg(pages.size());
    QCOMPARE(label->text(), level.isEmpty() && rule.isEmpty() ? QStringLiteral("&Pages:") : filtered);
    // Back to all of them.
    levels->setCurrentIndex(0);
    rules->setCurrentIndex(0);
    QCOMPARE(model()->rowCount(), 4);
    QCOMPARE(label->text(), QStringLiteral("&Pages:"));
    // A new run keeps the choice, and the count follows the rows as they come.
    rules->setCurrentIndex(rules->findData(QStringLiteral("title-duplicate")));
    QVERIFY(checkAndWait(m_small->path()));
    QCOMPARE(rules->currentData().toString(), QStringLiteral("title-duplicate"));
    QCOMPARE(model()->rowCount(), 2);
    QCOMPARE(label->text(), QStringLiteral("&Pages (2 of 4 shown):"));
}

void TestSiteCheckWindow::numbersInTextsSortAsNumbers_data()
{
    QTest::addColumn<int>("column");
    QTest::newRow("page") << int(Page);
    QTest::newRow("title") << int(Title);
}

void TestSiteCheckWindow::numbersInTextsSortAsNumbers()
{
    QFETCH(int, column);
    QTemporaryDir dir;
    // Names and titles alike: "part10" after "Part9", whatever the case.
    for (const char *name : {"part10", "Part9", "part1", "part100", "part2"})
        writeFile(dir.filePath(QStringLiteral("%1.html").arg(QLatin1String(name))),
                  page(QByteArray(name) + " of the guide", "About it."));
    QVERIFY(checkAndWait(dir.path()));
    table()->sortByColumn(column, Qt::AscendingOrder);
    const QString suffix = column == Page ? QStringLiteral(".html") : QStringLiteral(" of the guide");
    QStringList expected;
    for (const char *name : {"part1", "part2", "Part9", "part10", "part100"})
        expected << QLatin1String(name) + suffix;
    QCOMPARE(this->column(column), expected);
    table()->sortByColumn(column, Qt::DescendingOrder);
    std::reverse(expected.begin(), expected.end());
    QCOMPARE(this->column(column), expected);
}

void TestSiteCheckWindow::theLastFolderAndAddressAreRemembered()
{
    window()->setSiteAddress(QStringLiteral("https://example.org/"));
    QVERIFY(checkAndWait(m_small->path()));
    // A window made afresh, as in the next run of the program.
    SiteCheckWindow next;
    QCOMPARE(child<QLineEdit>(&next, "folderfield")->text(), QDir::toNativeSeparators(m_small->path()));
    QCOMPARE(child<QLineEdit>(&next, "siteaddressfield")->text(), QStringLiteral("https://example.org/"));
    // Ready to check it again, and nothing run yet.
    QVERIFY(child<QPushButton>(&next, "checkagainbutton")->isEnabled());
    QVERIFY(!next.isRunning());
    QSignalSpy finished(&next, &SiteCheckWindow::checkFinished);
    child<QPushButton>(&next, "checkagainbutton")->click();
    QVERIFY(finished.wait(kRunMs));
    QCOMPARE(next.result().pages.size(), std::size_t(4));
}

void TestSiteCheckWindow::aTypedPathIsCheckedOrRefused_data()
{
    QTest::addColumn<QString>("relative"); // to the small site
    QTest::addColumn<QStringList>("pages"); // null when refused
    QTest::addColumn<QString>("said");
    QTest::newRow("a folder") << QStringLiteral("sub") << QStringList{"long.html"} << QString();
    QTest::newRow("a page") << QStringLiteral("a.html") << QStringList{"a.html"} << QString();
    QTest::newRow("a page by another name") << QStringLiteral("notes.txt") << QStringList{"notes.txt"} << QString();
    QTest::newRow("missing") << QStringLiteral("gone") << QStringList() << QStringLiteral("does not exist");
    QTest::newRow("not a file") << QStringLiteral("/dev/null") << QStringList()
                                << QStringLiteral("neither a folder nor a file");
}

void TestSiteCheckWindow::aTypedPathIsCheckedOrRefused()
{
    QFETCH(QString, relative);
    QFETCH(QStringList, pages);
    QFETCH(QString, said);
    QVERIFY(checkAndWait(m_small->path()));
    const QString path = QDir(m_small->path()).filePath(relative);
    auto *field = child<QLineEdit>(window(), "folderfield");
    QVERIFY(!field->isReadOnly());
    field->selectAll();
    QTest::keyClicks(field, QDir::toNativeSeparators(path));
    QSignalSpy finished(window(), &SiteCheckWindow::checkFinished);
    QTest::keyClick(field, Qt::Key_Return);
    if (said.isEmpty()) {
        QVERIFY(finished.count() == 1 || finished.wait(kRunMs));
        QCOMPARE(column(Page), pages);
        QCOMPARE(window()->folder(), QDir::cleanPath(path));
    } else {
        QVERIFY(!window()->isRunning());
        QVERIFY2(window()->summaryText().contains(said), qPrintable(window()->summaryText()));
        QVERIFY(window()->summaryText().contains(QDir::toNativeSeparators(path)));
        // The last run stays as it was.
        QCOMPARE(model()->rowCount(), 4);
        QCOMPARE(window()->folder(), m_small->path());
    }
}

void TestSiteCheckWindow::aDroppedFolderOrPageIsChecked_data()
{
    QTest::addColumn<QString>("relative");
    QTest::addColumn<int>("rows");
    QTest::newRow("folder") << QString() << 4;
    QTest::newRow("page") << QStringLiteral("b.htm") << 1;
}

void TestSiteCheckWindow::aDroppedFolderOrPageIsChecked()
{
    QFETCH(QString, relative);
    QFETCH(int, rows);
    const QString path = relative.isEmpty() ? m_small->path() : QDir(m_small->path()).filePath(relative);
    Form1->CheckFolderClick();
    QSignalSpy finished(window(), &SiteCheckWindow::checkFinished);
    // Over the table, as over anywhere in the window.
    QVERIFY(dropPath(table()->viewport(), path));
    QVERIFY(finished.wait(kRunMs));
    QCOMPARE(model()->rowCount(), rows);
    QCOMPARE(child<QLineEdit>(window(), "folderfield")->text(), QDir::toNativeSeparators(path));
    // Over the folder field too; text is no path to drop.
    QVERIFY(dropPath(child<QLineEdit>(window(), "folderfield"), path));
    QVERIFY(finished.wait(kRunMs));
    QMimeData text;
    text.setText(QStringLiteral("not a path"));
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, {});
    QApplication::sendEvent(window(), &enter);
    QVERIFY(!enter.isAccepted());
    // Nor while a run goes on.
    QVERIFY(startLargeRun());
    QVERIFY(!dropPath(window(), path));
    window()->cancel();
    QVERIFY(finished.wait(kRunMs));
}

void TestSiteCheckWindow::aDropOnTheMainWindowOpensThePageOrChecksTheFolder_data()
{
    QTest::addColumn<QString>("relative");
    QTest::newRow("folder") << QString();
    QTest::newRow("page") << QStringLiteral("a.html");
    QTest::newRow("missing") << QStringLiteral("gone.html");
}

void TestSiteCheckWindow::aDropOnTheMainWindowOpensThePageOrChecksTheFolder()
{
    QFETCH(QString, relative);
    const QString path = relative.isEmpty() ? m_small->path() : QDir(m_small->path()).filePath(relative);
    QVERIFY(showActive(Form1));
    const bool missing = !QFileInfo::exists(path);
    QString said;
    if (missing) {
        when([] { return qobject_cast<QMessageBox *>(QApplication::activeModalWidget()) != nullptr; }, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            said = box->text();
            box->accept();
        });
    }
    // Onto the page area, away from any text box.
    QVERIFY(dropPath(child<QWidget>(Form1, "TabSheet12"), path));
    if (missing) {
        QTRY_VERIFY(!said.isEmpty());
        // The box breaks long lines itself.
        said = said.simplified();
        QVERIFY2(said.contains(QStringLiteral("does not exist")), qPrintable(said));
        QVERIFY(said.contains(QDir::toNativeSeparators(path)));
        QVERIFY(!Form1->isPageOpen());
        QVERIFY(!Form1->findChild<SiteCheckWindow *>());
    } else if (relative.isEmpty()) {
        QTRY_VERIFY(Form1->findChild<SiteCheckWindow *>() && window()->isVisible());
        QTRY_VERIFY(!window()->isRunning() && window()->result().pages.size() == 4);
        QCOMPARE(window()->folder(), m_small->path());
    } else {
        QTRY_VERIFY(Form1->isPageOpen());
        QTRY_VERIFY(Form1->pageWindow() && Form1->pageWindow()->isVisible());
        QCOMPARE(Form1->pageWindow()->sourceText(), QDir::toNativeSeparators(path));
        QCOMPARE(Form1->metaTagValues().descriptionfield, std::string("Matches of the season."));
    }
}

void TestSiteCheckWindow::tabLeavesTheListsAndArrowsMoveInThem_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("to");
    QTest::newRow("Tab from the pages") << "pagetable" << int(Qt::Key_Tab) << 0 << "findingslist";
    // Back from the pages: the table's filter row and export stand above it.
    QTest::newRow("Shift+Tab from the pages") << "pagetable" << int(Qt::Key_Backtab) << int(Qt::ShiftModifier)
                                              << "exportbutton";
    QTest::newRow("Ctrl+Tab from the pages") << "pagetable" << int(Qt::Key_Tab) << int(Qt::ControlModifier)
                                             << "findingslist";
    QTest::newRow("Ctrl+Shift+Tab from the pages")
            << "pagetable" << int(Qt::Key_Backtab) << int(Qt::ControlModifier | Qt::ShiftModifier) << "exportbutton";
    QTest::newRow("Tab from the findings") << "findingslist" << int(Qt::Key_Tab) << 0 << "findingsource";
    QTest::newRow("Shift+Tab from the findings") << "findingslist" << int(Qt::Key_Backtab) << int(Qt::ShiftModifier)
                                                 << "pagetable";
    QTest::newRow("Ctrl+Tab from the findings") << "findingslist" << int(Qt::Key_Tab) << int(Qt::ControlModifier)
                                                << "findingsource";
}

void TestSiteCheckWindow::tabLeavesTheListsAndArrowsMoveInThem()
{
    QFETCH(QString, from);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, to);
    Form1->CheckFolderClick();
    QVERIFY(QTest::qWaitForWindowActive(window()));
    QVERIFY(checkAndWait(m_small->path()));
    selectRow(rowOf(QStringLiteral("b.htm")));
    auto *list = child<QAbstractItemView>(window(), qPrintable(from));
    list->setFocus(Qt::TabFocusReason);
    QCOMPARE(QApplication::focusWidget(), list);
    // The arrows move between the cells and rows, and the focus stays.
    const QModelIndex before = list->currentIndex();
    QVERIFY(before.isValid());
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(QApplication::focusWidget(), list);
    QCOMPARE(list->currentIndex().row(), before.row() + 1);
    if (list == table()) {
        QTest::keyClick(list, Qt::Key_Right);
        QCOMPARE(list->currentIndex().column(), before.column() + 1);
    }
    // Tab goes on to the next control, Shift+Tab back to the one before.
    const QModelIndex at = list->currentIndex();
    QTest::keyClick(list, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QVERIFY(QApplication::focusWidget());
    QCOMPARE(QApplication::focusWidget()->objectName(), to);
    QCOMPARE(list->currentIndex(), at);
}

void TestSiteCheckWindow::itFitsTheScreenAndTheFont_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<qreal>("scale");
    for (const QSize screen : {QSize(800, 600), QSize(1024, 768), QSize(1366, 768)}) {
        for (const qreal scale : {1.0, 1.5}) {
            const QByteArray name = QByteArray::number(screen.width()) + 'x' + QByteArray::number(screen.height())
                                    + ", font at " + QByteArray::number(scale) + "x";
            QTest::newRow(name.constData()) << screen << scale;
        }
    }
}

void TestSiteCheckWindow::itFitsTheScreenAndTheFont()
{
    QFETCH(QSize, screen);
    QFETCH(qreal, scale);
    // The windows made anew in the larger font, as at a start with it.
    QFont font = m_font;
    if (font.pixelSize() > 0)
        font.setPixelSize(qRound(font.pixelSize() * scale));
    else
        font.setPointSizeF(font.pointSizeF() * scale);
    QApplication::setFont(font);
    QVERIFY(m_windows.open());
    Form1->CheckFolderClick();
    QVERIFY(QTest::qWaitForWindowExposed(window()));
    // The window as the screen leaves it: what is left under a title bar
    // and a panel. The pages and findings come once it is shown.
    const QSize room = screen - QSize(0, 64);
    window()->resize(room);
    QCoreApplication::processEvents();
    QVERIFY(checkAndWait(m_small->path()));
    selectRow(rowOf(QStringLiteral("b.htm")));
    // Its longest finding, shown whole on more than one line below the list.
    auto *findings = child<QTreeWidget>(window(), "findingslist");
    QTreeWidgetItem *longest = findings->topLevelItem(0);
    for (int i = 0; i < findings->topLevelItemCount(); ++i) {
        if (findings->topLevelItem(i)->text(2).size() > longest->text(2).size())
            longest = findings->topLevelItem(i);
    }
    findings->setCurrentItem(longest);
    QCoreApplication::processEvents();
    QVERIFY2(window()->width() <= room.width() && window()->height() <= room.height(),
             qPrintable(QStringLiteral("%1x%2 in %3x%4")
                                .arg(window()->width())
                                .arg(window()->height())
                                .arg(room.width())
                                .arg(room.height())));
    // Where the screen has room, nothing scrolls.
    auto *scroll = child<QScrollArea>(window(), "contentscroll");
    if (scale == 1.0 && screen.height() >= 768)
        QVERIFY(!scroll->verticalScrollBar()->isVisible());
    QVERIFY(!scroll->horizontalScrollBar()->isVisible());
    // Every control, scrolled into view where the window scrolls, whole
    // inside the window and its own part of it, big enough for its text;
    // the lists show more than a row.
    const QRect inside = window()->rect();
    for (QWidget *control : window()->findChildren<QWidget *>()) {
        if (!control->isVisibleTo(window()) || control->window() != window()
            || !(qobject_cast<QAbstractButton *>(control) || qobject_cast<QLineEdit *>(control)
                 || qobject_cast<QLabel *>(control) || qobject_cast<QProgressBar *>(control)
                 || qobject_cast<QAbstractItemView *>(control) || qobject_cast<LinkLabel *>(control)))
            continue;
        // The clear button shows inside its field, the header inside its table.
        if (qobject_cast<QToolButton *>(control) || qobject_cast<QHeaderView *>(control))
            continue;
        const QString what = control->objectName().isEmpty() ? QString::fromLatin1(control->metaObject()->className())
                                                              : control->objectName();
        if (scroll->widget()->isAncestorOf(control)) {
            const QPoint middle = control->mapTo(scroll->widget(), control->rect().center());
            scroll->ensureVisible(middle.x(), middle.y(), control->width() / 2 + 1, control->height() / 2 + 1);
            QCoreApplication::processEvents();
        }
        const QRect placed(control->mapTo(window(), QPoint(0, 0)), control->size());
        QVERIFY2(inside.contains(placed), qPrintable(what));
        QVERIFY2(control->visibleRegion().boundingRect() == control->rect(), qPrintable(what));
        if (auto *label = qobject_cast<QLabel *>(control); label && !label->wordWrap())
            QVERIFY2(control->width() >= control->sizeHint().width(), qPrintable(what));
        if (qobject_cast<QAbstractButton *>(control)) {
            QVERIFY2(control->width() >= control->sizeHint().width(), qPrintable(what));
            QVERIFY2(control->height() >= control->sizeHint().height(), qPrintable(what));
        }
        if (qobject_cast<QLineEdit *>(control) || qobject_cast<QProgressBar *>(control))
            QVERIFY2(control->height() >= control->sizeHint().height(), qPrintable(what));
        if (auto *label = qobject_cast<QLabel *>(control); label && label->wordWrap())
            QVERIFY2(control->height() >= label->heightForWidth(label->width()), qPrintable(what));
        if (auto *list = qobject_cast<QAbstractItemView *>(control))
            QVERIFY2(list->viewport()->height() >= 2 * list->sizeHintForRow(0), qPrintable(what));
    }
    // The focus brings the lists into view; Close is always in view.
    for (const char *name : {"findingslist", "pagetable"}) {
        auto *list = child<QWidget>(window(), name);
        list->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        const QRect seen(scroll->viewport()->mapTo(window(), QPoint(0, 0)), scroll->viewport()->size());
        QVERIFY2(seen.intersects(QRect(list->mapTo(window(), QPoint(0, 0)), list->size())), name);
    }
    auto *close = window()->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Close);
    QVERIFY(close->isVisible());
    QCOMPARE(close->visibleRegion().boundingRect(), close->rect());
    QVERIFY(inside.contains(QRect(close->mapTo(window(), QPoint(0, 0)), close->size())));
    QTest::mouseClick(close, Qt::LeftButton);
    QVERIFY(!window()->isVisible());
}

// Every stop of Tab through the window is read with a name, and so is the
// row of the findings a screen reader is told of, where Place says nothing.
void TestSiteCheckWindow::screenReadersHearANameAtEveryStop()
{
    Form1->CheckFolderClick();
    QVERIFY(QTest::qWaitForWindowActive(window()));
    auto *clear = child<QLineEdit>(window(), "siteaddressfield")->findChild<QToolButton *>();
    QVERIFY(clear);
    QCOMPARE(QAccessible::queryAccessibleInterface(clear)->text(QAccessible::Name),
             QStringLiteral("Clear the site address"));

    for (const bool withPages : {false, true}) {
        if (withPages) {
            QVERIFY(checkAndWait(m_small->path()));
            selectRow(rowOf(QStringLiteral("b.htm")));
        }
        QWidget *first = QApplication::focusWidget();
        QVERIFY(first);
        QStringList stops;
        QWidget *at = first;
        do {
            QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(at);
            QVERIFY(reader);
            const QString name = reader->text(QAccessible::Name);
            stops << QStringLiteral("%1 \"%2\"").arg(at->objectName(), name);
            QVERIFY2(!name.trimmed().isEmpty(), qPrintable(stops.join(QStringLiteral(", "))));
            QTest::keyClick(at, Qt::Key_Tab);
            at = QApplication::focusWidget();
            QVERIFY(at);
        } while (at != first && stops.size() < 40);
        QCOMPARE(at, first);
    }

    // The current row of the findings is read by its first cell: every row,
    // "also on" and "None" too, has a name there.
    auto *findings = child<QTreeWidget>(window(), "findingslist");
    QAccessibleInterface *tree = QAccessible::queryAccessibleInterface(findings);
    QVERIFY(tree && tree->tableInterface());
    int alsoOn = 0;
    for (QTreeWidgetItemIterator it(findings); *it; ++it) {
        findings->setCurrentItem(*it);
        QAccessibleInterface *focused = tree->focusChild();
        QVERIFY(focused);
        const QString name = focused->text(QAccessible::Name);
        QVERIFY2(!name.isEmpty(), qPrintable((*it)->text(2)));
        if ((*it)->parent()) {
            QCOMPARE(name, (*it)->text(2));
            ++alsoOn;
        }
    }
    QVERIFY(alsoOn > 0);
    selectRow(rowOf(QStringLiteral("index.html")));
    findings->setCurrentItem(nullptr);
    QTemporaryDir empty;
    QVERIFY(checkAndWait(empty.path()));
    QCOMPARE(findings->topLevelItemCount(), 1);
    findings->setCurrentItem(findings->topLevelItem(0));
    QVERIFY(tree->focusChild());
    QCOMPARE(tree->focusChild()->text(QAccessible::Name), QStringLiteral("None"));
}

QTEST_MAIN(TestSiteCheckWindow)
#include "tst_sitecheckwindow.moc"
