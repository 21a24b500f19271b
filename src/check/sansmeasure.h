#pragma once

#include "snippetcut.h"

namespace velloran {

// The advance of a character in Liberation Sans Regular (Arial's metrics)
// at the given size in pixels, kerning left aside. Characters the face
// lacks, which a browser draws from another face, are given a wide
// character's em for East Asian scripts, nothing for combining marks and
// zero-width characters, and the width of a digit otherwise.
double SansAdvance(char32_t c, double px);

// Runs measured in that face at the title's and the description's sizes
// in a result list (20 px and 14 px).
MeasureRun SansTitleMeasure();
MeasureRun SansDescriptionMeasure();

} // namespace velloran
