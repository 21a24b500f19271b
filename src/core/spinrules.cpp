/*
 * Reads the text of a spin editor as a whole number and derives from it the integer value, the
 * text on leaving and the text after a step. SpinWholeNumber is the parser these three share, so
 * they agree on what counts as a number. No state is kept between calls.
 */
#include "spinrules.h"

#include <algorithm>
#include <climits>

namespace velloran {

namespace {

// Far beyond any limit an editor uses, and far from overflowing when stepped.
constexpr long long kSaturation = LLONG_MAX / 4;

long long clampTo(long long value, SpinLimits limits)
{
    return std::min(std::max(value, limits.minimum), limits.maximum);
}

} // namespace

bool SpinAcceptsTyped(char32_t c, char32_t decimalSeparator)
{
    return (c >= U'0' && c <= U'9') || c == U'+' || c == U'-' || c == decimalSeparator;
}

std::optional<long long> SpinWholeNumber(const std::string &text)
{
    std::string::size_type i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size())
        return std::nullopt;
    long long magnitude = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return std::nullopt;
        const int digit = c - '0';
        // Dividing first keeps the product from overflowing. If the saturation value were 100,
        // digit 5 would give (100 - 5) / 10 = 9, so 9 becomes 95 while 10 saturates. A saturated
        // value stays there, as further digits meet the same test.
        magnitude = magnitude > (kSaturation - digit) / 10 ? kSaturation : magnitude * 10 + digit;
    }
    return negative ? -magnitude : magnitude;
}

int SpinIntegerValue(const std::string &text, int fallback)
{
    const std::optional<long long> number = SpinWholeNumber(text);
    if (!number || *number < INT_MIN || *number > INT_MAX)
        return fallback;
    return static_cast<int>(*number);
}

std::string SpinTextOnLeave(const std::string &text, SpinLimits limits)
{
    const std::optional<long long> number = SpinWholeNumber(text);
    if (!number || (*number >= limits.minimum && *number <= limits.maximum))
        return text;
    return std::to_string(clampTo(*number, limits));
}

std::string SpinTextAfterStep(const std::string &text, int delta, SpinLimits limits)
{
    const long long from = SpinWholeNumber(text).value_or(limits.minimum);
    return std::to_string(clampTo(from + delta, limits));
}

} // namespace velloran
