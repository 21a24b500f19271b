/*
 * Turns a finished site check into JSON, SARIF or CSV text. The writers append to one string and
 * call pass between entries, which hands the string to the sink once it is long enough and empties
 * it, so commas are decided by loop counters or a flag and not by what the string holds. A false
 * from the sink ends the writer at once with false. SARIF goes over the findings twice: SarifRun
 * first gathers rules and folders, then each result refers to them by position, so both passes
 * must give a finding the same root. The text escapers at the top serve all the formats.
 */
#include "sitereport.h"

#include "asciitext.h"
#include "version.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include <string_view>

namespace velloran {

namespace {

// Output goes to the sink in pieces of about this size.
constexpr std::size_t kPiece = 1 << 16;

// These words go into the output as they are, and SARIF's level property accepts both; a further
// AdviceLevel value would come out as "note".
const char *levelName(AdviceLevel level)
{
    return level == AdviceLevel::Warning ? "warning" : "note";
}

// Valid UTF-8 is kept, each byte that is not becomes U+FFFD: whatever a file
// is named, the document stays valid text. `escape` writes an ASCII byte.
template<typename Escape>
void appendUtf8(std::string &out, std::string_view text, const char *replacement, Escape escape)
{
    // Read as unsigned, since a plain char may be signed and a byte such as 0xE9 would then be
    // negative and pass the ASCII test below.
    const auto *s = reinterpret_cast<const unsigned char *>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            escape(out, c);
            ++i;
            continue;
        }
        char32_t cp;
        // Only the length matters here, cp is not used. A length of 0 marks a byte that starts no
        // valid sequence.
        const std::size_t length = DecodeUtf8(text, i, cp);
        if (length > 0) {
            out.append(text.data() + i, length);
            i += length;
        } else {
            out += replacement;
            // One byte is skipped, not a whole broken sequence, so text after it survives: the
            // bytes C3 41 give one replacement and then "A".
            ++i;
        }
    }
}

void appendJsonString(std::string &out, const std::string &text)
{
    static const char hex[] = "0123456789abcdef";
    out += '"';
    // The replacement is itself a JSON escape, six ASCII characters, so it is appended past the
    // lambda, which would double its backslash.
    appendUtf8(out, text, "\\ufffd", [](std::string &to, unsigned char c) {
        if (c == '"' || c == '\\') {
            to += '\\';
            to += char(c);
        } else if (c == '\n') {
            to += "\\n";
        } else if (c == '\t') {
            to += "\\t";
        } else if (c == '\r') {
            to += "\\r";
        } else if (c < 0x20 || c == 0x7F) {
            to += "\\u00";
            to += hex[c >> 4];
            to += hex[c & 15];
        } else {
            to += char(c);
        }
    });
    out += '"';
}

void appendJsonFinding(std::string &out, const TSiteFinding &f)
{
    out += "{\"level\":\"";
    out += levelName(f.level);
    out += "\",\"rule\":";
    appendJsonString(out, f.rule);
    out += ",\"message\":";
    appendJsonString(out, f.text);
    out += ",\"source\":";
    appendJsonString(out, f.source);
    out += ",\"path\":";
    appendJsonString(out, f.path);
    out += ",\"line\":" + std::to_string(f.place.line) + ",\"column\":" + std::to_string(f.place.column);
    // The pages are listed once with the shared text, not with each of them.
    if (f.shared)
        out += ",\"shared\":" + std::to_string(f.shared->index) + ",\"other_count\":" + std::to_string(f.otherCount);
    out += '}';
}

// Starts with a comma, so it must follow another member of an open object. The name is not escaped
// and has to be plain text.
void appendJsonPlace(std::string &out, const char *name, const TSourcePlace &place)
{
    out += ",\"";
    out += name;
    out += "\":{\"line\":" + std::to_string(place.line) + ",\"column\":" + std::to_string(place.column) + '}';
}

