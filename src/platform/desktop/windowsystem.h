#pragma once

class QPoint;
class QRect;
class QSize;
#include <functional>

class QWidget;

namespace velloran {

// Sends whatever Qt has queued for the window system now. A property set on
// an X window (its opacity, say) otherwise waits in Qt's buffer until the
// next input event arrives, which with a still pointer may be seconds.
void FlushWindowSystem();

// Puts the window's client area in the middle of the screen it is on (or the
// primary screen). Qt's own centring of dialogs guesses a frame of 10 by 40
// pixels when no other window shows one, and so misses the middle.
// A window the user may resize is first made to fit the screen's free area.
void CentreOnScreen(QWidget *window);

// Centres the window at its first showing only; later showings keep the
// place it was left in.
void CentreOnScreenAtFirstShow(QWidget *window);

// Where a window whose frame has the given size goes within `area` so that
// it covers as little as it can of `keepVisible`, then of `rather`, and
// otherwise stands as near the middle of `rather` as the area lets it.
// Everything is in screen coordinates; the result is the frame's top left.
QPoint PlaceClearOf(const QRect &area, const QSize &size, const QRect &keepVisible, const QRect &rather);

// Makes `owner`'s window the transient parent of `window`, a top-level
// widget without a parent widget, at its every showing: the window system
// then keeps `window` above its owner and knows it belongs to it (on X11
// WM_TRANSIENT_FOR, on Wayland xdg_toplevel.set_parent). A parent widget
// would do the same, but would also make `window` part of the owner's
// widget tree, so searches through the owner would find its controls.
// The link is made anew when Qt makes a new window for the widget.
void KeepAboveOwner(QWidget *window, QWidget *owner);

// From now on, a window that a modal window blocks and that the window
// system activates anyway (a click on it, where the compositor keeps no
// modal window above its owner) hands the keyboard back to the modal window
// at once. Covers every modal window of the program, Qt's dialogs included.
void HandKeyboardBackToModalWindows();

// Whether the window system shows a window's opacity (setWindowOpacity).
// Qt offers no way to ask: a platform without it only says so in a warning
// at every change. X11, Windows and macOS have it; Wayland, the offscreen
// platform and the frame buffer ones do not.
bool HasWindowOpacity();

// Whether the window system draws the windows' title bars, with the
// buttons the window flags ask for. On X11 the window manager does. On
// Wayland only a compositor that offers server-side decorations does;
// elsewhere Qt draws a title bar of its own, which always has minimise,
// maximise and close buttons whatever the flags say.
bool WindowSystemDrawsTitleBars();

// The window's frame shows no icon. An icon left unset would be the
// program's, and an empty one counts as unset; this one is set but has no
// picture in any size, so the window system gets none.
void ShowNoWindowIcon(QWidget *window);

// Calls `destroyed`, from the event loop, with a top-level widget whose
// window another client destroyed (xdotool windowclose does). Qt sends such
// a widget no close event: it stays visible to Qt with nothing on screen,
// and a modal loop waiting for it would wait for ever. Only the X11 window
// system can do this; elsewhere nothing is watched.
void WhenDestroyedFromOutside(std::function<void(QWidget *)> destroyed);

} // namespace velloran
