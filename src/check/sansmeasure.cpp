/*
 * Gives characters a pixel width by looking them up in a sorted table of advances and, where the
 * table has no entry, by classing the code point as zero-width, wide or ordinary. The two measure
 * functions fix the pixel size of that lookup and hand it to AdvancesAdded, which makes the run
 * measurer callers receive.
 */
#include "sansmeasure.h"

#include <algorithm>
#include <iterator>

namespace velloran {

namespace {

struct TSansAdvance
{
    char32_t codePoint;
    unsigned short advance;
};

#include "sansadvances.inc"

bool isWide(char32_t c)
{
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3)
           || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60)
           || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1FAFF) || (c >= 0x20000 && c <= 0x3FFFD);
}

bool isZeroWidth(char32_t c)
{
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF)
           || (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F) || (c >= 0x200B && c <= 0x200F)
           || (c >= 0x2060 && c <= 0x2064) || c == 0xFEFF || (c >= 0xFE00 && c <= 0xFE0F);
}

} // namespace

double SansAdvance(char32_t c, double px)
{
    const auto *end = std::end(kSansAdvances);
    // The binary search needs kSansAdvances in ascending codePoint order; an entry out of place
    // could be missed and its character given a fallback width.
    const auto *found = std::lower_bound(std::begin(kSansAdvances), end, c,
                                         [](const TSansAdvance &a, char32_t b) { return a.codePoint < b; });
    double units;
    // lower_bound stops at the first entry not below c, which may be a later character, hence the
    // equality test.
    if (found != end && found->codePoint == c)
        units = found->advance;
    else if (isZeroWidth(c))
        units = 0;
    else if (isWide(c))
        units = kSansUnitsPerEm;
    else
        units = 1139; // a digit's advance
    return units * px / kSansUnitsPerEm;
}

MeasureRun SansTitleMeasure()
{
    return AdvancesAdded([](char32_t c) { return SansAdvance(c, 20); });
}

MeasureRun SansDescriptionMeasure()
{
    return AdvancesAdded([](char32_t c) { return SansAdvance(c, 14); });
}

} // namespace velloran
