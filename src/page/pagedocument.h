#pragma once

#include "pagediff.h"
#include "pageedits.h"
#include "pagefile.h"
#include "pagereader.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velloran {

// What a save would do, worked out before anything is written, so that the
// user can be shown the change first.
enum class PageSaveKind {
    NothingToSaveTo, // the page's encoding was refused: nothing was read, nothing is written
    NothingToChange, // the page already holds these tags
    CannotSplice, // the change cannot be made soundly; see `problem`
    Ready,
};

struct TPageSavePlan
{
    PageSaveKind kind = PageSaveKind::NothingToSaveTo;
    std::string problem; // why the splice refused, for CannotSplice
    std::vector<TPageEdit> edits;
    std::string bytes; // the whole new page, for Ready
    std::vector<TDiffLine> diff; // the page's text before and after, for Ready
    std::string note; // how the values are written, where the user should know before saving
    std::uint64_t generation = 0; // of the document it was made for
};

// A page opened for editing, apart from the windows that show it: where it
// came from (a file, or page source from the clipboard), its bytes and what
// the file was when they were read, what was read of them and in which
// encoding, and the tags the editors stood for once they were filled from
// it. Edits are what lies between those tags and the ones the editors stand
// for now; a save writes them into the bytes as read, never into a page
// read again, and afterwards the document is the page as written.
class PageDocument
{
public:
    // Reads the file and its head. Null when the file cannot be read, with
    // `file` telling why (PageFileMessage words it); a page whose encoding
    // is refused is a document all the same, one that cannot be saved to.
    static std::unique_ptr<PageDocument> OpenFile(const std::string &path, TPageFile &file);
    // Page source that is already characters, as UTF-8: a declaration in it
    // names the encoding of the file it came from, not this text's.
    static std::unique_ptr<PageDocument> FromText(std::string utf8);
    // The same bytes read in the encoding the user chose; the stamp stays
    // that of the bytes, so a save still tells whether the file changed.
    std::unique_ptr<PageDocument> readAs(PageEncoding encoding) const;

    bool isFile() const { return !m_path.empty(); }
    const std::string &path() const { return m_path; } // empty for page source from the clipboard
    const std::string &bytes() const { return m_bytes; }
    const TPageFileStamp &stamp() const { return m_stamp; }
    const TPageRead &read() const { return m_read; }
    const TPageEncoding &encoding() const { return m_read.encoding; }
    // False when the encoding was refused: no tags were read.
    bool isReadable() const { return m_read.ok; }
    // Whether the file is no longer what was read (or written) last.
    bool changedOnDisk() const;

    // The tags the editors stand for once they show this page; edits are
    // counted from them.
    void setTagsAsRead(TPageTags tags) { m_asRead = std::move(tags); }
    const TPageTags &tagsAsRead() const { return m_asRead; }
    // What saving would change, the editors standing for `now`; none for a
    // page that was not read.
    std::vector<TPageEdit> editsTo(const TPageTags &now) const;

    TPageSavePlan prepareSave(const TPageTags &now) const;
    // Writes a Ready plan to the file (isFile()). Refused, changing nothing,
    // when the file changed since it was read, when the plan was made for
    // an earlier state of the document, or as SavePageFile refuses. Written,
    // the document becomes the page as written, its tags `now`. `write`
    // does the writing (SavePageFile when empty), so that a window can run
    // it off its own thread; it is given only copies and the document
    // changes only after it has returned.
    using PageWriter = std::function<TPageSave(const std::string &path, const std::string &bytes,
                                               const TPageFileStamp &read, const TPageSaveOptions &options)>;
    TPageSave saveToFile(const TPageSavePlan &plan, const TPageTags &now, const TPageSaveOptions &options = {},
                         const PageWriter &write = {});
    // The plan's bytes went elsewhere (page source copied back to the
    // clipboard): the document becomes them, its tags `now`. False, and
    // nothing changed, for a plan that is not Ready or not of this state.
    bool takeSaved(const TPageSavePlan &plan, const TPageTags &now);

private:
    PageDocument() = default;
    void becomeSaved(std::string bytes, const TPageTags &now);

    std::string m_path;
    std::string m_bytes;
    TPageFileStamp m_stamp;
    TPageRead m_read;
    TPageTags m_asRead;
    std::uint64_t m_generation = 1;
};

} // namespace velloran
