// Decoding large pages: time, and what the text's map back to the file
// costs next to the 8 bytes per decoded byte a plain offset table would.
// Figures only, never a pass/fail test.
//
//   velloran_encoding_bench [megabytes]    (32 by default)
#include "pageencoding.h"

#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct Page
{
    const char *what;
    velloran::PageEncoding encoding;
    std::string markup; // one paragraph, repeated
};

} // namespace

int main(int argc, char **argv)
{
    const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 32;
    const Page pages[] = {
        {"windows-1252, French", velloran::PageEncoding::Windows1252,
         "<p class=\"item\">Cr\xE8me br\xFBl\xE9"
         "e, fa\xE7" "ade and na\xEFvet\xE9 for <a href=\"/x\">every</a> reader.</p>\n"},
        {"UTF-8, French", velloran::PageEncoding::Utf8,
         "<p class=\"item\">Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9"
         "e, fa\xC3\xA7" "ade and na\xC3\xAFvet\xC3\xA9 for <a href=\"/x\">every</a> reader.</p>\n"},
        {"Shift_JIS, Japanese", velloran::PageEncoding::ShiftJis,
         "<p>\x82\xB1\x82\xEA\x82\xCD\x93\xFA\x96{\x8C\xEA\x82\xC5\x8F\x91\x82\xA9\x82\xEA\x82\xBD\x83y\x81[\x83W"
         "\x82\xC5\x82\xB7\x81" "B</p>\n"},
        {"UTF-16LE, ASCII", velloran::PageEncoding::Utf16Le,
         std::string("<\0p\0>\0a\0b\0c\0<\0/\0p\0>\0\n\0", 22)},
    };
    std::printf("| page (%zu MB) | decode cpu ms | text MB | offset runs | offsets MB | 8-byte offsets MB |\n", megabytes);
    for (const Page &page : pages) {
        std::string bytes;
        bytes.reserve(megabytes << 20);
        while (bytes.size() < (megabytes << 20))
            bytes += page.markup;
        velloran::TPageEncoding encoding;
        encoding.encoding = page.encoding;
        // Processor time: the machines these run on are shared.
        const std::clock_t start = std::clock();
        const velloran::TDecodedPage decoded = velloran::DecodePage(bytes, encoding);
        const double ms = double(std::clock() - start) * 1000.0 / CLOCKS_PER_SEC;
        const double runsMb = decoded.fileOffset.runCount() * 16.0 / (1 << 20);
        std::printf("| %s | %.0f | %.1f | %zu | %.2f | %.1f |\n", page.what, ms, decoded.text.size() / 1048576.0,
                    decoded.fileOffset.runCount(), runsMb, decoded.fileOffset.size() * 8.0 / (1 << 20));
    }
    return 0;
}
