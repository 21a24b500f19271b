/*
 * Tests the page and site checks at three depths: bytes held in memory, single files read from
 * disk, and whole folders listed and then compared page with page. Small helpers build the input
 * (head markup wrapped into a page, UTF-16 text, files in a temporary folder, a tree past
 * PATH_MAX) and turn the findings into short string lists, so that a comparison covers their order
 * as well. The tests share no state: a test that needs files makes a temporary folder of its own.
 * Expected lines and columns are worked out from the exact layout the page helper writes, so a
 * change to that layout moves them. Some listing tests fork a child, because the outcome depends
 * on the user or the start time of the process that looks.
 */
#include "sitecheck.h"

#include <QtTest>

#include <atomic>
#include <map>
#include <set>

#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace velloran;

namespace {

// The size is passed along because the UTF-16 samples hold zero bytes; building the string from
// the pointer alone would stop at the first of them.
std::string stringOf(const QByteArray &b)
{
    return std::string(b.constData(), std::size_t(b.size()));
}

// Ten pixels a character: sixty fit the title's 600 pixels.
TSiteCheckOptions tenPixelOptions()
{
    // With ten pixels a character a width can be read off the input: 61 characters measure 610 and
    // pass the title's 600. The description gets the same measure, so its 93 characters in the
    // table below count as 930.
    TSiteCheckOptions options;
    options.measureTitle = AdvancesAdded([](char32_t) { return 10.0; });
    options.measureDescription = options.measureTitle;
    return options;
}

// Writes a byte-order mark and then each UTF-16 code unit as two bytes, so "A" becomes 41 00 in
// little endian and 00 41 in big endian. A character beyond the BMP is two QChars in the text and
// comes out as its surrogate pair, four bytes, without special handling.
QByteArray utf16(const QString &text, bool bigEndian)
{
    QByteArray out = bigEndian ? QByteArray("\xFE\xFF", 2) : QByteArray("\xFF\xFE", 2);
    for (QChar c : text) {
        const char low = char(c.unicode() & 0xFF), high = char(c.unicode() >> 8);
        out += bigEndian ? high : low;
        out += bigEndian ? low : high;
    }
    return out;
}

// Keeps the order of the findings and any repeats, so comparing the result with a list also checks
// how many findings there are and in which order they come.
QStringList rulesOf(const std::vector<TSiteFinding> &findings)
{
    QStringList rules;
    for (const TSiteFinding &f : findings)
        rules << QString::fromStdString(f.rule);
    return rules;
}

// Gives the first finding with the rule, or null if the page has none. The pointer leads into
// `page.findings`, so it holds only while that page lives and its findings are not changed.
const TSiteFinding *findingOf(const TPageCheck &page, const char *rule)
{
    for (const TSiteFinding &f : page.findings) {
        if (f.rule == rule)
            return &f;
    }
    return nullptr;
}

// Makes the folders on the way to the file first, so tests can name paths such as "/c/c.html"
// directly. An existing file is replaced, and a write that takes fewer bytes than given counts as
// failure.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray page(const QByteArray &head)
{
    return "<!DOCTYPE html>\n<html><head><meta charset=utf-8>\n" + head + "\n</head><body><p>Text</p></body></html>\n";
}

// Folders under `root` whose path runs past PATH_MAX, made and removed
// from each folder's descriptor as the system cannot take the whole path.
const std::string kLongName(200, 'd');

// Goes down one folder at a time holding only the current folder's descriptor, and returns the
// full path of the page, or an empty string if a step failed. The path is merely added up as text
// and never handed to the system. Folders made before a failure stay on disk, so removing the tree
// is left to the caller.
std::string makeDeepPage(const std::string &root, const QByteArray &bytes)
{
    std::string path = root;
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Each pass adds a slash and 200 letters. With a PATH_MAX of 4096 and a root of 20 bytes, 20
    // passes give 4040, still within the limit, and the 21st gives 4241, which ends the loop.
    while (fd >= 0 && path.size() <= PATH_MAX) {
        ::mkdirat(fd, kLongName.c_str(), 0755);
        // The next folder is opened relative to the present one, so that one may be closed only
        // afterwards. The result of making the folder is not looked at, as this open fails if the
        // folder is not there.
        const int next = ::openat(fd, kLongName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        // A failed open leaves a negative descriptor here, which ends the loop and leads to the
        // empty result below.
        fd = next;
        path += "/" + kLongName;
    }
    if (fd < 0)
        return {};
    // The page too is made from the folder's descriptor: the name passed is just "deep.html",
    // whatever the length of the path above it.
    const int file = ::openat(fd, "deep.html", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ::close(fd);
    if (file < 0)
        return {};
    // A short write counts as failure, so a caller never takes a truncated page for the one it
    // asked for.
    const bool written = ::write(file, bytes.constData(), std::size_t(bytes.size())) == bytes.size();
    ::close(file);
    return written ? path + "/deep.html" : std::string();
}

// Removes a folder and what is in it from the bottom up, passing a descriptor and a single name at
// each level, so the depth of the tree does not matter to the path limit. Errors are not reported:
// what cannot be removed stays, and the folders above it then stay too because they are not empty.
void removeTreeAt(int parent, const char *name)
{
    // With O_NOFOLLOW a symbolic link is not entered, so the removal cannot wander out of the tree
    // through one.
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        // Once fdopendir succeeds the descriptor belongs to the stream and closedir closes it;
        // only when it fails must the descriptor be closed by hand. Closing it in both cases would
        // close it twice.
        if (DIR *dir = ::fdopendir(fd)) {
            // The names are gathered before anything is deleted, since what readdir gives for a
            // folder changed during the walk is not defined. They are copied because the entry's
            // storage may be reused by the next call.
            std::vector<std::string> names;
            while (const dirent *entry = ::readdir(dir)) {
                // Without this the recursion would go into the folder itself and its parent.
                if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                    names.emplace_back(entry->d_name);
            }
            for (const std::string &n : names) {
                // Without AT_REMOVEDIR this call takes away files and links but refuses a folder,
                // so its failure is the sign to go down a level. The recursive call empties that
                // folder and removes it at its own end.
                if (::unlinkat(::dirfd(dir), n.c_str(), 0) != 0)
                    removeTreeAt(::dirfd(dir), n.c_str());
            }
            ::closedir(dir);
        } else {
            ::close(fd);
        }
    }
    ::unlinkat(parent, name, AT_REMOVEDIR);
}

// The listing as "page PATH" and "RULE PATH" lines, paths under `root`.
QStringList listingLines(const TPageListing &listing, const std::string &root)
{
    // Pages come first, in the listing's order, and then the problems in theirs. Cutting off the
    // root leaves the slash in front: under "/tmp/t" the path "/tmp/t/x.html" becomes "/x.html". A
    // path must be at least as long as the root, as substr throws otherwise.
    QStringList lines;
    for (const TPageListing::TPage &p : listing.pages)
        lines << "page " + QString::fromStdString(p.path.substr(root.size()));
    for (const TSiteFinding &f : listing.problems)
        lines << QString::fromStdString(f.rule + " " + f.path.substr(root.size()));
    return lines;
}

// ListPages run by a child process, as "nobody" so that permissions count
// even when the tests run as root, or as a process started after files made
// before it; its listing comes back through a pipe.
bool listInChild(const std::string &root, QStringList &lines, bool asNobody = true)
{
    // The child sends its lines through the pipe and tells by its exit status whether it got that
    // far: 0 for a complete listing, 3 if it could not change its user, 4 if it could not write
    // everything. The result is true for status 0 alone, so `lines` means something only then.
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return false;
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    // The child leaves through _exit on each of its paths, so it neither returns into the test
    // code nor runs the exit handlers and buffer flushes it copied from the parent.
    if (child == 0) {
        ::close(pipeFds[0]);
        // The order matters: groups go first and the user last, because a process that has given
        // up root may no longer change its groups. Real, effective and saved ids are all set, so
        // none is left over that could bring root's rights back.
        if (asNobody
            && (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0
                || ::setresuid(65534, 65534, 65534) != 0))
            ::_exit(3);
        // One line for each page or problem, joined by line feeds, which the parent splits again;
        // this supposes test paths without a line feed in them.
        const QByteArray out = listingLines(ListPages({root}), root).join('\n').toUtf8();
        const bool written = ::write(pipeFds[1], out.constData(), std::size_t(out.size())) == out.size();
        ::_exit(written ? 0 : 4);
    }
    ::close(pipeFds[1]);
    // The parent has closed its copy of the writing end just above; while it held one, the read
    // below would never see the end of the data. Reading to the end before waiting matters too, as
    // a child with more output than the pipe holds blocks until someone reads.
    QByteArray out;
    char buffer[4096];
    ssize_t n;
    // Goes on after data and after a read interrupted by a signal, where n is negative and nothing
    // is added. It ends at zero, the end of the data, or at another error.
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
        if (n > 0)
            out.append(buffer, int(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    // The wait is repeated when a signal breaks it off; otherwise the status would still be 0 and
    // a failed child would look like a good one.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    // Splitting an empty string gives a list with one empty entry, so no output is turned into an
    // empty list explicitly.
    lines = out.isEmpty() ? QStringList{} : QString::fromUtf8(out).split('\n');
    // A child killed by a signal has no exit code, so it is ruled out before the code is compared.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

// Qt Test runs the private slots one after another. A slot whose name ends in `_data` is not a
// test itself: it fills the table for the slot of the same name without the ending, which then
// runs once for each row and fetches its columns by name. The pairs are matched by name, so they
// need not stand next to each other here, but renaming one half alone would leave its test without
// rows.
class TestSiteCheck : public QObject
{
    Q_OBJECT

private slots:
    void placesFindings_data();
    void placesFindings();
    void readsTitleAndDescriptionAsShown();
    void speaksOnlyOfTagsThePageHas();
    void advisesOnThePagesOwnSpellings_data();
    void advisesOnThePagesOwnSpellings();
    void namesEveryAdviceByARuleOfItsOwn();
    void placesCountLineEndsAndCharacters_data();
    void placesCountLineEndsAndCharacters();
    void findsAcrossPages();
    void sharedTextsNameABoundedNumberOfOthers_data();
    void sharedTextsNameABoundedNumberOfOthers();
    void checksCanonicalFilesUnderTheBaseAddress();
    void countsCanonicalsAsStaticHostsServeThem_data();
    void countsCanonicalsAsStaticHostsServeThem();
    void resolvesCanonicalAgainstTheBaseElement_data();
    void resolvesCanonicalAgainstTheBaseElement();
    void readsTagsOutsideTheHead_data();
    void readsTagsOutsideTheHead();
    void listsPagesSortedOnce();
    void listingSurvivesLinkLoopsAndBadPaths();
    void reportsFoldersThatCannotBeLookedUp_data();
    void reportsFoldersThatCannotBeLookedUp();
    void readsAPageDeeperThanAPathCanReach();
    void listsWhatIsNotAFileAsSkipped_data();
    void notesLeftoversOfSaves_data();
    void notesLeftoversOfSaves();
    void listsWhatIsNotAFileAsSkipped();
    void cancels();
    void eachPageIsReportedAsItIsChecked();
    void aPageStoppedWhileReadIsCutShort();
    void notesDuplicatesInTheOrderTheirKeysBegin();
};

// Each row gives a whole page, one rule, and the place its finding must have. Other findings the
// same bytes draw are not compared, so a row need only be arranged for its own rule. Lines and
// columns count from 1, and columns count characters of the decoded text.
void TestSiteCheck::placesFindings_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("rule");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");

    // One character over what fits: 61 times ten pixels is 610, against 600.
    const QByteArray longTitle = "<title>" + QByteArray(61, 'x') + "</title>";
    // There is no title tag to point at, so the place is where the head's content begins:
    // "<html><head>" takes 12 characters, which gives column 13.
    QTest::newRow("no title, at the head's content")
        << QByteArray("<html><head>\n<meta name=description content=d>") << "title-missing" << 1 << 13;
    QTest::newRow("blank title") << QByteArray("<head>\n  <title> \t </title>") << "title-missing" << 2 << 3;
    QTest::newRow("no description") << QByteArray("<head><title>T</title>") << "description-missing" << 1 << 7;
    QTest::newRow("title cut") << "<head>\n\n   " + longTitle << "title-cut" << 3 << 4;
    QTest::newRow("description cut") << "<head>\n<meta name=description content='" + QByteArray(93, 'd') + "'>"
                                     << "description-cut" << 2 << 1;
    QTest::newRow("LF") << QByteArray("<head>\n<meta name=keywords content=k>") << "keywords-unused" << 2 << 1;
    QTest::newRow("CR LF") << QByteArray("<head>\r\n\r\n  <meta name=keywords content=k>") << "keywords-unused" << 3
                           << 3;
    QTest::newRow("lone CR") << QByteArray("<head>\r\r<meta name=keywords content=k>") << "keywords-unused" << 3 << 1;
    QTest::newRow("CR LF then CR") << QByteArray("\r\n\r<head><meta name=keywords content=k>") << "keywords-unused"
                                   << 3 << 7;
    // The three bytes of the mark belong to no column: column 7 comes from "<head>" alone.
    QTest::newRow("UTF-8 byte-order mark")
        << QByteArray("\xEF\xBB\xBF<head><meta name=keywords content=k>") << "keywords-unused" << 1 << 7;
    // "<head><title>" is 13 characters, the title's text 3 and "</title>" 8, together 24, so the
    // tag starts in column 25. The text takes 7 bytes, so a count of bytes would say 29.
    QTest::newRow("characters, not bytes")
        << QByteArray("<head><title>\xC3\xA9\xC3\xA9\xE2\x82\xAC</title><meta name=keywords content=k><meta charset=utf-8>")
        << "keywords-unused" << 1 << 25;
    QTest::newRow("UTF-16LE with CR LF")
        << utf16(QString::fromUtf8("<head>\r\n<title>\xC3\xA9</title><meta name=keywords content=k>"), false)
        << "keywords-unused" << 2 << 17;
    QTest::newRow("UTF-16BE with CR and a character beyond the BMP")
        << utf16(QString::fromUtf8("<head>\r<title>\xF0\x9F\x98\x80</title>\r\r<meta name=keywords content=k>"), true)
        << "keywords-unused" << 4 << 1;
    // The surrogate pair counts as one character: 13 + 1 + 8 = 22 before the tag, so column 23.
    // Counting UTF-16 units would give 24.
    QTest::newRow("UTF-16BE column after a character beyond the BMP")
        << utf16(QString::fromUtf8("<head><title>\xF0\x9F\x98\x80</title><meta name=keywords content=k>"), true)
        << "keywords-unused" << 1 << 23;
    // The byte E9 followed by "<" is not valid UTF-8, and no tag names an encoding. With no tag to
    // point at, the finding is placed at the start of the page.
    QTest::newRow("windows-1252 undeclared")
        << QByteArray("<head><title>caf\xE9</title>\n<meta name=keywords content=k>") << "encoding-undeclared" << 1
        << 1;
    // Pure ASCII reads the same in either encoding, yet a page that does not declare one still
    // gets the finding.
    QTest::newRow("ascii undeclared") << QByteArray("<head><title>T</title>") << "encoding-undeclared" << 1 << 1;
    QTest::newRow("encoding declared late")
        << (QByteArray("<head><title>") + QByteArray(1100, 'x') + "</title>\n<meta charset=iso-8859-2>")
        << "encoding-declared-late" << 2 << 1;
    QTest::newRow("declared utf-8, bytes not")
        << QByteArray("<meta charset=utf-8><title>caf\xE9</title>") << "encoding-contradicted" << 1 << 1;
    // The single byte E9 is one character: 13 + 4 + 8 = 25 before the tag, so column 26.
    QTest::newRow("windows-1252 column")
        << QByteArray("<head><title>caf\xE9</title><meta name=keywords content=k>") << "keywords-unused" << 1 << 26;
    QTest::newRow("unknown encoding label")
        << QByteArray("<head>\n <meta charset=x-unheard-of><title>T</title>") << "encoding-unsupported" << 2 << 2;
    // The finding is placed at the second element, the one passed over, and the tab before it
    // counts as one column.
    QTest::newRow("second title") << QByteArray("<head><title>A</title>\n\t<title>B</title>") << "tag-duplicate" << 2
                                  << 2;
    // The two names differ only in their letters' case and are still taken as the same tag.
    QTest::newRow("second description") << QByteArray(
        "<head><meta name=description content=a>\n<meta name=DESCRIPTION content=b>")
                                        << "tag-duplicate" << 2 << 1;
    QTest::newRow("noindex") << QByteArray("<head>\n<title>T</title><meta name=robots content=noindex>")
                             << "robots-noindex" << 2 << 17;
    QTest::newRow("timed refresh") << QByteArray("<head>\n<meta http-equiv=refresh content='5;URL=a.html'>")
                                   << "refresh-timed" << 2 << 1;
    QTest::newRow("exit transition alone")
        << QByteArray("<head>\n\n<meta http-equiv=page-exit content='revealTrans(Transition=3,Duration=1.000)'>")
        << "transitions-retired" << 3 << 1;
    QTest::newRow("relative canonical") << QByteArray("<head>\n<link rel=canonical href=a.html>")
                                        << "canonical-not-absolute" << 2 << 1;
    QTest::newRow("image alt without image")
        << QByteArray("<head>\n<meta property=og:image:alt content=x>") << "image-alt-without-image" << 2 << 1;
    QTest::newRow("no head tag") << QByteArray("<!DOCTYPE html>\n<title>T</title>") << "description-missing" << 1
                                 << 16;
}

// Runs one row: checks the bytes, looks up the row's rule and compares its place. It also asks of
// that finding what a reader of it needs, namely the page's path, a web address as its source and
// a text that is not empty.
void TestSiteCheck::placesFindings()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, rule);
    QFETCH(int, line);
    QFETCH(int, column);

    const TPageCheck check = CheckPageBytes(stringOf(bytes), "p.html", tenPixelOptions());
    const TSiteFinding *finding = findingOf(check, rule.toUtf8().constData());
    // If the rule is not found, the message lists the rules the page did draw, which usually shows
    // at once what happened instead.
    QVERIFY2(finding, qPrintable(rulesOf(check.findings).join(' ')));
    QCOMPARE(int(finding->place.line), line);
    QCOMPARE(int(finding->place.column), column);
    QCOMPARE(finding->path, std::string("p.html"));
    QVERIFY(finding->source.compare(0, 8, "https://") == 0);
    QVERIFY(!finding->text.empty());
    // Warnings come first.
    bool note = false;
    // `note` stays true once a note has been met, so a warning anywhere after the first note fails
    // the test. This looks at all the page's findings, not just the row's.
    for (const TSiteFinding &f : check.findings) {
        note = note || f.level == AdviceLevel::Note;
        QVERIFY(!(note && f.level == AdviceLevel::Warning));
    }
}

// Texts are compared as a browser shows them, with entities decoded, runs of white space made one
// space and the ends trimmed, while the places still count the raw source.
void TestSiteCheck::readsTitleAndDescriptionAsShown()
{
    const TPageCheck check = CheckPageBytes(stringOf(page("<title>\n  Caf&eacute;\t and\r\n tea  </title>"
                                                          "<meta name=description content=' Fresh &amp;\n  hot\t'>"
                                                          "<link rel=canonical href=' https://example.org/ '>")),
                                            "p.html", tenPixelOptions());
    QVERIFY(check.read);
    QCOMPARE(check.title, std::string("Caf\xC3\xA9 and tea"));
    // "Café and tea" has 12 characters but 13 bytes in UTF-8, so this would fail if bytes were
    // counted.
    QCOMPARE(check.titleCharacters, std::size_t(12));
    QVERIFY(!check.titleCut);
    QCOMPARE(QString::fromStdString(check.description), QString("Fresh & hot"));
    QCOMPARE(check.descriptionCharacters, std::size_t(11));
    QCOMPARE(check.canonical, std::string("https://example.org/"));
    QCOMPARE(check.titlePlace, (TSourcePlace{3, 1}));
    QCOMPARE(check.descriptionPlace, (TSourcePlace{5, 15}));
    QCOMPARE(check.canonicalPlace, (TSourcePlace{6, 9}));
    QCOMPARE(check.encoding, std::string("UTF-8"));

    // Without a measurement nothing is said to be cut.
    const TPageCheck unmeasured = CheckPageBytes(stringOf(page("<title>" + QByteArray(400, 'x') + "</title>")),
                                                 "p.html", {});
    QVERIFY(!unmeasured.titleCut);
    QVERIFY(!findingOf(unmeasured, "title-cut"));
}

void TestSiteCheck::speaksOnlyOfTagsThePageHas()
{
    // The wizard always writes language, robots, revisit-after and rating;
    // a page without them gets no advice about them.
    const TPageCheck check = CheckPageBytes(
        stringOf(page("<title>Tea</title><meta name=description content='Fresh tea.'>")), "p.html", {});
    // The page has a title, a description and a declared charset, and that is enough for no
    // finding at all; that it has no canonical link draws none either.
    QCOMPARE(rulesOf(check.findings), QStringList());

    const TPageCheck withLanguage = CheckPageBytes(
        stringOf(page("<title>Tea</title><meta name=description content='Fresh tea.'>"
                      "<meta name=language content=French>")),
        "p.html", {});
    // One tag draws two findings: that it has no use, and what to write instead. The next check
    // takes the second by its index, which is sound only because the order is compared here first.
    QCOMPARE(rulesOf(withLanguage.findings), (QStringList{"language-unused", "language-attribute"}));
    QVERIFY(QString::fromStdString(withLanguage.findings[1].text).contains("lang=\"fr\""));
}

// The rows vary case, spacing, quotes and separators of the same few tags. Rows that share one of
// the lists below must draw exactly the same findings, which shows that the spelling makes no
// difference.
void TestSiteCheck::advisesOnThePagesOwnSpellings_data()
{
    QTest::addColumn<QByteArray>("head");
    // The findings about the refresh or the transitions, in order.
    QTest::addColumn<QStringList>("rules");

    // The first rule depends on the delay: zero is "instant" and five seconds is "timed". The one
    // about a server redirect comes with either, and the conflict is added when the refresh leads
    // to another address than the canonical one.
    const QStringList timed{"refresh-timed", "refresh-server-redirect"};
    const QStringList instant{"refresh-instant", "refresh-server-redirect"};
    const QStringList conflict{"refresh-timed", "refresh-canonical-conflict", "refresh-server-redirect"};
    const QStringList transitions{"transitions-unused", "transitions-retired"};
    QTest::newRow("refresh, url= in small letters")
        << QByteArray("<meta http-equiv=refresh content='5; url=a.html'>") << timed;
    QTest::newRow("refresh, Url= and no space")
        << QByteArray("<meta http-equiv=Refresh content='5;Url=a.html'>") << timed;
    // A delay without an address is still a refresh, and draws the same findings as one that names
    // a page.
    QTest::newRow("refresh, delay alone") << QByteArray("<meta http-equiv=REFRESH content=0>") << instant;
    QTest::newRow("refresh, a comma") << QByteArray("<meta http-equiv=refresh content='5, url=a.html'>") << timed;
    QTest::newRow("refresh, extra spaces")
        << QByteArray("<meta http-equiv=refresh content='  0 ;  URL = a.html '>") << instant;
    // The quotes have to be taken off before the address can be compared. It names b.html while
    // the canonical link names a.html, hence the conflict.
    QTest::newRow("refresh, single quotes elsewhere")
        << QByteArray("<meta http-equiv=refresh content=\"5; url='https://example.org/b.html'\">") << conflict;
    QTest::newRow("refresh, double quotes elsewhere")
        << QByteArray("<meta http-equiv=refresh content='5;URL=\"https://example.org/b.html\"'>") << conflict;
    // The counterpart of the two rows above: without its quotes the address equals the canonical
    // one, so no conflict may be found. If the quotes were left on, the two would differ and this
    // row would fail.
    QTest::newRow("refresh, quoted address of the page itself")
        << QByteArray("<meta http-equiv=refresh content=\"5; url='https://example.org/a.html'\">") << timed;
    QTest::newRow("blendTrans on entering")
        << QByteArray("<meta http-equiv=Page-Enter content='blendTrans(Duration=2)'>") << transitions;
    QTest::newRow("revealTrans on leaving, other order and spacing")
        << QByteArray("<meta http-equiv=page-exit content='RevealTrans( duration=1 , transition=3 )'>")
        << transitions;
    QTest::newRow("revealTrans in capitals")
        << QByteArray("<META HTTP-EQUIV=\"PAGE-ENTER\" CONTENT=\"REVEALTRANS(DURATION=1,TRANSITION=3)\">")
        << transitions;
}

// The advice reads the page's own elements as browsers read them, not the
// few shapes the wizard writes.
void TestSiteCheck::advisesOnThePagesOwnSpellings()
{
    QFETCH(QByteArray, head);
    QFETCH(QStringList, rules);
    // Supplies a title, a description and a canonical address so that the row's own tag is the
    // only thing left to vary. The conflict rows depend on this canonical address.
    const QByteArray quiet = "<title>T</title><meta name=description content=d>"
                             "<link rel=canonical href=https://example.org/a.html>";
    const TPageCheck check = CheckPageBytes(stringOf(page(quiet + head)), "p.html", {});
    QStringList found;
    // Keeps only the two families of rules the table is about, in the order found, so a change in
    // other advice does not disturb these rows.
    for (const QString &rule : rulesOf(check.findings)) {
        if (rule.startsWith("refresh-") || rule.startsWith("transitions-"))
            found << rule;
    }
    QCOMPARE(found, rules);
}

void TestSiteCheck::namesEveryAdviceByARuleOfItsOwn()
{
    // Between them these pages draw every finding the advice has; each
    // sentence must get an id of its own.
    const QByteArray pages[] = {
        page("<title> </title><meta name=robots content=noindex><link rel=canonical href=a.html>"
             "<meta property=og:image content=a.png><meta name=theme-color content=nope>"
             "<meta name=keywords content=k><meta name=language content=Klingon>"
             "<meta name=revisit-after content='7 days'><meta name=author content=A>"
             "<meta name=rating content=general><meta name=copyright content=C>"
             "<meta http-equiv=refresh content='x;URL=a.html'>"
             "<meta http-equiv=page-enter content='revealTrans(Transition=3,Duration=1.000)'>"),
        page("<title>" + QByteArray(70, 't') + "</title><meta name=description content='" + QByteArray(100, 'd')
             + "'><meta name=robots content='INDEX, FOLLOW'><link rel=canonical href=https://example.org/>"
               "<meta property=og:image content=https://example.org/a.png><meta name=language content=English>"
               "<meta http-equiv=refresh content='5;URL=https://other.example/'>"),
        page("<title>T</title><meta name=description content=d><meta property=og:image:alt content=x>"
             "<meta name=twitter:card content=summary_large_image><meta http-equiv=refresh content='0;URL=a.html'>"),
    };
    // Maps the start of a sentence to the rule it was found with, over all the pages together.
    std::map<std::string, std::string> ruleOfText;
    std::set<std::string> rules;
    // The options with a measure are needed here: without one the pages with 70 and 100 letters
    // would not draw "title-cut" and "description-cut".
    for (const QByteArray &bytes : pages) {
        for (const TSiteFinding &f : CheckPageBytes(stringOf(bytes), "p.html", tenPixelOptions()).findings) {
            QVERIFY2(!f.rule.empty(), f.text.c_str());
            // The first 40 bytes stand for the sentence, so two texts that differ only further on
            // count as the same advice and must carry the same rule.
            const std::string stem = f.text.substr(0, 40);
            if (ruleOfText.count(stem))
                QCOMPARE(ruleOfText[stem], f.rule);
            ruleOfText[stem] = f.rule;
            rules.insert(f.rule);
        }
    }
    // Each beginning has one rule by the check in the loop, so there can be no more rules than
    // beginnings. Equal counts then mean that no rule is used for two different sentences.
    QCOMPARE(rules.size(), ruleOfText.size());
    // Asks only that each of these rules turned up. It guards the checks above, which would pass
    // just as well on pages that drew hardly any findings; a rule not in this list does not fail
    // it.
    for (const char *rule : {"title-missing",           "title-cut",
                             "description-missing",     "description-cut",
                             "robots-noindex",          "robots-default",
                             "canonical-not-absolute",  "image-not-absolute",
                             "card-without-image",      "image-alt-missing",
                             "image-alt-without-image", "theme-colour-invalid",
                             "keywords-unused",         "language-unused",
                             "language-attribute",      "revisit-unused",
                             "author-unused",           "rating-no-effect",
                             "copyright-unused",        "refresh-delay-invalid",
                             "refresh-timed",           "refresh-canonical-conflict",
                             "refresh-instant",         "refresh-server-redirect",
                             "transitions-unused",      "transitions-retired"})
        QVERIFY2(rules.count(rule), rule);
}

// The X in each text marks the spot whose place is asked for; what stands before it is what has to
// be counted.
void TestSiteCheck::placesCountLineEndsAndCharacters_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");

    QTest::newRow("start") << QByteArray("X") << 1 << 1;
    QTest::newRow("LF") << QByteArray("a\nbX") << 2 << 2;
    QTest::newRow("CR LF is one") << QByteArray("a\r\nX") << 2 << 1;
    QTest::newRow("CR") << QByteArray("a\rX") << 2 << 1;
    QTest::newRow("LF CR is two") << QByteArray("\n\rX") << 3 << 1;
    QTest::newRow("tab is one") << QByteArray("\t\tX") << 1 << 3;
    QTest::newRow("four-byte character") << QByteArray("\xF0\x9F\x98\x80X") << 1 << 2;
}

// The offset handed over is in bytes while the column that comes back is in characters: in the
// four-byte row the X is at offset 4 and must be in column 2.
void TestSiteCheck::placesCountLineEndsAndCharacters()
{
    QFETCH(QByteArray, text);
    QFETCH(int, line);
    QFETCH(int, column);
    const std::string s = stringOf(text);
    QCOMPARE(PlaceOfOffset(s, s.find('X')), (TSourcePlace{std::size_t(line), std::size_t(column)}));
}

// Three pages share a title, two of them a description as well, and four name a canonical page
// that is there or is not. One run over the folder then shows what can only be found with the
// pages side by side.
void TestSiteCheck::findsAcrossPages()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = dir.path();
    QVERIFY(writeFile(root + "/a.html", page("<title>Tea</title>\n<meta name=description content='Fresh.'>")));
    // The spaces round the title must not keep it from matching "Tea", and "#top" must not become
    // part of the file name looked up.
    QVERIFY(writeFile(root + "/b.html", page("<title> Tea </title>\n<meta name=description content='Fresh.'>"
                                             "\n<link rel=canonical href='a.html#top'>")));
    // From the folder c this leads to gone.html in the root, which is never written. The page has
    // no description either, which a check below relies on.
    QVERIFY(writeFile(root + "/c/c.html", page("<title>Tea</title>\n<link rel=canonical href='../gone.html'>")));
    QVERIFY(writeFile(root + "/c/d.htm", page("<title>Other</title>\n<link rel=canonical href='/c/'>")));
    // Two details in one file: the extension in capitals still makes it a page, and the query "?x"
    // is dropped before d.htm is looked up.
    QVERIFY(writeFile(root + "/c/e.HTML", page("<title>Else</title>\n<link rel=canonical href='/c/d.htm?x'>")));
    QVERIFY(writeFile(root + "/c/notes.txt", "<title>Tea</title>"));

