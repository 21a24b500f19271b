#include "sitecheck.h"

#include "asciitext.h"
#include "headtags.h"
#include "pagereader.h"
#include "resultline.h"
#include "urlpath.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace velloran {

namespace {

// A finding of the rule, with the rule's id, level and source.
TSiteFinding ruleFinding(Rule rule, std::string text, std::string path, TSourcePlace place = {})
{
    TSiteFinding finding;
    finding.level = RuleLevel(rule);
    finding.rule = RuleId(rule);
    finding.text = std::move(text);
    finding.source = RuleSourceAddress(rule);
    finding.path = std::move(path);
    finding.place = place;
    return finding;
}

struct PageContext
{
    const TPageRead &read;
    TPageCheck &check;

    mutable std::vector<std::pair<std::size_t, TSourcePlace>> marks;

    TSourcePlace placeOfText(std::size_t offset) const;

    // The used element of the key, or where the head's content begins.
    TSourcePlace placeOf(const TPageTagKey &key) const
    {
        const TPageElement *e = read.find(key);
        return placeOfText(e ? e->textRange.begin : read.headText.begin);
    }

    // The id, level and source are the rule's; a rule about an element
    // cites the page of the element's kind.
    void add(Rule rule, std::string text, TSourcePlace place)
    {
        add(rule, std::move(text), RuleRowOf(rule).source, place);
    }
    void add(Rule rule, std::string text, RuleSource source, TSourcePlace place)
    {
        check.findings.push_back(ruleFinding(rule, std::move(text), check.path, place));
        check.findings.back().source = SourceAddress(source);
    }
    // The advice's findings have their rule's id, level and source already.
    void add(const TAdvice &advice, TSourcePlace place)
    {
        check.findings.push_back({advice.level, advice.rule, advice.text, advice.source, check.path, place, {}});
    }
};

void sortFindings(std::vector<TSiteFinding> &findings)
{
    std::stable_sort(findings.begin(), findings.end(), [](const TSiteFinding &a, const TSiteFinding &b) {
        return a.level == AdviceLevel::Warning && b.level != AdviceLevel::Warning;
    });
}

Rule problemRule(PageFileProblem problem)
{
    switch (problem) {
    case PageFileProblem::None:
    case PageFileProblem::Unreadable:
        break;
    case PageFileProblem::NotFound:
        return Rule::FileMissing;
    case PageFileProblem::NotAFile:
        return Rule::FileNotAFile;
    case PageFileProblem::TooLarge:
        return Rule::FileTooLarge;
    case PageFileProblem::NotText:
        return Rule::FileNotText;
    case PageFileProblem::PathTooLong:
        return Rule::FilePathTooLong;
    }
    return Rule::FileUnreadable;
}

bool fileExists(const std::string &path, bool &isFolder)
{
    struct stat st
    { };
    if (path.size() < PATH_MAX) {
        if (::stat(path.c_str(), &st) != 0)
            return false;
    } else {
        // Beside a page deeper than a path can reach: looked up from its folder.
        std::string name;
        const int folder = OpenFolderOfPath(path, name);
        if (folder < 0)
            return false;
        const int result = name.empty() ? ::fstat(folder, &st) : ::fstatat(folder, name.c_str(), &st, 0);
        ::close(folder);
        if (result != 0)
            return false;
    }
    isFolder = S_ISDIR(st.st_mode);
    return true;
}

std::string percentDecoded(const std::string &path)
{
    std::string out;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i] == '%' && i + 2 < path.size() && ascii::hexValue(path[i + 1]) >= 0
            && ascii::hexValue(path[i + 2]) >= 0) {
            out += char(ascii::hexValue(path[i + 1]) * 16 + ascii::hexValue(path[i + 2]));
            i += 2;
        } else {
            out += path[i];
        }
    }
    return out;
}

std::string joined(const std::string &folder, const std::string &rest)
{
    if (folder.empty() || folder.back() == '/')
        return folder + rest;
    return folder + "/" + rest;
}

