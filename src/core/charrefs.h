#pragma once

#include <string>

namespace velloran {

// The text a browser reads from a double-quoted attribute value: named and
// numeric character references decoded as an HTML parser decodes them
// there, including the legacy names without a semicolon (which stay as
// written when a letter, a digit or "=" follows), and numeric references
// to nothing, to surrogates or past U+10FFFF read as U+FFFD, those to
// 0x80-0x9F as windows-1252 reads them. Everything else is kept as it is.
std::string DecodeAttributeText(const std::string &text);

} // namespace velloran