// The title or the description: its text (null when the page has none),
// its length, whether results cut it, and where it stands.
void appendJsonText(std::string &out, const std::string &name, bool has, const std::string &text,
                    std::size_t characters, bool cut, const TSourcePlace &place)
{
    // One name makes four keys: "title" gives title, title_characters, title_cut and title_place.
    // An empty string means the tag is there without text, null that there is none.
    out += ",\"" + name + "\":";
    if (has)
        appendJsonString(out, text);
    else
        out += "null";
    out += ",\"" + name + "_characters\":" + std::to_string(characters);
    out += ",\"" + name + "_cut\":";
    out += cut ? "true" : "false";
    appendJsonPlace(out, (name + "_place").c_str(), place);
}

void appendJsonPage(std::string &out, const TPageCheck &page)
{
    out += "{\"path\":";
    appendJsonString(out, page.path);
    out += ",\"read\":";
    out += page.read ? "true" : "false";
    out += ",\"encoding\":";
    appendJsonString(out, page.encoding);
    appendJsonText(out, "title", page.hasTitle, page.title, page.titleCharacters, page.titleCut, page.titlePlace);
    appendJsonText(out, "description", page.hasDescription, page.description, page.descriptionCharacters,
                   page.descriptionCut, page.descriptionPlace);
    // Unlike the title, a missing canonical address has no flag of its own and comes out as an
    // empty string.
    out += ",\"canonical\":";
    appendJsonString(out, page.canonical);
    appendJsonPlace(out, "canonical_place", page.canonicalPlace);
    out += ",\"findings\":[";
    for (std::size_t i = 0; i < page.findings.size(); ++i) {
        if (i)
            out += ',';
        appendJsonFinding(out, page.findings[i]);
    }
    out += "]}";
}

// Hands the output over once it has grown to a piece; false once the sink stopped.
bool pass(std::string &out, const ReportSink &sink, bool whenever = false)
{
    // Tested only between entries, so a piece ends where an entry ends and may be far longer than
    // kPiece when one page is. Exactly 65536 bytes still wait; one more sends them.
    if (!whenever && out.size() <= kPiece)
        return true;
    // The sink is not called with an empty piece, which the final call would otherwise do when the
    // last entry was just handed over.
    if (out.empty())
        return true;
    const bool more = sink(out);
    out.clear();
    return more;
}

// Quoting has to be decided before anything is written, because the opening quote goes ahead of
// the apostrophe: =1,2 becomes "'=1,2" with both quotes in the output, and a field of say "hi"
// becomes "say ""hi""".
void appendCsvField(std::string &out, const std::string &text)
{
    // A spreadsheet reads these first characters as the start of a formula
    // (a tab or CR ahead of one is skipped by some): the apostrophe makes
    // the cell text, and spreadsheets hide it.
    const bool formula = !text.empty()
                         && (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@' || text[0] == '\t'
                             || text[0] == '\r');
    bool quote = formula && text[0] == '\r';
    for (char c : text) {
        if (c == ',' || c == '"' || c == '\r' || c == '\n') {
            quote = true;
            break;
        }
    }
    if (quote)
        out += '"';
    if (formula)
        out += '\'';
    // CSV has no escapes, so the replacement is U+FFFD as its three UTF-8 bytes.
    appendUtf8(out, text, "\xEF\xBF\xBD", [](std::string &to, unsigned char c) {
        if (c == '"')
            to += "\"\"";
        else
            to += char(c);
    });
    if (quote)
        out += '"';
}

