#pragma once

#include "snippetcut.h"

#include <QFont>
#include <QString>

#include <string_view>

namespace velloran {

// The pixel sizes a search engine's desktop result list draws in: the
// address line, the title and the description.
inline constexpr int kResultAddressPx = 14;
inline constexpr int kResultTitlePx = 20;
inline constexpr int kResultTextPx = 14;

// The face of a result list at `pixels`: Liberation Sans, which has the
// metrics of the Arial result pages are set in.
QFont ResultFace(int pixels);

// A UTF-8 text as a result shows it: line breaks and other controls as
// spaces, as the text boxes show them.
QString ResultShownText(std::string_view utf8);

// Widths of whole runs in the result face at `pixels`, shaped by the text
// layout with kerning and ligatures as browsers lay them out. The face is
// made at the first run, in the thread that measures, so a check running
// off the GUI thread can measure as the preview does; one measure is used
// by one thread at a time.
MeasureRun MeasureInResultFace(int pixels);

} // namespace velloran
