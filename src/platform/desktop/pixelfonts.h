#pragma once

class QWidget;

namespace velloran {

// The windows are laid out in pixels for fonts whose character heights are
// given in pixels too (8 pt = 11 px, 9 pt = 12 px, 10 pt = 13 px at 96 dpi).
// Qt would turn points into pixels through the screen's resolution, so at
// 100 dpi the text would outgrow its places; this gives every font set on the
// window or one of its widgets the pixel height its point size has at 96 dpi.
void UsePixelFontSizes(QWidget *window);

// The texts were placed for the hinted widths of the faces they name, which
// run narrower than the metric-compatible faces drawn here: a line that was
// made to end just inside its page can run a few pixels past its edge. Each
// label of the container is sized to its text; where the text would pass
// `right` (in the container's coordinates), its font is condensed by the few
// per cent that bring it back inside, so the whole text stays in view and
// its height and place do not change.
void FitLabelsWithin(QWidget *container, int right);

} // namespace velloran