// Whether the address has a scheme, as "mailto:" or "https:".
bool hasScheme(const std::string &address)
{
    const std::size_t colon = address.find(':');
    if (colon == std::string::npos || colon == 0)
        return false;
    for (std::size_t i = 0; i < colon; ++i) {
        const char c = address[i];
        if (!ascii::isAlpha(c) && (i == 0 || !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')))
            return false;
    }
    return true;
}

// The path under the site's root, as a server maps an address's path:
// percent-escapes decoded first, then "." and ".." taken out, never above
// the root. False for a path no file can have (a NUL byte).
bool siteRelativePath(const std::string &escaped, std::string &path, bool &folder)
{
    const std::string decoded = percentDecoded(escaped);
    if (decoded.find('\0') != std::string::npos)
        return false;
    const std::vector<std::string> segments = ResolvedPathSegments(decoded);
    folder = segments.empty() || segments.back().empty();
    // A server reads "a//b" as "a/b".
    path.clear();
    for (const std::string &segment : segments) {
        if (!segment.empty())
            path = path.empty() ? segment : path + "/" + segment;
    }
    return true;
}

// The file a canonical address names on disk, or "" when it names none
// this check can tell about (another site, another scheme).
std::string canonicalFile(const TPageCheck &page, const std::string &baseUrl)
{
    std::string address = page.canonical;
    if (address.empty())
        return {};
    // A relative canonical address resolves against the page's base
    // address, which itself resolves against the page's.
    const std::string &base = page.base;
    if (!base.empty() && !IsAbsoluteHttpAddress(address) && !hasScheme(address) && address.compare(0, 2, "//") != 0) {
        if (IsAbsoluteHttpAddress(base))
            address = ResolveAddress(base, address);
        else if (!hasScheme(base) && base.compare(0, 2, "//") != 0 && address.compare(0, 1, "/") != 0) {
            std::string folder = base.substr(0, std::min(base.find_first_of("?#"), base.size()));
            folder.erase(folder.rfind('/') == std::string::npos ? 0 : folder.rfind('/') + 1);
            address = folder + address;
        }
    }
    // The address's path relative to the root, still escaped.
    std::string escaped;
    std::string folder = page.root;
    if (IsAbsoluteHttpAddress(address)) {
        if (!IsAbsoluteHttpAddress(baseUrl))
            return {};
        std::string base = ResolveAddress(baseUrl, baseUrl);
        base.erase(std::min(base.find_first_of("?#"), base.size()));
        if (base.empty() || base.back() != '/')
            base += '/';
        const std::string resolved = ResolveAddress(baseUrl, address);
        if (resolved.compare(0, base.size(), base) != 0)
            return {};
        escaped = resolved.substr(base.size());
    } else if (hasScheme(address) || address.compare(0, 2, "//") == 0) {
        return {};
    } else if (address.compare(0, 1, "/") == 0) {
        escaped = address;
    } else {
        // Relative to the page's own folder, which is a path under the root
        // when the page was listed under it.
        const std::string pageFolder = FolderOfPath(page.path);
        const std::string root = joined(page.root, "");
        if (!page.root.empty() && joined(pageFolder, "").compare(0, root.size(), root) == 0)
            escaped = joined(pageFolder, "").substr(root.size()) + address;
        else {
            folder = pageFolder;
            escaped = address;
        }
    }
    escaped.erase(std::min(escaped.find_first_of("?#"), escaped.size()));
    std::string path;
    bool isFolder = false;
    if (!siteRelativePath(escaped, path, isFolder))
        return {};
    // Servers answer a folder's address with its index page.
    if (isFolder)
        return joined(path.empty() ? folder : joined(folder, path), "index.html");
    return joined(folder, path);
}

// Whether the file a canonical address names is there as a server finds
// it. `servedAs` is set when it is found only as static hosts serve an
// address without its extension: "/b" from b.html or b.htm.
bool canonicalFileExists(const std::string &file, std::string &servedAs)
{
    servedAs.clear();
    bool isFolder = false;
    if (fileExists(file, isFolder)
        && (!isFolder || fileExists(joined(file, "index.html"), isFolder)
            || fileExists(joined(file, "index.htm"), isFolder)))
        return true;
    // "index.html" guessed for a folder's address: "index.htm" does as well.
    const auto endsWith = [&file](const std::string &end) {
        return file.size() >= end.size() && file.compare(file.size() - end.size(), end.size(), end) == 0;
    };
    if (endsWith("/index.html"))
        return fileExists(file.substr(0, file.size() - 1), isFolder) && !isFolder;
    const std::size_t slash = file.rfind('/');
    std::string ext = file.substr(std::min(file.rfind('.'), file.size()));
    for (char &c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".html" || ext == ".htm" || (slash != std::string::npos && slash + 1 == file.size()))
        return false;
    for (const char *served : {".html", ".htm"}) {
        if (fileExists(file + served, isFolder) && !isFolder) {
            servedAs = file.substr(slash == std::string::npos ? 0 : slash + 1) + served;
            return true;
        }
    }
    return false;
}

} // namespace

namespace {

// The place `length` bytes on from `from`, at `place`.
TSourcePlace placeAfter(std::string_view text, std::size_t &from, TSourcePlace place, std::size_t to)
{
    const char *p = text.data() + from;
    const char *end = text.data() + to;
    while (p < end) {
        // Most of a page is neither a line end nor a continuation byte.
        const char c = *p++;
        if (c == '\n') {
            ++place.line;
            place.column = 1;
        } else if (c == '\r') {
            if (p < end && *p == '\n')
                ++p;
            ++place.line;
            place.column = 1;
        } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            ++place.column;
        }
    }
    from = std::size_t(p - text.data());
    return place;
}

} // namespace

