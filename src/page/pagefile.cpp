#include "pagefile.h"

#include <acl/libacl.h>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <new>
#include <random>
#include <sys/acl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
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

// The whole of `bytes`, at the descriptor's offset, or from the file's start
// when `fromStart`.
bool writeAll(int fd, std::string_view bytes, bool fromStart = false)
{
    for (off_t at = 0; !bytes.empty();) {
        const ssize_t n = fromStart ? ::pwrite(fd, bytes.data(), bytes.size(), at)
                                    : ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        bytes.remove_prefix(std::size_t(n));
        at += n;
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

// Temporary files are named ".NAME.velloran-" and 16 hexadecimal digits:
// hidden, so that a file manager does not show them for the moment they
// exist, and recognisable as ours when a save that crashed left one.
constexpr char kTemporaryMark[] = ".velloran-";
constexpr std::size_t kMarkLength = sizeof kTemporaryMark - 1;
constexpr std::size_t kSuffixLength = 16;

// A name no file had a moment ago, in `folder`, beside `name`.
std::string uniqueName(const std::string &folder, const std::string &name)
{
    thread_local std::mt19937_64 random{std::random_device{}() ^ std::uint64_t(::getpid())};
    char suffix[kSuffixLength + 1];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
    // Room for the suffix within the 255 bytes a name may have.
    return folder + "/." + name.substr(0, 200) + kTemporaryMark + suffix;
}

bool isTemporaryName(const char *entry)
{
    const std::string_view name(entry);
    if (name.size() < 2 + kMarkLength + kSuffixLength || name.front() != '.')
        return false;
    const std::size_t mark = name.size() - kSuffixLength - kMarkLength;
    if (name.substr(mark, kMarkLength) != kTemporaryMark)
        return false;
    for (const char c : name.substr(mark + kMarkLength)) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

// A new file under a unique name, which never follows a link another user
// could have put there. It is locked for as long as it is open, so that
// another process looking for leftovers sees that a save is using it.
int createUnique(const std::string &folder, const std::string &name, std::string &created)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        created = uniqueName(folder, name);
        const int fd = ::open(created.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0)
            ::flock(fd, LOCK_EX | LOCK_NB);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

bool syncFile(int fd)
{
    while (::fsync(fd) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

// The rename or the new name is only lasting once the folder is on disk
// too. A file system that cannot flush a folder has nothing more to give.
void syncFolder(const std::string &folder)
{
    const FileDescriptor dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (dir.fd >= 0) {
        while (::fsync(dir.fd) != 0 && errno == EINTR) {
        }
    }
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

struct Acl
{
    acl_t acl;
    ~Acl()
    {
        if (acl)
            acl_free(acl);
    }
};

bool unsupported(int error)
{
    return error == ENOTSUP || error == ENOSYS;
}

// The names of a file's extended attributes; none where the file system
// has none.
std::vector<std::string> attributeNames(int fd)
{
    std::vector<std::string> names;
    std::string list;
    for (int attempt = 0; attempt < 10; ++attempt) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size <= 0)
            return names;
        list.assign(std::size_t(size), '\0');
        const ssize_t got = ::flistxattr(fd, list.data(), list.size());
        if (got >= 0) {
            list.resize(std::size_t(got));
            break;
        }
        if (errno != ERANGE)
            return names;
        list.clear();
    }
    for (std::size_t at = 0; at < list.size();) {
        const std::size_t end = list.find('\0', at);
        const std::size_t stop = end == std::string::npos ? list.size() : end;
        if (stop > at)
            names.push_back(list.substr(at, stop - at));
        at = stop + 1;
    }
    return names;
}

bool attributeValue(int fd, const std::string &name, std::string &value)
{
    for (int attempt = 0; attempt < 10; ++attempt) {
        const ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
        if (size < 0)
            return false;
        value.assign(std::size_t(size), '\0');
        const ssize_t got = ::fgetxattr(fd, name.c_str(), value.data(), value.size());
        if (got >= 0) {
            value.resize(std::size_t(got));
            return true;
        }
        if (errno != ERANGE)
            return false;
    }
    return false;
}

// Copies the extended attributes of `from` to `to`; the name of the first
// one `to` refused, empty when all were kept. The "system." ones are the
// access control lists, which have their own calls, and what a file system
// shows of its own state.
std::string copyAttributes(int from, int to, bool stopAtRefusal)
{
    std::string refused;
    for (const std::string &name : attributeNames(from)) {
        if (name.rfind("system.", 0) == 0)
            continue;
        std::string value, present;
        if (!attributeValue(from, name, value))
            continue;
        // A label the system gave the new file already (an SELinux
        // context, say) may be one it would not let us set again.
        if (attributeValue(to, name, present) && present == value)
            continue;
        if (::fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0 && refused.empty()) {
            refused = name;
            if (stopAtRefusal)
                break;
        }
    }
    return refused;
}

// Gives the new file `to` the access control list of `from`, which
// replaces one the folder's default list gave it. False when `to` ends up
// with another list than the old file's.
bool copyAccessList(int from, int to)
{
    const Acl old{acl_get_fd(from)};
    if (!old.acl)
        return unsupported(errno);
    if (acl_set_fd(to, old.acl) == 0)
        return true;
    // A file system without lists: the permissions say it all, as long as
    // the old file's list was no more than them.
    if (acl_equiv_mode(old.acl, nullptr) != 0)
        return false;
    const Acl now{acl_get_fd(to)};
    return now.acl ? acl_equiv_mode(now.acl, nullptr) == 0 : unsupported(errno);
}

struct Identity
{
    PageInPlaceCause cause = PageInPlaceCause::None;
    std::string detail;
    int error = 0; // the system refused something that is not about keeping
};

// Gives the new file `to` the old file's owner, group, permissions, access
// control list and extended attributes, or says which of them it cannot
// have. The owner first, as changing it clears the set-user-ID bits.
Identity keepIdentity(int from, int to, const struct stat &old)
{
    Identity identity;
    const auto failed = [&identity](PageInPlaceCause cause, int error) {
        identity.cause = cause;
        identity.error = error;
        return identity;
    };
    if (::fchown(to, old.st_uid, old.st_gid) != 0) {
        if (errno != EPERM)
            return failed(PageInPlaceCause::None, errno);
        return failed(old.st_uid != ::geteuid() ? PageInPlaceCause::Owner : PageInPlaceCause::Group, 0);
    }
    if (::fchmod(to, old.st_mode & 07777) != 0)
        return failed(PageInPlaceCause::None, errno);
    if (!copyAccessList(from, to))
        return failed(PageInPlaceCause::AccessList, 0);
    identity.detail = copyAttributes(from, to, true);
    if (!identity.detail.empty())
        return failed(PageInPlaceCause::ExtendedAttribute, 0);
    struct stat now;
    if (::fstat(to, &now) != 0)
        return failed(PageInPlaceCause::None, errno);
    if (now.st_uid != old.st_uid)
        return failed(PageInPlaceCause::Owner, 0);
    if (now.st_gid != old.st_gid)
        return failed(PageInPlaceCause::Group, 0);
    // The set-group-ID bit is dropped without a word for a group the saver
    // is not in.
    if ((now.st_mode & 07777) != (old.st_mode & 07777))
        return failed(PageInPlaceCause::Mode, 0);
    return identity;
}

// A backup copy is the saver's own file where it cannot be the old file's
// owner's: it keeps what it can of the old file, and where it cannot keep
// the group, lets that group read no more than it could before: nothing.
void keepWhatCanBeKept(int from, int to, const struct stat &old)
{
    const bool groupKept = ::fchown(to, old.st_uid, old.st_gid) == 0 || ::fchown(to, uid_t(-1), old.st_gid) == 0;
    const mode_t mode = (old.st_mode & 0777) & (groupKept ? 0777 : 0707);
    ::fchmod(to, mode);
    if (!groupKept || !copyAccessList(from, to)) {
        // Not the folder's default list either, which may let others in.
        const Acl plain{acl_from_mode(mode)};
        if (plain.acl)
            acl_set_fd(to, plain.acl);
    }
    copyAttributes(from, to, false);
}

// Reads the whole of a file from its start; false on an input/output error
// or a file larger than any page.
bool readWhole(int fd, std::string &bytes)
{
    bytes.clear();
    char buffer[65536];
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (bytes.size() + std::size_t(n) > kMaxPageBytes) {
            errno = EFBIG;
            return false;
        }
        bytes.append(buffer, std::size_t(n));
        at += n;
    }
}


// Puts `bytes` in the file as its whole content, through its descriptor.
bool overwrite(int fd, std::string_view bytes)
{
    return writeAll(fd, bytes, true) && ::ftruncate(fd, off_t(bytes.size())) == 0 && syncFile(fd);
}

// Whether the name NAME~ can take a new backup: a folder there cannot be
// replaced by a file, and in a folder with the sticky bit (as /tmp) only
// the file's owner, the folder's owner or root may replace a file. Told
// before anything is written, as the kernel only tells at the rename.
int backupNameProblem(const std::string &folder, const std::string &backup, bool &notOurs)
{
    struct stat st;
    if (::lstat(backup.c_str(), &st) != 0)
        return errno == ENOENT ? 0 : errno;
    if (S_ISDIR(st.st_mode))
        return EISDIR;
    struct stat dir;
    const uid_t me = ::geteuid();
    if (me != 0 && ::stat(folder.c_str(), &dir) == 0 && (dir.st_mode & S_ISVTX) && st.st_uid != me
        && dir.st_uid != me) {
        notOurs = true;
        return EPERM;
    }
    return 0;
}

// A backup that could not be named NAME~ gets the first free NAME~1,
// NAME~2, ...: under its temporary name, a later save would take it for a
// leftover. Where none can be had it stays where it is.
std::string keepUnderFreeName(const std::string &temporary, const std::string &backup)
{
    for (int n = 1; n < 100; ++n) {
        const std::string candidate = backup + std::to_string(n);
        if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, candidate.c_str(), RENAME_NOREPLACE) == 0)
            return candidate;
        if (errno != EEXIST)
            break;
    }
    return temporary;
}

// When this process started, on the clock file times are kept in; 0 when
// it cannot be told. Taken from the kernel's start time, in clock ticks
// since boot, so that it is no later than the true start.
std::int64_t processStartNs()
{
    std::ifstream in("/proc/self/stat");
    std::string line;
    if (!std::getline(in, line))
        return 0;
    // The command name may hold spaces and parentheses: fields are counted
    // from the last ')', after which the state is the third field.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos)
        return 0;
    const char *at = line.c_str() + close + 1;
    for (int field = 3; field <= 22; ++field) {
        while (*at == ' ')
            ++at;
        if (!*at)
            return 0;
        if (field == 22)
            break;
        while (*at && *at != ' ')
            ++at;
    }
    char *end = nullptr;
    const unsigned long long ticks = std::strtoull(at, &end, 10);
    const long perSecond = ::sysconf(_SC_CLK_TCK);
    struct timespec boot, real;
    if (end == at || perSecond <= 0 || ::clock_gettime(CLOCK_BOOTTIME, &boot) != 0
        || ::clock_gettime(CLOCK_REALTIME, &real) != 0)
        return 0;
    const std::int64_t sinceBoot = std::int64_t(boot.tv_sec) * 1000000000 + boot.tv_nsec;
    const std::int64_t now = std::int64_t(real.tv_sec) * 1000000000 + real.tv_nsec;
    const std::int64_t startedAfterBoot = std::int64_t(ticks / perSecond) * 1000000000
        + std::int64_t(ticks % perSecond) * 1000000000 / perSecond;
    return now - (sinceBoot - startedAfterBoot);
}

std::int64_t changedNs(const struct stat &st)
{
    return std::int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
}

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
    case PageFileProblem::PathTooLong:
        return name + " lies too deep to be opened: its path is longer than the " + std::to_string(PATH_MAX)
               + " bytes the system takes for a file it reads and writes by name, so the page "
                 "could not be saved back. Move its folder higher up to open it; the folder check still reads it.";
    }
    return {};
}

