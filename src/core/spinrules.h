#pragma once

#include <optional>
#include <string>

namespace velloran {

// Typing rules and value rules of the whole-number spin editor. Its text is
// free (paste is not filtered), so every rule takes whatever text it holds.
struct SpinLimits
{
    long long minimum = 0;
    long long maximum = 0;
};

// Typed characters the editor lets through: digits, signs and the decimal separator.
bool SpinAcceptsTyped(char32_t c, char32_t decimalSeparator);

// The number a whole-number text spells (optional sign, then digits only),
// saturated far outside any editor's limits; nullopt for any other text.
std::optional<long long> SpinWholeNumber(const std::string &text);

// The editor's integer value: the whole number the text spells when it fits an
// int, otherwise the given fallback.
int SpinIntegerValue(const std::string &text, int fallback);

// The text after the editor loses the focus: a whole number outside the limits
// becomes the nearer limit; anything else stays as it is.
std::string SpinTextOnLeave(const std::string &text, SpinLimits limits);

// The text after one arrow step (delta +1 or -1); a text that is no whole
// number steps from the minimum.
std::string SpinTextAfterStep(const std::string &text, int delta, SpinLimits limits);

} // namespace velloran
