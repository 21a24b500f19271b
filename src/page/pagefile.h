#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velloran {

// What the file was when it was read, to tell at saving time whether
// someone else changed it since: the file's identity and times, and a
// digest of its bytes for file systems whose times are coarse.
struct TPageFileStamp
{
    bool valid = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::uint64_t digest = 0;
    bool operator==(const TPageFileStamp &o) const
    {
        return valid == o.valid && device == o.device && inode == o.inode && size == o.size
            && modifiedNs == o.modifiedNs && digest == o.digest;
    }
};

enum class PageFileProblem {
    None,
    NotFound,
    NotAFile, // a folder, a device, a pipe, a socket
    Unreadable, // permissions or an input/output error; see `reason`
    TooLarge, // more than kMaxPageBytes, or the memory could not be had
    NotText, // NUL bytes where no UTF-16 byte-order mark explains them
};

// Pages larger than this are refused rather than read: the head of a
// quarter of a gigabyte of markup is not a page anyone edits by hand.
constexpr std::uint64_t kMaxPageBytes = 256ull * 1024 * 1024;

struct TPageFile
{
    PageFileProblem problem = PageFileProblem::None;
    std::string reason; // the system's words for an Unreadable file
    std::string bytes;
    TPageFileStamp stamp;
    bool ok() const { return problem == PageFileProblem::None; }
};

// A sentence for the user, e.g. "“/x/a.html” is a folder, not a page.".
std::string PageFileMessage(const std::string &path, const TPageFile &file);

// Reads the file the path names (following symbolic links), without
// blocking on a pipe or a device.
TPageFile LoadPageFile(const std::string &path);

// The stamp of the file as it is on disk now; invalid when it is gone or not a file.
TPageFileStamp StampPageFile(const std::string &path);

struct TPageSaveOptions
{
    bool keepBackup = true; // the old bytes kept beside the page as NAME~
};

enum class PageSaveProblem {
    None,
    ChangedOnDisk, // the file is not what was read: nothing written, offer to reload
    Gone, // the file was deleted or renamed since it was read
    NotAFile,
    ReadOnly, // the file's permissions do not let its owner write it
    CannotWrite, // the folder refused the new file, the disk is full, ...; see `reason`
};

// What a save that CannotWrite was doing when the system refused it.
enum class PageSaveStep {
    WritingPage,
    NewFileInFolder, // the folder lets no new file be made in it
    Backup, // making the backup copy NAME~
};

struct TPageSave
{
    PageSaveProblem problem = PageSaveProblem::None;
    std::string reason; // the system's words, when it gave any
    PageSaveStep step = PageSaveStep::WritingPage;
    std::string target; // the file written: the path with symbolic links followed
    std::string backup; // where the old bytes were kept; empty when none
    TPageFileStamp stamp; // of the file as written, for the next save to check against
    bool ok() const { return problem == PageSaveProblem::None; }
};

std::string PageSaveMessage(const std::string &path, const TPageSave &save);

// Replaces the page's bytes as one step: a new file beside it, flushed to
// disk, renamed into place, with the old file's permissions and (where the
// system allows) its owner; through a symbolic link to its target, the link
// left as it is. Refuses, changing nothing on disk, when the file is no
// longer what `read` describes (an invalid stamp describes no file, so it
// is refused as changed), when its owner may not write it, or when a chain
// of links loops (NotAFile, with the system's reason).
TPageSave SavePageFile(const std::string &path, std::string_view bytes, const TPageFileStamp &read,
                       const TPageSaveOptions &options = {});

// The folder a path names a file in: "." for a bare name, "/" at the root.
std::string FolderOfPath(const std::string &path);

// A 64-bit FNV-1a digest; enough to tell an edit from the same bytes.
std::uint64_t PageDigest(std::string_view bytes);

} // namespace velloran
