// velloran-check: the folder check for build scripts, without a display.
#include "asciitext.h"
#include "ruletable.h"
#include "sansmeasure.h"
#include "sitecheck.h"
#include "sitereport.h"
#include "version.h"

#include <algorithm>
#include <tuple>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

const char kUsage[] = "Usage: velloran-check [OPTION]... PATH...\n"
                      "Check the HTML pages (.html, .htm) under each PATH, folders recursively:\n"
                      "title and description (missing, cut in search results, shared with other\n"
                      "pages), canonical addresses that name missing files, duplicated tags,\n"
                      "encoding problems, and the advice Velloran gives about each tag.\n"
                      "\n"
                      "  --format=FORMAT, --format FORMAT\n"
                      "                  how the findings are printed:\n"
                      "    text          one line per finding (the default):\n"
                      "                  FILE:LINE:COLUMN: warning: ..., at 1:1 for a whole file\n"
                      "    json          one JSON document\n"
                      "    csv           a table, a row per page (RFC 4180; a text that a\n"
                      "                  spreadsheet would take for a formula starts with ')\n"
                      "    sarif         a SARIF 2.1.0 log, for code scanning services\n"
                      "    github        GitHub Actions workflow commands (::warning file=...::),\n"
                      "                  which a workflow shows as annotations\n"
                      "  --base-url=URL, --base-url URL\n"
                      "                  the address the folder is published at; canonical\n"
                      "                  addresses under it are checked against the files\n"
                      "  --list-rules    list the rules, one a line: id, level and summary\n"
                      "                  (--format=json for a JSON document)\n"
                      "  --help          print this help and exit\n"
                      "  --version       print the version and exit\n"
                      "\n"
                      "Columns count characters, not bytes. Where a title or a description is cut\n"
                      "is judged with the advance widths of Liberation Sans (Arial's metrics) at\n"
                      "20 px and 14 px, kerning left aside, against 600 and 920 pixels.\n"
                      "\n"
                      "The manual page velloran-check(1) describes each format's fields.\n"
                      "\n"
                      "Exit status: 0 when nothing at warning level was found, 1 when something\n"
                      "was, 2 for a usage error or a PATH that cannot be read.\n";

enum class Format { Text, Json, Csv, Sarif, Github };

struct FormatName
{
    const char *name;
    Format format;
};
const FormatName kFormats[] = {{"text", Format::Text},
                               {"json", Format::Json},
                               {"csv", Format::Csv},
                               {"sarif", Format::Sarif},
                               {"github", Format::Github}};
const char kFormatNames[] = "text, json, csv, sarif or github";

// Where the SARIF log's tool points its readers.
const char kInformationUri[] = "https://velloran.example/";

using velloran::AdviceLevel;
using velloran::TSiteFinding;

const char *levelName(AdviceLevel level)
{
    return level == AdviceLevel::Warning ? "warning" : "note";
}

// Names and texts on one line each: a control character would split a
// diagnostic in two for whatever reads the lines.
void appendOneLine(std::string &out, const std::string &text)
{
    for (char c : text)
        out += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
}

// A message's paragraphs, set apart by a blank line in a dialog, run on
// in the one line a diagnostic has.
std::string runOn(std::string text)
{
    for (std::size_t at = text.find("\n\n"); at != std::string::npos; at = text.find("\n\n", at))
        text.replace(at, 2, " ");
    return text;
}

void appendText(std::string &out, const TSiteFinding &f)
{
    appendOneLine(out, f.path);
    // A finding about the whole file stands at its start: the problem
    // matchers of CI systems and editors only take a line with a place.
    if (f.place.line > 0)
        out += ':' + std::to_string(f.place.line) + ':' + std::to_string(f.place.column);
    else
        out += ":1:1";
    out += ": ";
    out += levelName(f.level);
    out += ": ";
    appendOneLine(out, runOn(f.text));
    // Angle brackets delimit an address in running text (RFC 3986, appendix C).
    out += " <";
    appendOneLine(out, f.source);
    out += "> [";
    out += f.rule;
    out += "]\n";
}

// GitHub's workflow commands end a value at CR or LF, and a property at
// ',' (the next property) or ':' (the message); '%' starts the escapes.
void appendGithubEscaped(std::string &out, const std::string &text, bool property)
{
    for (char c : text) {
        if (c == '%')
            out += "%25";
        else if (c == '\r')
            out += "%0D";
        else if (c == '\n')
            out += "%0A";
        else if (property && c == ':')
            out += "%3A";
        else if (property && c == ',')
            out += "%2C";
        else
            out += c;
    }
}

// One annotation: "::warning file=F,line=L,col=C,title=RULE::message <source>";
// a finding about the whole file has no line, and GitHub marks the file.
void appendGithub(std::string &out, const TSiteFinding &f)
{
    out += f.level == AdviceLevel::Warning ? "::warning file=" : "::notice file=";
    appendGithubEscaped(out, f.path, true);
    if (f.place.line > 0)
        out += ",line=" + std::to_string(f.place.line) + ",col=" + std::to_string(f.place.column);
    out += ",title=";
    appendGithubEscaped(out, f.rule, true);
    out += "::";
    appendGithubEscaped(out, f.text + " <" + f.source + '>', false);
    out += '\n';
}

void write(const std::string &text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
}

