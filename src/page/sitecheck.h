#pragma once

#include "advice.h"
#include "pagefile.h"
#include "snippetcut.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velloran {

// A place in a page's source: lines and columns counted from 1. Lines end
// at CR LF, a lone LF or a lone CR, as a parser reads them; columns count
// characters (code points of the decoded text, a tab as one), not bytes,
// so a UTF-16 or windows-1252 page gives the column an editor shows. The
// byte-order mark is not counted. Line 0 stands for the whole file.
struct TSourcePlace
{
    std::size_t line = 0;
    std::size_t column = 0;
    bool operator==(const TSourcePlace &o) const { return line == o.line && column == o.column; }
};

// A title or a description that more than one page has: listed once for
// all of them, each page's finding refers to it.
struct TSharedText
{
    std::string rule; // "title-duplicate", "description-duplicate"
    std::string text;
    std::vector<std::string> pages; // in the order the pages were checked
    std::size_t index = 0; // its place among the check's shared texts
};

struct TSiteFinding
{
    AdviceLevel level = AdviceLevel::Warning;
    std::string rule; // its rule's id (ruletable.h), which stays: "title-missing", ...
    std::string text; // one sentence
    std::string source; // an https address that says so
    std::string path; // the page, or the folder for a listing problem
    TSourcePlace place;
    std::shared_ptr<const TSharedText> shared; // what a finding across pages is about
    std::size_t otherCount = 0; // how many other pages share it
};

// Pages that share one text each name the others where a window lists
// them: all of them would grow with the square of a site whose template
// gives every page the same description. The finding's sentence still
// counts them all, and the shared text lists them all once.
constexpr std::size_t kMaxOtherPages = 100;

// The other pages a finding across pages names, the first `most` of them.
std::vector<std::string> OtherPages(const TSiteFinding &finding, std::size_t most = kMaxOtherPages);

// What the check reads from one page.
struct TPageCheck
{
    std::string path; // as listed; empty for a page checked from its bytes alone
    std::string root; // the folder the page was listed under: "/" of the site
    PageFileProblem fileProblem = PageFileProblem::None;
    bool read = false; // false when the file or its encoding was refused
    std::string encoding; // its name, e.g. "UTF-8"

    // The title and the description, their lengths in characters and
    // whether they run past the search preview's limits, as FitResultLine
    // has them with the caller's measurement (never cut without one).
    bool hasTitle = false;
    std::string title;
    std::size_t titleCharacters = 0;
    bool titleCut = false;
    TSourcePlace titlePlace;
    bool hasDescription = false;
    std::string description;
    std::size_t descriptionCharacters = 0;
    bool descriptionCut = false;
    TSourcePlace descriptionPlace;
    std::string canonical; // the href as written, white space stripped
    std::string base; // the head's <base href> as written, white space stripped
    TSourcePlace canonicalPlace;

    // Warnings first, then notes; across-page findings follow the page's own.
    std::vector<TSiteFinding> findings;
};

struct TSiteCheckOptions
{
    // Widths in pixels of runs of text in the faces the search preview
    // draws the title and the description in; without them the cut state
    // is not judged.
    MeasureRun measureTitle;
    MeasureRun measureDescription;
    // The address the root folder is published at, e.g.
    // "https://example.org/"; canonical http(s) addresses under it are
    // checked against the files. Empty: only relative ones are checked.
    std::string baseUrl;
    // Set while a page is read, the page stops soon with a "page-cut-short" finding.
    const std::atomic<bool> *cancel = nullptr;
};

// Checks one page from its bytes: for the window's own reading as for the
// folder check. `path` only names the page in the findings.
TPageCheck CheckPageBytes(std::string_view bytes, const std::string &path, const TSiteCheckOptions &options);

// Reads the file and checks it; a file that cannot be read gives one finding.
TPageCheck CheckPageFile(const std::string &path, const std::string &root, const TSiteCheckOptions &options);

// Where the character at `offset` of the UTF-8 text lies (see TSourcePlace).
TSourcePlace PlaceOfOffset(std::string_view text, std::size_t offset);

struct TPageListing
{
    struct TPage
    {
        std::string path;
        std::string root;
    };
    std::vector<TPage> pages; // sorted by path, each file once
    // Paths that do not exist or cannot be read, folders that cannot be
    // opened or searched, symbolic links that lead back into their own
    // folder; as notes, pipes, sockets and devices named as pages (never
    // opened) and the leftovers of saves that did not finish (never removed).
    std::vector<TSiteFinding> problems;
    bool unreadablePath = false; // one of the paths given could not be read at all
    bool cancelled = false;
};

// Asked now and then while folders are listed, and after each page is
// checked; false stops the run at once. `done` of `total` pages (0 of 0
// while listing), `path` the folder or page at hand.
using SiteProgress = std::function<bool(std::size_t done, std::size_t total, const std::string &path)>;

// The .html and .htm files under each path (folders recursively, symbolic
// links followed but never in a loop); a file named by itself is listed
// whatever its name.
TPageListing ListPages(const std::vector<std::string> &paths, const SiteProgress &progress = {});

// Adds the findings across pages to each page they concern: titles and
// descriptions that other pages share, canonical addresses that name
// files that do not exist (relative ones against the page's file, "/..."
// and those under options.baseUrl against its root folder). An address
// without an extension found as static hosts serve it ("/b" from b.html)
// is noted as such.
// The shared texts are returned, in the order of their first page.
std::vector<std::shared_ptr<const TSharedText>> CheckAcrossPages(std::vector<TPageCheck> &pages,
                                                                 const TSiteCheckOptions &options);

struct TSiteCheck
{
    TPageListing listing;
    std::vector<TPageCheck> pages; // in the listing's order; only those checked when cancelled
    std::vector<std::shared_ptr<const TSharedText>> shared; // what CheckAcrossPages found
    bool cancelled = false;
    std::size_t count(AdviceLevel level) const;
};

// Called with each page as soon as it is checked, in the listing's order,
// before the findings across pages are added to it.
using SitePageChecked = std::function<void(const TPageCheck &page)>;
// Asked now and then while folders are listed, and after each page is
// checked; true stops the run there.
using SiteCancelled = std::function<bool()>;

// Lists, checks each page, then across pages. Cancelled (by `progress`
// or `cancelled`), the pages read so far are kept and the findings across
// pages are left out; a run stops after the page in hand. Nothing here
// keeps state between calls: a window may run it on a worker thread, and
// then the callbacks and the measurements are called on that thread.
TSiteCheck CheckSite(const std::vector<std::string> &paths, const TSiteCheckOptions &options,
                     const SiteProgress &progress = {}, const SitePageChecked &pageChecked = {},
                     const SiteCancelled &cancelled = {});

} // namespace velloran