    const TSiteCheck site = CheckSite({root.toStdString()}, {});
    QVERIFY(!site.cancelled);
    // Five of the six files: notes.txt holds a title but is no page, so it neither counts here nor
    // takes part in the duplicates.
    QCOMPARE(int(site.pages.size()), 5);
    // Returns a reference into `site.pages`, which the pointers from findingOf below depend on; a
    // copy would be gone by the time they are used. A name that is not there ends the program
    // through qFatal, so no value is needed after the loop.
    const auto pageAt = [&site, &root](const char *name) -> const TPageCheck & {
        for (const TPageCheck &p : site.pages) {
            if (p.path == (root + name).toStdString())
                return p;
        }
        qFatal("no page %s", name);
    };

    const TSiteFinding *title = findingOf(pageAt("/a.html"), "title-duplicate");
    QVERIFY(title);
    // The other pages come in the order of the listing and without the page the finding belongs
    // to.
    QCOMPARE(OtherPages(*title),
             (std::vector<std::string>{(root + "/b.html").toStdString(), (root + "/c/c.html").toStdString()}));
    QCOMPARE(title->place, (TSourcePlace{3, 1}));
    QVERIFY(QString::fromStdString(title->text).contains(root + "/c/c.html"));
    const TSiteFinding *description = findingOf(pageAt("/b.html"), "description-duplicate");
    QVERIFY(description);
    QCOMPARE(OtherPages(*description), std::vector<std::string>{(root + "/a.html").toStdString()});
    QCOMPARE(description->place, (TSourcePlace{4, 1}));
    QVERIFY(!findingOf(pageAt("/c/d.htm"), "title-duplicate"));
    QVERIFY(findingOf(pageAt("/c/c.html"), "description-missing"));