TSourcePlace PlaceOfOffset(std::string_view text, std::size_t offset)
{
    std::size_t from = 0;
    return placeAfter(text, from, {1, 1}, std::min(offset, text.size()));
}

namespace {

// Places of many offsets in one page: a head of thousands of repeated
// tags has as many findings, and counting each from the page's start
// would take the square of its length. Counted once, with a mark every
// few kilobytes to count on from.
TSourcePlace PageContext::placeOfText(std::size_t offset) const
{
    const std::string_view text = read.decoded.text;
    offset = std::min(offset, text.size());
    constexpr std::size_t kStride = 4096;
    if (marks.empty()) {
        std::size_t at = 0;
        TSourcePlace place{1, 1};
        marks.emplace_back(at, place);
        while (at + kStride < text.size()) {
            place = placeAfter(text, at, place, at + kStride);
            marks.emplace_back(at, place);
        }
    }
    auto mark = std::upper_bound(marks.begin(), marks.end(), offset,
                                 [](std::size_t o, const auto &m) { return o < m.first; });
    --mark;
    std::size_t from = mark->first;
    return placeAfter(text, from, mark->second, offset);
}

} // namespace

TPageCheck CheckPageBytes(std::string_view bytes, const std::string &path, const TSiteCheckOptions &options)
{
    TPageCheck check;
    check.path = path;
    TPageReadLimits readLimits;
    readLimits.headOnly = true;
    readLimits.cancel = options.cancel;
    const TPageRead read = ReadPage(bytes, readLimits);
    check.encoding = EncodingName(read.encoding.encoding);
    PageContext page{read, check, {}};
    const TPageTagKey charsetKey{PageTagKind::Charset, ""};
    if (read.cutShort) {
        page.add(Rule::PageCutShort,
                 read.cancelled ? "The check was stopped while it read this page, so the page was not checked."
                                : "The page's markup nests so deep before its head ends that reading it would take "
                                  "too long or too much memory, so the page was not checked.",
                 {});
        return check;
    }
    if (!read.ok) {
        page.add(Rule::EncodingUnsupported,
                 "The page declares an encoding this check cannot read (" + read.encoding.problem + ").", {});
        return check;
    }
    check.read = true;
    if (!read.encoding.problem.empty())
        page.add(Rule::EncodingUnsupported,
                 "The page declares an encoding browsers do not know or this check cannot read ("
                     + read.encoding.problem + "); it was read as " + check.encoding + ".",
                 page.placeOf(charsetKey));
    else if (read.encoding.guessed)
        page.add(Rule::EncodingUndeclared,
                 std::string("The page declares no encoding, so browsers guess it (here ") + check.encoding
                     + "); declare it with <meta charset> in the first 1024 bytes.",
                 {1, 1});
    if (read.encoding.rule == EncodingRule::LateDeclaration)
        page.add(Rule::EncodingDeclaredLate,
                 "The page declares its encoding after the first 1024 bytes, where browsers look for it first; "
                 "they read the page again once they find it, or not at all past the head.",
                 page.placeOf(charsetKey));
    if (!read.encoding.guessed && read.decoded.errors > 0)
        page.add(Rule::EncodingContradicted,
                 "The page is " + check.encoding + " by its " + EncodingRuleName(read.encoding.rule) + ", but "
                     + std::to_string(read.decoded.errors) + " of its byte sequences are not " + check.encoding
                     + "; browsers show each as \xEF\xBF\xBD.",
                 {1, 1});

    // The title and the description as readers of the search results see
    // them, measured as the search preview measures them.
    if (const TPageElement *title = read.find({PageTagKind::Title, ""})) {
        TResultLineFit fit = FitResultLine(title->value, ResultLine::Title, options.measureTitle);
        check.hasTitle = true;
        check.title = std::move(fit.text);
        check.titleCharacters = fit.fit.characters;
        check.titleCut = fit.fit.cut;
        check.titlePlace = page.placeOfText(title->textRange.begin);
    } else if (read.titleOutsideHead.hasValue) {
        // document.title is the first title element anywhere.
        TResultLineFit fit = FitResultLine(read.titleOutsideHead.value, ResultLine::Title, options.measureTitle);
        check.hasTitle = true;
        check.title = std::move(fit.text);
        check.titleCharacters = fit.fit.characters;
        check.titleCut = fit.fit.cut;
        check.titlePlace = page.placeOfText(read.titleOutsideHead.textRange.begin);
        page.add(Rule::TitleOutsideHead,
                 "The title element stands outside the head: browsers still show it as the page's title, but it "
                 "belongs in the head.",
                 check.titlePlace);
    }
    for (const TPageKept &k : read.inBody) {
        const bool meta = k.what == "meta";
        page.add(Rule::TagInBody,
                 meta ? "This meta element stands in the body; it belongs in the head, where a page's meta tags are "
                        "read."
                      : "This link element stands in the body, where HTML allows only body-ok link types such as "
                        "stylesheet; its type belongs in the head.",
                 meta ? RuleSource::MetaElement : RuleSource::LinkElement, page.placeOfText(k.textRange.begin));
    }
    if (read.hasBase)
        check.base = CleanHeadText(read.baseHref);
    const TPageElement *description = read.find({PageTagKind::MetaName, "description"});
    if (description) {
        TResultLineFit fit = FitResultLine(description->value, ResultLine::Description, options.measureDescription);
        check.hasDescription = true;
        check.description = std::move(fit.text);
        check.descriptionCharacters = fit.fit.characters;
        check.descriptionCut = fit.fit.cut;
        check.descriptionPlace = page.placeOfText(description->textRange.begin);
    }
    if (const TPageElement *canonical = read.find({PageTagKind::Link, "canonical"})) {
        check.canonical = CleanHeadText(canonical->value);
        check.canonicalPlace = page.placeOfText(canonical->textRange.begin);
    }

    // The advice reads the page's own elements, the ones browsers use,
    // with the title and the description as the results show them.
    TPageTags tags;
    // A head may hold thousands of distinct og: and twitter: names.
    std::unordered_set<TPageTagKey, TPageTagKeyHash> taken;
    for (const TPageElement &e : read.elements) {
        if (!e.used || e.key.kind == PageTagKind::Charset || !taken.insert(e.key).second)
            continue;
        const std::string &value = e.key.kind == PageTagKind::Title         ? check.title
                                   : e.key == KeyOf(HeadTagId::Description) ? check.description
                                                                            : e.value;
        tags.tags.push_back({e.key, value});
    }
    // A title outside the head is still the document's.
    if (check.hasTitle && !tags.find(HeadTagId::Title))
        tags.tags.push_back({KeyOf(HeadTagId::Title), check.title});
    TPreviewLimits limits;
    limits.titlePastLimit = check.titleCut;
    limits.descriptionPastLimit = check.descriptionCut;
    for (const TAdvice &advice : BuildAdvice(tags, limits)) {
        TPageTagKey key = KeyOfPlace(advice.place);
        if (advice.place == AdvicePlace::TransitionsPage && !read.find(key))
            key.name = "page-exit";
        if (advice.place == AdvicePlace::ImageAltField && !read.find(key))
            key.name = "og:image";
        if (advice.place == AdvicePlace::ImageField && advice.level == AdviceLevel::Note)
            key = {PageTagKind::MetaName, "twitter:card"};
        page.add(advice, page.placeOf(key));
    }

    // Later elements of a key the reader passed over, in the reader's words.
    for (std::size_t i = 0; i < read.duplicates.size() && i < read.duplicateAt.size(); ++i) {
        const TPageElement &e = read.elements[read.duplicateAt[i]];
        std::string text = read.duplicates[i];
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
        const RuleSource source = e.key.kind == PageTagKind::Title  ? RuleSource::TitleElement
                                  : e.key.kind == PageTagKind::Link ? RuleSource::Canonical
                                                                    : RuleSource::MetaNames;
        page.add(Rule::TagDuplicate, text + ".", source, page.placeOfText(e.textRange.begin));
    }
    sortFindings(check.findings);
    return check;
}

