#include "pagefile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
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

} // namespace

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
    }
    return stamp;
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

} // namespace velloran
