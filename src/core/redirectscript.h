#pragma once

#include <string>
#include <vector>

namespace velloran {

inline constexpr const char kScriptFirstLine[] = "<script language=\"javascript\">";

// The URL as a single-quoted JavaScript literal meant to sit inside a
// double-quoted statement string: characters that could end either string or
// the script element are written as escapes that survive both levels of
// string parsing ("\\x27" in the source reaches the inner literal as "\x27",
// which is a quote). Any other character is written as typed.
std::string RedirectUrlLiteral(const std::string &url);

// The delay in seconds as a timeout in milliseconds, in decimal. Exact for any
// value: the digits are extended rather than multiplied.
std::string RedirectTimeout(long long delaySeconds);

// The seven lines of the redirect snippet.
std::vector<std::string> BuildRedirectScript(const std::string &firstLine,
                                             const std::string &url,
                                             long long delayValue);

} // namespace velloran