    // Relative to the page, and from the root folder; a folder's address names its index page.
    QVERIFY(!findingOf(pageAt("/b.html"), "canonical-missing-file"));
    const TSiteFinding *missing = findingOf(pageAt("/c/c.html"), "canonical-missing-file");
    QVERIFY(missing);
    QCOMPARE(missing->place, (TSourcePlace{4, 1}));
    QVERIFY(findingOf(pageAt("/c/d.htm"), "canonical-missing-file"));
    QVERIFY(!findingOf(pageAt("/c/e.HTML"), "canonical-missing-file"));
    // Now the folder has an index page, so "/c/" leads to a file. Only d.htm is read again, and
    // CheckAcrossPages adds its findings to the pages in place, which is why the vector is not
    // const.
    QVERIFY(writeFile(root + "/c/index.htm", page("<title>Index</title>")));
    std::vector<TPageCheck> again{CheckPageFile((root + "/c/d.htm").toStdString(), root.toStdString(), {})};
    CheckAcrossPages(again, {});
    QVERIFY(!findingOf(again[0], "canonical-missing-file"));
}

// `pages` is how many pages share the text and `named` how many others each finding may list. The
// middle row sits exactly on the limit: with one page more than the limit, each page can still
// name all its others.
void TestSiteCheck::sharedTextsNameABoundedNumberOfOthers_data()
{
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("named");
    QTest::newRow("two pages") << 2 << 1;
    QTest::newRow("as many others as are named") << int(kMaxOtherPages) + 1 << int(kMaxOtherPages);
    // A template that gives every page of a large site one description.
    QTest::newRow("a large site") << 3000 << int(kMaxOtherPages);
}

