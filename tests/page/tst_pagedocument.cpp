#include "pagedocument.h"

#include "testfiles.h"

#include <QtTest>

#include <utility>

using namespace velloran;

Q_DECLARE_METATYPE(PageSaveKind)
Q_DECLARE_METATYPE(PageSaveProblem)

namespace {

const char kPage[] = "<html><head>\n"
                     "<meta charset=\"utf-8\">\n"
                     "<title>Golf</title>\n"
                     "<meta name=\"description\" content=\"Balls\">\n"
                     "</head><body></body></html>\n";

// The tags the editors stand for, as far as these cases need them.
TPageTags tagsOf(const std::string &title, const std::string &description)
{
    TPageTags tags;
    if (!title.empty())
        tags.tags.push_back({{PageTagKind::Title, ""}, title});
    if (!description.empty())
        tags.tags.push_back({{PageTagKind::MetaName, "description"}, description});
    return tags;
}

// What the editors show once filled from the page.
TPageTags tagsRead(const PageDocument &page)
{
    const TPageElement *title = page.read().find({PageTagKind::Title, ""});
    const TPageElement *description = page.read().find({PageTagKind::MetaName, "description"});
    return tagsOf(title ? title->value : std::string(), description ? description->value : std::string());
}

std::string nameOf(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

std::unique_ptr<PageDocument> open(const QString &path)
{
    TPageFile file;
    std::unique_ptr<PageDocument> page = PageDocument::OpenFile(nameOf(path), file);
    if (page)
        page->setTagsAsRead(tagsRead(*page));
    return page;
}

} // namespace

class TestPageDocument : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void aSaveIsPreparedFromTheEdits_data();
    void aSaveIsPreparedFromTheEdits();
    void aSaveMovesTheDocumentOn();
    void aFileChangedOnDiskIsNotOverwritten();
    void aFileThatCannotBeReadGivesNoDocument();
    void aRefusedPageLeavesNothingToSaveTo();
    void aStatefulEncodingIsReadButNotWritten();
    void anotherEncodingReadsTheSameBytes();
    void pageSourceFromTheClipboardHasNoFile();
    void aGuessedEncodingIsSaidBeforeSaving();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
};

void TestPageDocument::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_path = m_dir->filePath(QStringLiteral("page.html"));
    QVERIFY(writeFile(m_path, kPage));
}

void TestPageDocument::aSaveIsPreparedFromTheEdits_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("description");
    QTest::addColumn<PageSaveKind>("kind");
    QTest::addColumn<QByteArray>("saved");

    const QByteArray page(kPage);
    QTest::newRow("no edit") << "Golf" << "Balls" << PageSaveKind::NothingToChange << QByteArray();
    QTest::newRow("new description")
        << "Golf" << "Balls & tees" << PageSaveKind::Ready
        << QByteArray(page).replace("content=\"Balls\"", "content=\"Balls &amp; tees\"");
    QTest::newRow("new title") << "Golf balls" << "Balls" << PageSaveKind::Ready
                               << QByteArray(page).replace("<title>Golf</title>", "<title>Golf balls</title>");
    QTest::newRow("description emptied")
        << "Golf" << "" << PageSaveKind::Ready
        << QByteArray(page).replace("<meta name=\"description\" content=\"Balls\">\n", "");
    // The character set is read only; a title's control character no page can hold.
    QTest::newRow("unspliceable") << QString::fromUtf8("Golf\x01") << "Balls" << PageSaveKind::CannotSplice
                                  << QByteArray();
}

