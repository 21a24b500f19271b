/*
 * Keeps the findings and the pages they cite as two preprocessor lists and expands these into
 * enums, a count and the data behind the lookups. VELLORAN_RULE_SOURCES gives RuleSource here and
 * the address array in ruletable.cpp; VELLORAN_RULES gives Rule, kRuleCount and the rows. Each
 * expansion walks its list in the same order, so an enumerator's value is also its position in the
 * matching array. A row added, moved or removed therefore changes enum, count and table together,
 * once the code that includes this header is rebuilt.
 */
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace velloran {

// The level column of VELLORAN_RULES names these enumerators bare and the row macro in
// ruletable.cpp puts AdviceLevel:: in front, so renaming one means changing that column too. Note
// is 0 and Warning is 1: sorting by ascending value would put notes first, the reverse of the
// table's order.
enum class AdviceLevel { Note, Warning };

// The public pages findings cite, each address written once:
//   X(name, address)
// clang-format off
#define VELLORAN_RULE_SOURCES(X)                                                                                        \
    X(TitleLink, "https://developers.google.com/search/docs/appearance/title-link")                                     \
    X(Snippet, "https://developers.google.com/search/docs/appearance/snippet")                                          \
    X(Canonical, "https://developers.google.com/search/docs/crawling-indexing/consolidate-duplicate-urls")              \
    X(RobotsMeta, "https://developers.google.com/search/docs/crawling-indexing/robots-meta-tag")                        \
    X(SpecialTags, "https://developers.google.com/search/docs/crawling-indexing/special-tags")                          \
    X(Keywords, "https://developers.google.com/search/blog/2009/09/google-does-not-use-keywords-meta-tag")              \
    X(SafeSearch, "https://developers.google.com/search/docs/crawling-indexing/safesearch")                             \
    X(ServerRedirect, "https://developers.google.com/search/docs/crawling-indexing/301-redirects")                      \
    X(OpenGraph, "https://ogp.me/")                                                                                     \
    X(LargeImageCard, "https://developer.x.com/en/docs/x-for-websites/cards/overview/summary-card-with-large-image")     \
    X(ThemeColour, "https://developer.mozilla.org/en-US/docs/Web/HTML/Element/meta/name/theme-color")                   \
    X(RefreshParsing, "https://developer.mozilla.org/en-US/docs/Web/HTML/Element/meta/http-equiv")                      \
    X(TimedRefresh, "https://www.w3.org/WAI/WCAG22/Techniques/failures/F40")                                            \
    X(InstantRefresh, "https://www.w3.org/WAI/WCAG22/Techniques/html/H76")                                              \
    X(RetiredBrowser, "https://learn.microsoft.com/en-us/lifecycle/announcements/internet-explorer-11-end-of-support")  \
    X(LangAttribute, "https://www.w3.org/International/questions/qa-html-language-declarations")                        \
    X(TitleElement, "https://developer.mozilla.org/en-US/docs/Web/HTML/Element/title")                                  \
    X(DocumentTitle, "https://developer.mozilla.org/en-US/docs/Web/API/Document/title")                                 \
    X(MetaElement, "https://developer.mozilla.org/en-US/docs/Web/HTML/Element/meta")                                    \
    X(LinkElement, "https://developer.mozilla.org/en-US/docs/Web/HTML/Element/link")                                    \
    X(MetaNames, "https://developer.mozilla.org/en-US/docs/Web/HTML/Element/meta/name")                                 \
    X(EncodingLabels, "https://developer.mozilla.org/en-US/docs/Web/API/Encoding_API/Encodings")                        \
    X(Charset, "https://developer.mozilla.org/en-US/docs/Web/HTML/Element/meta#charset")                                \
    X(Decode, "https://developer.mozilla.org/en-US/docs/Web/API/TextDecoder")                                           \
    X(CharacterEncoding, "https://developer.mozilla.org/en-US/docs/Glossary/Character_encoding")                        \
    X(Parsing, "https://developer.mozilla.org/en-US/docs/Web/Performance/How_browsers_work#parsing")                    \
    X(PathResolution, "https://man7.org/linux/man-pages/man7/path_resolution.7.html")                                   \
    X(ServedAs, "https://developers.cloudflare.com/pages/configuration/serving-pages/#route-matching")                  \
    X(Rename, "https://man7.org/linux/man-pages/man2/rename.2.html")                                                    \
    X(Inode, "https://man7.org/linux/man-pages/man7/inode.7.html")
// clang-format on

enum class RuleSource {
// Keeps the name and drops the address. No enumerator gets a value of its own, so they count up
// from 0 in list order: TitleLink is 0, Snippet 1, Canonical 2. SourceAddress uses that number as
// an index, which an explicit value or a gap would break.
#define VELLORAN_RULE_SOURCE_NAME(name, address) name,
    // The list calls the macro it is handed once per entry, and the comma left after the last one
    // is allowed in an enum. An entry put in the middle renumbers those after it; the addresses
    // move along with them, but a stored number would then mean another page.
    VELLORAN_RULE_SOURCES(VELLORAN_RULE_SOURCE_NAME)
#undef VELLORAN_RULE_SOURCE_NAME
};

// Every finding Velloran makes, one row each:
//   X(name, id, level, source, companion, summary)
// - id: what reports print and CI filters on; it never changes once
//   released, whatever happens to the sentence;
// - source: the page the finding cites. tag-in-body and tag-duplicate cite
//   the page of the element they are about; their row names the one for
//   meta elements;
// - companion: whether the head companion's advice list shows it too
//   (the folder check window and velloran-check show every rule);
// - summary: one line for --list-rules and the manual page.
// Warnings first, then notes, each in the order a page's check makes them.
// clang-format off
#define VELLORAN_RULES(X)                                                                                                    \
    X(TitleMissing, "title-missing", Warning, TitleLink, true, "The page has no title.")                                     \
    X(DescriptionMissing, "description-missing", Warning, Snippet, true, "The page has no meta description.")                 \
    X(RobotsNoindex, "robots-noindex", Warning, RobotsMeta, true, "The robots tag keeps the page out of search results.")   \
    X(CanonicalNotAbsolute, "canonical-not-absolute", Warning, Canonical, true,                                             \
      "The canonical address is not an absolute http or https address.")                                                    \
    X(ImageNotAbsolute, "image-not-absolute", Warning, OpenGraph, true,                                                     \
      "The social image address is not an absolute http or https address.")                                                 \
    X(ThemeColourInvalid, "theme-colour-invalid", Warning, ThemeColour, true, "The theme colour is no CSS colour.")          \
    X(RefreshDelayInvalid, "refresh-delay-invalid", Warning, RefreshParsing, true,                                          \
      "The refresh's delay is no number, so browsers ignore it.")                                                           \
    X(RefreshTimed, "refresh-timed", Warning, TimedRefresh, true, "A refresh after a delay moves readers on too soon.")     \
    X(RefreshCanonicalConflict, "refresh-canonical-conflict", Warning, Canonical, true,                                     \
      "The refresh leads elsewhere than the canonical address.")                                                            \
    X(PageCutShort, "page-cut-short", Warning, Parsing, false, "The page was not checked: stopped, or nested too deep.")    \
    X(EncodingUnsupported, "encoding-unsupported", Warning, EncodingLabels, false,                                          \
      "The page declares an encoding browsers or the check do not know.")                                                   \
    X(EncodingUndeclared, "encoding-undeclared", Warning, Charset, false, "The page declares no encoding.")                  \
    X(EncodingDeclaredLate, "encoding-declared-late", Warning, Charset, false,                                              \
      "The encoding is declared after the first 1024 bytes.")                                                               \
    X(EncodingContradicted, "encoding-contradicted", Warning, Decode, false,                                                \
      "The page's bytes contradict its declared encoding.")                                                                 \
    X(FileMissing, "file-missing", Warning, CharacterEncoding, false, "The page file does not exist.")                     \
    X(FileNotAFile, "file-not-a-file", Warning, CharacterEncoding, false, "The page is no regular file.")                   \
    X(FileUnreadable, "file-unreadable", Warning, CharacterEncoding, false, "The page file cannot be read.")                \
    X(FileTooLarge, "file-too-large", Warning, CharacterEncoding, false, "The page file is too large to check.")            \
    X(FileNotText, "file-not-text", Warning, CharacterEncoding, false, "The page file holds no text.")                      \
    X(FilePathTooLong, "file-path-too-long", Warning, CharacterEncoding, false,                                             \
      "The page's path is too long to open.")                                                                               \
    X(PathMissing, "path-missing", Warning, PathResolution, false, "A path given does not exist.")                          \
    X(PathUnreadable, "path-unreadable", Warning, PathResolution, false, "A path given cannot be read.")                    \
    X(FolderUnreadable, "folder-unreadable", Warning, PathResolution, false, "A folder cannot be opened or searched.")      \
    X(FolderLoop, "folder-loop", Warning, PathResolution, false, "A symbolic link leads back into its own folders.")        \
    X(TitleDuplicate, "title-duplicate", Warning, TitleLink, false, "Other pages have the same title.")                     \
    X(DescriptionDuplicate, "description-duplicate", Warning, Snippet, false, "Other pages have the same description.")     \
    X(CanonicalMissingFile, "canonical-missing-file", Warning, Canonical, false,                                            \
      "The canonical address names a file that does not exist.")                                                            \
    X(TitleCut, "title-cut", Note, TitleLink, true, "Search results cut the title.")                                        \
    X(DescriptionCut, "description-cut", Note, Snippet, true, "Search results cut the description.")                        \
    X(ImageAltMissing, "image-alt-missing", Note, OpenGraph, true, "The social image has no description.")                  \
    X(ImageAltWithoutImage, "image-alt-without-image", Note, OpenGraph, true,                                               \
      "An image description without a social image.")                                                                       \
    X(CardWithoutImage, "card-without-image", Note, LargeImageCard, true, "A large image card without a social image.")    \
    X(KeywordsUnused, "keywords-unused", Note, Keywords, true, "Google does not use the keywords tag.")                      \
    X(LanguageUnused, "language-unused", Note, SpecialTags, true, "Google does not read the language tag.")                 \
    X(LanguageAttribute, "language-attribute", Note, LangAttribute, true,                                                   \
      "The language belongs in the html element's lang attribute.")                                                         \
    X(RobotsDefault, "robots-default", Note, SpecialTags, true, "The robots tag says what search engines do anyway.")      \
    X(RevisitUnused, "revisit-unused", Note, SpecialTags, true, "Google does not read the revisit-after tag.")              \
    X(AuthorUnused, "author-unused", Note, SpecialTags, true, "Google does not read the author tag.")                        \
    X(RatingNoEffect, "rating-no-effect", Note, SafeSearch, true, "Only the rating \"adult\" has an effect.")               \
    X(CopyrightUnused, "copyright-unused", Note, SpecialTags, true, "Google does not read the copyright tag.")              \
    X(RefreshInstant, "refresh-instant", Note, InstantRefresh, true, "A refresh with a delay of 0 is a redirect.")          \
    X(RefreshServerRedirect, "refresh-server-redirect", Note, ServerRedirect, true,                                         \
      "A redirect made by the server is better than a refresh.")                                                            \
    X(TransitionsUnused, "transitions-unused", Note, SpecialTags, true, "Google does not read page transitions.")          \
    X(TransitionsRetired, "transitions-retired", Note, RetiredBrowser, true,                                                \
      "Only the retired Internet Explorer showed page transitions.")                                                        \
    X(TitleOutsideHead, "title-outside-head", Note, DocumentTitle, false, "The title element stands outside the head.")    \
    X(TagInBody, "tag-in-body", Note, MetaElement, false, "A meta or link element stands in the body.")                     \
    X(TagDuplicate, "tag-duplicate", Note, MetaNames, false, "A tag the page already has; browsers use the first.")        \
    X(FileSkipped, "file-skipped", Note, Inode, false, "A pipe, socket or device named as a page is not read.")            \
    X(CanonicalExtensionless, "canonical-extensionless", Note, ServedAs, false,                                             \
      "The canonical address names a page without its extension.")                                                          \
    X(SaveLeftover, "save-leftover", Note, Rename, false, "A file left by a save that did not finish.")
// clang-format on

enum class Rule {
// Takes all six columns although only the name is used, because the list passes six arguments to
// whatever macro it is given. A new column has to be added here, in VELLORAN_RULE_ONE and in
// VELLORAN_RULE_ROW at the same time.
#define VELLORAN_RULE_NAME(name, id, level, source, companion, summary) name,
    // Values follow the rows: TitleMissing is 0, DescriptionMissing 1, RobotsNoindex 2. A row
    // inserted before others shifts their values, so whatever outlives a build should hold the id
    // and not the number. The same name used twice does not compile, as an enumerator would be
    // repeated; the same id used twice does compile, and the lookup by id would then find only the
    // earlier row.
    VELLORAN_RULES(VELLORAN_RULE_NAME)
#undef VELLORAN_RULE_NAME
};

// An aggregate filled by position, so the fields must stay in the order VELLORAN_RULE_ROW writes
// them. The first row becomes {Rule::TitleMissing, "title-missing", AdviceLevel::Warning,
// RuleSource::TitleLink, true, "The page has no title."}. The rows of the table point to string
// literals, which last as long as the program, so a copied row owns nothing and needs no release.
struct TRuleRow
{
    // Equals the row's own position in RuleRows(). It leads back to the enumerator when a row was
    // found by its id or by walking the table.
    Rule rule;
    // Written out in the list and not derived from the enumerator, so renaming RobotsNoindex would
    // leave "robots-noindex" as it is. Compare it by content, as RuleRowOf does: case counts, and
    // two equal ids need not share a pointer.
    const char *id;
    // Fixed for the rule, whatever page it is found on. A matter that is serious in one case and
    // minor in another therefore needs two rows, as with refresh-timed (Warning) and
    // refresh-instant (Note).
    AdviceLevel level;
    // A key for SourceAddress, not the address itself. Several rules may share one: title-missing,
    // title-duplicate and title-cut all hold TitleLink, so a changed address is edited in one
    // place for the three of them.
    RuleSource source;
    // Does not follow from the level: page-cut-short is a warning with false, title-cut a note
    // with true. The lookups do not filter on it, so code that walks RuleRows() gets both kinds
    // and has to test this field itself.
    bool companion;
    // The same sentence for every page, so it holds no page's own values. Commas inside the
    // literal do not split the macro's arguments, as in "The refresh's delay is no number, so
    // browsers ignore it."; quotation marks have to be escaped, as around "adult" in
    // rating-no-effect.
    const char *summary;
};

// Each row expands to +1, so a list of three would read 0 +1 +1 +1 and give 3. It must be a
// constant expression because it is the size in the type of the table. Counting the list itself
// keeps that size in step with the rows: with a larger number the array would end in zeroed rows
// whose ids are null. The semicolon stands after the #undef because the directive lies within the
// unfinished expression.
constexpr std::size_t kRuleCount = 0
#define VELLORAN_RULE_ONE(name, id, level, source, companion, summary) +1
    VELLORAN_RULES(VELLORAN_RULE_ONE)
#undef VELLORAN_RULE_ONE
    ;

// All rows, in the table's order.
const std::array<TRuleRow, kRuleCount> &RuleRows();
// Returns a reference because each enumerator has a row; the overload for ids returns a pointer
// because a text may match none. The two do not get mixed up in a call, since a scoped enum is not
// converted from text or from a number. The row belongs to the static table and stays valid after
// the call.
const TRuleRow &RuleRowOf(Rule rule);
// The row of an id, or null when no rule has it.
const TRuleRow *RuleRowOf(std::string_view id);

// The way back is RuleRowOf(std::string_view): as the ids in the table differ from one another,
// RuleRowOf(RuleId(rule)) points to the row of the same rule.
const char *RuleId(Rule rule);
// Read from the rule's row at each call, so the list is the one place to change a level:
// Rule::TitleMissing gives Warning, Rule::TitleCut gives Note.
AdviceLevel RuleLevel(Rule rule);
// Takes a source and not a rule, so it also reaches pages no row names, such as LinkElement, which
// RuleSourceAddress cannot return. The source must be a named enumerator, as it is used as an
// index without a check.
const char *SourceAddress(RuleSource source);
// The address of the rule's source.
const char *RuleSourceAddress(Rule rule);

} // namespace velloran