// Fills the results by hand instead of reading files, setting just the path and the description,
// which is enough for CheckAcrossPages to compare the pages.
void TestSiteCheck::sharedTextsNameABoundedNumberOfOthers()
{
    QFETCH(int, pages);
    QFETCH(int, named);
    std::vector<TPageCheck> checks(static_cast<std::size_t>(pages));
    for (std::size_t i = 0; i < checks.size(); ++i) {
        checks[i].path = "/site/" + std::to_string(i) + ".html";
        checks[i].hasDescription = true;
        checks[i].description = "The same for every page.";
    }
    CheckAcrossPages(checks, {});
    for (const TPageCheck &check : checks) {
        const TSiteFinding *shared = findingOf(check, "description-duplicate");
        QVERIFY(shared);
        const std::vector<std::string> others = OtherPages(*shared);
        QCOMPARE(int(others.size()), named);
        // The number of others stays exact although the names are cut off at the limit: with 3000
        // pages it is 2999, and the sentence must say the same. The text searched for ends in
        // "page" so that it fits "1 other page" as well as "2999 other pages".
        QCOMPARE(shared->otherCount, std::size_t(pages - 1));
        // A page must not be named among its own others, wherever it stands in the list, so this
        // is asked of the first page as of the last.
        QVERIFY(std::find(others.begin(), others.end(), check.path) == others.end());
        // One shared text lists every page, the finding's own among them.
        QVERIFY(shared->shared);
        // Compares the pointers, not the contents: the findings have to hold the same object. With
        // 3000 pages, a list for each finding would come to nine million entries instead of 3000.
        QCOMPARE(shared->shared.get(), findingOf(checks.front(), "description-duplicate")->shared.get());
        QCOMPARE(int(shared->shared->pages.size()), pages);
        QCOMPARE(shared->shared->text, std::string("The same for every page."));
        // The sentence counts every other page.
        QVERIFY2(shared->text.find(" same on " + std::to_string(pages - 1) + " other page") != std::string::npos,
                 shared->text.c_str());
    }
}