// The order of the fields must match the header row in WriteSiteCsv. Counts and yes/no values skip
// appendCsvField, as they can hold nothing that needs quoting.
void appendCsvPage(std::string &out, const TPageCheck &page)
{
    std::size_t warnings = 0;
    std::size_t notes = 0;
    std::string rules;
    // Holds views of the rule strings inside page.findings, which stay in place while this
    // function runs.
    std::unordered_set<std::string_view> seen;
    for (const TSiteFinding &finding : page.findings) {
        (finding.level == AdviceLevel::Warning ? warnings : notes) += 1;
        // Each rule once: a page with many duplicated tags has one rule for them.
        if (seen.insert(finding.rule).second) {
            if (!rules.empty())
                rules += ' ';
            rules += finding.rule;
        }
    }
    const auto yesNo = [](bool yes) { return yes ? "yes" : "no"; };
    appendCsvField(out, page.path);
    out += ',';
    out += yesNo(page.read);
    out += ',';
    appendCsvField(out, page.encoding);
    out += ',';
    appendCsvField(out, page.hasTitle ? page.title : std::string());
    out += ',' + std::to_string(page.hasTitle ? page.titleCharacters : 0) + ',' + yesNo(page.titleCut) + ',';
    appendCsvField(out, page.hasDescription ? page.description : std::string());
    out += ',' + std::to_string(page.hasDescription ? page.descriptionCharacters : 0) + ','
           + yesNo(page.descriptionCut) + ',';
    appendCsvField(out, page.canonical);
    out += ',' + std::to_string(warnings) + ',' + std::to_string(notes) + ',';
    appendCsvField(out, rules);
    out += "\r\n";
}

// The path below the folder a page was listed from, or empty when it is
// not below it (a listing problem, a page named by itself as "./a.html").
// Never a path that starts at "/" again, which a base would not resolve.
std::string folderOf(const std::string &root)
{
    // An empty root stays empty instead of becoming "/", so that belowFolder can tell no folder at
    // all from the root of the file system. "site" gives "site/", and "/" stays as it is.
    return root.empty() || root.back() == '/' ? root : root + '/';
}

// With the slash added, "site" matches "site/a/b.html" and gives "a/b.html", but does not match
// "sitemap/b.html". The length test comes first and keeps path[folder.size()] in range; it also
// gives empty for the folder itself.
std::string belowFolder(const std::string &path, const std::string &root)
{
    const std::string folder = folderOf(root);
    if (folder.empty())
        return {};
    if (path.size() <= folder.size() || path.compare(0, folder.size(), folder) != 0 || path[folder.size()] == '/')
        return {};
    return path.substr(folder.size());
}

// What a SARIF log names once for the whole run: the rules, each with
// its source, and the folders the pages were listed from.
struct SarifRun
{
    // Points into the TSiteCheck being written, which must outlive this object and not change
    // meanwhile.
    std::vector<const TSiteFinding *> rules; // each rule's first finding, in the order met
    std::unordered_map<std::string, std::size_t> ruleIndex;
    std::vector<std::string> roots; // those a finding's path is below, each with a "/" at its end
    std::unordered_map<std::string, std::size_t> rootIndex;

    // Has to see every finding, with its root, before appendSarifResult does: the lookups there
    // use at(), which throws for a rule or folder not added here.
    void add(const TSiteFinding &f, const std::string &root)
    {
        // The size before the push is the position the rule is about to take. For a rule already
        // known emplace changes nothing, so the first finding's source is the one that becomes
        // helpUri.
        if (ruleIndex.emplace(f.rule, rules.size()).second)
            rules.push_back(&f);
        // "site" and "site/" given are one folder with one base.
        if (!belowFolder(f.path, root).empty() && rootIndex.emplace(folderOf(root), roots.size()).second)
            roots.push_back(folderOf(root));
    }
};

// Guards the properties that must be valid URIs: the writer leaves the property out when this is
// false. The scheme must be in lower case, and a space, a control character or a non-ASCII byte
// refuses the text.
bool isHttpAddress(const std::string &text)
{
    if (text.compare(0, 8, "https://") != 0 && text.compare(0, 7, "http://") != 0)
        return false;
    for (unsigned char c : text) {
        if (c <= 0x20 || c >= 0x7F)
            return false;
    }
    return true;
}

// An absolute path as a file URI; a relative one stays a relative reference.
std::string fileUri(const std::string &path)
{
    return !path.empty() && path[0] == '/' ? "file://" + PathUriReference(path) : PathUriReference(path);
}