void TestPageDocument::aSaveIsPreparedFromTheEdits()
{
    QFETCH(QString, title);
    QFETCH(QString, description);
    QFETCH(PageSaveKind, kind);
    QFETCH(QByteArray, saved);

    std::unique_ptr<PageDocument> page = open(m_path);
    QVERIFY(page);
    QVERIFY(page->isReadable());
    const TPageTags now = tagsOf(title.toStdString(), description.toStdString());
    const TPageSavePlan plan = page->prepareSave(now);
    QCOMPARE(plan.kind, kind);
    if (kind != PageSaveKind::Ready) {
        QVERIFY(plan.bytes.empty());
        QVERIFY(plan.diff.empty());
        if (kind == PageSaveKind::CannotSplice)
            QVERIFY(!plan.problem.empty());
        // A plan that is not Ready writes nothing.
        QVERIFY(!page->saveToFile(plan, now).ok());
        QCOMPARE(readFile(m_path), QByteArray(kPage));
        return;
    }
    QCOMPARE(QByteArray::fromStdString(plan.bytes), saved);
    // The diff shows the text as read against the text to be written.
    bool removed = false, added = false;
    for (const TDiffLine &line : plan.diff) {
        removed = removed || line.mark == DiffMark::Removed;
        added = added || line.mark == DiffMark::Added;
    }
    QVERIFY(removed);
    QVERIFY(added || description.isEmpty());
    // Preparing wrote nothing.
    QCOMPARE(readFile(m_path), QByteArray(kPage));

    const TPageSave save = page->saveToFile(plan, now);
    QVERIFY2(save.ok(), save.reason.c_str());
    QCOMPARE(readFile(m_path), saved);
    QCOMPARE(QByteArray::fromStdString(page->bytes()), saved);
    // The page as written, and nothing more to change.
    QCOMPARE(page->prepareSave(now).kind, PageSaveKind::NothingToChange);
}

void TestPageDocument::aSaveMovesTheDocumentOn()
{
    std::unique_ptr<PageDocument> page = open(m_path);
    QVERIFY(page);
    const TPageFileStamp opened = page->stamp();

    const TPageTags first = tagsOf("Golf", "Tees");
    const TPageSavePlan firstPlan = page->prepareSave(first);
    QCOMPARE(firstPlan.kind, PageSaveKind::Ready);
    QVERIFY(page->saveToFile(firstPlan, first).ok());
    // The stamp is the file's as written, the read is of the new bytes, the
    // tags as read are those saved.
    QVERIFY(!(page->stamp() == opened));
    QCOMPARE(page->stamp(), StampPageFile(nameOf(m_path)));
    QVERIFY(!page->changedOnDisk());
    QCOMPARE(page->read().find({PageTagKind::MetaName, "description"})->value, std::string("Tees"));
    QVERIFY(page->editsTo(first).empty());

    // The next save is checked against the new stamp, so it goes through.
    const TPageTags second = tagsOf("Golf", "Clubs");
    const TPageSavePlan secondPlan = page->prepareSave(second);
    QCOMPARE(secondPlan.kind, PageSaveKind::Ready);
    // A plan made before the last save would undo it: refused.
    QCOMPARE(page->saveToFile(firstPlan, first).problem, PageSaveProblem::ChangedOnDisk);
    QVERIFY(page->saveToFile(secondPlan, second).ok());
    QCOMPARE(readFile(m_path), QByteArray(kPage).replace("content=\"Balls\"", "content=\"Clubs\""));
}

void TestPageDocument::aFileChangedOnDiskIsNotOverwritten()
{
    std::unique_ptr<PageDocument> page = open(m_path);
    QVERIFY(page);
    QVERIFY(!page->changedOnDisk());
    const QByteArray theirs = QByteArray(kPage).replace("Golf", "Tennis");
    QVERIFY(writeFile(m_path, theirs));
    QVERIFY(page->changedOnDisk());

    const TPageTags now = tagsOf("Golf", "Tees");
    const TPageSavePlan plan = page->prepareSave(now);
    QCOMPARE(plan.kind, PageSaveKind::Ready);
    QCOMPARE(page->saveToFile(plan, now).problem, PageSaveProblem::ChangedOnDisk);
    QCOMPARE(readFile(m_path), theirs);
    // The document stays the page as read, its edits still to be made.
    QCOMPARE(QByteArray::fromStdString(page->bytes()), QByteArray(kPage));
    QCOMPARE(page->editsTo(now).size(), std::size_t(1));

    // Opened again, it is the page as it is now.
    std::unique_ptr<PageDocument> again = open(m_path);
    QVERIFY(again);
    QCOMPARE(again->read().find({PageTagKind::Title, ""})->value, std::string("Tennis"));
    QVERIFY(!again->changedOnDisk());
}

