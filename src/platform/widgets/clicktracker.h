#pragma once

class QMouseEvent;
class QRect;

// Tells a click from the presses and releases a widget receives: the left
// button goes down on the widget and comes up over it again. A release
// dragged off the widget, or of another button, is no click, and a press of
// another button forgets a left press.
class ClickTracker
{
public:
    void press(const QMouseEvent *event);
    // True when this release completes a click; `area` is where the widget is,
    // in the event's coordinates.
    bool release(const QMouseEvent *event, const QRect &area);

private:
    bool m_pressed = false;
};
