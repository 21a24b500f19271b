#include "pagefile.h"

#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace velloran;

Q_DECLARE_METATYPE(PageFileProblem)
Q_DECLARE_METATYPE(PageSaveProblem)

namespace {

constexpr const char *kOld = "<html><head><title>old</title></head></html>\n";
constexpr const char *kNew = "<html><head><title>new</title></head></html>\n";

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Every name in the folder, hidden ones too, so that a leftover temporary
// file shows.
QStringList listing(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

// Sets a file's modification time back to what it was, so that only its
// bytes tell that it changed.
void setModified(const QString &path, const struct stat &st)
{
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

std::string local(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

} // namespace

class TestPageFile : public QObject
{
    Q_OBJECT

private slots:
    void loads_data();
    void loads();
    void saves_data();
    void saves();
    void refusesAFolderItCannotWriteIn();
    void copiesTheBackupWhereNoLinkIsAllowed();
};

void TestPageFile::loads_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<PageFileProblem>("problem");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("a page") << "page" << PageFileProblem::None << QByteArray(kOld);
    QTest::newRow("missing") << "missing" << PageFileProblem::NotFound << QByteArray();
    QTest::newRow("a folder") << "folder" << PageFileProblem::NotAFile << QByteArray();
    QTest::newRow("a fifo, without waiting for a writer") << "fifo" << PageFileProblem::NotAFile << QByteArray();
    QTest::newRow("a dangling link") << "dangling" << PageFileProblem::NotFound << QByteArray();
    QTest::newRow("a link followed") << "link" << PageFileProblem::None << QByteArray(kOld);
    QTest::newRow("NUL bytes refused") << "nul" << PageFileProblem::NotText << QByteArray();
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
    const QString path = dir.filePath("x.html");
    const QByteArray name = QFile::encodeName(path);
    if (kind == "page") {
        QVERIFY(writeFile(path, kOld));
    } else if (kind == "link") {
        QVERIFY(writeFile(dir.filePath("page.html"), kOld));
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
    QCOMPARE(file.stamp.valid, file.ok());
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
    QTest::newRow("no backup leaves an older one be") << "plain" << 0644 << "" << false << true << none;
    QTest::newRow("through a link") << "link" << 0644 << "" << true << false << none;
    QTest::newRow("through a relative chain of links") << "chain" << 0644 << "" << true << false << none;
    QTest::newRow("mode 0640 kept") << "plain" << 0640 << "" << true << false << none;
    QTest::newRow("mode 0755 kept") << "plain" << 0755 << "" << false << false << none;
    QTest::newRow("owner and group kept") << "owned" << 0644 << "" << true << false << none;
    QTest::newRow("read-only") << "plain" << 0444 << "" << true << false << PageSaveProblem::ReadOnly;
    QTest::newRow("read-only through a link") << "link" << 0444 << "" << true << false << PageSaveProblem::ReadOnly;
    QTest::newRow("same size, other bytes, same time")
        << "plain" << 0644 << "rewritten" << true << true << PageSaveProblem::ChangedOnDisk;
    QTest::newRow("only touched") << "plain" << 0644 << "touched" << true << false << PageSaveProblem::ChangedOnDisk;
    QTest::newRow("replaced by another file")
        << "plain" << 0644 << "replaced" << false << false << PageSaveProblem::ChangedOnDisk;
    QTest::newRow("link pointed elsewhere")
        << "link" << 0644 << "relinked" << true << false << PageSaveProblem::ChangedOnDisk;
    QTest::newRow("deleted") << "plain" << 0644 << "deleted" << true << false << PageSaveProblem::Gone;
    QTest::newRow("target of a link deleted")
        << "chain" << 0644 << "deleted" << true << false << PageSaveProblem::Gone;
    QTest::newRow("a folder now") << "plain" << 0644 << "folder" << true << false << PageSaveProblem::NotAFile;
    QTest::newRow("a loop of links now") << "link" << 0644 << "loop" << true << false << PageSaveProblem::NotAFile;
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
    QCOMPARE(::stat(QFile::encodeName(target).constData(), &before), 0);
    if (meddle == "rewritten") {
        QByteArray other(kOld);
        other.replace("old", "odd");
        QVERIFY(writeFile(target, other));
        setModified(target, before);
    } else if (meddle == "touched") {
        struct stat later = before;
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
    const QStringList siteBefore = listing(site), inBefore = listing(dir.filePath("in"));
    const QByteArray onDisk = QFileInfo(target).isFile() ? readFile(target) : QByteArray();

    const TPageSave save = SavePageFile(local(path), kNew, read.stamp, {keepBackup});
    QCOMPARE(save.problem, problem);
    QCOMPARE(listing(dir.filePath("in")), inBefore);
    if (!link.isEmpty())
        QVERIFY(QFileInfo(link).isSymLink());

    if (!save.ok()) {
        QVERIFY(save.backup.empty());
        QCOMPARE(listing(site), siteBefore);
        if (QFileInfo(target).isFile())
            QCOMPARE(readFile(target), onDisk);
        if (olderBackup)
            QCOMPARE(readFile(target + "~"), QByteArray("an older backup"));
        const std::string message = PageSaveMessage(local(path), save);
        QVERIFY2(message.find("\u201C" + local(path) + "\u201D") != std::string::npos, message.c_str());
        // A backup that cannot be made is named, not taken for the page.
        if (meddle == "backup folder") {
            QCOMPARE(save.step, PageSaveStep::Backup);
            QVERIFY2(message.find("page.html~\u201D could not be made") != std::string::npos, message.c_str());
        }
        return;
    }

    const auto canonical = [](const std::string &p) {
        return QFileInfo(QFile::decodeName(p.c_str())).canonicalFilePath();
    };
    QCOMPARE(canonical(save.target), QFileInfo(target).canonicalFilePath());
    QCOMPARE(readFile(target), QByteArray(kNew));
    struct stat after;
    QCOMPARE(::stat(QFile::encodeName(target).constData(), &after), 0);
    QCOMPARE(after.st_mode & 07777, before.st_mode & 07777);
    QCOMPARE(after.st_uid, before.st_uid);
    QCOMPARE(after.st_gid, before.st_gid);
    QVERIFY(after.st_ino != before.st_ino);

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
        QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
        QCOMPARE(::chown(QFile::encodeName(site).constData(), 65534, 65534), 0);
        QCOMPARE(::chown(QFile::encodeName(target).constData(), 65534, 65534), 0);
    }
    QCOMPARE(::chmod(QFile::encodeName(site).constData(), 0555), 0);
    const TPageFile read = LoadPageFile(local(target));
    QVERIFY(read.ok());
    const QStringList before = listing(site);

    if (root)
        QCOMPARE(::seteuid(65534), 0);
    const TPageSave save = SavePageFile(local(target), kNew, read.stamp);
    if (root)
        QCOMPARE(::seteuid(0), 0);
    ::chmod(QFile::encodeName(site).constData(), 0755);

    QCOMPARE(save.problem, PageSaveProblem::CannotWrite);
    QCOMPARE(save.step, PageSaveStep::NewFileInFolder);
    QCOMPARE(QString::fromStdString(save.reason), QString::fromLocal8Bit(std::strerror(EACCES)));
    QCOMPARE(listing(site), before);
    QCOMPARE(readFile(target), QByteArray(kOld));
    const std::string message = PageSaveMessage(local(target), save);
    QVERIFY2(message.find("\n\n" + save.reason) != std::string::npos, message.c_str());
}

// Where the system refuses a hard link to the old file (here: Linux's
// protected hard links, for a user who may read but not write a file in a
// folder they own), the backup is a copy of the old bytes.
void TestPageFile::copiesTheBackupWhereNoLinkIsAllowed()
{
    QFile protectedLinks("/proc/sys/fs/protected_hardlinks");
    if (::geteuid() != 0 || !protectedLinks.open(QIODevice::ReadOnly) || protectedLinks.readAll().trimmed() != "1")
        QSKIP("needs root and protected hard links");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString site = dir.filePath("site");
    const QString target = site + "/page.html";
    QVERIFY(QDir(dir.path()).mkdir("site"));
    QVERIFY(writeFile(target, kOld));
    QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    QCOMPARE(::chown(QFile::encodeName(site).constData(), 65534, 65534), 0);
    QCOMPARE(::chmod(QFile::encodeName(target).constData(), 0604), 0);

    // Of the group too: the file's group is root's.
    QCOMPARE(::setegid(65534), 0);
    QCOMPARE(::seteuid(65534), 0);
    const TPageFile read = LoadPageFile(local(target));
    const int linked = ::link(QFile::encodeName(target).constData(), QFile::encodeName(site + "/probe").constData());
    const TPageSave save = SavePageFile(local(target), kNew, read.stamp);
    QCOMPARE(::seteuid(0), 0);
    QCOMPARE(::setegid(0), 0);

    QVERIFY2(read.ok(), PageFileMessage(local(target), read).c_str());
    QCOMPARE(linked, -1);
    QVERIFY2(save.ok(), PageSaveMessage(local(target), save).c_str());
    QCOMPARE(readFile(target), QByteArray(kNew));
    QCOMPARE(readFile(target + "~"), QByteArray(kOld));
    struct stat backup;
    QCOMPARE(::stat(QFile::encodeName(target + "~").constData(), &backup), 0);
    QCOMPARE(backup.st_mode & 07777, mode_t(0604));
    QCOMPARE(listing(site), QStringList({"page.html", "page.html~"}));
}

QTEST_APPLESS_MAIN(TestPageFile)
#include "tst_pagefile.moc"
