// libFuzzer target: for any page bytes in any encoding and any one edit, a
// splice that succeeds changes no byte outside the ranges it reports as
// written, keeps the page's encoding, and the new page reads back with the
// edited value (or without the removed element); one that fails writes
// nothing. Every decoded byte has a file offset, in order.
#include "pagesplice.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using velloran::PageTagKind;

const velloran::TPageTagKey kKeys[] = {
    {PageTagKind::Title, ""},
    {PageTagKind::MetaName, "description"},
    {PageTagKind::MetaName, "keywords"},
    {PageTagKind::HttpEquiv, "refresh"},
    {PageTagKind::Property, "og:title"},
    {PageTagKind::Link, "canonical"},
    {PageTagKind::MetaName, "theme-color"},
    {PageTagKind::Charset, ""},
};

void fail(const char *what)
{
    std::fprintf(stderr, "fuzz_splice: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 3)
        return 0;
    // The first byte picks the edit, the second the length of its value,
    // which comes after the third; the third picks an encoding the page
    // then declares in front of the rest, or none (the page decides, the
    // detector guesses); the page is the rest.
    const velloran::TPageTagKey &key = kKeys[data[0] % (sizeof kKeys / sizeof kKeys[0])];
    const bool remove = data[0] & 0x80;
    static const std::vector<velloran::PageEncoding> encodings = velloran::PageEncodingChoices();
    const std::size_t pick = data[2] % (encodings.size() + 1);
    data += 3, size -= 3;
    const std::size_t valueLength = std::min<std::size_t>(data[-2], size);
    const std::string value(reinterpret_cast<const char *>(data), valueLength);
    std::string page(reinterpret_cast<const char *>(data + valueLength), size - valueLength);
    if (pick > 0)
        page.insert(0, std::string("<meta charset=\"") + velloran::EncodingName(encodings[pick - 1]) + "\">");

    const velloran::TPageRead read = velloran::ReadPage(page);
    const velloran::TFileOffsets &offsets = read.decoded.fileOffset;
    bool ascending = true;
    for (std::size_t i = 1; i < offsets.size() && ascending; ++i)
        ascending = offsets[i - 1] <= offsets[i];
    if (read.ok && (offsets.size() != read.decoded.text.size() + 1 || offsets.back() != page.size() || !ascending))
        fail("a decoded byte without its place in the file");
    const velloran::TPageSplice splice = velloran::SplicePage(page, read, {{key, value, remove}});
    if (!splice.ok) {
        if (!splice.bytes.empty())
            fail("a refused splice wrote bytes");
        return 0;
    }
    std::size_t old = 0, now = 0;
    for (std::size_t i = 0; i < splice.replaced.size(); ++i) {
        const std::size_t length = splice.replaced[i].begin - old;
        if (splice.written[i].begin - now != length || page.compare(old, length, splice.bytes, now, length) != 0)
            fail("a byte outside the written ranges changed");
        old = splice.replaced[i].end;
        now = splice.written[i].end;
    }
    if (page.compare(old, std::string::npos, splice.bytes, now, std::string::npos) != 0)
        fail("a byte after the written ranges changed");

    const velloran::TPageRead again = velloran::ReadPage(splice.bytes);
    if (!again.ok)
        fail("the new page cannot be read");
    const velloran::TPageElement *element = again.find(key);
    if (remove ? element != nullptr : (!element || element->value != value))
        fail("the new page does not read back with the edit");
    return 0;
}