std::string folderUri(const std::string &folder)
{
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(folder, error);
    // As a URI resolves "." and "..", so the base reads plainly.
    std::string path = error ? folder : absolute.lexically_normal().string();
    // The base must end in a slash, because resolving a reference against a URI drops whatever
    // stands after its last slash.
    if (path.empty() || path.back() != '/')
        path += '/';
    return fileUri(path);
}

void appendSarifResult(std::string &out, const SarifRun &run, const TSiteFinding &f, const std::string &root)
{
    out += "{\"ruleId\":";
    appendJsonString(out, f.rule);
    // A position in the driver's rules array, which WriteSiteSarif writes in the order of
    // run.rules.
    out += ",\"ruleIndex\":" + std::to_string(run.ruleIndex.at(f.rule));
    out += ",\"level\":\"";
    out += levelName(f.level);
    out += "\",\"message\":{\"text\":";
    appendJsonString(out, f.text);
    out += "},\"locations\":[{\"physicalLocation\":{\"artifactLocation\":{\"uri\":";
    const std::string below = belowFolder(f.path, root);
    if (!below.empty()) {
        appendJsonString(out, PathUriReference(below));
        // Base ids count from 1 and rootIndex from 0, hence the 1 added here and again where
        // originalUriBaseIds is written; the two must agree.
        out += ",\"uriBaseId\":\"ROOT" + std::to_string(run.rootIndex.at(folderOf(root)) + 1) + '"';
    } else {
        appendJsonString(out, fileUri(f.path));
    }
    out += '}';
    // Line 0 is the whole file: a location without a region.
    if (f.place.line > 0)
        out += ",\"region\":{\"startLine\":" + std::to_string(f.place.line)
               + ",\"startColumn\":" + std::to_string(std::max<std::size_t>(f.place.column, 1)) + '}';
    // Closes physicalLocation, the location, the locations array and the result; artifactLocation
    // was closed before the region.
    out += "}}]}";
}

} // namespace