// With a base address given, absolute addresses below it are turned into files under the root. Of
// the pages written here exactly one, b.html, names a file that is not there; the others are near
// misses that must not be flagged.
void TestSiteCheck::checksCanonicalFilesUnderTheBaseAddress()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = dir.path();
    QVERIFY(writeFile(root + "/there.html", page("<title>There</title>")));
    // Scheme and host are compared without regard to case, so this address lies under the base
    // address in the options.
    QVERIFY(writeFile(root + "/a.html", page("<link rel=canonical href='HTTPS://Example.org/there.html'>")));
    // The part "sub/.." cancels itself out, which leaves gone.html in the root, and no such file
    // exists.
    QVERIFY(writeFile(root + "/b.html", page("<link rel=canonical href='https://example.org/sub/../gone.html'>")));
    // The host is not the site's, so whether a file of that name exists here says nothing about
    // the address.
    QVERIFY(writeFile(root + "/c.html", page("<link rel=canonical href='https://elsewhere.example/gone.html'>")));
    // The escapes are the UTF-8 bytes of the é in the name of the file written next, and must be
    // decoded before the file is looked up.
    QVERIFY(writeFile(root + "/d.html", page("<link rel=canonical href='https://example.org/caf%C3%A9.html'>")));
    QVERIFY(writeFile(root + QString::fromUtf8("/caf\xC3\xA9.html"), page("<title>Caf&eacute;</title>")));
    // Escaped dots are dots to a server: no climbing above the site's root,
    // where a file of that name might even stand.
    QVERIFY(writeFile(root + "/e.html", page("<link rel=canonical href='https://example.org/%2e%2e/%2E%2E/there.html'>")));
    // Climbs further than the folder allows. The extra steps stop at the site's root, so this ends
    // at there.html, which exists.
    QVERIFY(writeFile(root + "/sub/f.html", page("<link rel=canonical href='../../../there.html'>")));
    QVERIFY(writeFile(root + "/sub/g.html", page("<link rel=canonical href='%2e%2e/there.html'>")));
    // No file has a NUL in its name: not taken for there.html.
    QVERIFY(writeFile(root + "/h.html", page("<link rel=canonical href='https://example.org/there.html%00.png'>")));

    TSiteCheckOptions options;
    options.baseUrl = "https://example.org/";
    const TSiteCheck site = CheckSite({root.toStdString()}, options);
    QStringList flagged;
    for (const TPageCheck &p : site.pages) {
        if (findingOf(p, "canonical-missing-file"))
            flagged << QFileInfo(QString::fromStdString(p.path)).fileName();
    }
    QCOMPARE(flagged, QStringList{"b.html"});
    // Unlike the lookup in the test before, this returns a copy, and an empty result for a name
    // that is not found. That is why the path is checked to be filled before the absence of a
    // finding is taken to mean anything.
    const auto at = [&site, &root](const QString &name) {
        for (const TPageCheck &p : site.pages) {
            if (QString::fromStdString(p.path) == root + name)
                return p;
        }
        return TPageCheck{};
    };
    QVERIFY(!at("/h.html").path.empty());
    QVERIFY(!findingOf(at("/h.html"), "canonical-missing-file"));
    // Without a base address absolute addresses are left alone.
    const TSiteCheck unbased = CheckSite({root.toStdString()}, {});
    // This includes b.html, the one flagged above: without a base address nothing ties its host to
    // this folder.
    for (const TPageCheck &p : unbased.pages)
        QVERIFY(!findingOf(p, "canonical-missing-file"));
}

// Each row puts one file beside the page and gives its canonical address. An empty rule means no
// finding about the canonical file, and the last column is the file the note must name as served
// in its place.
void TestSiteCheck::countsCanonicalsAsStaticHostsServeThem_data()
{
    QTest::addColumn<QString>("canonical"); // of p.html at the root
    QTest::addColumn<QString>("file"); // the one file beside it
    QTest::addColumn<QString>("rule"); // the canonical finding, if any
    QTest::addColumn<QString>("servedAs");

    // The file is there but only with its extension added, so the outcome is a note and not a
    // missing file.
    QTest::newRow("under the site address, b.html") << "https://example.org/b" << "b.html"
                                                    << "canonical-extensionless" << "b.html";
    QTest::newRow("/b, b.html") << "/b" << "b.html" << "canonical-extensionless" << "b.html";
    QTest::newRow("/b, b.htm") << "/b" << "b.htm" << "canonical-extensionless" << "b.htm";
    // The query must be gone before an extension is added, or the name tried would be
    // "b?x=1.html".
    QTest::newRow("relative b, b.html") << "b?x=1" << "b.html" << "canonical-extensionless" << "b.html";
    // An address without a slash at the end may also mean a folder with an index page. That counts
    // as an ordinary hit, without the note.
    QTest::newRow("/b, b/index.html") << "/b" << "b/index.html" << "" << "";
    QTest::newRow("/b, b/index.htm") << "/b" << "b/index.htm" << "" << "";
    QTest::newRow("/dir/, dir/index.html") << "/dir/" << "dir/index.html" << "" << "";
    QTest::newRow("/dir/, dir/index.htm") << "/dir/" << "dir/index.htm" << "" << "";
    QTest::newRow("/b.html, b.html") << "/b.html" << "b.html" << "" << "";
    // Only page extensions are tried, so a text file of the same name does not count.
    QTest::newRow("/b, only b.txt") << "/b" << "b.txt" << "canonical-missing-file" << "";
    // The slash at the end asks for a folder; dir.html does not stand in for it.
    QTest::newRow("/dir/, only dir.html") << "/dir/" << "dir.html" << "canonical-missing-file" << "";
    // An address that already ends in .html is not tried with a second one added.
    QTest::newRow("/b.html, only b.html.html") << "/b.html" << "b.html.html" << "canonical-missing-file" << "";
}

void TestSiteCheck::countsCanonicalsAsStaticHostsServeThem()
{
    QFETCH(QString, canonical);
    QFETCH(QString, file);
    QFETCH(QString, rule);
    QFETCH(QString, servedAs);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = dir.path();
    QVERIFY(writeFile(root + "/p.html", page("<link rel=canonical href='" + canonical.toUtf8() + "'>")));
    QVERIFY(writeFile(root + "/" + file, page("<title>B</title>")));
    TSiteCheckOptions options;
    options.baseUrl = "https://example.org/";
    const TSiteCheck site = CheckSite({root.toStdString()}, options);
    QStringList found;
    for (const TPageCheck &p : site.pages) {
        // The run also checks the page written beside it; its findings are not part of the row.
        if (QString::fromStdString(p.path) != root + "/p.html")
            continue;
        for (const TSiteFinding &f : p.findings) {
            // Both rules are gathered, so the comparison at the end also fails if the two come
            // together or one comes twice.
            if (f.rule == "canonical-missing-file" || f.rule == "canonical-extensionless") {
                found << QString::fromStdString(f.rule);
                if (!servedAs.isEmpty()) {
                    QCOMPARE(f.level, AdviceLevel::Note);
                    QVERIFY2(QString::fromStdString(f.text).contains("served as " + servedAs), f.text.c_str());
                }
            }
        }
    }
    // A list holding one empty string is not an empty list, so rows without a rule need this case
    // of their own.
    QCOMPARE(found, rule.isEmpty() ? QStringList{} : QStringList{rule});
}

// there.html exists only in the root while the page is in sub/. So a row is "missing" exactly when
// its address leads into sub/ on the site itself.
void TestSiteCheck::resolvesCanonicalAgainstTheBaseElement_data()
{
    QTest::addColumn<QByteArray>("head"); // of sub/p.html
    QTest::addColumn<bool>("missing");

    const QByteArray link = "<link rel=canonical href=there.html>";
    QTest::newRow("no base: sub/there.html") << link << true;
    QTest::newRow("base at the root") << "<base href=/>" + link << false;
    // Resolved from sub/p.html the base is /index.html. The last part of a base is replaced by the
    // relative address, which gives /there.html; the index file need not exist.
    QTest::newRow("base one folder up") << "<base href='../index.html'>" + link << false;
    QTest::newRow("base under the site's address") << "<base href='https://example.org/'>" + link << false;
    QTest::newRow("base under another folder of the site") << "<base href='https://example.org/sub/'>" + link << true;
    // The base moves the canonical address to another host, where there is no file to look for, so
    // nothing is said to be missing.
    QTest::newRow("base on another site") << "<base href='https://elsewhere.example/'>" + link << false;
    // If the second base counted, the address would be /sub/there.html and the file missing.
    QTest::newRow("only the first base counts") << "<base href=/><base href=/sub/>" + link << false;
    // A base that only sets a target gives no address, so the next one that has an href is used.
    QTest::newRow("a base without href does not count") << "<base target=_top><base href=/>" + link << false;
}

