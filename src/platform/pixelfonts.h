#pragma once

class QWidget;

namespace velloran {

// The windows are laid out in pixels for fonts whose character heights are
// given in pixels too (8 pt = 11 px, 9 pt = 12 px, 10 pt = 13 px at 96 dpi).
// Qt would turn points into pixels through the screen's resolution, so at
// 100 dpi the text would outgrow its places; this gives every font set on the
// window or one of its widgets the pixel height its point size has at 96 dpi.
void UsePixelFontSizes(QWidget *window);

} // namespace velloran
