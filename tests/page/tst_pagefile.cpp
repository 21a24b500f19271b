/*
 * Checks loading and saving of page files against real files in temporary folders: which problem
 * is reported, what the page keeps besides its bytes, and what is left in the folder. A data slot
 * lists the cases, and its test builds the folder, reads the page for its stamp, lets something
 * interfere, saves with that stamp and compares the folder with a listing taken before the save.
 * Cases that need another user's ids, a private mount or a crash run in a forked child, which
 * sends its result back through a pipe as text. Those cases need root and are skipped without it.
 */
#include "pagefile.h"

#include "testfiles.h"

#include <QtTest>

#include <acl/libacl.h>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/acl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace velloran;

// QtTest keeps table columns as QVariant, so an enum used as a column type must be known to the
// meta-type system.
Q_DECLARE_METATYPE(PageFileProblem)
Q_DECLARE_METATYPE(PageSaveProblem)
Q_DECLARE_METATYPE(PageSaveWay)
Q_DECLARE_METATYPE(PageInPlaceCause)

namespace {

// Both pages are 45 bytes long, so size alone cannot tell the old one from the new. A test that
// finds the wrong one must have compared the bytes.
constexpr const char *kOld = "<html><head><title>old</title></head></html>\n";
constexpr const char *kNew = "<html><head><title>new</title></head></html>\n";

// Every name in the folder, hidden ones too, so that a leftover temporary
// file shows.
QStringList listing(const QString &folder)
{
    // QDir::System brings in dangling links and fifos, which a plain entry list leaves out. Some
    // cases delete the target of a link and still expect the link in the list.
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

// Sets a file's modification time back to what it was, so that only its
// bytes tell that it changed.
void setModified(const QString &path, const struct stat &st)
{
    // The first entry is the access time and the second the modification time, the order utimensat
    // expects. The change time cannot be set this way and moves on to now.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// The save functions take paths as bytes in the file system's encoding, while the tests build them
// as QString. Going through QFile::encodeName keeps both naming the same file.
std::string local(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

// Who saves: root, or an unprivileged user who is in one group besides
// their own. The other ids belong to no one on the machine, which changes
// nothing for the kernel.
struct Saver
{
    uid_t uid;
    gid_t gid;
    // The single supplementary group given to the child. It lets a case tell a group the saver may
    // hand a file to from one they may not.
    gid_t member;
};
constexpr uid_t kUser = 65534;
constexpr gid_t kUserGroup = 65534;
constexpr uid_t kOtherUser = 12345;
constexpr gid_t kForeignGroup = 12346;
constexpr gid_t kMemberGroup = 12347;

// Any name but "root" gives the unprivileged user, so a misspelt row would run as that user rather
// than fail.
Saver saverNamed(const QString &who)
{
    return who == "root" ? Saver{0, 0, 0} : Saver{kUser, kUserGroup, kMemberGroup};
}

// The outcome of a child run. Callers look at `skip` first, then at `failure` and `signal`, and
// only then trust `out`, because a child that timed out may have sent part of its answer.
struct ChildRun
{
    QString skip; // what `prepare` found missing
    QString failure; // what went wrong in running the child at all
    // Zero when the child ended by itself. A crash case expects a signal here, so a signal is kept
    // apart from `failure`.
    int signal = 0; // the signal that ended the child
    std::string out;
};

// Runs `work` in a child process with the saver's ids, after `prepare`
// (still as root; it returns why it could not prepare, or nothing), while
// the test goes on with `meanwhile`; returns what `work` returned. The
// child ends with _exit, leaving the test's own state to the test.
ChildRun runAs(const Saver &saver, const std::function<std::string()> &work,
               const std::function<std::string()> &prepare = {}, const std::function<void()> &meanwhile = {})
{
    ChildRun run;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        run.failure = "no pipe";
        return run;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        run.failure = "no fork";
        ::close(fds[0]);
        ::close(fds[1]);
        return run;
    }
    if (pid == 0) {
        ::close(fds[0]);
        // The first letter of the answer says what the rest is: S for a reason to skip, F for a
        // failure, R for a result. It also makes an empty result one byte long, so that no bytes
        // at all can only mean that the child did not get to answer.
        std::string out = prepare ? prepare() : std::string();
        if (!out.empty()) {
            out = "S" + out;
        } else if (saver.uid != 0
                   && (::setgroups(1, &saver.member) != 0 || ::setresgid(saver.gid, saver.gid, saver.gid) != 0
                       || ::setresuid(saver.uid, saver.uid, saver.uid) != 0)) {
            out = "Fcould not become the saver";
        } else {
            out = "R" + work();
        }
        // A pipe may take fewer bytes than offered, so the loop goes on from where the last write
        // stopped, and an interrupted write is tried again.
        for (std::size_t at = 0; at < out.size();) {
            const ssize_t n = ::write(fds[1], out.data() + at, out.size() - at);
            if (n <= 0 && errno != EINTR)
                break;
            at += n > 0 ? std::size_t(n) : 0;
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    // Runs after the fork but before anything is read, so it can hand the child something it waits
    // for. The parent's copy of the pipe's write end is already closed, without which the read
    // below would not see the end when the child exits.
    if (meanwhile)
        meanwhile();
    std::string out;
    // One deadline covers the whole answer, not each read, and it starts after `meanwhile` has
    // returned.
    QDeadlineTimer deadline(60000);
    for (;;) {
        struct pollfd ready{fds[0], POLLIN, 0};
        const int waited = ::poll(&ready, 1, int(qMax<qint64>(0, deadline.remainingTime())));
        if (waited == 0) {
            ::kill(pid, SIGKILL);
            run.failure = "the child did not finish in a minute";
            break;
        }
        char buffer[4096];
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero is the end of the answer: the child has ended and its end of the pipe is closed. An
        // error other than an interruption ends the reading too.
        if (n <= 0)
            break;
        out.append(buffer, std::size_t(n));
    }
    ::close(fds[0]);
    int status = 0;
    // The child is waited for on every way out of the loop, also after being killed, so that none
    // stays behind as a zombie.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status))
        run.signal = WTERMSIG(status);
    if (out.empty()) {
        // Silence counts as a failure only when no signal explains it and no timeout was noted. A
        // child killed while saving is an outcome the caller may be testing for.
        if (run.failure.isEmpty() && !run.signal)
            run.failure = "the child said nothing";
    } else if (out[0] == 'S') {
        run.skip = QString::fromStdString(out.substr(1));
    } else if (out[0] == 'F') {
        run.failure = QString::fromStdString(out.substr(1));
    } else {
        run.out = out.substr(1);
    }
    return run;
}

// A save's result as the child sends it: fields apart by a unit separator.
std::string encode(const TPageSave &save)
{
    // The order here is the order decode() reads, so a field added or moved must change in both.
    // Enums travel as their numbers. The texts must not hold the separator: one inside a reason
    // would add a piece, and decode() would refuse the whole.
    const std::string fields[] = {std::to_string(int(save.problem)),
                                  std::to_string(int(save.step)),
                                  std::to_string(int(save.way)),
                                  std::to_string(int(save.cause)),
                                  save.causeDetail,
                                  save.backupNotOurs ? "1" : "0",
                                  save.pageRestored ? "1" : "0",
                                  save.target,
                                  save.backup,
                                  save.backupReason,
                                  save.reason,
                                  save.stamp.valid ? "1" : "0",
                                  std::to_string(save.stamp.device),
                                  std::to_string(save.stamp.inode),
                                  std::to_string(save.stamp.size),
                                  std::to_string(save.stamp.modifiedNs),
                                  std::to_string(save.stamp.digest)};
    std::string out;
    for (const std::string &field : fields)
        out += field + '\x1f';
    return out;
}

bool decode(const std::string &text, TPageSave &save)
{
    // Each of the 17 fields is followed by a separator, so the split gives 18 pieces, the last one
    // empty. An "unread: ..." answer has no separators, gives one piece and is refused, and the
    // caller then prints it as the explanation.
    const QList<QByteArray> f = QByteArray::fromStdString(text).split('\x1f');
    if (f.size() != 18)
        return false;
    // Only the number of pieces is checked. The numbers are turned back into enums as they come,
    // since the text is written by encode() in the same program.
    save.problem = PageSaveProblem(f[0].toInt());
    save.step = PageSaveStep(f[1].toInt());
    save.way = PageSaveWay(f[2].toInt());
    save.cause = PageInPlaceCause(f[3].toInt());
    save.causeDetail = f[4].toStdString();
    save.backupNotOurs = f[5] == "1";
    save.pageRestored = f[6] == "1";
    save.target = f[7].toStdString();
    save.backup = f[8].toStdString();
    save.backupReason = f[9].toStdString();
    save.reason = f[10].toStdString();
    save.stamp.valid = f[11] == "1";
    save.stamp.device = f[12].toULongLong();
    save.stamp.inode = f[13].toULongLong();
    save.stamp.size = f[14].toULongLong();
    save.stamp.modifiedNs = f[15].toLongLong();
    save.stamp.digest = f[16].toULongLong();
    return true;
}

// Reads the page and saves it, as whoever runs it; what a read that
// failed said, marked, when it failed.
std::string readAndSave(const std::string &path, const std::string &bytes, bool keepBackup)
{
    // The page is read by the process that saves it, under the same ids, so the stamp shows the
    // page as that saver sees it. The child with a file mounted over the page reads the mounted
    // file here.
    const TPageFile read = LoadPageFile(path);
    if (!read.ok())
        return "unread: " + PageFileMessage(path, read);
    return encode(SavePageFile(path, bytes, read.stamp, {keepBackup}));
}

// The access control list, numerically: the users named may not exist.
QString accessList(const QString &path)
{
    // A file without an extended list still yields one made from its mode, such as
    // u::rw-,g::r--,o::r-- for 0644, so plain pages can be compared too. On failure the text holds
    // the system's reason, which is equal before and after a save on a file system without lists.
    const acl_t acl = acl_get_file(QFile::encodeName(path).constData(), ACL_TYPE_ACCESS);
    if (!acl)
        return QStringLiteral("none: ") + QString::fromLocal8Bit(std::strerror(errno));
    char *text = acl_to_any_text(acl, nullptr, ',', TEXT_ABBREVIATE | TEXT_NUMERIC_IDS);
    const QString list = QString::fromLocal8Bit(text ? text : "");
    acl_free(text);
    acl_free(acl);
    return list;
}

bool setAccessList(const QString &path, const char *text, acl_type_t type = ACL_TYPE_ACCESS)
{
    const acl_t acl = acl_from_text(text);
    // False covers both a text that does not parse and a file system that refuses the list.
    // Callers take false as a reason to skip the case.
    const bool set = acl && acl_set_file(QFile::encodeName(path).constData(), type, acl) == 0;
    if (acl)
        acl_free(acl);
    return set;
}

// An attribute any user may read and only root may set, where no security
// module claims the name.
constexpr const char *kSecurityAttribute = "security.velloran";

// The file's "user." extended attributes and the security one above,
// name=value, sorted.
QStringList userAttributes(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    // Linux limits the list of attribute names to 65536 bytes, so this buffer holds any list the
    // call can return.
    QByteArray list(65536, '\0');
    const ssize_t size = ::listxattr(name.constData(), list.data(), list.size());
    QStringList found;
    // An error gives -1, which is raised to 0 and reads as no attributes. The names come each
    // ended by a NUL, so the split leaves an empty last piece, which the filter below drops. The
    // filter also drops the attribute that stores the access control list, which accessList()
    // compares.
    for (const QByteArray &attribute : list.left(int(qMax<ssize_t>(size, 0))).split('\0')) {
        if (!attribute.startsWith("user.") && attribute != kSecurityAttribute)
            continue;
        // Enough for the short values the tests set. A longer value makes getxattr fail and shows
        // as an empty one.
        QByteArray value(4096, '\0');
        const ssize_t got = ::getxattr(name.constData(), attribute.constData(), value.data(), value.size());
        found << QString::fromLatin1(attribute + "=" + value.left(int(qMax<ssize_t>(got, 0))));
    }
    found.sort();
    return found;
}

std::int64_t nanoseconds(const struct timespec &t)
{
    // The widening comes before the multiplication, so the product is made in 64 bits. For
    // example, 2 seconds and 5 nanoseconds give 2000000005.
    return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Waits until the clock is more than a clock tick past the file's last
// change, so that a process started afterwards started later than the file
// changed even by /proc's reckoning in ticks.
bool waitUntilPast(const QString &path)
{
    struct stat st;
    // lstat takes the times of a link itself, not those of the page it points to, which matters
    // when the leftover is a link.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    const std::int64_t tick = 1000000000 / ::sysconf(_SC_CLK_TCK);
    // The later of the two times counts, since a chown or chmod moves the change time but not the
    // modification time. At 100 ticks a second a tick is 10000000 ns, so the wait lasts until 20
    // ms after the change. One tick would not do, because rounding down to whole ticks can hide
    // nearly one.
    const std::int64_t past = qMax(nanoseconds(st.st_ctim), nanoseconds(st.st_mtim)) + 2 * tick;
    QDeadlineTimer deadline(5000);
    for (;;) {
        struct timespec now;
        ::clock_gettime(CLOCK_REALTIME, &now);
        if (nanoseconds(now) > past)
            return true;
        // Gives up after five seconds, for example when the file's time lies well ahead of the
        // clock, and the caller's check then fails instead of hanging.
        if (deadline.hasExpired())
            return false;
        // A quarter of a tick, 2.5 ms at 100 ticks a second, so the wait ends soon after the
        // moment has passed.
        const struct timespec pause{0, long(tick / 4)};
        ::nanosleep(&pause, nullptr);
    }
}

} // namespace

// QtTest runs the private slots in the order declared and calls the slot named with _data before
// its test to fill the table. The test then runs once for each row, in a temporary folder of its
// own, so no row depends on what another left behind.
class TestPageFile : public QObject
{
    Q_OBJECT

private slots:
    void loads_data();
    void loads();
    void saves_data();
    void saves();
    void refusesAFolderItCannotWriteIn();
    void keepsWhatThePageIs_data();
    void keepsWhatThePageIs();
    void removesLeftoversOfCrashedSaves_data();
    void removesLeftoversOfCrashedSaves();
};

void TestPageFile::loads_data()
{
    // The kind tells the test what to put at the path. A row that expects a problem expects empty
    // bytes as well: a failed load must not hand out part of a file.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<PageFileProblem>("problem");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("a page") << "page" << PageFileProblem::None << QByteArray(kOld);
    QTest::newRow("missing") << "missing" << PageFileProblem::NotFound << QByteArray();
    QTest::newRow("a folder") << "folder" << PageFileProblem::NotAFile << QByteArray();
    // Opening a fifo for reading in the ordinary blocking way waits until someone opens it for
    // writing. No one does here, so a load that opened it like that would hang the test.
    QTest::newRow("a fifo, without waiting for a writer") << "fifo" << PageFileProblem::NotAFile << QByteArray();
    QTest::newRow("a dangling link") << "dangling" << PageFileProblem::NotFound << QByteArray();
    QTest::newRow("a link followed") << "link" << PageFileProblem::None << QByteArray(kOld);
    QTest::newRow("NUL bytes refused") << "nul" << PageFileProblem::NotText << QByteArray();
    // The length is given because the text holds NUL bytes: two bytes of mark and three characters
    // of two bytes make 8. The NULs that are refused in the row above are a normal part of this
    // encoding.
    QTest::newRow("utf-16 with its byte-order mark")
        << "utf16" << PageFileProblem::None << QByteArray("\xFF\xFE<\0p\0>\0", 8);
}

void TestPageFile::loads()
{
    QFETCH(QString, kind);
    QFETCH(PageFileProblem, problem);
    QFETCH(QByteArray, bytes);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Every kind uses the same path, so the rows differ only in what is found there. "missing"
    // matches none of the branches below and leaves the path empty.
    const QString path = dir.filePath("x.html");
    const QByteArray name = QFile::encodeName(path);
    if (kind == "page") {
        QVERIFY(writeFile(path, kOld));
    } else if (kind == "link") {
        QVERIFY(writeFile(dir.filePath("page.html"), kOld));
        // The target is relative and is resolved from the link's own folder, not from the folder
        // the test runs in.
        QVERIFY(QFile::link("page.html", path));
    } else if (kind == "folder") {
        QVERIFY(QDir(dir.path()).mkdir("x.html"));
    } else if (kind == "fifo") {
        QCOMPARE(::mkfifo(name.constData(), 0600), 0);
    } else if (kind == "dangling") {
        QVERIFY(QFile::link("nowhere.html", path));
    } else if (kind == "nul") {
        QVERIFY(writeFile(path, QByteArray("<p>a\0b</p>", 10)));
    } else if (kind == "utf16") {
        QVERIFY(writeFile(path, bytes));
    }

    const TPageFile file = LoadPageFile(name.toStdString());
    QCOMPARE(file.problem, problem);
    QCOMPARE(QByteArray::fromStdString(file.bytes), bytes);
    // The stamp is valid exactly when the load succeeded, so a failed load cannot provide
    // something to save against.
    QCOMPARE(file.stamp.valid, file.ok());
    // Stamping the file separately must give the same stamp as loading it, since nothing changed
    // in between. A failed load must instead have something to tell the user.
    if (file.ok())
        QVERIFY(file.stamp == StampPageFile(name.toStdString()));
    else
        QVERIFY(!PageFileMessage(name.toStdString(), file).empty());
}

void TestPageFile::saves_data()
{
    QTest::addColumn<QString>("layout"); // how the path reaches the page
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("meddle"); // what someone else does between reading and saving
    QTest::addColumn<bool>("keepBackup");
    QTest::addColumn<bool>("olderBackup"); // a NAME~ already there
    QTest::addColumn<PageSaveProblem>("problem");

    const auto none = PageSaveProblem::None;
    QTest::newRow("plain") << "plain" << 0644 << "" << true << false << none;
    QTest::newRow("plain, no backup") << "plain" << 0644 << "" << false << false << none;
    QTest::newRow("an older backup replaced") << "plain" << 0644 << "" << true << true << none;
    // Saving without a backup must not remove or refresh the one already there, although its bytes
    // are then older than the page that was replaced.
    QTest::newRow("no backup leaves an older one be") << "plain" << 0644 << "" << false << true << none;
    QTest::newRow("through a link") << "link" << 0644 << "" << true << false << none;
    QTest::newRow("through a relative chain of links") << "chain" << 0644 << "" << true << false << none;
    QTest::newRow("mode 0640 kept") << "plain" << 0640 << "" << true << false << none;
    QTest::newRow("mode 0755 kept") << "plain" << 0755 << "" << false << false << none;
    QTest::newRow("owner and group kept") << "owned" << 0644 << "" << true << false << none;
    QTest::newRow("read-only") << "plain" << 0444 << "" << true << false << PageSaveProblem::ReadOnly;
    QTest::newRow("read-only through a link") << "link" << 0444 << "" << true << false << PageSaveProblem::ReadOnly;
    // Size and modification time both match what was read, so only a comparison of the contents
    // can notice this change.
    QTest::newRow("same size, other bytes, same time")
        << "plain" << 0644 << "rewritten" << true << true << PageSaveProblem::ChangedOnDisk;
    // The other way round: the bytes are the same and only the time has moved, and the save is
    // still refused.
    QTest::newRow("only touched") << "plain" << 0644 << "touched" << true << false << PageSaveProblem::ChangedOnDisk;
    // The bytes are those that were read, but another file now has the name, and that alone must
    // stop the save.
    QTest::newRow("replaced by another file")
        << "plain" << 0644 << "replaced" << false << false << PageSaveProblem::ChangedOnDisk;
    // The page first read is untouched and the link now leads to a file with equal bytes. The save
    // must notice that the path reaches a different file.
    QTest::newRow("link pointed elsewhere")
        << "link" << 0644 << "relinked" << true << false << PageSaveProblem::ChangedOnDisk;
    QTest::newRow("deleted") << "plain" << 0644 << "deleted" << true << false << PageSaveProblem::Gone;
    QTest::newRow("target of a link deleted")
        << "chain" << 0644 << "deleted" << true << false << PageSaveProblem::Gone;
    QTest::newRow("a folder now") << "plain" << 0644 << "folder" << true << false << PageSaveProblem::NotAFile;
    // The link is made to point at itself, so following it never arrives at a file.
    QTest::newRow("a loop of links now") << "link" << 0644 << "loop" << true << false << PageSaveProblem::NotAFile;
    // A folder called page.html~ cannot be replaced by a backup file. The save has to stop there
    // and leave the page alone, not go on without the backup that was asked for.
    QTest::newRow("a folder where the backup goes")
        << "link" << 0644 << "backup folder" << true << false << PageSaveProblem::CannotWrite;
}

void TestPageFile::saves()
{
    QFETCH(QString, layout);
    QFETCH(int, mode);
    QFETCH(QString, meddle);
    QFETCH(bool, keepBackup);
    QFETCH(bool, olderBackup);
    QFETCH(PageSaveProblem, problem);

    const bool root = ::geteuid() == 0;
    if (layout == "owned" && !root)
        QSKIP("giving a file to another owner needs root");

    // site/page.html is the page; the path saved to is site/page.html, a
    // link to it, or in/a -> b -> ../site/page.html.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkpath("site") && QDir(dir.path()).mkpath("in"));
    const QString site = dir.filePath("site");
    const QString target = dir.filePath("site/page.html");
    QVERIFY(writeFile(target, kOld));
    QCOMPARE(::chmod(QFile::encodeName(target).constData(), mode_t(mode)), 0);
    if (layout == "owned")
        QCOMPARE(::chown(QFile::encodeName(target).constData(), 65534, 65534), 0);
    if (olderBackup)
        QVERIFY(writeFile(target + "~", "an older backup"));
    // `path` is what the save is given and `target` is the page itself. `link` stays empty in the
    // layouts without one, and the checks below use that to know whether there is a link to look
    // at.
    QString path = target;
    QString link;
    if (layout == "link") {
        path = link = dir.filePath("in/link.html");
        QVERIFY(QFile::link("../site/page.html", link));
    } else if (layout == "chain") {
        path = link = dir.filePath("in/a");
        QVERIFY(QFile::link("b", link));
        QVERIFY(QFile::link("../site/page.html", dir.filePath("in/b")));
    }

    const TPageFile read = LoadPageFile(local(path));
    QVERIFY(read.ok());
    QCOMPARE(QByteArray::fromStdString(read.bytes), QByteArray(kOld));

    struct stat before;
    // Taken after the mode and owner are set and before anyone meddles, so it serves both to put
    // back the time and as the state the saved page must match.
    QCOMPARE(::stat(QFile::encodeName(target).constData(), &before), 0);
    if (meddle == "rewritten") {
        // "odd" is as long as "old", which keeps the size equal, and setModified() below then puts
        // the time back.
        QByteArray other(kOld);
        other.replace("old", "odd");
        QVERIFY(writeFile(target, other));
        setModified(target, before);
    } else if (meddle == "touched") {
        struct stat later = before;
        // Two whole seconds, so that the change shows even where a file system stores times
        // coarsely.
        later.st_mtim.tv_sec += 2;
        setModified(target, later);
    } else if (meddle == "replaced") {
        QVERIFY(writeFile(target + ".other", kOld));
        QVERIFY(::rename(QFile::encodeName(target + ".other").constData(), QFile::encodeName(target).constData())
                == 0);
    } else if (meddle == "relinked") {
        QVERIFY(writeFile(site + "/other.html", kOld));
        QVERIFY(QFile::remove(link) && QFile::link("../site/other.html", link));
    } else if (meddle == "deleted") {
        QVERIFY(QFile::remove(target));
    } else if (meddle == "folder") {
        QVERIFY(QFile::remove(target) && QDir(site).mkdir("page.html"));
    } else if (meddle == "loop") {
        QVERIFY(QFile::remove(link) && QFile::link("link.html", link));
    } else if (meddle == "backup folder") {
        QVERIFY(QDir(site).mkdir("page.html~"));
    }
    // Listed after the meddling, so that what someone else did is part of the starting point and
    // any difference found later comes from the save.
    const QStringList siteBefore = listing(site), inBefore = listing(dir.filePath("in"));
    // Empty when the page is gone or has become a folder. The failure branch compares it only if
    // the target is still a file.
    const QByteArray onDisk = QFileInfo(target).isFile() ? readFile(target) : QByteArray();

    const TPageSave save = SavePageFile(local(path), kNew, read.stamp, {keepBackup});
    QCOMPARE(save.problem, problem);
    QCOMPARE(listing(dir.filePath("in")), inBefore);
    // Saving through a link must replace the page it leads to. A save that renamed its new file
    // over the given path would turn the link into a plain file.
    if (!link.isEmpty())
        QVERIFY(QFileInfo(link).isSymLink());

    // A refused save must leave everything as it was: no backup, no temporary file, the same page
    // bytes and the older backup intact.
    if (!save.ok()) {
        QVERIFY(save.backup.empty());
        QCOMPARE(listing(site), siteBefore);
        if (QFileInfo(target).isFile())
            QCOMPARE(readFile(target), onDisk);
        if (olderBackup)
            QCOMPARE(readFile(target + "~"), QByteArray("an older backup"));
        // The message must name the path the user asked to save to, in curly quotes, even where
        // the page is reached through links.
        const std::string message = PageSaveMessage(local(path), save);
        QVERIFY2(message.find("\u201C" + local(path) + "\u201D") != std::string::npos, message.c_str());
        // A backup that cannot be made is named, not taken for the page.
        if (meddle == "backup folder") {
            QCOMPARE(save.step, PageSaveStep::Backup);
            QVERIFY2(message.find("page.html~\u201D could not be made") != std::string::npos, message.c_str());
        }
        return;
    }

    // Both sides are resolved before comparing, since the save may give the page's path with other
    // links or steps in it than the one the test built.
    const auto canonical = [](const std::string &p) {
        return QFileInfo(QFile::decodeName(p.c_str())).canonicalFilePath();
    };
    QCOMPARE(canonical(save.target), QFileInfo(target).canonicalFilePath());
    QCOMPARE(readFile(target), QByteArray(kNew));
    struct stat after;
    QCOMPARE(::stat(QFile::encodeName(target).constData(), &after), 0);
    // The mask 07777 takes in the set-id and sticky bits along with the permissions and drops the
    // file type.
    QCOMPARE(after.st_mode & 07777, before.st_mode & 07777);
    QCOMPARE(after.st_uid, before.st_uid);
    QCOMPARE(after.st_gid, before.st_gid);
    // A different inode number shows that a new file took the page's name instead of the old one
    // being written over. No layout here forces a save in place.
    QVERIFY(after.st_ino != before.st_ino);

    // The backup is the only name a save may add, and only if it was not there before. A temporary
    // file left behind would make the lists differ.
    QStringList expected = siteBefore;
    if (keepBackup) {
        QCOMPARE(canonical(save.backup), QFileInfo(target + "~").canonicalFilePath());
        QCOMPARE(readFile(target + "~"), QByteArray(kOld));
        struct stat backup;
        QCOMPARE(::stat(QFile::encodeName(target + "~").constData(), &backup), 0);
        QCOMPARE(backup.st_mode & 07777, before.st_mode & 07777);
        if (!olderBackup)
            expected << "page.html~";
    } else {
        QVERIFY(save.backup.empty());
        QCOMPARE(QFileInfo::exists(target + "~"), olderBackup);
        if (olderBackup)
            QCOMPARE(readFile(target + "~"), QByteArray("an older backup"));
    }
    expected.sort();
    QCOMPARE(listing(site), expected);

    // What was saved is what the next save compares with: the stamp the
    // save gives is the file's as it now is.
    const TPageFile again = LoadPageFile(local(path));
    QVERIFY(save.stamp == again.stamp);
    // Saves again with the stamp from the first save and no reload, as an editor does that keeps a
    // page open. A stamp taken from the state before the save would be refused here as changed on
    // disk.
    QVERIFY(SavePageFile(local(path), kOld, save.stamp, {false}).ok());
    QCOMPARE(readFile(target), QByteArray(kOld));
}

// A folder that refuses new files refuses the save, with the system's reason.
void TestPageFile::refusesAFolderItCannotWriteIn()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString site = dir.filePath("site");
    const QString target = site + "/page.html";
    QVERIFY(QDir(dir.path()).mkdir("site"));
    QVERIFY(writeFile(target, kOld));
    // Root writes in any folder whatever its mode: the save runs as another
    // user, as the one who owns the folder.
    const bool root = ::geteuid() == 0;
    if (root) {
        // QTemporaryDir makes its folder with mode 0700, so the other user could not even pass
        // through it to the page.
        QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
        QCOMPARE(::chown(QFile::encodeName(site).constData(), 65534, 65534), 0);
        QCOMPARE(::chown(QFile::encodeName(target).constData(), 65534, 65534), 0);
    }
    // The folder can be entered and listed but takes no new names. The page inside stays writable,
    // so the refusal can only come from the folder.
    QCOMPARE(::chmod(QFile::encodeName(site).constData(), 0555), 0);
    const TPageFile read = LoadPageFile(local(target));
    QVERIFY(read.ok());
    const QStringList before = listing(site);

    // Only the effective id changes. The real id stays root's, which is what allows the switch
    // back after the save.
    if (root)
        QCOMPARE(::seteuid(65534), 0);
    const TPageSave save = SavePageFile(local(target), kNew, read.stamp);
    // Root comes back before any check is made, because a failing check returns at once and would
    // leave the rest of the tests running as the other user. The folder's mode is put back at the
    // same point so that the temporary folder can be removed.
    if (root)
        QCOMPARE(::seteuid(0), 0);
    ::chmod(QFile::encodeName(site).constData(), 0755);

    QCOMPARE(save.problem, PageSaveProblem::CannotWrite);
    QCOMPARE(save.step, PageSaveStep::NewFileInFolder);
    // The reason must be the system's own text for the error, not a wording of the save's. The
    // message then carries it as a paragraph of its own after a blank line.
    QCOMPARE(QString::fromStdString(save.reason), QString::fromLocal8Bit(std::strerror(EACCES)));
    QCOMPARE(listing(site), before);
    QCOMPARE(readFile(target), QByteArray(kOld));
    const std::string message = PageSaveMessage(local(target), save);
    QVERIFY2(message.find("\n\n" + save.reason) != std::string::npos, message.c_str());
}

// Each row saves a page as root and as an unprivileged user, the save run
// in a child process with that user's ids, and checks that the page keeps
// what it was besides its bytes, or that nothing changed at all.
void TestPageFile::keepsWhatThePageIs_data()
{
    QTest::addColumn<QString>("saver"); // root, user
    QTest::addColumn<QString>("owner"); // the saver, another user, root
    QTest::addColumn<QString>("group"); // the saver's, one the saver is a member of, foreign, root's
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("folder"); // own, shared (0777), sticky (1777), defaultList (own, with one)
    QTest::addColumn<QString>("extra");
    QTest::addColumn<bool>("keepBackup");
    QTest::addColumn<PageSaveProblem>("problem");
    QTest::addColumn<PageSaveWay>("way");
    QTest::addColumn<PageInPlaceCause>("cause");

    // Short names keep the rows readable. Rows refused as read-only or not permitted expect the
    // way NewFile and no cause, while those that fail after choosing to write in place expect that
    // choice and its cause.
    const auto ok = PageSaveProblem::None;
    const auto cannot = PageSaveProblem::CannotWrite;
    const auto newFile = PageSaveWay::NewFile;
    const auto inPlace = PageSaveWay::InPlace;
    const auto none = PageInPlaceCause::None;
    const auto owner = PageInPlaceCause::Owner;
    const auto links = PageInPlaceCause::HardLinks;

    QTest::newRow("root: own page") << "root" << "saver" << "saver" << 0644 << "own" << "" << true << ok << newFile
                                    << none;
    QTest::newRow("root: another user's 0666 page keeps its owner")
        << "root" << "other" << "foreign" << 0666 << "shared" << "" << true << ok << newFile << none;
    QTest::newRow("root: a group root is not in, 0640")
        << "root" << "saver" << "foreign" << 0640 << "own" << "" << true << ok << newFile << none;
    QTest::newRow("root: an access control list kept")
        << "root" << "saver" << "saver" << 0644 << "own" << "list" << true << ok << newFile << none;
    QTest::newRow("root: an extended attribute kept")
        << "root" << "saver" << "saver" << 0644 << "own" << "attribute" << true << ok << newFile << none;
    QTest::newRow("root: a security attribute kept")
        << "root" << "saver" << "saver" << 0644 << "own" << "security attribute" << true << ok << newFile << none;
    QTest::newRow("root: the page's own list, not the folder's default")
        << "root" << "saver" << "saver" << 0644 << "defaultList" << "" << true << ok << newFile << none;
    // Both names must go on showing the same file. Renaming a new file over one name would leave
    // the other with the old bytes, so the page is written in place.
    QTest::newRow("root: a second hard link shows the new bytes")
        << "root" << "saver" << "saver" << 0644 << "own" << "link" << true << ok << inPlace << links;
    QTest::newRow("root: sticky folder, another user's 0666 page")
        << "root" << "other" << "foreign" << 0666 << "sticky" << "" << true << ok << newFile << none;
    QTest::newRow("root: sticky folder, another user's backup replaced")
        << "root" << "other" << "foreign" << 0666 << "sticky" << "otherBackup" << true << ok << newFile << none;
    // A file mounted over the page makes the rename fail after the new file has been written. The
    // older backup must then still be there with its own bytes.
    QTest::newRow("root: the rename refused, the older backup kept")
        << "root" << "saver" << "saver" << 0644 << "own" << "bind" << true << cannot << newFile << none;
    QTest::newRow("root: the backup's name refused, the old bytes kept under another")
        << "root" << "saver" << "saver" << 0644 << "own" << "bind backup" << true << ok << newFile << none;
    QTest::newRow("root: written in place, failing part-way, the old bytes put back")
        << "root" << "saver" << "saver" << 0644 << "own" << "link fails" << true << cannot << inPlace << links;

    QTest::newRow("user: own page") << "user" << "saver" << "saver" << 0644 << "own" << "" << true << ok << newFile
                                    << none;
    // An unprivileged user cannot give a new file to another owner. The page's mode lets anyone
    // write it, so writing it in place is the way that keeps the owner.
    QTest::newRow("user: another user's 0666 page keeps its owner")
        << "user" << "other" << "foreign" << 0666 << "shared" << "" << true << ok << inPlace << owner;
    // A user may give their own file only to a group they belong to. A new file would lose the
    // page's group, and with 0640 that decides who may read it.
    QTest::newRow("user: a group the user is not in, 0640")
        << "user" << "saver" << "foreign" << 0640 << "own" << "" << true << ok << inPlace << PageInPlaceCause::Group;
    // The saver's one extra group is this one, so a new file can be given to it and the page need
    // not be written in place.
    QTest::newRow("user: a group the user is in, 0660")
        << "user" << "saver" << "member" << 0660 << "own" << "" << true << ok << newFile << none;
    QTest::newRow("user: an access control list kept")
        << "user" << "saver" << "saver" << 0644 << "own" << "list" << true << ok << newFile << none;
    QTest::newRow("user: an extended attribute kept")
        << "user" << "saver" << "saver" << 0644 << "own" << "attribute" << true << ok << newFile << none;
    // One only root may set: a new file could not have it.
    QTest::newRow("user: a security attribute kept")
        << "user" << "saver" << "saver" << 0644 << "own" << "security attribute" << true << ok << inPlace
        << PageInPlaceCause::ExtendedAttribute;
    QTest::newRow("user: the page's own list, not the folder's default")
        << "user" << "saver" << "saver" << 0644 << "defaultList" << "" << true << ok << newFile << none;
    QTest::newRow("user: a second hard link shows the new bytes")
        << "user" << "saver" << "saver" << 0644 << "own" << "link" << true << ok << inPlace << links;
    QTest::newRow("user: sticky folder, another user's 0666 page")
        << "user" << "other" << "foreign" << 0666 << "sticky" << "" << true << ok << inPlace << owner;
    // In a sticky folder only a file's owner, the folder's owner or root may rename or remove the
    // file. The folder stays root's here, so the user cannot replace the backup, and the save
    // stops before it touches the page.
    QTest::newRow("user: sticky folder, another user's backup")
        << "user" << "other" << "foreign" << 0666 << "sticky" << "otherBackup" << true << cannot << inPlace << owner;
    QTest::newRow("user: sticky folder, another user's backup, no backup wanted")
        << "user" << "other" << "foreign" << 0666 << "sticky" << "otherBackup" << false << ok << inPlace << owner;
    // The folder would let the user rename a new file over root's page, but the page itself does
    // not let them write. The save must go by the page's permission, not the folder's.
    QTest::newRow("user: root's 0644 page in a folder the user may write")
        << "user" << "root" << "root" << 0644 << "shared" << "" << true << PageSaveProblem::NotPermitted << newFile
        << none;
    QTest::newRow("user: root's 0604 page in the user's own folder")
        << "user" << "root" << "root" << 0604 << "own" << "" << true << PageSaveProblem::NotPermitted << newFile
        << none;
    // The same owner and mode as the refused row above, but the list names the user with rw-. The
    // permission check must therefore take in more than the plain mode bits.
    QTest::newRow("user: root's 0644 page a list lets the user write")
        << "user" << "root" << "root" << 0644 << "shared" << "writable by list" << true << ok << inPlace << owner;
    QTest::newRow("user: the rename refused, the older backup kept")
        << "user" << "saver" << "saver" << 0644 << "own" << "bind" << true << cannot << newFile << none;
    QTest::newRow("user: the backup's name refused, the old bytes kept under another")
        << "user" << "saver" << "saver" << 0644 << "own" << "bind backup" << true << ok << newFile << none;
    QTest::newRow("user: written in place, failing part-way, the old bytes put back")
        << "user" << "other" << "foreign" << 0666 << "shared" << "fails" << true << cannot << inPlace << owner;
    QTest::newRow("user: read-only to its owner")
        << "user" << "saver" << "saver" << 0444 << "own" << "" << true << PageSaveProblem::ReadOnly << newFile
        << none;
}

void TestPageFile::keepsWhatThePageIs()
{
    QFETCH(QString, saver);
    QFETCH(QString, owner);
    QFETCH(QString, group);
    QFETCH(int, mode);
    QFETCH(QString, folder);
    QFETCH(QString, extra);
    QFETCH(bool, keepBackup);
    QFETCH(PageSaveProblem, problem);
    QFETCH(PageSaveWay, way);
    QFETCH(PageInPlaceCause, cause);

    if (::geteuid() != 0)
        QSKIP("saving as root and as another user needs root");
    const Saver who = saverNamed(saver);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Opens the temporary folder, made with 0700, so that the unprivileged saver can reach the
    // site inside it.
    QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const QString site = dir.filePath("site");
    QVERIFY(QDir(dir.path()).mkdir("site"));
    const QByteArray siteName = QFile::encodeName(site);
    // "own" and "defaultList" folders belong to the saver. The others stay root's and get their
    // mode by chmod, which the umask does not trim as it does the mode given to mkdir.
    if (folder == "own" || folder == "defaultList") {
        QCOMPARE(::chown(siteName.constData(), who.uid, who.gid), 0);
    } else {
        QCOMPARE(::chmod(siteName.constData(), folder == "sticky" ? 01777 : 0777), 0);
    }
    // Set before the page is made. A file created in the folder takes over this default list, as a
    // save's temporary file would, and must not pass it on to the page.
    if (folder == "defaultList"
        && !setAccessList(site, "u::rwx,u:12345:rwx,g::r-x,m::rwx,o::r-x", ACL_TYPE_DEFAULT))
        QSKIP(qPrintable("this file system keeps no access control lists: " + QString(std::strerror(errno))));

    const QString page = site + "/page.html";
    const QString backup = page + "~";
    const QByteArray pageName = QFile::encodeName(page);
    QVERIFY(writeFile(page, kOld));
    const uid_t ownerId = owner == "saver" ? who.uid : owner == "other" ? kOtherUser : 0;
    const gid_t groupId = group == "saver" ? who.gid
        : group == "member"                ? kMemberGroup
        : group == "foreign"               ? kForeignGroup
                                           : 0;
    QCOMPARE(::chown(pageName.constData(), ownerId, groupId), 0);
    QCOMPARE(::chmod(pageName.constData(), mode_t(mode)), 0);
    if (folder == "defaultList") {
        // The folder's list, which the page took when it was made, is not
        // the page's any more: its own is the plain one of its mode.
        const acl_t plain = acl_from_mode(mode_t(mode));
        QVERIFY(plain && acl_set_file(pageName.constData(), ACL_TYPE_ACCESS, plain) == 0);
        acl_free(plain);
    }
    if (extra == "list" && !setAccessList(page, "u::rw-,u:12345:r--,g::r--,m::r--,o::r--"))
        QSKIP(qPrintable("this file system keeps no access control lists: " + QString(std::strerror(errno))));
    // The mask has to allow writing as well, since it limits what a named user gets. With m::r--
    // the entry u:65534:rw- would come down to reading.
    if (extra == "writable by list" && !setAccessList(page, "u::rw-,u:65534:rw-,g::r--,m::rw-,o::r--"))
        QSKIP(qPrintable("this file system keeps no access control lists: " + QString(std::strerror(errno))));
    if (extra == "attribute" && ::setxattr(pageName.constData(), "user.velloran.origin", "kept", 4, 0) != 0)
        QSKIP(qPrintable("this file system keeps no user attributes: " + QString(std::strerror(errno))));
    // Setting this succeeds because the test is root at this point. Without that right a saver
    // cannot copy the attribute to a new file.
    if (extra == "security attribute" && ::setxattr(pageName.constData(), kSecurityAttribute, "kept", 4, 0) != 0)
        QSKIP(qPrintable("this file system keeps no security attributes: " + QString(std::strerror(errno))));
    const QString otherName = site + "/other-name.html";
    if (extra.startsWith("link"))
        QCOMPARE(::link(pageName.constData(), QFile::encodeName(otherName).constData()), 0);
    if (extra == "otherBackup" || extra.startsWith("bind")) {
        QVERIFY(writeFile(backup, "an older backup"));
        // In the bind cases the backup belongs to the saver, so that a refusal can come only from
        // the mount and not from the owner.
        const uid_t backupOwner = extra == "otherBackup" ? kOtherUser : who.uid;
        QCOMPARE(::chown(QFile::encodeName(backup).constData(), backupOwner, who.gid), 0);
    }
    // The file a bind mount puts over the page or its backup, which no
    // rename may replace.
    const QString mounted = dir.filePath("mounted.html");
    if (extra.startsWith("bind")) {
        // Holds the old page's bytes, so the child reads the same page through the mount as the
        // test sees outside it.
        QVERIFY(writeFile(mounted, kOld));
        QCOMPARE(::chown(QFile::encodeName(mounted).constData(), who.uid, who.gid), 0);
    }

    // The state to compare with is taken last, once owner, mode, lists, attributes and extra files
    // are in place. Reading it earlier would count the test's own steps as changes made by the
    // save.
    struct stat before;
    QCOMPARE(::stat(pageName.constData(), &before), 0);
    const QString listBefore = accessList(page);
    const QStringList attributesBefore = userAttributes(page);
    const QStringList siteBefore = listing(site);
    // Null stands for no backup at all, and the checks below ask isNull() to tell whether one was
    // there.
    const QByteArray backupBefore = QFileInfo::exists(backup) ? readFile(backup) : QByteArray();

    // Longer than the child may write a file, where it is to fail part-way.
    const bool fails = extra.endsWith("fails");
    // The long form is 45 + 4 + 4096 + 4 = 4149 bytes, well past the limit of 1024 set in the
    // child. The old page of 45 bytes stays under it, so both its backup and putting it back still
    // succeed.
    const std::string newBytes = fails ? std::string(kNew) + "<!--" + std::string(4096, '-') + "-->\n" : kNew;
    const std::string path = local(page);
    const auto work = [&]() -> std::string {
        // Ignoring the signal turns the limit into a write that fails with EFBIG, where by default
        // it would end the process. The limit counts for files and not for pipes, so the child can
        // still send its result.
        if (fails) {
            ::signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit;
            ::getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = 1024;
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        return readAndSave(path, newBytes, keepBackup);
    };
    std::function<std::string()> prepare;
    if (extra.startsWith("bind")) {
        const std::string from = local(mounted);
        const std::string onto = extra == "bind" ? path : local(backup);
        // Runs in the child before it gives up root, since making a namespace and mounting need
        // that right. The two paths are held by value because the strings they come from end with
        // this block.
        prepare = [from, onto]() -> std::string {
            // Making the mounts private after the unshare keeps the new one from spreading to the
            // rest of the machine, and it goes away with the child. The test itself goes on seeing
            // the real page and backup underneath.
            if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
                || ::mount(from.c_str(), onto.c_str(), nullptr, MS_BIND, nullptr) != 0)
                return std::string("a bind mount needs a mount namespace of its own: ") + std::strerror(errno);
            return {};
        };
    }
    const ChildRun run = runAs(who, work, prepare);
    // Checked before the failure and the result: a machine that does not allow the mount says
    // nothing about the save.
    if (!run.skip.isEmpty())
        QSKIP(qPrintable(run.skip));
    QVERIFY2(run.failure.isEmpty(), qPrintable(run.failure));
    QCOMPARE(run.signal, 0);
    TPageSave save;
    QVERIFY2(decode(run.out, save), run.out.c_str());

    const std::string message = save.ok() ? PageSaveNote(path, save) : PageSaveMessage(path, save);
    // Uses QVERIFY2 so that a wrong outcome prints the save's own message or note, which tells
    // more than two enum values would.
    QVERIFY2(save.problem == problem, message.c_str());
    QCOMPARE(save.way, way);
    QCOMPARE(save.cause, cause);
    if (cause == PageInPlaceCause::ExtendedAttribute)
        QCOMPARE(save.causeDetail, std::string(kSecurityAttribute));
    struct stat after;
    // Looks the page up by name again, since a save by a new file has put another inode there.
    QCOMPARE(::stat(pageName.constData(), &after), 0);
    // Whatever way it went, the page is the same file to everyone.
    QCOMPARE(after.st_uid, before.st_uid);
    QCOMPARE(after.st_gid, before.st_gid);
    QCOMPARE(after.st_mode & 07777, before.st_mode & 07777);
    QCOMPARE(accessList(page), listBefore);
    QCOMPARE(userAttributes(page), attributesBefore);
    QStringList siteAfter = siteBefore;
    // The backup is expected after a success and also when the writing itself failed, because it
    // was made before that. Saves refused earlier add no name.
    if (keepBackup && !siteAfter.contains("page.html~") && (save.ok() || fails))
        siteAfter << "page.html~";
    // Kept under its temporary name, which the note gives.
    if (extra == "bind backup")
        siteAfter << QFileInfo(QFile::decodeName(save.backup.c_str())).fileName();
    siteAfter.sort();
    QCOMPARE(listing(site), siteAfter);

    if (!save.ok()) {
        QVERIFY(message.find("\u201C" + path + "\u201D") != std::string::npos);
        // After a failure the name must still lead to the very same file, not to a copy with equal
        // bytes.
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(readFile(page), QByteArray(kOld));
        if (fails) {
            // The backup was made before the first byte was written over.
            QVERIFY2(save.pageRestored, message.c_str());
            QCOMPARE(QString::fromStdString(save.reason), QString::fromLocal8Bit(std::strerror(EFBIG)));
            QCOMPARE(readFile(backup), QByteArray(kOld));
        } else {
            // Nothing was written over in these cases, so the backup must be as before: absent if
            // there was none, otherwise with its old bytes.
            QCOMPARE(QFileInfo::exists(backup), !backupBefore.isNull());
            if (!backupBefore.isNull())
                QCOMPARE(readFile(backup), backupBefore);
        }
        if (extra == "bind") {
            // Linux refuses to rename over a mount point with EBUSY. The mounted file must also
            // keep its bytes, which shows that the save did not write into it instead.
            QCOMPARE(QString::fromStdString(save.reason), QString::fromLocal8Bit(std::strerror(EBUSY)));
            QCOMPARE(readFile(mounted), QByteArray(kOld));
        }
        if (extra == "otherBackup") {
            QCOMPARE(save.step, PageSaveStep::Backup);
            // The failed backup must be put down to the other user who owns it, and the message
            // must say so, since the system's reason alone would not tell whose file is in the
            // way.
            QVERIFY(save.backupNotOurs);
            QVERIFY2(message.find("belongs to another user") != std::string::npos, message.c_str());
        }
        if (problem == PageSaveProblem::NotPermitted)
            QVERIFY2(message.find("You may read") != std::string::npos, message.c_str());
        return;
    }

    QCOMPARE(readFile(page), QByteArray::fromStdString(newBytes));
    // The same inode must go with InPlace and a different one with NewFile, so the way that is
    // reported is checked against what happened on disk.
    QCOMPARE(after.st_ino == before.st_ino, way == PageSaveWay::InPlace);
    // Writing in place is what makes the second name show the new bytes, and this is the check
    // that the two were not split.
    if (extra.startsWith("link"))
        QCOMPARE(readFile(otherName), QByteArray::fromStdString(newBytes));
    // The note mentions writing in place in just those cases, so a user whose page was replaced in
    // the usual way is not told otherwise.
    QCOMPARE(PageSaveNote(path, save).find("in place") != std::string::npos, way == PageSaveWay::InPlace);
    if (extra == "bind backup") {
        QCOMPARE(QString::fromStdString(save.backupReason), QString::fromLocal8Bit(std::strerror(EBUSY)));
        // Not a hidden name a later save would take for a leftover.
        QCOMPARE(save.backup, local(backup) + "1");
        QCOMPARE(readFile(QFile::decodeName(save.backup.c_str())), QByteArray(kOld));
        QCOMPARE(readFile(backup), QByteArray("an older backup"));
        const std::string note = PageSaveNote(path, save);
        QVERIFY2(note.find("\u201C" + save.backup + "\u201D") != std::string::npos, note.c_str());
    } else if (keepBackup) {
        QCOMPARE(save.backup, local(backup));
        QVERIFY(save.backupReason.empty());
        QCOMPARE(readFile(backup), QByteArray(kOld));
        // The backup lets no one read what the page did not let them.
        struct stat kept;
        QCOMPARE(::stat(QFile::encodeName(backup).constData(), &kept), 0);
        // Leaves the bits the backup grants and the page did not. For a page of 0640 a backup of
        // 0600 gives 0, while one of 0644 would leave 04 and fail.
        QCOMPARE(kept.st_mode & 0777 & ~before.st_mode, 0u);
    } else {
        QCOMPARE(readFile(backup), backupBefore);
    }
    QVERIFY(LoadPageFile(path).stamp == save.stamp);
}

// A save killed part-way leaves its temporary file; the next save in that
// folder, by a process started later, removes it, and nothing else that
// looks like it.
void TestPageFile::removesLeftoversOfCrashedSaves_data()
{
    QTest::addColumn<QString>("saver");
    QTest::addColumn<QString>("kind");
    // `reported` is about the search for leftovers and `removed` about the save after it. They
    // differ for another user's file, which is listed but stays in place even when root saves.
    QTest::addColumn<bool>("reported");
    QTest::addColumn<bool>("removed");

    for (const char *saver : {"root", "user"}) {
        const QString who = QString::fromLatin1(saver) + ": ";
        QTest::newRow(qPrintable(who + "a save killed while writing")) << saver << "crashed" << true << true;
        QTest::newRow(qPrintable(who + "another user's")) << saver << "other's" << true << false;
        QTest::newRow(qPrintable(who + "a link named as ours")) << saver << "link" << false << false;
        QTest::newRow(qPrintable(who + "a folder named as ours")) << saver << "folder" << false << false;
        QTest::newRow(qPrintable(who + "a name almost ours")) << saver << "almost" << false << false;
        QTest::newRow(qPrintable(who + "one a running save holds")) << saver << "held" << false << false;
        QTest::newRow(qPrintable(who + "one newer than the process")) << saver << "newer" << false << false;
    }
}

void TestPageFile::removesLeftoversOfCrashedSaves()
{
    QFETCH(QString, saver);
    QFETCH(QString, kind);
    QFETCH(bool, reported);
    QFETCH(bool, removed);

    if (::geteuid() != 0)
        QSKIP("saving as root and as another user needs root");
    const Saver who = saverNamed(saver);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const QString site = dir.filePath("site");
    QVERIFY(QDir(dir.path()).mkdir("site"));
    QCOMPARE(::chown(QFile::encodeName(site).constData(), who.uid, who.gid), 0);
    const QString page = site + "/page.html";
    QVERIFY(writeFile(page, kOld));
    QCOMPARE(::chown(QFile::encodeName(page).constData(), who.uid, who.gid), 0);
    const std::string path = local(page);
    // The folder as it is without a leftover, used both to find the crashed save's file and to
    // tell what should be left at the end.
    const QStringList clean = listing(site);

    // The almost matching name has 15 digits after the dash and the full one 16, so the pattern
    // must check the length and not only the start.
    QString leftover = site + (kind == "almost" ? "/.page.html.velloran-0123456789abcde"
                                                : "/.page.html.velloran-0123456789abcdef");
    // Stays -1 unless the test itself holds a lock, and the closing step below depends on that.
    int held = -1;
    if (kind == "crashed") {
        // The save dies as a program killed while writing does: by a
        // signal, its temporary file half written.
        const ChildRun crash = runAs(who, [path]() -> std::string {
            struct rlimit limit{0, 0};
            ::getrlimit(RLIMIT_CORE, &limit);
            // The signal that ends the child would by default also dump core, and that could leave
            // an extra file behind.
            limit.rlim_cur = 0;
            ::setrlimit(RLIMIT_CORE, &limit);
            ::getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = 1024;
            ::setrlimit(RLIMIT_FSIZE, &limit);
            // 45 + 65536 bytes pass the limit of 1024, and the signal is not ignored here, so the
            // write past the limit kills the child. No code of the save runs after that to clean
            // up.
            return readAndSave(path, std::string(kNew) + std::string(65536, ' '), false);
        });
        QCOMPARE(crash.signal, SIGXFSZ);
        QCOMPARE(readFile(page), QByteArray(kOld));
        QStringList added = listing(site);
        for (const QString &name : clean)
            added.removeOne(name);
        // The crash must leave exactly one new name. It has a random part, so the test takes it
        // from the listing and uses it as the leftover from here on.
        QCOMPARE(added.size(), 1);
        QVERIFY2(added.front().startsWith(".page.html.velloran-"), qPrintable(added.front()));
        leftover = site + "/" + added.front();
    } else if (kind == "other's" || kind == "almost" || kind == "held") {
        QVERIFY(writeFile(leftover, "half a page"));
        QCOMPARE(::chown(QFile::encodeName(leftover).constData(), kind == "other's" ? kOtherUser : who.uid, who.gid),
                 0);
        QCOMPARE(::chmod(QFile::encodeName(leftover).constData(), 0600), 0);
        if (kind == "held") {
            held = ::open(QFile::encodeName(leftover).constData(), O_RDONLY | O_CLOEXEC);
            // The lock belongs to this open of the file. The save opens the file anew and so meets
            // the lock as another process's, even though its process inherited this descriptor in
            // the fork.
            QVERIFY(held >= 0 && ::flock(held, LOCK_EX) == 0);
        }
    } else if (kind == "link") {
        QVERIFY(QFile::link("page.html", leftover));
        // lchown gives the link itself to the saver. With chown the page would be changed instead,
        // and the link would be left as root's, so its owner could explain why it was spared.
        QCOMPARE(::lchown(QFile::encodeName(leftover).constData(), who.uid, who.gid), 0);
    } else if (kind == "folder") {
        QVERIFY(QDir(site).mkdir(QFileInfo(leftover).fileName()));
        QCOMPARE(::chown(QFile::encodeName(leftover).constData(), who.uid, who.gid), 0);
    }
    // The other leftovers must be older than the process that saves, or they would be spared for
    // being too new and the case would prove nothing. The "newer" one does not exist yet.
    if (kind != "newer")
        QVERIFY(waitUntilPast(leftover));

    // The child waits for the word to go on, so that the "newer" leftover
    // is made after it started.
    int go[2];
    QCOMPARE(::pipe2(go, O_CLOEXEC), 0);
    const std::string folder = local(site);
    const ChildRun run = runAs(
        who,
        [&]() -> std::string {
            ::close(go[1]);
            char word;
            // Blocks until the test writes its byte. The child has closed its own copy of the
            // write end, so it would see the end of the pipe if the test went away.
            while (::read(go[0], &word, 1) < 0 && errno == EINTR) {
            }
            // The search comes before the save, since the save removes what it finds and would
            // leave nothing to report.
            std::string found;
            for (const TSaveLeftover &each : FindSaveLeftovers(folder))
                found += each.path + (each.ours ? " ours" : " not ours") + '\n';
            // A record separator parts the report from the save's result, whose fields use the
            // unit separator, so the two cannot be mixed up.
            return found + '\x1e' + readAndSave(path, kNew, false);
        },
        {},
        [&]() {
            // This runs after the fork, so the file is made when the child already exists, and to
            // the child it may belong to a save still going on.
            if (kind == "newer") {
                QVERIFY(writeFile(leftover, "half a page"));
                QCOMPARE(::chown(QFile::encodeName(leftover).constData(), who.uid, who.gid), 0);
            }
            (void)::write(go[1], "g", 1);
        });
    ::close(go[0]);
    ::close(go[1]);
    // The lock is released only after the child has ended, so it was held for the whole of the
    // save.
    if (held >= 0)
        ::close(held);
    QVERIFY2(run.failure.isEmpty(), qPrintable(run.failure));
    const std::size_t apart = run.out.find('\x1e');
    QVERIFY(apart != std::string::npos);
    TPageSave save;
    QVERIFY2(decode(run.out.substr(apart + 1), save), run.out.c_str());
    QVERIFY2(save.ok(), PageSaveMessage(path, save).c_str());
    QCOMPARE(readFile(page), QByteArray(kNew));

    const QString found = QString::fromStdString(run.out.substr(0, apart));
    const bool ours = kind != "other's";
    // Compares the whole report, so an extra entry or a wrong owner fails as well as a missing
    // one. A leftover that should not be listed expects no text at all.
    QCOMPARE(found, reported ? leftover + (ours ? " ours\n" : " not ours\n") : QString());
    QStringList expected = clean;
    // A spared leftover must still be there under its name, and a removed one must be gone with
    // nothing else missing.
    if (!removed)
        expected << QFileInfo(leftover).fileName();
    expected.sort();
    QCOMPARE(listing(site), expected);
}

// Runs the slots without creating an application object, which these tests of files and processes
// do not need.
QTEST_APPLESS_MAIN(TestPageFile)
#include "tst_pagefile.moc"