// A relative canonical address resolves against the page's base address,
// which itself resolves against the page's own.
void TestSiteCheck::resolvesCanonicalAgainstTheBaseElement()
{
    QFETCH(QByteArray, head);
    QFETCH(bool, missing);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = dir.path();
    QVERIFY(writeFile(root + "/there.html", page("<title>There</title>")));
    QVERIFY(writeFile(root + "/sub/p.html", page(head)));
    TSiteCheckOptions options;
    options.baseUrl = "https://example.org/";
    const TSiteCheck site = CheckSite({root.toStdString()}, options);
    // Looks only at the page under test; there.html is part of the same run but has no canonical
    // link.
    for (const TPageCheck &p : site.pages) {
        if (QString::fromStdString(p.path).endsWith("/sub/p.html"))
            QCOMPARE(findingOf(p, "canonical-missing-file") != nullptr, missing);
    }
}

// Findings are written as the rule and the line, such as "title-outside-head 4". An empty list
// says that neither the title nor a misplaced tag is remarked on.
void TestSiteCheck::readsTagsOutsideTheHead_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("title"); // as document.title gives it
    // The findings about the title and tags out of place, with their lines.
    QTest::addColumn<QStringList>("findings");

    QTest::newRow("title in the body") << QByteArray(
        "<!DOCTYPE html>\n<head><meta name=description content=d></head>\n<body>\n<title> In  body </title>")
                                       << "In body" << QStringList{"title-outside-head 4"};
    QTest::newRow("title after the head ended by text")
        << QByteArray("<!DOCTYPE html>\n<meta name=description content=d>\nText\n<title>Late</title>") << "Late"
        << QStringList{"title-outside-head 4"};
    // A second title in the body draws no remark as long as the head has its own.
    QTest::newRow("the head's title is the title, the body's is text")
        << QByteArray("<head><title>Head</title><meta name=description content=d></head><body><title>B</title>")
        << "Head" << QStringList();
    QTest::newRow("an SVG title is no title")
        << QByteArray("<head><meta name=description content=d></head><body><svg><title>Icon</title></svg>") << ""
        << QStringList{"title-missing 1"};
    QTest::newRow("meta and link in the body")
        << QByteArray("<head><title>T</title><meta name=description content=d></head>\n<body>\n"
                      "<meta name=robots content=noindex>\n<link rel=canonical href=https://example.org/>\n"
                      "<link rel=stylesheet href=s.css><meta itemprop=name content=x>")
        << "T" << QStringList{"tag-in-body 3", "tag-in-body 4"};
    // A menuitem begins the body for browsers, though the parser keeps it
    // in the head; so does every element after it.
    QTest::newRow("after a menuitem in the head")
        << QByteArray("<head><title>T</title><meta name=description content=d>\n<menuitem>\n"
                      "<meta name=robots content=noindex>\n<title>Second</title></head>")
        << "T" << QStringList{"tag-in-body 3"};
}

void TestSiteCheck::readsTagsOutsideTheHead()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, title);
    QFETCH(QStringList, findings);
    const TPageCheck check = CheckPageBytes(stringOf(bytes), "p.html", {});
    QCOMPARE(QString::fromStdString(check.title), title);
    QStringList found;
    // Six characters are compared, the length of "title-", which takes in the rules for a missing
    // and for a misplaced title alike.
    for (const TSiteFinding &f : check.findings) {
        if (f.rule.compare(0, 6, "title-") == 0 || f.rule == "tag-in-body")
            found << QString::fromStdString(f.rule) + ' ' + QString::number(f.place.line);
    }
    QCOMPARE(found, findings);
    // What is in the body is not the head's.
    QVERIFY(!findingOf(check, "robots-noindex"));
}

// The same pages are reached in several ways: through the root, through a file and a folder named
// besides it, and through a link. Each must be listed once.
void TestSiteCheck::listsPagesSortedOnce()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = dir.path();
    for (const char *name : {"/b.html", "/a-b.htm", "/a/c.html", "/a/z/d.html", "/a/x.txt", "/.hidden.html"})
        QVERIFY(writeFile(root + name, "<title>x</title>"));
    // The link leads to a folder that is also reached directly, so d.html could turn up under two
    // paths.
    QVERIFY(QFile::link(root + "/a/z", root + "/zlink"));
    const std::string r = root.toStdString();
    // The second and third path lie inside the first. Pages they reach again are dropped, and the
    // first page listed must name the first path as its root.
    const TPageListing listing = ListPages({r, r + "/b.html", r + "/a"});
    std::vector<std::string> paths;
    for (const TPageListing::TPage &p : listing.pages)
        paths.push_back(p.path.substr(r.size()));
    // The folder reached again through the link is listed once.
    QCOMPARE(paths, (std::vector<std::string>{"/.hidden.html", "/a-b.htm", "/a/c.html", "/a/z/d.html", "/b.html"}));
    QCOMPARE(listing.pages[0].root, r);
    QVERIFY(listing.problems.empty());
    QVERIFY(!listing.unreadablePath);
}

// Builds a folder with links that lead to itself, to its parent and to nothing, and a subfolder
// without permissions, and names a second path that does not exist. The run must end, report each
// of these, and still check the pages it can reach.
void TestSiteCheck::listingSurvivesLinkLoopsAndBadPaths()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = dir.path();
    QVERIFY(writeFile(root + "/s/x.html", page("<title>X</title>")));
    QVERIFY(QFile::link(root + "/s", root + "/s/up"));
    // This link leads to itself, so it can never be resolved to a folder at all; it is reported
    // under the same rule as the links that lead back up.
    QVERIFY(QFile::link(root + "/s/self", root + "/s/self"));
    // A link to a folder above the one checked leads back too: one to "/"
    // would otherwise walk the whole disk.
    QVERIFY(QFile::link(root, root + "/s/parent"));
    // The target does not exist, but the name looks like a page, so it is listed and the trouble
    // shows only when it is read.
    QVERIFY(QFile::link(root + "/s/gone.html", root + "/s/dangling.html"));
    QVERIFY(QDir().mkpath(root + "/s/closed"));
    QVERIFY(writeFile(root + "/s/closed/y.html", "<title>y</title>"));
    QFile::setPermissions(root + "/s/closed", QFileDevice::Permissions());
    // Root may read the folder whatever its permissions, so what to expect is found by asking
    // instead of assuming. The question has to come before the permissions are given back.
    const bool privileged = ::access((root + "/s/closed").toLocal8Bit().constData(), R_OK) == 0;

    const std::string r = root.toStdString();
    const TSiteCheck site = CheckSite({r + "/s", r + "/nowhere"}, {});
    // The permissions come back before the first check that can leave the test, as the temporary
    // folder could otherwise not be emptied by an ordinary user.
    QFile::setPermissions(root + "/s/closed",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QVERIFY(site.listing.unreadablePath);
    QStringList problems = rulesOf(site.listing.problems);
    problems.sort();
    // Three loops, from the links up, self and parent, and the second path given, which does not
    // exist. The unreadable folder is added only where permissions count.
    QStringList expected{"folder-loop", "folder-loop", "folder-loop", "path-missing"};
    if (!privileged)
        expected << "folder-unreadable";
    expected.sort();
    QCOMPARE(problems, expected);
    QStringList looped;
    for (const TSiteFinding &f : site.listing.problems) {
        if (f.rule == "folder-loop")
            looped << QString::fromStdString(f.path.substr(r.size()));
    }
    looped.sort();
    QCOMPARE(looped, (QStringList{"/s/parent", "/s/self", "/s/up"}));
    QStringList pages;
    for (const TPageCheck &p : site.pages)
        pages << QString::fromStdString(p.path.substr(r.size()));
    QStringList expectedPages{"/s/dangling.html", "/s/x.html"};
    // The pages are in sorted order and "closed" comes before "dangling", so the extra page goes
    // in front and moves the dangling one from index 0 to 1.
    if (privileged)
        expectedPages.insert(0, "/s/closed/y.html");
    QCOMPARE(pages, expectedPages);
    const TPageCheck &dangling = site.pages[privileged ? 1 : 0];
    QCOMPARE(dangling.fileProblem, PageFileProblem::NotFound);
    // A page that could not be read gets this finding alone: nothing is said about a missing title
    // or description, and the place stays at its default.
    QCOMPARE(rulesOf(dangling.findings), QStringList{"file-missing"});
    QCOMPARE(dangling.findings[0].place, TSourcePlace());
}