TPageCheck CheckPageFile(const std::string &path, const std::string &root, const TSiteCheckOptions &options)
{
    const TPageFile file = LoadPageFileInParts(path);
    TPageCheck check;
    if (file.ok()) {
        check = CheckPageBytes(file.bytes, path, options);
    } else {
        check.path = path;
        check.fileProblem = file.problem;
        check.findings.push_back(ruleFinding(problemRule(file.problem), PageFileMessage(path, file), path));
    }
    check.root = root;
    return check;
}

TPageListing ListPages(const std::vector<std::string> &paths, const SiteProgress &progress)
{
    TPageListing listing;
    std::set<std::pair<dev_t, ino_t>> seenFolders;
    std::size_t asked = 0;
    const auto problem = [&listing](const std::string &path, Rule rule, std::string text) {
        listing.problems.push_back(ruleFinding(rule, std::move(text), path));
    };
    // Links to one file are pages of their own, as a server publishes them.
    const auto addPage = [&listing](const std::string &path, const std::string &root) {
        listing.pages.push_back({path, root});
    };
    const auto isPageName = [](const std::string &name) {
        const std::size_t dot = name.rfind('.');
        if (dot == std::string::npos || dot == 0)
            return false;
        std::string ext = name.substr(dot + 1);
        for (char &c : ext)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return ext == "html" || ext == "htm";
    };

    // Depth first with an explicit stack: a deep tree cannot exhaust the
    // call stack. `chain` holds the folders above, to tell a loop. A folder
    // whose path is too long for the system to look up is opened from its
    // parent, which stays open while such children wait.
    using FolderHandle = std::shared_ptr<DIR>;
    struct Folder
    {
        std::string path;
        std::vector<std::pair<dev_t, ino_t>> chain;
        FolderHandle parent; // only for a path past PATH_MAX
        std::string name;
    };
    const auto openFolder = [](const Folder &folder) -> FolderHandle {
        const int flags = O_RDONLY | O_DIRECTORY | O_NOCTTY | O_CLOEXEC;
        const int fd = folder.parent ? ::openat(::dirfd(folder.parent.get()), folder.name.c_str(), flags)
                                     : ::open(folder.path.c_str(), flags);
        if (fd < 0)
            return {};
        DIR *dir = ::fdopendir(fd);
        if (!dir) {
            const int error = errno;
            ::close(fd);
            errno = error;
            return {};
        }
        return FolderHandle(dir, ::closedir);
    };
    // What a file that is not a page nor a folder is, for a name that says
    // it is a page.
    const auto whatItIs = [](mode_t mode) -> const char * {
        if (S_ISFIFO(mode))
            return "a named pipe (FIFO)";
        if (S_ISSOCK(mode))
            return "a socket";
        if (S_ISCHR(mode) || S_ISBLK(mode))
            return "a device";
        return "not a regular file";
    };
    for (const std::string &given : paths) {
        if (listing.cancelled)
            break;
        struct stat st
        { };
        if (::stat(given.c_str(), &st) != 0) {
            const int error = errno;
            listing.unreadablePath = true;
            problem(given, error == ENOENT || error == ENOTDIR ? Rule::PathMissing : Rule::PathUnreadable,
                    "\u201C" + given + "\u201D cannot be read: " + std::strerror(error) + ".");
            continue;
        }
        if (!S_ISDIR(st.st_mode)) {
            addPage(given, FolderOfPath(given));
            continue;
        }
        std::string root = given;
        while (root.size() > 1 && root.back() == '/')
            root.pop_back();
        // The folders above the root count as above: a link to one of them,
        // or to "/", would otherwise walk the whole disk from there.
        std::vector<std::pair<dev_t, ino_t>> above;
        if (char *real = ::realpath(root.c_str(), nullptr)) {
            std::string up = real;
            std::free(real);
            while (up.size() > 1) {
                up = FolderOfPath(up);
                struct stat upSt
                { };
                if (::stat(up.c_str(), &upSt) == 0)
                    above.insert(above.begin(), {upSt.st_dev, upSt.st_ino});
            }
        }
        above.push_back({st.st_dev, st.st_ino});
        std::vector<Folder> stack{{root, std::move(above), {}, {}}};
        // Folders reached through a symbolic link wait until the real tree
        // is walked, so that a folder reached both ways is listed under
        // its own name.
        std::vector<Folder> linked;
        seenFolders.insert({st.st_dev, st.st_ino});
        while (!stack.empty() || !linked.empty()) {
            if (stack.empty()) {
                Folder next = std::move(linked.front());
                linked.erase(linked.begin());
                // A folder reached again by another link is listed once.
                if (seenFolders.insert(next.chain.back()).second)
                    stack.push_back(std::move(next));
                continue;
            }
            Folder folder = std::move(stack.back());
            stack.pop_back();
            if (progress && !progress(0, 0, folder.path)) {
                listing.cancelled = true;
                break;
            }
            const FolderHandle dir = openFolder(folder);
            folder.parent.reset();
            if (!dir) {
                const int error = errno;
                if (folder.path == root)
                    listing.unreadablePath = true;
                problem(folder.path, Rule::FolderUnreadable,
                        "The folder \u201C" + folder.path + "\u201D cannot be read: " + std::strerror(error) + ".");
                continue;
            }
            std::vector<std::pair<std::string, unsigned char>> names;
            while (const dirent *entry = ::readdir(dir.get())) {
                const char *name = entry->d_name;
                if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0)
                    names.emplace_back(name, entry->d_type);
            }
            std::sort(names.begin(), names.end());
            // A save that was cut short leaves a hidden file beside its page:
            // said, never removed here, as a save in progress may own it.
            const bool hidden = std::any_of(names.begin(), names.end(), [](const auto &entry) {
                return entry.first.front() == '.' && (entry.second == DT_REG || entry.second == DT_UNKNOWN);
            });
            if (hidden && folder.path.size() < PATH_MAX) {
                for (const TSaveLeftover &leftover : FindSaveLeftovers(folder.path)) {
                    const std::string name = leftover.path.substr(leftover.path.rfind('/') + 1);
                    problem(leftover.path, Rule::SaveLeftover,
                            "\u201C" + name + "\u201D (" + std::to_string(leftover.size)
                                + " bytes) is left from a save that did not finish; it can be removed.");
                }
            }
            // Entries a folder lists but does not let this user look up (a
            // folder that can be read but not searched): what they hold
            // cannot be listed, which is said once for the folder.
            std::size_t notLookedUp = 0;
            int lookUpError = 0;
            std::vector<Folder> below;
            for (const auto &[name, type] : names) {
                const std::string path = joined(folder.path, name);
                // Most entries are plain pages or other files: the folder's
                // listing says so without asking the file system again.
                if (type == DT_REG) {
                    if (isPageName(name))
                        addPage(path, root);
                    continue;
                }
                bool link = type == DT_LNK;
                struct stat entry
                { };
                // Looked up from the folder itself, so that a path past
                // PATH_MAX is no obstacle.
                int error = 0;
                if (type == DT_UNKNOWN) {
                    if (::fstatat(::dirfd(dir.get()), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0)
                        error = errno;
                    else
                        link = S_ISLNK(entry.st_mode);
                }
                if (error == 0 && ::fstatat(::dirfd(dir.get()), name.c_str(), &entry, 0) != 0)
                    error = errno;
                if (error != 0) {
                    // A dangling link named as a page is a page that is
                    // missing; one that cannot be looked up says why when read.
                    if (isPageName(name))
                        addPage(path, root);
                    else if (error == ELOOP)
                        problem(path, Rule::FolderLoop,
                                "\u201C" + path
                                    + "\u201D is a symbolic link that leads to itself, so it is not listed.");
                    else if (error != ENOENT && (type == DT_DIR || type == DT_LNK || type == DT_UNKNOWN)) {
                        ++notLookedUp;
                        lookUpError = error;
                    }
                    continue;
                }
                if (S_ISDIR(entry.st_mode)) {
                    const std::pair<dev_t, ino_t> id{entry.st_dev, entry.st_ino};
                    if (std::find(folder.chain.begin(), folder.chain.end(), id) != folder.chain.end()) {
                        problem(path, Rule::FolderLoop,
                                "\u201C" + path + "\u201D leads back into a folder above it, so it is not listed.");
                        continue;
                    }
                    Folder next{path, folder.chain, path.size() >= PATH_MAX ? dir : FolderHandle{}, name};
                    next.chain.push_back(id);
                    if (link)
                        linked.push_back(std::move(next));
                    else if (seenFolders.insert(id).second)
                        below.push_back(std::move(next));
                } else if (S_ISREG(entry.st_mode)) {
                    if (isPageName(name))
                        addPage(path, root);
                } else if (isPageName(name)) {
                    // Never opened: reading a pipe with no writer would wait for ever.
                    problem(path, Rule::FileSkipped,
                            "\u201C" + path + "\u201D is " + whatItIs(entry.st_mode)
                                + ", not a page file, so it is not read.");
                }
                if (progress && ++asked % 256 == 0 && !progress(0, 0, folder.path)) {
                    listing.cancelled = true;
                    break;
                }
            }
            if (notLookedUp > 0) {
                problem(folder.path, Rule::FolderUnreadable,
                        "The folder \u201C" + folder.path + "\u201D can be listed but not searched ("
                            + std::strerror(lookUpError) + "): what " + std::to_string(notLookedUp)
                            + (notLookedUp == 1 ? " entry" : " entries") + " in it hold is not listed.");
            }
            if (listing.cancelled)
                break;
            for (auto it = below.rbegin(); it != below.rend(); ++it)
                stack.push_back(std::move(*it));
        }
    }
    std::stable_sort(listing.pages.begin(), listing.pages.end(),
                     [](const TPageListing::TPage &a, const TPageListing::TPage &b) { return a.path < b.path; });
    // A page named twice, or named and inside a folder named, is checked once.
    listing.pages.erase(std::unique(listing.pages.begin(), listing.pages.end(),
                                    [](const TPageListing::TPage &a, const TPageListing::TPage &b) {
                                        return a.path == b.path;
                                    }),
                        listing.pages.end());
    return listing;
}