// The table of rules as CI scripts read it; ids are padded so the levels
// and summaries line up.
std::string ruleList(Format format)
{
    std::string out;
    if (format == Format::Json) {
        out += "{\"rules\": [";
        const char *separator = "\n";
        for (const velloran::TRuleRow &row : velloran::RuleRows()) {
            out += separator;
            out += "  {\"id\": " + velloran::JsonString(row.id) + ", \"level\": \"" + levelName(row.level)
                   + "\", \"summary\": " + velloran::JsonString(row.summary)
                   + ", \"source\": " + velloran::JsonString(velloran::SourceAddress(row.source)) + "}";
            separator = ",\n";
        }
        out += "\n]}\n";
        return out;
    }
    std::size_t width = 0;
    for (const velloran::TRuleRow &row : velloran::RuleRows())
        width = std::max(width, std::strlen(row.id));
    for (const velloran::TRuleRow &row : velloran::RuleRows()) {
        const std::string level = levelName(row.level);
        out += row.id + std::string(width + 2 - std::strlen(row.id), ' ') + level + std::string(9 - level.size(), ' ')
               + row.summary + '\n';
    }
    return out;
}

int usageError(const std::string &message)
{
    std::fprintf(stderr, "velloran-check: %s\nTry 'velloran-check --help' for more information.\n", message.c_str());
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    Format format = Format::Text;
    velloran::TSiteCheckOptions options;
    std::vector<std::string> paths;
    bool optionsEnd = false;
    bool listRules = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (optionsEnd || arg.empty() || arg[0] != '-' || arg == "-") {
            paths.push_back(arg);
        } else if (arg == "--") {
            optionsEnd = true;
        } else if (arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--list-rules") {
            listRules = true;
        } else if (arg == "--version") {
            std::printf("velloran-check (Velloran) %s\n", velloran::kVersion);
            return 0;
        } else if (arg == "--format" || arg.compare(0, 9, "--format=") == 0) {
            // "--format=json" or "--format json", as getopt takes them.
            std::string value;
            if (arg.size() > 8) {
                value = arg.substr(9);
            } else if (i + 1 < argc) {
                value = argv[++i];
            } else {
                return usageError("option '--format' needs a value (" + std::string(kFormatNames) + ")");
            }
            const auto known = std::find_if(std::begin(kFormats), std::end(kFormats),
                                            [&value](const FormatName &f) { return value == f.name; });
            if (known == std::end(kFormats))
                return usageError("unknown format '" + value + "' (" + kFormatNames + ")");
            format = known->format;
        } else if (arg == "--base-url" || arg.compare(0, 11, "--base-url=") == 0) {
            if (arg.size() > 10) {
                options.baseUrl = arg.substr(11);
            } else if (i + 1 < argc) {
                options.baseUrl = argv[++i];
            } else {
                return usageError("option '--base-url' needs a value, such as https://example.org/");
            }
            if (!velloran::IsAbsoluteHttpAddress(options.baseUrl))
                return usageError("--base-url needs an absolute http or https address, such as https://example.org/");
        } else {
            return usageError("unknown option '" + arg + "'");
        }
    }
    if (listRules) {
        if (format != Format::Text && format != Format::Json)
            return usageError("--list-rules prints text or json");
        if (!paths.empty())
            return usageError("--list-rules checks no PATH");
        write(ruleList(format));
        if (std::fflush(stdout) == 0 && !std::ferror(stdout))
            return 0;
        std::fprintf(stderr, "velloran-check: cannot write the output: %s\n", std::strerror(errno));
        return 2;
    }
    if (paths.empty())
        return usageError("no PATH to check");

    options.measureTitle = velloran::SansTitleMeasure();
    options.measureDescription = velloran::SansDescriptionMeasure();
    const velloran::TSiteCheck site = velloran::CheckSite(paths, options);

    // A page named on the command line that cannot be read is a path that cannot be read.
    bool unreadable = site.listing.unreadablePath;
    for (const velloran::TPageCheck &page : site.pages) {
        if (page.fileProblem != velloran::PageFileProblem::None) {
            for (const std::string &given : paths)
                unreadable = unreadable || given == page.path;
        }
    }
    const std::size_t warnings = site.count(AdviceLevel::Warning);
    const std::size_t notes = site.count(AdviceLevel::Note);

    std::string out;
    if (format == Format::Text || format == Format::Github) {
        const auto append = format == Format::Text ? appendText : appendGithub;
        for (const TSiteFinding &f : site.listing.problems)
            append(out, f);
        for (const velloran::TPageCheck &page : site.pages) {
            // In the order of the source, as a compiler lists them and an
            // editor steps through them; warnings before notes on one place.
            std::vector<const TSiteFinding *> inOrder;
            for (const TSiteFinding &f : page.findings)
                inOrder.push_back(&f);
            std::stable_sort(inOrder.begin(), inOrder.end(), [](const TSiteFinding *a, const TSiteFinding *b) {
                return std::tie(a->place.line, a->place.column) < std::tie(b->place.line, b->place.column);
            });
            for (const TSiteFinding *f : inOrder)
                append(out, *f);
            if (out.size() > 1 << 16) {
                write(out);
                out.clear();
            }
        }
    } else {
        write(out);
        out.clear();
        const velloran::ReportSink sink = [](const std::string &piece) {
            write(piece);
            return true;
        };
        if (format == Format::Json)
            velloran::WriteSiteJson(site, "velloran-check", sink);
        else if (format == Format::Sarif)
            velloran::WriteSiteSarif(site, "velloran-check", kInformationUri, sink);
        else
            velloran::WriteSiteCsv(site, sink);
    }
    write(out);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "velloran-check: cannot write the output: %s\n", std::strerror(errno));
        return 2;
    }
    std::fprintf(stderr, "velloran-check: %zu page%s, %zu warning%s, %zu note%s\n", site.pages.size(),
                 site.pages.size() == 1 ? "" : "s", warnings, warnings == 1 ? "" : "s", notes, notes == 1 ? "" : "s");
    if (unreadable)
        return 2;
    return warnings > 0 ? 1 : 0;
}
