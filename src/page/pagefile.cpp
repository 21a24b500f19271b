#include "pagefile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace velloran {

namespace {

std::int64_t modifiedNs(const struct stat &st)
{
    return std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

TPageFileStamp stampOf(const struct stat &st, std::string_view bytes)
{
    TPageFileStamp stamp;
    stamp.valid = true;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.size = std::uint64_t(st.st_size);
    stamp.modifiedNs = modifiedNs(st);
    stamp.digest = PageDigest(bytes);
    return stamp;
}

PageFileProblem problemOfErrno(int error)
{
    return error == ENOENT || error == ENOTDIR ? PageFileProblem::NotFound : PageFileProblem::Unreadable;
}

// NUL bytes do not occur in text in any encoding a page is read in, except
// UTF-16, which browsers only read as such after its byte-order mark.
struct FileDescriptor
{
    int fd;
    ~FileDescriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

bool looksLikeText(std::string_view bytes)
{
    if (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF")
        return true;
    return bytes.find('\0') == std::string_view::npos;
}


// The stamp of the file the path names now, and its bytes when asked for,
// so that a backup copy holds exactly the bytes the stamp was taken of.
TPageFileStamp stampKeepingBytes(const std::string &path, std::string *kept)
{
    TPageFileStamp stamp;
    const FileDescriptor guard{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
    const int fd = guard.fd;
    if (fd < 0)
        return stamp;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && std::uint64_t(st.st_size) <= kMaxPageBytes) {
        std::string bytes(std::size_t(st.st_size), '\0');
        std::size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += std::size_t(n);
        }
        bytes.resize(got);
        stamp = stampOf(st, bytes);
        if (kept)
            *kept = std::move(bytes);
    }
    return stamp;
}

bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        bytes.remove_prefix(std::size_t(n));
    }
    return true;
}

std::string nameOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a chain of symbolic links ends in, each relative target read
// from the folder of the link that holds it. Only the last part of the
// path is followed: the folders stay as the user named them.
int followLinks(const std::string &path, std::string &target)
{
    target = path;
    for (int hops = 0;; ++hops) {
        struct stat st;
        if (::lstat(target.c_str(), &st) != 0)
            return errno;
        if (!S_ISLNK(st.st_mode))
            return 0;
        if (hops >= 40) // the kernel's own limit for a path
            return ELOOP;
        std::string link(PATH_MAX, '\0');
        const ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
        if (n < 0)
            return errno;
        if (std::size_t(n) >= link.size())
            return ENAMETOOLONG;
        link.resize(std::size_t(n));
        if (link.empty())
            return ENOENT;
        if (link.front() != '/' && target.find('/') != std::string::npos)
            link = target.substr(0, target.rfind('/') + 1) + link;
        target = std::move(link);
    }
}

// A name no file had a moment ago, in `folder`, beside `name`: hidden, so
// that a file manager does not show it for the moment it exists.
std::string uniqueName(const std::string &folder, const std::string &name)
{
    thread_local std::mt19937_64 random{std::random_device{}() ^ std::uint64_t(::getpid())};
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
    // Room for the suffix within the 255 bytes a name may have.
    return folder + "/." + name.substr(0, 200) + ".velloran-" + suffix;
}

// A new file under a unique name, which never follows a link another user
// could have put there.
int createUnique(const std::string &folder, const std::string &name, std::string &created)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        created = uniqueName(folder, name);
        const int fd = ::open(created.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// Gives the new file the old one's owner and permissions, and flushes it to
// disk. The owner first: changing it may clear the set-user-ID bits.
bool finishFile(int fd, const struct stat &old)
{
    if (::fchown(fd, old.st_uid, old.st_gid) != 0 && errno != EPERM)
        return false;
    if (::fchmod(fd, old.st_mode & 07777) != 0)
        return false;
    while (::fsync(fd) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

// Removes the temporary files of a save that did not finish, so that the
// folder holds what it held before.
struct Leftover
{
    std::string path;
    ~Leftover()
    {
        if (!path.empty())
            ::unlink(path.c_str());
    }
};

} // namespace

std::string FolderOfPath(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::uint64_t PageDigest(std::string_view bytes)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (const unsigned char c : bytes) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

std::string PageFileMessage(const std::string &path, const TPageFile &file)
{
    const std::string name = "\u201C" + path + "\u201D";
    switch (file.problem) {
    case PageFileProblem::None:
        return {};
    case PageFileProblem::NotFound:
        return "There is no file " + name + ".";
    case PageFileProblem::NotAFile:
        return name + " is not a file, so it cannot be a page.";
    case PageFileProblem::Unreadable:
        return name + " could not be read." + (file.reason.empty() ? "" : "\n\n" + file.reason);
    case PageFileProblem::TooLarge:
        return name + " is too large to be opened as a page (more than "
            + std::to_string(kMaxPageBytes / (1024 * 1024)) + " MB).";
    case PageFileProblem::NotText:
        return name + " holds bytes no text has (NUL), so it is not a page. Nothing was read from it.";
    }
    return {};
}

TPageFileStamp StampPageFile(const std::string &path)
{
    return stampKeepingBytes(path, nullptr);
}

TPageFile LoadPageFile(const std::string &path)
{
    TPageFile file;
    // O_NONBLOCK so that opening a FIFO does not wait for a writer; the
    // type is checked on the open descriptor, not on the name, so that the
    // file cannot be swapped between the check and the read.
    const FileDescriptor guard{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
    const int fd = guard.fd;
    if (fd < 0) {
        const int error = errno;
        file.problem = error == EISDIR ? PageFileProblem::NotAFile : problemOfErrno(error);
        file.reason = std::strerror(error);
        return file;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        file.problem = PageFileProblem::Unreadable;
        file.reason = std::strerror(errno);
        return file;
    }
    if (!S_ISREG(st.st_mode)) {
        file.problem = PageFileProblem::NotAFile;
        return file;
    }
    if (std::uint64_t(st.st_size) > kMaxPageBytes) {
        file.problem = PageFileProblem::TooLarge;
        return file;
    }
    try {
        // The size may change while we read: read to the end, not to st_size.
        std::string bytes;
        bytes.reserve(std::size_t(st.st_size));
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                file.problem = PageFileProblem::Unreadable;
                file.reason = std::strerror(errno);
                return file;
            }
            if (n == 0)
                break;
            if (bytes.size() + std::size_t(n) > kMaxPageBytes) {
                file.problem = PageFileProblem::TooLarge;
                return file;
            }
            bytes.append(buffer, std::size_t(n));
        }
        struct stat after;
        if (::fstat(fd, &after) == 0)
            st = after;
        if (!looksLikeText(bytes)) {
            file.problem = PageFileProblem::NotText;
            return file;
        }
        file.stamp = stampOf(st, bytes);
        file.bytes = std::move(bytes);
    } catch (const std::bad_alloc &) {
        file = TPageFile{};
        file.problem = PageFileProblem::TooLarge;
    }
    return file;
}

std::string PageSaveMessage(const std::string &path, const TPageSave &save)
{
    const std::string name = "\u201C" + path + "\u201D";
    const std::string reason = save.reason.empty() ? "" : "\n\n" + save.reason;
    switch (save.problem) {
    case PageSaveProblem::None:
        return {};
    case PageSaveProblem::ChangedOnDisk:
        return name
               + " was changed on disk since it was read, so nothing was written. Reload the page to see "
                 "what it holds now.";
    case PageSaveProblem::Gone:
        return name + " is no longer there: it was deleted or renamed since it was read. Nothing was written.";
    case PageSaveProblem::NotAFile:
        return name + " is not a file, so the page cannot be written to it. Nothing was written." + reason;
    case PageSaveProblem::ReadOnly:
        return name + " is read-only, so nothing was written to it.";
    case PageSaveProblem::CannotWrite:
        switch (save.step) {
        case PageSaveStep::NewFileInFolder:
            return name + " could not be written: its folder lets no new file be made in it, and a page is "
                          "written as a new file put in its place. The file is as it was." + reason;
        case PageSaveStep::Backup:
            return name + " could not be written: its backup copy \u201C" + save.target
                   + "~\u201D could not be made. The file is as it was; it can be saved without a backup copy."
                   + reason;
        case PageSaveStep::WritingPage:
            break;
        }
        return name + " could not be written. The file is as it was." + reason;
    }
    return {};
}

TPageSave SavePageFile(const std::string &path, std::string_view bytes, const TPageFileStamp &read,
                       const TPageSaveOptions &options)
{
    TPageSave save;
    auto fail = [&save](PageSaveProblem problem, int error) {
        save.problem = problem;
        save.reason = error ? std::strerror(error) : "";
        save.backup.clear();
        save.stamp = {};
        return save;
    };

    std::string target;
    if (const int error = followLinks(path, target)) {
        if (error == ENOENT || error == ENOTDIR)
            return fail(PageSaveProblem::Gone, 0);
        return fail(error == ELOOP ? PageSaveProblem::NotAFile : PageSaveProblem::CannotWrite, error);
    }
    save.target = target;
    struct stat old;
    if (::stat(target.c_str(), &old) != 0)
        return fail(errno == ENOENT ? PageSaveProblem::Gone : PageSaveProblem::CannotWrite, errno);
    if (!S_ISREG(old.st_mode))
        return fail(PageSaveProblem::NotAFile, 0);
    // The mode, not access(): run by root, access() allows every write, and
    // a file its owner made read-only is one they meant to keep as it is.
    if (!(old.st_mode & S_IWUSR))
        return fail(PageSaveProblem::ReadOnly, 0);

    const std::string folder = FolderOfPath(target);
    const std::string name = nameOf(target);
    Leftover written;
    {
        const FileDescriptor fd{createUnique(folder, name, written.path)};
        if (fd.fd < 0) {
            written.path.clear();
            save.step = PageSaveStep::NewFileInFolder;
            return fail(PageSaveProblem::CannotWrite, errno);
        }
        if (!writeAll(fd.fd, bytes) || !finishFile(fd.fd, old))
            return fail(PageSaveProblem::CannotWrite, errno);
        // Taken of the new file itself, so that a change someone makes
        // after the rename is not mistaken for ours at the next save.
        struct stat st;
        if (::fstat(fd.fd, &st) != 0)
            return fail(PageSaveProblem::CannotWrite, errno);
        save.stamp = stampOf(st, bytes);
    }

    // As late as can be, so that a change made while the new file was
    // written is seen too. An invalid stamp means the page was never read
    // from this file: nothing tells what would be overwritten.
    std::string oldBytes;
    const TPageFileStamp now = stampKeepingBytes(target, options.keepBackup ? &oldBytes : nullptr);
    if (!now.valid) {
        struct stat gone;
        return fail(::lstat(target.c_str(), &gone) != 0 ? PageSaveProblem::Gone : PageSaveProblem::NotAFile, 0);
    }
    if (!read.valid || !(now == read))
        return fail(PageSaveProblem::ChangedOnDisk, 0);

    Leftover kept;
    if (options.keepBackup) {
        save.backup = target + "~";
        const auto backupFailed = [&](int error) {
            fail(PageSaveProblem::CannotWrite, error);
            save.step = PageSaveStep::Backup;
            return save;
        };
        // A hard link keeps the old file itself, with its owner, times and
        // permissions, without copying a byte; the rename then puts it in
        // place of an older backup in one step. File systems without hard
        // links (FAT, some network shares) or that refuse them to anyone
        // but the file's owner get a copy of the bytes read above.
        bool linked = false;
        for (int attempt = 0; attempt < 100 && !linked; ++attempt) {
            const std::string candidate = uniqueName(folder, name + "~");
            if (::link(target.c_str(), candidate.c_str()) == 0) {
                kept.path = candidate;
                linked = true;
            } else if (errno != EEXIST) {
                break;
            }
        }
        if (!linked) {
            const FileDescriptor fd{createUnique(folder, name + "~", kept.path)};
            if (fd.fd < 0) {
                kept.path.clear();
                return backupFailed(errno);
            }
            if (!writeAll(fd.fd, oldBytes) || !finishFile(fd.fd, old))
                return backupFailed(errno);
        }
        if (::rename(kept.path.c_str(), save.backup.c_str()) != 0)
            return backupFailed(errno);
        kept.path.clear();
    }
    if (::rename(written.path.c_str(), target.c_str()) != 0)
        return fail(PageSaveProblem::CannotWrite, errno);
    written.path.clear();

    // The rename is only lasting once the folder is on disk too. A file
    // system that cannot flush a folder has nothing more to give here.
    const FileDescriptor dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (dir.fd >= 0) {
        while (::fsync(dir.fd) != 0 && errno == EINTR) {
        }
    }
    return save;
}

} // namespace velloran