std::vector<std::string> OtherPages(const TSiteFinding &finding, std::size_t most)
{
    std::vector<std::string> others;
    if (!finding.shared)
        return others;
    for (const std::string &page : finding.shared->pages) {
        if (others.size() == most)
            break;
        if (page != finding.path)
            others.push_back(page);
    }
    return others;
}

std::vector<std::shared_ptr<const TSharedText>> CheckAcrossPages(std::vector<TPageCheck> &pages,
                                                                 const TSiteCheckOptions &options)
{
    std::vector<std::shared_ptr<const TSharedText>> sharedTexts;
    const auto shared = [&pages, &sharedTexts](bool TPageCheck::*has, std::string TPageCheck::*text,
                                               TSourcePlace TPageCheck::*place, Rule rule, const char *what) {
        std::unordered_map<std::string_view, std::vector<std::size_t>> byText;
        for (std::size_t i = 0; i < pages.size(); ++i) {
            if (pages[i].*has && !(pages[i].*text).empty())
                byText[pages[i].*text].push_back(i);
        }
        // Each text once, with all its pages; each page's finding names a
        // few of the others and refers to it.
        std::vector<std::shared_ptr<TSharedText>> groups(pages.size());
        for (std::size_t i = 0; i < pages.size(); ++i) {
            if (!(pages[i].*has) || (pages[i].*text).empty() || groups[i])
                continue;
            const std::vector<std::size_t> &same = byText[pages[i].*text];
            if (same.size() < 2)
                continue;
            auto group = std::make_shared<TSharedText>();
            group->rule = RuleId(rule);
            group->text = pages[i].*text;
            group->index = sharedTexts.size();
            for (std::size_t j : same) {
                group->pages.push_back(pages[j].path);
                groups[j] = group;
            }
            sharedTexts.push_back(group);
        }
        for (std::size_t i = 0; i < pages.size(); ++i) {
            if (!groups[i])
                continue;
            const std::size_t others = groups[i]->pages.size() - 1;
            TSiteFinding finding = ruleFinding(rule, {}, pages[i].path, pages[i].*place);
            finding.shared = groups[i];
            finding.otherCount = others;
            finding.text = std::string("The ") + what + " is the same on " + std::to_string(others)
                           + (others == 1 ? " other page: " : " other pages: ");
            // The shared text lists them all; the sentence names a few.
            const std::vector<std::string> named = OtherPages(finding, 3);
            for (std::size_t k = 0; k < named.size(); ++k)
                finding.text += (k ? ", " : "") + named[k];
            if (others > 3)
                finding.text += ", \u2026";
            finding.text += ".";
            pages[i].findings.push_back(std::move(finding));
        }
    };
    shared(&TPageCheck::hasTitle, &TPageCheck::title, &TPageCheck::titlePlace, Rule::TitleDuplicate, "title");
    shared(&TPageCheck::hasDescription, &TPageCheck::description, &TPageCheck::descriptionPlace,
           Rule::DescriptionDuplicate, "description");

    for (TPageCheck &page : pages) {
        const std::string file = canonicalFile(page, options.baseUrl);
        std::string servedAs;
        if (file.empty())
            continue;
        if (canonicalFileExists(file, servedAs)) {
            if (!servedAs.empty())
                page.findings.push_back(ruleFinding(Rule::CanonicalExtensionless,
                                                    "The canonical address names " + file + ", served as " + servedAs
                                                        + " by most static hosts.",
                                                    page.path, page.canonicalPlace));
            continue;
        }
        page.findings.push_back(ruleFinding(Rule::CanonicalMissingFile,
                                            "The canonical address names " + file + ", which does not exist.",
                                            page.path, page.canonicalPlace));
    }
    for (TPageCheck &page : pages)
        sortFindings(page.findings);
    return sharedTexts;
}