TPageFileStamp StampPageFile(const std::string &path)
{
    return stampKeepingBytes(path, nullptr);
}

TPageFile LoadPageFile(const std::string &path)
{
    // Refused before the system is asked: it would only say "File name too
    // long", and a page read from such a path could not be saved back to it.
    if (path.size() >= PATH_MAX) {
        TPageFile file;
        file.problem = PageFileProblem::PathTooLong;
        return file;
    }
    return LoadPageFileAt(AT_FDCWD, path);
}

namespace {

// See OpenFolderOfPath.
int openFolderInParts(const std::string &folder)
{
    int fd = AT_FDCWD;
    std::size_t at = 0;
    const auto fail = [&fd](int error) {
        if (fd >= 0)
            ::close(fd);
        errno = error;
        return -1;
    };
    while (at < folder.size()) {
        std::size_t end = folder.size();
        if (end - at >= PATH_MAX) {
            // The last slash that keeps the part short enough; a leading
            // slash belongs to the part, which then starts at the root.
            end = folder.rfind('/', at + PATH_MAX - 1);
            if (end == std::string::npos || end < at)
                return fail(ENAMETOOLONG);
            if (end == at)
                end = at + 1;
        }
        const std::string part = folder.substr(at, end - at);
        // O_PATH: looking a name up in a folder needs only the right to
        // search it, as for a whole path, not the right to list it.
        const int next = ::openat(fd, part.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (next < 0)
            return fail(errno);
        if (fd >= 0)
            ::close(fd);
        fd = next;
        at = end;
        while (at < folder.size() && folder[at] == '/')
            ++at;
    }
    return fd;
}

} // namespace

int OpenFolderOfPath(const std::string &path, std::string &name)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        name = path;
        return ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    name = path.substr(slash + 1);
    return openFolderInParts(slash == 0 ? std::string("/") : path.substr(0, slash));
}