// The expected lines are those of listingLines, pages before problems. Except in the first row,
// the folder "closed" holds a page and a subfolder with another page.
void TestSiteCheck::reportsFoldersThatCannotBeLookedUp_data()
{
    QTest::addColumn<int>("mode"); // of the folder "closed"; -1 for a tree past PATH_MAX
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("a path past PATH_MAX is still walked") << -1 << QStringList{"page /deep", "page /x.html"};
    // The folder belongs to root, and mode 0700 leaves others nothing, so the child can neither
    // list it nor reach what is in it.
    QTest::newRow("another user's private folder")
        << 0700 << QStringList{"page /x.html", "folder-unreadable /closed"};
    QTest::newRow("a folder without permissions") << 0 << QStringList{"page /x.html", "folder-unreadable /closed"};
    // Its names can be read, not looked up: the page is listed (reading it
    // says why it cannot be read), the folder under it is not silently lost.
    QTest::newRow("a folder that can be read but not searched")
        << 0744 << QStringList{"page /closed/z.html", "page /x.html", "folder-unreadable /closed"};
}

void TestSiteCheck::reportsFoldersThatCannotBeLookedUp()
{
    QFETCH(int, mode);
    QFETCH(QStringList, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::string r = dir.path().toStdString();
    QVERIFY(writeFile(dir.path() + "/x.html", page("<title>X</title>")));
    QStringList lines;
    // The two halves need different means: the deep tree is listed in this process, while
    // permissions show only to a process that is not root.
    if (mode < 0) {
        const std::string deep = makeDeepPage(r, page("<title>Deep</title>"));
        QVERIFY(deep.size() > PATH_MAX);
        lines = listingLines(ListPages({r}), r);
        removeTreeAt(AT_FDCWD, (r + "/" + kLongName).c_str());
        // The full path is compared here and then replaced by a short form, as the table cannot
        // hold a path that depends on the temporary folder. Taking the entry with value() gives an
        // empty string for an empty list, so that case fails the comparison before lines[0] is
        // reached.
        QCOMPARE(lines.value(0).toStdString(), "page " + deep.substr(r.size()));
        lines[0] = "page /deep";
    } else {
        if (::geteuid() != 0)
            QSKIP("acting as another user needs root");
        QVERIFY(writeFile(dir.path() + "/closed/sub/y.html", page("<title>Y</title>")));
        QVERIFY(writeFile(dir.path() + "/closed/z.html", page("<title>Z</title>")));
        // The temporary folder is made for its owner alone. Without opening it up the child could
        // not enter it, and even x.html would not be listed.
        QVERIFY(::chmod(r.c_str(), 0755) == 0);
        QVERIFY(::chmod((r + "/closed").c_str(), mode_t(mode)) == 0);
        const bool listed = listInChild(r, lines);
        ::chmod((r + "/closed").c_str(), 0700);
        // Checked only after the folder has its permissions back, since a failure leaves the test
        // at once.
        QVERIFY(listed);
    }
    QCOMPARE(lines, expected);
}

// Listed from its folder's descriptor, a page past PATH_MAX is read from
// one too: the check gives its own findings, not "File name too long", and
// its canonical address, itself, is found there. Opened by its path, for
// editing, it is refused as it could not be saved.
void TestSiteCheck::readsAPageDeeperThanAPathCanReach()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::string r = dir.path().toStdString();
    const QByteArray bytes = page("<title>Deep</title><link rel=canonical href=deep.html>");
    const std::string deep = makeDeepPage(r, bytes);
    // Everything that needs the tree is done in one go up to its removal and the results are kept;
    // they are compared afterwards.
    const TSiteCheck site = CheckSite({r}, tenPixelOptions());
    const TPageFile inParts = LoadPageFileInParts(deep);
    const TPageFile byPath = LoadPageFile(deep);
    const TPageFile missingPage = LoadPageFileInParts(deep + ".gone");
    // One call asks for a file missing in a folder that exists, the other for a page in a folder
    // that does not. Both must end as "not found", not as a path that is too long.
    const TPageFile missingFolder = LoadPageFileInParts(FolderOfPath(deep) + "x/deep.html");
    // Before anything can fail: QTemporaryDir cannot remove such a tree.
    removeTreeAt(AT_FDCWD, (r + "/" + kLongName).c_str());

    QVERIFY(deep.size() > PATH_MAX);
    QCOMPARE(int(site.pages.size()), 1);
    const TPageCheck &check = site.pages[0];
    QCOMPARE(check.path, deep);
    QCOMPARE(check.fileProblem, PageFileProblem::None);
    QVERIFY(check.read);
    QCOMPARE(check.title, std::string("Deep"));
    QCOMPARE(check.canonical, std::string("deep.html"));
    // The same findings, at the same places, as the page's bytes give.
    const TPageCheck expected = CheckPageBytes(stringOf(bytes), deep, tenPixelOptions());
    // The same bytes checked from memory serve as the measure, under the same path and options.
    // Equal lists also show that the canonical address was found on disk, as no finding about a
    // missing file was added.
    QCOMPARE(rulesOf(check.findings), rulesOf(expected.findings));
    QVERIFY(rulesOf(check.findings).contains("description-missing"));
    for (std::size_t i = 0; i < check.findings.size(); ++i) {
        QCOMPARE(check.findings[i].path, deep);
        QVERIFY(check.findings[i].place == expected.findings[i].place);
    }

    QVERIFY(inParts.ok());
    QCOMPARE(inParts.bytes, stringOf(bytes));
    QVERIFY(inParts.stamp.valid);
    QCOMPARE(missingPage.problem, PageFileProblem::NotFound);
    QCOMPARE(missingFolder.problem, PageFileProblem::NotFound);
    // The same path that was read in parts above is refused here, with a problem of its own that
    // leads to the message checked next.
    QCOMPARE(byPath.problem, PageFileProblem::PathTooLong);
    const QString message = QString::fromStdString(PageFileMessage(deep, byPath));
    // Only the last 300 characters are printed on failure, as the message may carry the path of
    // more than 4000.
    QVERIFY2(message.contains("too deep to be opened"), qPrintable(message.right(300)));
}

void TestSiteCheck::listsWhatIsNotAFileAsSkipped_data()
{
    QTest::addColumn<bool>("fifo");
    QTest::addColumn<QString>("what");

    QTest::newRow("named pipe") << true << "a named pipe (FIFO)";
    QTest::newRow("socket") << false << "a socket";
}

// Never opened: a pipe nobody writes to would hold the listing for ever.
void TestSiteCheck::listsWhatIsNotAFileAsSkipped()
{
    // The entry is named odd.html, so by its name alone it would be taken for a page. It has to
    // turn up as a problem instead, and the ordinary page beside it must still be listed.
    QFETCH(bool, fifo);
    QFETCH(QString, what);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::string r = dir.path().toStdString();
    const std::string special = r + "/odd.html";
    int sock = -1;
    if (fifo) {
        QVERIFY(::mkfifo(special.c_str(), 0644) == 0);
    } else {
        sock = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The path has to fit into the address with its closing zero byte, hence "less than" and
        // not "at most". The copy on the next line does not check for itself.
        QVERIFY(special.size() < sizeof address.sun_path);
        std::strcpy(address.sun_path, special.c_str());
        // Binding is what creates the socket's file. Nothing listens on it, as only the kind of
        // the entry matters.
        QVERIFY(::bind(sock, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0);
    }
    QVERIFY(writeFile(dir.path() + "/x.html", page("<title>X</title>")));
    const TSiteCheck site = CheckSite({r}, {});
    if (sock >= 0)
        ::close(sock);
    QCOMPARE(listingLines(site.listing, r), (QStringList{"page /x.html", "file-skipped /odd.html"}));
    const TSiteFinding &skipped = site.listing.problems[0];
    QCOMPARE(skipped.level, AdviceLevel::Note);
    QVERIFY2(QString::fromStdString(skipped.text).contains(what), skipped.text.c_str());
    QVERIFY(skipped.source.rfind("https://", 0) == 0);
    // The count for the whole run takes in the listing's problems, and this one is its only note.
    QCOMPARE(site.count(AdviceLevel::Note), std::size_t(1));
}

// A leftover is known by the shape of its name: a dot, the page's name, ".velloran-" and 16
// hexadecimal digits. The third row has 15 digits and is not noted, and neither is a folder with a
// fitting name.
void TestSiteCheck::notesLeftoversOfSaves_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("folder");
    QTest::addColumn<bool>("noted");

    QTest::newRow("a save that did not finish") << ".a.html.velloran-0123456789abcdef" << false << true;
    QTest::newRow("in a folder below") << "sub/.b.html.velloran-0123456789abcdef" << false << true;
    QTest::newRow("a name almost a save's") << ".a.html.velloran-0123456789abcde" << false << false;
    QTest::newRow("a folder named as a save's") << ".a.html.velloran-0123456789abcdef" << true << false;
}

