// libFuzzer target over the whole check of one page, bytes to findings:
// every page gives findings that each carry a rule, a sentence and an
// https source, placed inside the page, in bounded time and memory (the
// run's -timeout and -rss_limit_mb hold it to that); a page cut short
// says so and nothing else. The head read only as far as it goes reads
// as the head read from the whole page.
#include "pagereader.h"
#include "sitecheck.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void fail(const char *what, const std::string &detail = {})
{
    std::fprintf(stderr, "fuzz_pagecheck: %s %s\n", what, detail.c_str());
    std::abort();
}

std::size_t lineCount(const std::string &bytes)
{
    std::size_t lines = 1;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n' || (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n')))
            ++lines;
    }
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string page(reinterpret_cast<const char *>(data), size);

    const velloran::TPageCheck check = velloran::CheckPageBytes(page, "p.html", {});
    bool cut = false;
    for (const velloran::TSiteFinding &f : check.findings) {
        if (f.rule.empty() || f.text.empty() || f.source.compare(0, 8, "https://") != 0)
            fail("a finding without its rule, sentence or source:", f.rule);
        if (f.path != "p.html")
            fail("a finding about another page:", f.path);
        // Lines of a decoded page are those of its bytes but for UTF-16,
        // whose every other byte may be a line feed's.
        if (f.place.line > 0 && (f.place.column == 0 || f.place.line > 2 * lineCount(page)))
            fail("a finding placed outside the page:", f.rule);
        cut = cut || f.rule == "page-cut-short";
    }
    if (cut && check.findings.size() != 1)
        fail("a page cut short with other findings");

    velloran::TPageReadLimits limits;
    limits.seconds = 0.5;
    limits.secondsPerMegabyte = 0;
    const velloran::TPageRead whole = velloran::ReadPage(page, limits);
    limits.headOnly = true;
    const velloran::TPageRead head = velloran::ReadPage(page, limits);
    if (whole.ok != head.ok || whole.cutShort || head.cutShort || !whole.ok)
        return 0;
    if (whole.elements.size() != head.elements.size() || whole.kept.size() != head.kept.size()
        || whole.headContent.begin != head.headContent.begin || whole.headContent.end != head.headContent.end)
        fail("the head read alone differs from the head of the whole page");
    for (std::size_t i = 0; i < whole.elements.size(); ++i) {
        const velloran::TPageElement &a = whole.elements[i], &b = head.elements[i];
        if (!(a.key == b.key) || a.value != b.value || a.source.begin != b.source.begin || a.source.end != b.source.end
            || a.used != b.used)
            fail("an element of the head read alone differs:", a.key.name);
        if (a.source.begin > a.source.end || a.source.end > page.size())
            fail("an element outside the page");
    }
    return 0;
}