TPageFile LoadPageFileInParts(const std::string &path)
{
    if (path.size() < PATH_MAX)
        return LoadPageFile(path);
    std::string name;
    const FileDescriptor folder{OpenFolderOfPath(path, name)};
    if (folder.fd < 0) {
        TPageFile file;
        file.problem = problemOfErrno(errno);
        file.reason = std::strerror(errno);
        return file;
    }
    return LoadPageFileAt(folder.fd, name);
}

TPageFile LoadPageFileAt(int folder, const std::string &name)
{
    TPageFile file;
    // O_NONBLOCK so that opening a FIFO does not wait for a writer; the
    // type is checked on the open descriptor, not on the name, so that the
    // file cannot be swapped between the check and the read.
    const FileDescriptor guard{::openat(folder, name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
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
    case PageSaveProblem::NotPermitted:
        return "You may read " + name
               + " but not change it, so nothing was written to it. Its owner or an administrator can let "
                 "you write it."
               + reason;
    case PageSaveProblem::CannotWrite:
        switch (save.step) {
        case PageSaveStep::NewFileInFolder:
            return name + " could not be written: its folder lets no new file be made in it, and a page is "
                          "written as a new file put in its place. The file is as it was." + reason;
        case PageSaveStep::Backup:
            if (save.backupNotOurs)
                return name + " was not written: its backup copy \u201C" + save.target
                       + "~\u201D belongs to another user, and the folder lets only a file's owner replace it. "
                         "The file is as it was; it can be saved without a backup copy, or once that copy "
                         "is removed.";
            return name + " could not be written: its backup copy \u201C" + save.target
                   + "~\u201D could not be made. The file is as it was; it can be saved without a backup copy."
                   + reason;
        case PageSaveStep::WritingPage:
            break;
        }
        if (!save.pageRestored) {
            return name + " could not be written, and is left part-written."
                   + (save.backup.empty() ? std::string(" Its old bytes could not be put back.")
                                          : " Its old bytes are in \u201C" + save.backup + "\u201D.")
                   + reason;
        }
        return name + " could not be written. The file is as it was." + reason;
    }
    return {};
}

std::string PageSaveNote(const std::string &path, const TPageSave &save)
{
    if (!save.ok())
        return {};
    const std::string name = "\u201C" + path + "\u201D";
    std::string note;
    if (save.way == PageSaveWay::InPlace) {
        std::string kept;
        switch (save.cause) {
        case PageInPlaceCause::None:
        case PageInPlaceCause::Owner:
            kept = "its owner, another user; a new file put in its place would have been yours";
            break;
        case PageInPlaceCause::Group:
            kept = "its group, which you are not in; a new file put in its place would have had yours";
            break;
        case PageInPlaceCause::Mode:
            kept = "its permissions, which a new file put in its place could not have had";
            break;
        case PageInPlaceCause::HardLinks:
            kept = "its other names (hard links), which would have gone on showing the old page had a new "
                   "file been put in its place";
            break;
        case PageInPlaceCause::AccessList:
            kept = "its access control list, which a new file put in its place could not have had";
            break;
        case PageInPlaceCause::ExtendedAttribute:
            kept = "its extended attribute \u201C" + save.causeDetail
                   + "\u201D, which a new file put in its place could not have had";
            break;
        }
        note = name + " was written over in place, so that it keeps " + kept + ".";
        if (!save.backup.empty())
            note += " Its old bytes are in \u201C" + save.backup + "\u201D.";
    }
    if (!save.backupReason.empty()) {
        if (!note.empty())
            note += "\n\n";
        note += "The old bytes of " + name + " are kept as \u201C" + save.backup + "\u201D, as \u201C" + save.target
                + "~\u201D could not be replaced: " + save.backupReason + ".";
    }
    return note;
}

std::vector<TSaveLeftover> FindSaveLeftovers(const std::string &folder)
{
    std::vector<TSaveLeftover> found;
    DIR *dir = ::opendir(folder.c_str());
    if (!dir)
        return found;
    const std::int64_t started = processStartNs();
    const uid_t me = ::geteuid();
    const int dirFd = ::dirfd(dir);
    while (const struct dirent *entry = ::readdir(dir)) {
        if (!isTemporaryName(entry->d_name))
            continue;
        struct stat st;
        if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        // The change time, as making a hard link touches it and not the
        // modification time: the backup a save is making now is new by it.
        if (started == 0 || changedNs(st) >= started || modifiedNs(st) >= started)
            continue;
        // A save running now holds its file locked; a file that cannot be
        // opened to tell is not removed, but still reported.
        bool idle = false;
        const FileDescriptor fd{
            ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
        if (fd.fd >= 0) {
            struct stat opened;
            if (::fstat(fd.fd, &opened) != 0 || opened.st_ino != st.st_ino || opened.st_dev != st.st_dev)
                continue;
            if (::flock(fd.fd, LOCK_SH | LOCK_NB) != 0) {
                if (errno == EWOULDBLOCK)
                    continue;
            } else {
                idle = true;
            }
        }
        TSaveLeftover leftover;
        leftover.path = (folder == "/" ? "" : folder) + "/" + entry->d_name;
        leftover.size = std::uint64_t(st.st_size);
        leftover.modifiedNs = modifiedNs(st);
        leftover.ours = idle && st.st_uid == me;
        found.push_back(std::move(leftover));
    }
    ::closedir(dir);
    return found;
}

int RemoveSaveLeftovers(const std::string &folder)
{
    int removed = 0;
    for (const TSaveLeftover &leftover : FindSaveLeftovers(folder)) {
        if (leftover.ours && ::unlink(leftover.path.c_str()) == 0)
            ++removed;
    }
    return removed;
}

namespace {

TPageSave failedSave(TPageSave &save, PageSaveProblem problem, int error)
{
    save.problem = problem;
    save.reason = error ? std::strerror(error) : "";
    save.backup.clear();
    save.backupReason.clear();
    save.stamp = {};
    return save;
}

// Makes the backup's new file under a temporary name in the folder: the
// old bytes, flushed, with what can be kept of the old file. `old` is
// only read from.
int copyBackup(int oldFd, const struct stat &old, const std::string &folder, const std::string &name,
               std::string_view oldBytes, Leftover &kept)
{
    const FileDescriptor fd{createUnique(folder, name + "~", kept.path)};
    if (fd.fd < 0) {
        const int error = errno;
        kept.path.clear();
        return error;
    }
    keepWhatCanBeKept(oldFd, fd.fd, old);
    if (!writeAll(fd.fd, oldBytes) || !syncFile(fd.fd))
        return errno;
    return 0;
}

// Writes the page over its own bytes, for a page a new file cannot stand
// in for: the backup is made, flushed and named NAME~ first, so that the
// old bytes are safe before the first one is written over; a write that
// fails part-way puts the old bytes back.
TPageSave writeInPlace(TPageSave &save, const std::string &folder, const std::string &name, std::string_view bytes,
                       const TPageFileStamp &read, const TPageSaveOptions &options)
{
    const std::string &target = save.target;
    save.way = PageSaveWay::InPlace;
    const FileDescriptor fd{::open(target.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    if (fd.fd < 0) {
        const int error = errno;
        if (error == ENOENT)
            return failedSave(save, PageSaveProblem::Gone, 0);
        if (error == ELOOP) // a link put in its place since
            return failedSave(save, PageSaveProblem::ChangedOnDisk, 0);
        if (error == EACCES || error == EPERM)
            return failedSave(save, PageSaveProblem::NotPermitted, error);
        return failedSave(save, PageSaveProblem::CannotWrite, error);
    }
    struct stat st;
    if (::fstat(fd.fd, &st) != 0)
        return failedSave(save, PageSaveProblem::CannotWrite, errno);
    if (!S_ISREG(st.st_mode))
        return failedSave(save, PageSaveProblem::NotAFile, 0);
    std::string oldBytes;
    if (std::uint64_t(st.st_size) > kMaxPageBytes)
        return failedSave(save, PageSaveProblem::ChangedOnDisk, 0);
    if (!readWhole(fd.fd, oldBytes))
        return failedSave(save, PageSaveProblem::CannotWrite, errno);
    // On the descriptor the bytes go through, so that what is written over
    // is what was read: the file itself, not whatever has its name.
    if (!read.valid || !(stampOf(st, oldBytes) == read))
        return failedSave(save, PageSaveProblem::ChangedOnDisk, 0);

    Leftover kept;
    const std::string backup = target + "~";
    const auto backupFailed = [&save](int error) {
        failedSave(save, PageSaveProblem::CannotWrite, error);
        save.step = PageSaveStep::Backup;
        return save;
    };
    if (options.keepBackup) {
        if (const int error = backupNameProblem(folder, backup, save.backupNotOurs))
            return backupFailed(error);
        if (const int error = copyBackup(fd.fd, st, folder, name, oldBytes, kept))
            return backupFailed(error);
    }
    // The last look before anything changes: the backup took a while.
    struct stat now;
    if (::fstat(fd.fd, &now) != 0 || now.st_size != st.st_size || modifiedNs(now) != modifiedNs(st))
        return failedSave(save, PageSaveProblem::ChangedOnDisk, 0);
    // Room for a longer page before anything changes, so that a full disk
    // leaves the page and the older backup as they were. Some file systems
    // count this as a change to the file's time, not to its size.
    if (bytes.size() > oldBytes.size() && ::fallocate(fd.fd, FALLOC_FL_KEEP_SIZE, 0, off_t(bytes.size())) != 0
        && errno != EOPNOTSUPP && errno != ENOSYS)
        return failedSave(save, PageSaveProblem::CannotWrite, errno);
    if (options.keepBackup) {
        if (::rename(kept.path.c_str(), backup.c_str()) != 0) {
            const int error = errno;
            struct stat dir;
            if (error == EPERM && ::stat(folder.c_str(), &dir) == 0 && (dir.st_mode & S_ISVTX))
                save.backupNotOurs = true;
            return backupFailed(error);
        }
        kept.path.clear();
        syncFolder(folder);
        save.backup = backup;
    }

    if (::fstat(fd.fd, &now) != 0 || now.st_size != st.st_size) {
        const std::string keptIn = save.backup;
        failedSave(save, PageSaveProblem::ChangedOnDisk, 0);
        save.backup = keptIn;
        return save;
    }
    if (!overwrite(fd.fd, bytes)) {
        const int error = errno;
        const std::string keptIn = save.backup;
        save.pageRestored = overwrite(fd.fd, oldBytes);
        failedSave(save, PageSaveProblem::CannotWrite, error);
        save.backup = keptIn;
        return save;
    }
    struct stat written;
    if (::fstat(fd.fd, &written) != 0)
        return failedSave(save, PageSaveProblem::CannotWrite, errno);
    save.stamp = stampOf(written, bytes);
    return save;
}

} // namespace

TPageSave SavePageFile(const std::string &path, std::string_view bytes, const TPageFileStamp &read,
                       const TPageSaveOptions &options)
{
    TPageSave save;
    const auto fail = [&save](PageSaveProblem problem, int error) { return failedSave(save, problem, error); };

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
    // The mode, not only the system's word: run by root, every write is
    // allowed, and a file its owner made read-only is one they meant to
    // keep as it is.
    if (!(old.st_mode & S_IWUSR))
        return fail(PageSaveProblem::ReadOnly, 0);
    // A folder this user may write in lets them replace any file in it by
    // a rename; whether they may write the file itself is the file's
    // permissions' and access control list's to say.
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
        const int error = errno;
        if (error == ENOENT)
            return fail(PageSaveProblem::Gone, 0);
        return fail(error == EACCES || error == EPERM ? PageSaveProblem::NotPermitted : PageSaveProblem::CannotWrite,
                    error);
    }

    const std::string folder = FolderOfPath(target);
    const std::string name = nameOf(target);
    RemoveSaveLeftovers(folder);

    const FileDescriptor oldFd{::open(target.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    if (oldFd.fd < 0)
        return fail(errno == ENOENT ? PageSaveProblem::Gone : PageSaveProblem::CannotWrite, errno);
    if (::fstat(oldFd.fd, &old) != 0)
        return fail(PageSaveProblem::CannotWrite, errno);
    // Another name for the same file would go on showing the old bytes.
    if (old.st_nlink > 1) {
        save.cause = PageInPlaceCause::HardLinks;
        return writeInPlace(save, folder, name, bytes, read, options);
    }

    const std::string backup = target + "~";
    Leftover written;
    {
        const FileDescriptor fd{createUnique(folder, name, written.path)};
        if (fd.fd < 0) {
            written.path.clear();
            save.step = PageSaveStep::NewFileInFolder;
            return fail(PageSaveProblem::CannotWrite, errno);
        }
        // Before the bytes, so that a page that has to be written in place
        // is known before hundreds of megabytes were written for nothing.
        const Identity identity = keepIdentity(oldFd.fd, fd.fd, old);
        if (identity.error)
            return fail(PageSaveProblem::CannotWrite, identity.error);
        if (identity.cause != PageInPlaceCause::None) {
            save.cause = identity.cause;
            save.causeDetail = identity.detail;
            ::unlink(written.path.c_str());
            written.path.clear();
            return writeInPlace(save, folder, name, bytes, read, options);
        }
        if (options.keepBackup) {
            if (const int error = backupNameProblem(folder, backup, save.backupNotOurs)) {
                fail(PageSaveProblem::CannotWrite, error);
                save.step = PageSaveStep::Backup;
                return save;
            }
        }
        if (!writeAll(fd.fd, bytes))
            return fail(PageSaveProblem::CannotWrite, errno);
        // Writing clears the set-user-ID bits for anyone but root.
        struct stat st;
        if (::fstat(fd.fd, &st) != 0)
            return fail(PageSaveProblem::CannotWrite, errno);
        if ((st.st_mode & 07777) != (old.st_mode & 07777) && ::fchmod(fd.fd, old.st_mode & 07777) != 0)
            return fail(PageSaveProblem::CannotWrite, errno);
        if (!syncFile(fd.fd) || ::fstat(fd.fd, &st) != 0)
            return fail(PageSaveProblem::CannotWrite, errno);
        // Taken of the new file itself, so that a change someone makes
        // after the rename is not mistaken for ours at the next save.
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

    // The backup is made under a temporary name and only takes the name
    // NAME~ once the page holds the new bytes: a save that fails leaves
    // the older backup as it was.
    Leftover kept;
    if (options.keepBackup) {
        // A hard link keeps the old file itself, with its owner, times and
        // permissions, without copying a byte. File systems without hard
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
            if (const int error = copyBackup(oldFd.fd, old, folder, name, oldBytes, kept)) {
                fail(PageSaveProblem::CannotWrite, error);
                save.step = PageSaveStep::Backup;
                return save;
            }
        }
    }
    if (::rename(written.path.c_str(), target.c_str()) != 0)
        return fail(PageSaveProblem::CannotWrite, errno);
    written.path.clear();
    if (options.keepBackup) {
        // The page is saved; the backup that cannot have its name stays
        // under the one it has, and the user is told where.
        if (::rename(kept.path.c_str(), backup.c_str()) == 0) {
            save.backup = backup;
        } else {
            save.backupReason = std::strerror(errno);
            save.backup = keepUnderFreeName(kept.path, backup);
        }
        kept.path.clear();
    }
    syncFolder(folder);
    return save;
}

} // namespace velloran
