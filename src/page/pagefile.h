#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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
    PathTooLong, // PATH_MAX bytes or more: neither read nor saved by its path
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
// blocking on a pipe or a device. A path of PATH_MAX bytes or more is
// refused (PathTooLong), as SavePageFile could not write to it.
TPageFile LoadPageFile(const std::string &path);

// As LoadPageFile, the file `name` names from the folder open as `folder`
// (a descriptor, or AT_FDCWD for the working folder).
TPageFile LoadPageFileAt(int folder, const std::string &name);

// As LoadPageFile, and a path of PATH_MAX bytes or more too: its folders
// are opened a part at a time, each from the one before, and the page read
// from the last. For pages that are only read, as the folder check reads
// them: SavePageFile cannot write to such a path.
TPageFile LoadPageFileInParts(const std::string &path);

// The folder that holds the last part of `path`, opened (O_PATH) a part at
// a time, each part of less than PATH_MAX bytes looked up from the folder
// the one before it opened: the folder the whole path names, however long
// the path, symbolic links followed as in any path. `name` gets the last
// part. -1, with errno, when a part cannot be opened; the caller closes
// the descriptor.
int OpenFolderOfPath(const std::string &path, std::string &name);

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
    NotPermitted, // this user may not write the file, whatever the folder allows
    CannotWrite, // the folder refused the new file, the disk is full, ...; see `reason`
};

// What a save that CannotWrite was doing when the system refused it.
enum class PageSaveStep {
    WritingPage,
    NewFileInFolder, // the folder lets no new file be made in it
    Backup, // making the backup copy NAME~
};

// How the new bytes reached the page.
enum class PageSaveWay {
    NewFile, // a new file renamed into place: the old file is never half written
    InPlace, // written over the old file's own bytes, as a new file would not be the same file
};

// Why a save was written in place: what a new file could not have kept.
enum class PageInPlaceCause {
    None,
    Owner, // only root may give a file to another user
    Group, // the saver is not in the file's group
    Mode, // a permission bit the system would not set on the new file
    HardLinks, // the page has other names, which a new file would leave on the old bytes
    AccessList, // the file's access control list
    ExtendedAttribute, // an extended attribute the new file refused; `causeDetail` names it
};

struct TPageSave
{
    PageSaveProblem problem = PageSaveProblem::None;
    std::string reason; // the system's words, when it gave any
    PageSaveStep step = PageSaveStep::WritingPage;
    PageSaveWay way = PageSaveWay::NewFile;
    PageInPlaceCause cause = PageInPlaceCause::None;
    std::string causeDetail;
    // A backup NAME~ that belongs to another user in a folder that lets
    // only a file's owner replace it (the sticky bit, as on /tmp).
    bool backupNotOurs = false;
    // Writing in place failed part-way: whether the old bytes were put back.
    bool pageRestored = true;
    std::string target; // the file written: the path with symbolic links followed
    std::string backup; // where the old bytes were kept; empty when none
    // Set when the page was saved but its old bytes could not be given the
    // name NAME~: they are in `backup` instead, for the reason given here.
    std::string backupReason;
    TPageFileStamp stamp; // of the file as written, for the next save to check against
    bool ok() const { return problem == PageSaveProblem::None; }
};

// Why a save failed, for the user; empty when it did not.
std::string PageSaveMessage(const std::string &path, const TPageSave &save);

// What a save that succeeded did differently from the usual, for the user:
// written in place and why, or a backup kept under another name. Empty when
// there is nothing to say.
std::string PageSaveNote(const std::string &path, const TPageSave &save);

// Replaces the page's bytes, through a symbolic link to its target, the
// link left as it is. Refuses, changing nothing on disk, when the file is no
// longer what `read` describes (an invalid stamp describes no file, so it
// is refused as changed), when its owner may not write it, when this user
// may not write it (the system is asked, access control lists included),
// or when a chain of links loops (NotAFile, with the system's reason).
//
// Usually written as a new file beside the page, flushed to disk and
// renamed into place, with the old file's owner, group, permissions,
// access control list and extended attributes. Where the new file could
// not keep one of them, or the page has other hard links, the page is
// written over in place instead: the backup made and flushed first, then
// the file's own bytes replaced through its descriptor. Either way, an
// older NAME~ is only replaced once the page holds the new bytes, or is
// about to be written over in place. Leftovers of saves that crashed are
// removed from the folder first (see RemoveSaveLeftovers).
TPageSave SavePageFile(const std::string &path, std::string_view bytes, const TPageFileStamp &read,
                       const TPageSaveOptions &options = {});

// A temporary file a save made and never finished with (the program was
// killed while saving): hidden, named after the page it was for.
struct TSaveLeftover
{
    std::string path;
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0;
    bool ours = false; // owned by this user, so a save here removes it
};

// The leftovers of saves in `folder`: regular files named as this library
// names its temporary files, last written before this process started and
// held open by no save now running.
std::vector<TSaveLeftover> FindSaveLeftovers(const std::string &folder);

// Removes the leftovers in `folder` this user owns; returns how many went.
int RemoveSaveLeftovers(const std::string &folder);

// The folder a path names a file in: "." for a bare name, "/" at the root.
std::string FolderOfPath(const std::string &path);

// A 64-bit FNV-1a digest; enough to tell an edit from the same bytes.
std::uint64_t PageDigest(std::string_view bytes);

} // namespace velloran