void TestPageDocument::aFileThatCannotBeReadGivesNoDocument()
{
    TPageFile file;
    QVERIFY(!PageDocument::OpenFile(nameOf(m_dir->filePath(QStringLiteral("missing.html"))), file));
    QCOMPARE(file.problem, PageFileProblem::NotFound);
    QVERIFY(!PageDocument::OpenFile(nameOf(m_dir->path()), file));
    QCOMPARE(file.problem, PageFileProblem::NotAFile);
}

void TestPageDocument::aRefusedPageLeavesNothingToSaveTo()
{
    // A label browsers read as "replacement": they show nothing of the page.
    const QByteArray refused("<html><head><meta charset=hz-gb-2312><title>\xF0\xF2</title></head></html>\n");
    QVERIFY(writeFile(m_path, refused));
    std::unique_ptr<PageDocument> page = open(m_path);
    QVERIFY(page);
    QVERIFY(!page->isReadable());
    QCOMPARE(page->encoding().problem, std::string("unsupported encoding hz-gb-2312 (browsers read it as nothing)"));
    const TPageTags now = tagsOf("Golf", "Balls");
    QVERIFY(page->editsTo(now).empty());
    const TPageSavePlan plan = page->prepareSave(now);
    QCOMPARE(plan.kind, PageSaveKind::NothingToSaveTo);
    QVERIFY(!page->saveToFile(plan, now).ok());
    QVERIFY(!page->takeSaved(plan, now));
    QCOMPARE(readFile(m_path), refused);
}

// ISO-2022-JP shifts between character sets: it is read as browsers read
// it, but a value spliced in could land where the page has shifted away
// from ASCII, so a save is refused with its reason and nothing is written.
void TestPageDocument::aStatefulEncodingIsReadButNotWritten()
{
    const QByteArray page("<html><head><meta charset=iso-2022-jp><title>\x1B$B$3$s\x1B(B</title></head></html>\n");
    QVERIFY(writeFile(m_path, page));
    std::unique_ptr<PageDocument> document = open(m_path);
    QVERIFY(document);
    QVERIFY(document->isReadable());
    QCOMPARE(tagsRead(*document).tags.front().second, std::string("\xE3\x81\x93\xE3\x82\x93"));
    const TPageSavePlan plan = document->prepareSave(tagsOf("Golf", ""));
    QCOMPARE(plan.kind, PageSaveKind::CannotSplice);
    QVERIFY(!plan.problem.empty());
    QVERIFY(!document->saveToFile(plan, tagsOf("Golf", "")).ok());
    QCOMPARE(readFile(m_path), page);
}

