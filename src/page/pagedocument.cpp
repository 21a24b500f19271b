/*
 * Holds a page's bytes, what was read of them and the tags its editors started from, and turns
 * later tags into a save. prepareSave works out the new bytes without changing the document and
 * marks the plan with m_generation. saveToFile and takeSaved accept only a Ready plan of the
 * current generation, and becomeSaved then makes the saved bytes the base for the next comparison.
 */
#include "pagedocument.h"

#include "pagesplice.h"

#include <utility>

namespace velloran {

std::unique_ptr<PageDocument> PageDocument::OpenFile(const std::string &path, TPageFile &file)
{
    file = LoadPageFile(path);
    if (!file.ok())
        return nullptr;
    // The constructor is private, so std::make_unique could not call it.
    std::unique_ptr<PageDocument> page(new PageDocument);
    page->m_path = path;
    page->m_bytes = std::move(file.bytes);
    file.bytes.clear();
    page->m_stamp = file.stamp;
    page->m_read = ReadPage(page->m_bytes);
    return page;
}

std::unique_ptr<PageDocument> PageDocument::FromText(std::string utf8)
{
    std::unique_ptr<PageDocument> page(new PageDocument);
    page->m_bytes = std::move(utf8);
    page->m_read = ReadPage(page->m_bytes, PageEncoding::Utf8);
    return page;
}

std::unique_ptr<PageDocument> PageDocument::readAs(PageEncoding encoding) const
{
    std::unique_ptr<PageDocument> page(new PageDocument);
    page->m_path = m_path;
    page->m_bytes = m_bytes;
    // m_asRead is not carried over: the caller has to set the tags again once the editors show the
    // new reading.
    page->m_stamp = m_stamp;
    page->m_read = ReadPage(page->m_bytes, encoding);
    return page;
}

bool PageDocument::changedOnDisk() const
{
    return isFile() && !(StampPageFile(m_path) == m_stamp);
}

std::vector<TPageEdit> PageDocument::editsTo(const TPageTags &now) const
{
    if (!isReadable())
        return {};
    return PageEditsBetween(m_asRead, now, m_read);
}

TPageSavePlan PageDocument::prepareSave(const TPageTags &now) const
{
    TPageSavePlan plan;
    plan.generation = m_generation;
    if (!isReadable())
        return plan;
    plan.edits = editsTo(now);
    // Stands for both early returns below: no edits at all, and edits that splice to the same
    // bytes.
    plan.kind = PageSaveKind::NothingToChange;
    if (plan.edits.empty())
        return plan;
    TPageSplice splice = SplicePage(m_bytes, m_read, plan.edits);
    if (!splice.ok) {
        plan.kind = PageSaveKind::CannotSplice;
        plan.problem = std::move(splice.problem);
        return plan;
    }
    // Values that differ only as the editors show them, not in the page.
    if (splice.bytes == m_bytes)
        return plan;
    plan.kind = PageSaveKind::Ready;
    plan.bytes = std::move(splice.bytes);
    plan.note = std::move(splice.note);
    // The new bytes are decoded in the encoding already in use, not sniffed again, so both sides
    // of the diff are read alike.
    plan.diff = DiffLines(m_read.decoded.text, DecodePage(plan.bytes, m_read.encoding).text);
    return plan;
}

TPageSave PageDocument::saveToFile(const TPageSavePlan &plan, const TPageTags &now, const TPageSaveOptions &options,
                                   const PageWriter &write)
{
    TPageSave save;
    if (!isFile() || plan.kind != PageSaveKind::Ready || plan.generation != m_generation) {
        // A plan of another state would undo what was saved since: the
        // file is not what the plan was made from.
        save.problem = isFile() ? PageSaveProblem::ChangedOnDisk : PageSaveProblem::NotAFile;
        return save;
    }
    save = write ? write(m_path, plan.bytes, m_stamp, options) : SavePageFile(m_path, plan.bytes, m_stamp, options);
    if (save.ok()) {
        // Without the new stamp the next save would take this document's own write for a change
        // made by someone else.
        m_stamp = save.stamp;
        becomeSaved(plan.bytes, now);
    }
    return save;
}

bool PageDocument::takeSaved(const TPageSavePlan &plan, const TPageTags &now)
{
    if (plan.kind != PageSaveKind::Ready || plan.generation != m_generation)
        return false;
    becomeSaved(plan.bytes, now);
    return true;
}

void PageDocument::becomeSaved(std::string bytes, const TPageTags &now)
{
    // The page is now what was written: the next save compares with it, read
    // as this one was (a chosen encoding stays chosen).
    m_bytes = std::move(bytes);
    m_read = m_read.encoding.rule == EncodingRule::Chosen ? ReadPage(m_bytes, m_read.encoding.encoding)
                                                          : ReadPage(m_bytes);
    m_asRead = now;
    // Plans made before this point no longer match, so one plan cannot be saved twice.
    ++m_generation;
}

} // namespace velloran
