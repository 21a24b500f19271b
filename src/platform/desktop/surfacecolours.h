#pragma once

class QColor;
class QWidget;

namespace velloran {

// The windows fix the colour of some surfaces (the white wizard pages, the
// blue step list, the artwork) while their captions take the system's text
// colour; under a dark colour scheme that is light text on a white page.
// This gives every caption (labels, check box captions) whose nearest filled
// ancestor has a fixed colour a text colour that reads on that surface, and
// leaves alone captions on surfaces that follow the system (navigation
// strips, dialogs) and captions whose colour the window itself fixes. It
// applies again whenever the window's palette or the application's changes.
// Call once, at the end of the window's constructor.
void UseSurfaceTextColours(QWidget *window);

// The contrast ratio of WCAG 2.2 (success criterion 1.4.3 asks 4.5:1 for
// body text): (L1 + 0.05) / (L2 + 0.05) over the relative luminances.
double ContrastRatio(const QColor &a, const QColor &b);

// The wanted colour where it reads on the ground at the needed ratio;
// otherwise the same hue made darker or lighter (whichever way the ground
// leaves more room) just far enough that it does, so a link stays a link.
QColor ReadableColour(const QColor &wanted, const QColor &ground, double needed = 4.5);

} // namespace velloran
