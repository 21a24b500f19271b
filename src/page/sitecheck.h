#pragma once

#include "advice.h"
#include "pagefile.h"
#include "snippetcut.h"

#include <cstddef>
#include <functional>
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

struct TSiteFinding
{
    AdviceLevel level = AdviceLevel::Warning;
    std::string rule; // a short id that stays: "title-missing", "description-duplicate", ...
    std::string text; // one sentence
    std::string source; // an https address that says so
    std::string path; // the page, or the folder for a listing problem
    TSourcePlace place;
    std::vector<std::string> others; // the other pages of a finding across pages, the first kMaxOtherPages
    std::size_t otherCount = 0; // how many other pages there are in all
};

// Pages that share one text each name the others: all of them would grow
// with the square of a site whose template gives every page the same
// description. The finding's sentence still counts them all.
constexpr std::size_t kMaxOtherPages = 100;

// What the check reads from one page.
struct TPageCheck
{
    std::string path; // as listed; empty for a page checked from its bytes alone
    std::string root; // the folder the page was listed under: "/" of the site
    PageFileProblem fileProblem = PageFileProblem::None;
    bool read = false; // false when the file or its encoding was refused
    std::string encoding; // its name, e.g. "UTF-8"

    // The title as a browser reads it (white space stripped and collapsed)
    // and the description as a result list shows it (controls dropped,
    // white space collapsed); their lengths in characters and whether they
    // run past the search preview's limits, as the caller's measurement
    // has it (false when no measurement was given).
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
    // opened, symbolic links that lead back into their own folder.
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
// and those under options.baseUrl against its root folder).
void CheckAcrossPages(std::vector<TPageCheck> &pages, const TSiteCheckOptions &options);

struct TSiteCheck
{
    TPageListing listing;
    std::vector<TPageCheck> pages; // in the listing's order; only those checked when cancelled
    bool cancelled = false;
    std::size_t count(AdviceLevel level) const;
};

// Lists, checks each page, then across pages. Cancelled, the pages read so
// far are kept and the findings across pages are left out. Nothing here
// keeps state between calls: a window may run it on a worker thread, and
// then `progress` and the measurements are called on that thread. A window
// that shows each page as it is read takes the same three steps itself:
// ListPages, CheckPageFile for each page, CheckAcrossPages.
TSiteCheck CheckSite(const std::vector<std::string> &paths, const TSiteCheckOptions &options,
                     const SiteProgress &progress = {});

} // namespace velloran