void TestSiteCheck::notesLeftoversOfSaves()
{
    QFETCH(QString, name);
    QFETCH(bool, folder);
    QFETCH(bool, noted);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::string r = dir.path().toStdString();
    QVERIFY(writeFile(dir.path() + "/a.html", page("<title>A</title>")));
    QVERIFY(writeFile(dir.path() + "/sub/b.html", page("<title>B</title>")));
    const QString leftover = dir.path() + "/" + name;
    QVERIFY(folder ? QDir().mkpath(leftover) : writeFile(leftover, "half a page"));
    // Only files last changed before the process looking started count: the
    // listing runs in a process started once the clock is past this one.
    struct stat st
    { };
    QVERIFY(::stat(leftover.toLocal8Bit().constData(), &st) == 0);
    // The length of a clock tick in nanoseconds: at 100 ticks a second it is 10,000,000, or 10 ms.
    const std::int64_t tick = 1000000000 / ::sysconf(_SC_CLK_TCK);
    // The file's change time in nanoseconds plus two ticks, 20 ms at that rate. The margin is for
    // times counted in whole ticks, where a process started right after the change could seem to
    // have started along with it.
    const std::int64_t past = std::int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec + 2 * tick;
    // Without a limit the loop would not end if the system clock were set back meanwhile; five
    // seconds is far more than the two ticks need.
    QDeadlineTimer deadline(5000);
    for (;;) {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        if (std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec > past)
            break;
        QVERIFY(!deadline.hasExpired());
        // Sleeps a quarter of a tick, 2.5 ms at 100 ticks a second, so the wait overshoots by
        // little.
        const timespec pause{0, long(tick / 4)};
        ::nanosleep(&pause, nullptr);
    }
    QStringList lines;
    // Here the child keeps its user: it is wanted only as a process that starts now, while this
    // one was running before the file was made.
    QVERIFY(listInChild(r, lines, false));
    QStringList expected{"page /a.html", "page /sub/b.html"};
    // The leftover is a problem and so comes after both pages, never as a page itself.
    if (noted)
        expected << "save-leftover /" + name;
    QCOMPARE(lines, expected);
    // Reported, never removed.
    QVERIFY(QFileInfo::exists(leftover));
}

// The progress callback stops a run by returning false. It is tried in three ways: stopping after
// two pages, stopping during the listing, and not stopping at all.
void TestSiteCheck::cancels()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (int i = 0; i < 5; ++i)
        QVERIFY(writeFile(dir.path() + QString("/p%1.html").arg(i), page("<title>Same</title>")));
    const std::vector<std::string> paths{dir.path().toStdString()};

    std::vector<std::pair<std::size_t, std::size_t>> seen;
    const TSiteCheck stopped = CheckSite(paths, {},
                                         [&seen](std::size_t done, std::size_t total, const std::string &) {
                                             // Records each call, so that the last one shows where
                                             // the run stopped: two pages done out of five.
                                             seen.emplace_back(done, total);
                                             return done < 2;
                                         });
    QVERIFY(stopped.cancelled);
    // The pages checked before the stop are kept and returned.
    QCOMPARE(int(stopped.pages.size()), 2);
    QCOMPARE(seen.back(), (std::pair<std::size_t, std::size_t>(2, 5)));
    // Findings across pages need every page; a cancelled run has none.
    QVERIFY(!findingOf(stopped.pages[0], "title-duplicate"));

    // While the folder is still being listed the total is 0, so this returns false at once and no
    // page is ever checked.
    const TSiteCheck whileListing = CheckSite(paths, {}, [](std::size_t, std::size_t total, const std::string &) {
        return total > 0;
    });
    QVERIFY(whileListing.cancelled);
    QVERIFY(whileListing.listing.cancelled);
    QVERIFY(whileListing.pages.empty());

    // The same five pages with a callback that lets the run finish. The duplicate title found here
    // shows that its absence after the stop was due to the stop and not to the pages.
    const TSiteCheck whole = CheckSite(paths, {}, [](std::size_t, std::size_t, const std::string &) { return true; });
    QVERIFY(!whole.cancelled);
    QCOMPARE(int(whole.pages.size()), 5);
    QVERIFY(findingOf(whole.pages[0], "title-duplicate"));
}

// Uses the two further arguments of CheckSite, one called with each finished page and one asked
// whether to stop, and leaves the progress callback empty.
void TestSiteCheck::eachPageIsReportedAsItIsChecked()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (int i = 0; i < 4; ++i)
        QVERIFY(writeFile(dir.path() + QString("/p%1.html").arg(i), page("<title>Same</title>")));
    const std::vector<std::string> paths{dir.path().toStdString()};

    // In the listing's order, before the findings across pages, each as
    // the run returns it otherwise.
    QStringList reported;
    // Turns true if a page was handed over with a finding that depends on other pages. The run
    // adds those once all pages are read, so it must stay false, while the returned page does have
    // the finding.
    bool sharedSeenEarly = false;
    const TSiteCheck whole = CheckSite(paths, {}, {}, [&](const TPageCheck &checked) {
        reported << QFileInfo(QString::fromStdString(checked.path)).fileName();
        sharedSeenEarly = sharedSeenEarly || findingOf(checked, "title-duplicate");
    });
    QCOMPARE(reported, (QStringList{"p0.html", "p1.html", "p2.html", "p3.html"}));
    QVERIFY(!sharedSeenEarly);
    QVERIFY(findingOf(whole.pages[0], "title-duplicate"));

    // A flag set while a page is in hand stops the run after it.
    std::atomic<bool> stop{false};
    int checkedBeforeStop = 0;
    const TSiteCheck stopped = CheckSite(
        paths, {}, {},
        [&](const TPageCheck &) {
            ++checkedBeforeStop;
            // The flag is raised from within the callback for the second page. The run may still
            // finish that page but must not begin the third, hence two pages in the counts below.
            stop = checkedBeforeStop == 2;
        },
        [&stop] { return stop.load(); });
    QVERIFY(stopped.cancelled);
    // The stop came after the folder had been listed, so only the run counts as cancelled; with
    // the flag raised beforehand, further down, both do.
    QVERIFY(!stopped.listing.cancelled);
    QCOMPARE(checkedBeforeStop, 2);
    QCOMPARE(int(stopped.pages.size()), 2);
    QVERIFY(!findingOf(stopped.pages[0], "title-duplicate"));

    // Set before the run, it stops the listing.
    stop = true;
    const TSiteCheck none = CheckSite(
        paths, {}, {}, [](const TPageCheck &) { QFAIL("no page is checked"); }, [&stop] { return stop.load(); });
    QVERIFY(none.cancelled);
    QVERIFY(none.listing.cancelled);
    QVERIFY(none.pages.empty());
}

void TestSiteCheck::aPageStoppedWhileReadIsCutShort()
{
    // A head the parser would take minutes over: a window that closes
    // does not wait for it.
    std::string nested = "<head><title>A</title><template>";
    // 200,000 elements nested in each other inside the template, none of them closed.
    for (int i = 0; i < 200000; ++i)
        nested += "<div>";
    // Already set when the check begins, so the outcome does not depend on timing. The options
    // hold only a pointer, so the flag has to outlive the call.
    const std::atomic<bool> cancel{true};
    TSiteCheckOptions options;
    options.cancel = &cancel;
    const TPageCheck check = CheckPageBytes(nested, "p.html", options);
    QCOMPARE(rulesOf(check.findings), QStringList{"page-cut-short"});
    QCOMPARE(check.findings[0].level, AdviceLevel::Warning);
    // The title stands before the nesting, yet it is not reported: the page is treated as not
    // read, not as one with half its tags.
    QVERIFY(!check.hasTitle);
    // Not set, it stays out of the way of a page read whole.
    const TPageCheck plain = CheckPageBytes(stringOf(page("<title>A</title>")), "p.html", {});
    QVERIFY(!rulesOf(plain.findings).contains("page-cut-short"));
    QVERIFY(plain.hasTitle);
}

void TestSiteCheck::notesDuplicatesInTheOrderTheirKeysBegin()
{
    // Keys looked up by hash: the notes still follow the page, each at the
    // first element passed over, with the count of its key.
    const TPageCheck check = CheckPageBytes(stringOf(page("<meta property=og:b content=1>\n"
                                                         "<meta name=description content=x>\n"
                                                         "<meta property=og:a content=2>\n"
                                                         "<meta property=og:a content=3>\n"
                                                         "<meta name=Description content=y>\n"
                                                         "<meta property=og:b content=4>\n"
                                                         "<meta property=og:b content=5>")),
                                            "p.html", {});
    QStringList notes;
    for (const TSiteFinding &f : check.findings) {
        if (f.rule == "tag-duplicate")
            notes << QString("%1 %2").arg(f.place.line).arg(QString::fromStdString(f.text));
    }
    // The full texts are compared, which also fixes the counts, three for og:b and two for the
    // others, and shows "Description" folded into the key "description".
    QCOMPARE(notes, (QStringList{"8 Meta property=og:b: 3 elements, the first is used.",
                                 "7 Meta name=description: 2 elements, the first is used.",
                                 "6 Meta property=og:a: 2 elements, the first is used."}));
}

// Runs the tests under a QCoreApplication, so no display is needed. The moc file included after it
// is required because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestSiteCheck)
#include "tst_sitecheck.moc"