std::string PathUriReference(const std::string &path)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size());
    for (char ch : path) {
        // The shift and mask below index hex, and a negative char would index outside it. "é" in
        // UTF-8 is C3 A9 and gives "%C3%A9". A percent sign becomes %25, so a path that is already
        // encoded would be encoded twice.
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
            || c == '_' || c == '~' || c == '/') {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

bool WriteSiteSarif(const TSiteCheck &site, const std::string &program, const std::string &informationUri,
                    const ReportSink &sink)
{
    SarifRun run;
    // Listing problems get an empty root both here and when written, so they are named by their
    // own path and add no base id.
    for (const TSiteFinding &f : site.listing.problems)
        run.add(f, std::string());
    for (const TPageCheck &page : site.pages) {
        for (const TSiteFinding &f : page.findings)
            run.add(f, page.root);
    }

    std::string out = "{\"$schema\":\"https://json.schemastore.org/sarif-2.1.0.json\",\"version\":\"2.1.0\","
                      "\"runs\":[{\"tool\":{\"driver\":{\"name\":";
    appendJsonString(out, program);
    out += ",\"version\":\"";
    out += kVersion;
    out += '"';
    if (isHttpAddress(informationUri)) {
        out += ",\"informationUri\":";
        appendJsonString(out, informationUri);
    }
    out += ",\"rules\":[";
    for (std::size_t i = 0; i < run.rules.size(); ++i) {
        out += i ? ",{\"id\":" : "{\"id\":";
        appendJsonString(out, run.rules[i]->rule);
        if (isHttpAddress(run.rules[i]->source)) {
            out += ",\"helpUri\":";
            appendJsonString(out, run.rules[i]->source);
        }
        out += '}';
    }
    // Closes the rules array, the driver and the tool; what follows belongs to the run.
    out += "]}},\"columnKind\":\"unicodeCodePoints\"";
    if (!run.roots.empty()) {
        out += ",\"originalUriBaseIds\":{";
        for (std::size_t i = 0; i < run.roots.size(); ++i) {
            out += i ? ",\"ROOT" : "\"ROOT";
            out += std::to_string(i + 1) + "\":{\"uri\":";
            appendJsonString(out, folderUri(run.roots[i]));
            out += '}';
        }
        out += '}';
    }
    out += ",\"results\":[";
    // Kept across both loops below, so the first page finding gets a comma when a listing problem
    // came before it.
    bool first = true;
    const auto result = [&](const TSiteFinding &f, const std::string &root) {
        if (!first)
            out += ',';
        first = false;
        appendSarifResult(out, run, f, root);
        return pass(out, sink);
    };
    for (const TSiteFinding &f : site.listing.problems) {
        if (!result(f, std::string()))
            return false;
    }
    for (const TPageCheck &page : site.pages) {
        for (const TSiteFinding &f : page.findings) {
            if (!result(f, page.root))
                return false;
        }
    }
    out += "]}]}\n";
    // Sends what is left however short it is; without this the end of the log would stay in the
    // string.
    return pass(out, sink, true);
}

std::string JsonString(const std::string &text)
{
    std::string out;
    appendJsonString(out, text);
    return out;
}

std::string CsvField(const std::string &text)
{
    std::string out;
    appendCsvField(out, text);
    return out;
}

bool WriteSiteJson(const TSiteCheck &site, const std::string &program, const ReportSink &sink)
{
    std::string out;
    out += "{\"program\":";
    appendJsonString(out, program);
    out += ",\"version\":\"";
    out += kVersion;
    out += "\",\"problems\":[";
    for (std::size_t i = 0; i < site.listing.problems.size(); ++i) {
        if (i)
            out += ',';
        appendJsonFinding(out, site.listing.problems[i]);
    }
    out += "],\"shared\":[";
    // Written in the order of site.shared, because the "shared" number in a finding is a position
    // in this array.
    for (std::size_t i = 0; i < site.shared.size(); ++i) {
        const TSharedText &shared = *site.shared[i];
        out += i ? ",{\"rule\":" : "{\"rule\":";
        appendJsonString(out, shared.rule);
        out += ",\"text\":";
        appendJsonString(out, shared.text);
        out += ",\"pages\":[";
        for (std::size_t k = 0; k < shared.pages.size(); ++k) {
            if (k)
                out += ',';
            appendJsonString(out, shared.pages[k]);
            // Passed after each path and not only after each text, since a single text may be
            // shared by every page of a large site.
            if (!pass(out, sink))
                return false;
        }
        out += "]}";
    }
    out += "],\"pages\":[";
    for (std::size_t i = 0; i < site.pages.size(); ++i) {
        if (i)
            out += ',';
        appendJsonPage(out, site.pages[i]);
        if (!pass(out, sink))
            return false;
    }
    out += "],\"summary\":{\"pages\":" + std::to_string(site.pages.size())
           + ",\"warnings\":" + std::to_string(site.count(AdviceLevel::Warning))
           + ",\"notes\":" + std::to_string(site.count(AdviceLevel::Note)) + "}}\n";
    return pass(out, sink, true);
}

// The pointers are dereferenced unchecked, so none may be null. The header row goes out even when
// there are no pages.
bool WriteSiteCsv(const std::vector<const TPageCheck *> &pages, const ReportSink &sink)
{
    std::string out = "path,read,encoding,title,title_characters,title_cut,description,description_characters,"
                      "description_cut,canonical,warnings,notes,rules\r\n";
    for (const TPageCheck *page : pages) {
        appendCsvPage(out, *page);
        if (!pass(out, sink))
            return false;
    }
    return pass(out, sink, true);
}

bool WriteSiteCsv(const TSiteCheck &site, const ReportSink &sink)
{
    // Borrows the pages by address instead of copying them; the pointers are used only until the
    // call below returns.
    std::vector<const TPageCheck *> pages;
    pages.reserve(site.pages.size());
    for (const TPageCheck &page : site.pages)
        pages.push_back(&page);
    return WriteSiteCsv(pages, sink);
}

} // namespace velloran
