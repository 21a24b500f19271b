#pragma once

// A folder check's findings written out as data: the JSON document and the
// CSV table velloran-check prints, and the folder check window exports, from
// this one code so that both give the same bytes.

#include "sitecheck.h"

#include <functional>
#include <string>
#include <vector>

namespace velloran {

// Takes the output in pieces as it is made, so that a site of many pages
// never needs its whole report in memory; false stops the writing.
using ReportSink = std::function<bool(const std::string &piece)>;

// One JSON document (UTF-8, a newline at its end): the program and its
// version, the listing's problems, the texts shared across pages, every
// page with its findings, and the counts. Bytes of a path or a text that
// are not UTF-8 become U+FFFD. False when the sink stopped it.
bool WriteSiteJson(const TSiteCheck &site, const std::string &program, const ReportSink &sink);

// One SARIF 2.1.0 log (UTF-8, a newline at its end) with one run: the
// program as the tool's driver with its version and `informationUri`, each
// rule once with its source as helpUri, and a result per finding (level
// warning or note, the message, the file and, unless the finding is about
// the whole file, the line and column). Columns count code points, as the
// run's columnKind says. A page under the folder it was listed from is
// named relative to it, against a base id (ROOT1, ROOT2, ... one per
// folder) that originalUriBaseIds resolves to the folder's absolute file
// URI; other paths are named by themselves. Every byte of a name outside
// letters, digits and - . _ ~ / is percent-encoded, so any file name
// gives a valid URI that keeps its bytes. False when the sink stopped it.
bool WriteSiteSarif(const TSiteCheck &site, const std::string &program, const std::string &informationUri,
                    const ReportSink &sink);

// A path as a URI reference: each byte but ALPHA DIGIT - . _ ~ and /
// percent-encoded (RFC 3986), so a colon never reads as a scheme and a
// name that is not UTF-8 keeps its bytes.
std::string PathUriReference(const std::string &path);

// One row per page, in the order given, after a header row (RFC 4180:
// CR LF line ends, a field quoted when it holds a comma, a quote, CR or LF,
// a quote doubled in it). Bytes that are not UTF-8 become U+FFFD. A text
// field that starts with = + - @, a tab or CR would be taken for a formula
// by a spreadsheet: it gets a leading apostrophe, which spreadsheets show
// as text (OWASP's advice on CSV injection); numbers and yes/no fields
// never start so. Columns:
//   path, read, encoding, title, title_characters, title_cut, description,
//   description_characters, description_cut, canonical, warnings, notes, rules
// A missing title or description is an empty field with 0 characters; cut
// is "yes" or "no"; rules lists the page's findings' rules, each once, in
// their order, separated by a space.
bool WriteSiteCsv(const std::vector<const TPageCheck *> &pages, const ReportSink &sink);

// The CSV of all the check's pages in the listing's order.
bool WriteSiteCsv(const TSiteCheck &site, const ReportSink &sink);

// One CSV field, quoted and guarded as WriteSiteCsv writes it.
std::string CsvField(const std::string &text);

// A JSON string of any bytes, quotes included; see WriteSiteJson.
std::string JsonString(const std::string &text);

} // namespace velloran
