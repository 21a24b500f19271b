#pragma once

#include <QString>

#include <string>

namespace velloran {

// A text as the core takes it, in UTF-8: one conversion for every window
// that hands the core what the user typed.
inline std::string Utf8(const QString &text)
{
    return text.toStdString();
}

} // namespace velloran