std::size_t TSiteCheck::count(AdviceLevel level) const
{
    std::size_t n = 0;
    for (const TSiteFinding &f : listing.problems)
        n += f.level == level;
    for (const TPageCheck &page : pages) {
        for (const TSiteFinding &f : page.findings)
            n += f.level == level;
    }
    return n;
}

TSiteCheck CheckSite(const std::vector<std::string> &paths, const TSiteCheckOptions &options,
                     const SiteProgress &progress, const SitePageChecked &pageChecked,
                     const SiteCancelled &cancelled)
{
    const auto goOn = [&](std::size_t done, std::size_t total, const std::string &path) {
        return !(cancelled && cancelled()) && (!progress || progress(done, total, path));
    };
    TSiteCheck site;
    site.listing = ListPages(paths, goOn);
    if (site.listing.cancelled || (cancelled && cancelled())) {
        site.listing.cancelled = true;
        site.cancelled = true;
        return site;
    }
    const std::size_t total = site.listing.pages.size();
    site.pages.reserve(total);
    for (const TPageListing::TPage &page : site.listing.pages) {
        site.pages.push_back(CheckPageFile(page.path, page.root, options));
        if (pageChecked)
            pageChecked(site.pages.back());
        if (!goOn(site.pages.size(), total, page.path)) {
            site.cancelled = true;
            return site;
        }
    }
    site.shared = CheckAcrossPages(site.pages, options);
    return site;
}

} // namespace velloran