void TestPageDocument::anotherEncodingReadsTheSameBytes()
{
    // windows-1251 bytes read as the declared windows-1252 show the wrong letters.
    const QByteArray bytes("<html><head><meta charset=\"windows-1252\"><title>\xC3\xEE\xEB\xFC\xF4</title>"
                           "</head></html>\n");
    QVERIFY(writeFile(m_path, bytes));
    std::unique_ptr<PageDocument> page = open(m_path);
    QVERIFY(page);
    QCOMPARE(page->encoding().encoding, PageEncoding::Windows1252);

    std::unique_ptr<PageDocument> chosen = page->readAs(PageEncoding::Windows1251);
    chosen->setTagsAsRead(tagsRead(*chosen));
    QCOMPARE(chosen->encoding().rule, EncodingRule::Chosen);
    QCOMPARE(chosen->read().find({PageTagKind::Title, ""})->value, std::string("\u0413\u043E\u043B\u044C\u0444"));
    QCOMPARE(chosen->bytes(), page->bytes());
    QCOMPARE(chosen->stamp(), page->stamp());
    QCOMPARE(chosen->path(), page->path());

    // Saved as the page declares it will be read (windows-1252, which has no
    // Cyrillic: references), and read in the chosen encoding again afterwards,
    // the title's bytes as they were.
    const TPageTags now = tagsOf("\u0413\u043E\u043B\u044C\u0444", "\u041C\u044F\u0447");
    const TPageSavePlan plan = chosen->prepareSave(now);
    QCOMPARE(plan.kind, PageSaveKind::Ready);
    QVERIFY(chosen->saveToFile(plan, now).ok());
    const QByteArray written = readFile(m_path);
    QVERIFY2(written.contains("content=\"&#1052;&#1103;&#1095;\""), written.toPercentEncoding().constData());
    QVERIFY(written.contains("<title>\xC3\xEE\xEB\xFC\xF4</title>"));
    QCOMPARE(chosen->read().find({PageTagKind::MetaName, "description"})->value, std::string("\u041C\u044F\u0447"));
    QCOMPARE(chosen->encoding().rule, EncodingRule::Chosen);
    QCOMPARE(chosen->encoding().encoding, PageEncoding::Windows1251);
    QVERIFY(chosen->editsTo(now).empty());
}

void TestPageDocument::pageSourceFromTheClipboardHasNoFile()
{
    // Characters already: the declaration names the file's encoding, not this text's.
    const std::string text = "<html><head><meta charset=\"windows-1252\"><title>Caf\u00e9</title></head></html>";
    std::unique_ptr<PageDocument> page = PageDocument::FromText(text);
    page->setTagsAsRead(tagsRead(*page));
    QVERIFY(!page->isFile());
    QVERIFY(page->path().empty());
    QVERIFY(!page->changedOnDisk());
    QCOMPARE(page->read().find({PageTagKind::Title, ""})->value, std::string("Caf\u00e9"));

    const TPageTags now = tagsOf("Caf\u00e9 au lait", "");
    const TPageSavePlan plan = page->prepareSave(now);
    QCOMPARE(plan.kind, PageSaveKind::Ready);
    // Written for the file it came from, which declares windows-1252.
    QVERIFY2(QByteArray::fromStdString(plan.bytes).contains("<title>Caf&#233; au lait</title>"), plan.bytes.c_str());
    // No file to write to.
    QCOMPARE(page->saveToFile(plan, now).problem, PageSaveProblem::NotAFile);
    QCOMPARE(page->bytes(), text);
    // Copied back to the clipboard: the page is now what was copied.
    QVERIFY(page->takeSaved(plan, now));
    QCOMPARE(page->bytes(), plan.bytes);
    QVERIFY(page->editsTo(now).empty());
    QVERIFY(!page->takeSaved(plan, now)); // a plan of the state before
}

// Where the page declares no encoding, browsers guess it: a value written
// into it goes in as references, and the plan says so before anything is
// written.
void TestPageDocument::aGuessedEncodingIsSaidBeforeSaving()
{
    for (const bool declared : {true, false}) {
        QByteArray bytes(kPage);
        if (!declared)
            bytes.replace("<meta charset=\"utf-8\">\n", "");
        QVERIFY(writeFile(m_path, bytes));
        std::unique_ptr<PageDocument> page = open(m_path);
        QVERIFY(page);
        const TPageSavePlan plan = page->prepareSave(tagsOf("Golf \xC3\xA9t\xC3\xA9", "Balls"));
        QCOMPARE(plan.kind, PageSaveKind::Ready);
        QCOMPARE(plan.note.empty(), declared);
        const QByteArray title = declared ? QByteArray("<title>Golf \xC3\xA9t\xC3\xA9</title>")
                                          : QByteArray("<title>Golf &#233;t&#233;</title>");
        QVERIFY2(QByteArray::fromStdString(plan.bytes).contains(title), plan.bytes.c_str());
    }
}

QTEST_GUILESS_MAIN(TestPageDocument)
#include "tst_pagedocument.moc"
