#include "windowsystem.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QIconEngine>
#include <QRect>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>

#ifdef VELLORAN_HAVE_XCB
#include <xcb/xcb.h>
#endif
#ifdef VELLORAN_HAVE_WAYLAND
#include <wayland-client.h>

#include <cstring>
#endif

namespace velloran {

void FlushWindowSystem()
{
#ifdef VELLORAN_HAVE_XCB
    if (auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
        if (xcb_connection_t *connection = x11->connection())
            xcb_flush(connection);
    }
#endif
}

namespace {

class NoPictureIconEngine : public QIconEngine
{
public:
    void paint(QPainter *, const QRect &, QIcon::Mode, QIcon::State) override {}
    QPixmap pixmap(const QSize &, QIcon::Mode, QIcon::State) override { return QPixmap(); }
    QIconEngine *clone() const override { return new NoPictureIconEngine; }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {}; }
    bool isNull() override { return false; }
};

} // namespace

QPoint PlaceClearOf(const QRect &area, const QSize &size, const QRect &keepVisible, const QRect &rather)
{
    const auto clamp = [](int value, int low, int high) { return high < low ? low : qBound(low, value, high); };
    const int right = area.right() - size.width() + 1, bottom = area.bottom() - size.height() + 1;
    // Beside each edge of the two rectangles, at the area's edges, and centred.
    const int xs[] = {area.left(), right, keepVisible.left() - size.width(), keepVisible.right() + 1,
                      rather.left() - size.width(), rather.right() + 1, rather.center().x() - size.width() / 2};
    const int ys[] = {area.top(), bottom, keepVisible.top() - size.height(), keepVisible.bottom() + 1,
                      rather.top() - size.height(), rather.bottom() + 1, rather.center().y() - size.height() / 2};
    const auto covered = [&](const QPoint &at, const QRect &what) {
        const QRect both = QRect(at, size) & what;
        return both.isEmpty() ? 0LL : qint64(both.width()) * both.height();
    };
    QPoint best;
    qint64 bestScore[3] = {-1, 0, 0};
    for (int x : xs) {
        for (int y : ys) {
            const QPoint at(clamp(x, area.left(), right), clamp(y, area.top(), bottom));
            const QPoint off = QRect(at, size).center() - rather.center();
            const qint64 score[3] = {covered(at, keepVisible), covered(at, rather),
                                     qint64(off.x()) * off.x() + qint64(off.y()) * off.y()};
            if (bestScore[0] < 0 || std::lexicographical_compare(score, score + 3, bestScore, bestScore + 3)) {
                best = at;
                std::copy(score, score + 3, bestScore);
            }
        }
    }
    return best;
}

void ShowNoWindowIcon(QWidget *window)
{
    window->setWindowIcon(QIcon(new NoPictureIconEngine));
}

namespace {

class FirstShowCentring : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            // Moving marks the window as placed, so a dialog does not place
            // itself again at a later showing.
            CentreOnScreen(static_cast<QWidget *>(watched));
            watched->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }
};

} // namespace

namespace {

class OwnerLink : public QObject
{
public:
    OwnerLink(QWidget *window, QWidget *owner)
        : QObject(window)
        , m_window(window)
        , m_owner(owner)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Sent after Qt has made the widget's window and before it asks for
        // it to be mapped, which is when the window system reads the link.
        if (watched == m_window && event->type() == QEvent::Show && m_owner) {
            QWindow *window = m_window->windowHandle();
            QWindow *owner = m_owner->window()->windowHandle();
            if (window && owner && window->transientParent() != owner)
                window->setTransientParent(owner);
        }
        return false;
    }

private:
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_owner;
};

} // namespace

void KeepAboveOwner(QWidget *window, QWidget *owner)
{
    new OwnerLink(window, owner);
}

namespace {

// Whether `modal` keeps the keyboard from `window`: every other window for
// an application-modal one, its owners for a window-modal one. A window of
// the modal one's own (a child window it opened) is never blocked by it.
bool BlockedBy(const QWidget *window, const QWidget *modal)
{
    for (const QWidget *own = window; own; own = own->parentWidget()) {
        if (own == modal)
            return false;
    }
    if (modal->windowModality() == Qt::ApplicationModal)
        return true;
    if (modal->windowModality() != Qt::WindowModal)
        return false;
    for (const QWidget *owner = modal->parentWidget(); owner; owner = owner->parentWidget()) {
        if (owner->window() == window)
            return true;
    }
    const QWindow *handle = modal->windowHandle();
    for (const QWindow *owner = handle ? handle->transientParent() : nullptr; owner; owner = owner->transientParent()) {
        if (owner == window->windowHandle())
            return true;
    }
    return false;
}

class ModalKeyboardKeeper : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A compositor that keeps no window above its owner (sway) gives the
        // keyboard to a window that is clicked, even one a modal window
        // blocks, and the blocked window drops every key: Esc would not
        // even reach the window that holds the program. The keyboard goes
        // back at once to the modal window, whichever it is: ours, a
        // message box, or one of Qt's file dialogs.
        if (event->type() != QEvent::WindowActivate || !watched->isWidgetType())
            return false;
        auto *window = static_cast<QWidget *>(watched);
        QWidget *modal = QApplication::activeModalWidget();
        if (!window->isWindow() || !modal || modal == window || !modal->isVisible() || !BlockedBy(window, modal))
            return false;
        QPointer<QWidget> keeper = modal;
        QTimer::singleShot(0, keeper, [keeper] {
            if (keeper && keeper->isVisible() && keeper == QApplication::activeModalWidget()) {
                keeper->raise();
                keeper->activateWindow();
            }
        });
        return false;
    }
};

} // namespace

void HandKeyboardBackToModalWindows()
{
    static QPointer<QObject> keeper;
    if (keeper)
        return;
    keeper = new ModalKeyboardKeeper(qApp);
    qApp->installEventFilter(keeper);
}

bool HasWindowOpacity()
{
    static const QStringList withOpacity = {QStringLiteral("xcb"), QStringLiteral("windows"),
                                            QStringLiteral("direct2d"), QStringLiteral("cocoa")};
    return withOpacity.contains(QGuiApplication::platformName());
}

#ifdef VELLORAN_HAVE_WAYLAND
namespace {

// Asked on a connection of our own: Qt 6.4 does not share its own. Both reach
// the compositor named by WAYLAND_DISPLAY.
bool compositorOffersDecorations()
{
    wl_display *display = wl_display_connect(nullptr);
    if (!display)
        return false;
    bool offered = false;
    const wl_registry_listener listener = {
        [](void *data, wl_registry *, uint32_t, const char *interface, uint32_t) {
            if (std::strcmp(interface, "zxdg_decoration_manager_v1") == 0)
                *static_cast<bool *>(data) = true;
        },
        [](void *, wl_registry *, uint32_t) {},
    };
    wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &listener, &offered);
    wl_display_roundtrip(display);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return offered;
}

} // namespace
#endif

bool WindowSystemDrawsTitleBars()
{
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return true;
#ifdef VELLORAN_HAVE_WAYLAND
    static const bool offered = compositorOffersDecorations();
    return offered;
#else
    return false;
#endif
}

void CentreOnScreenAtFirstShow(QWidget *window)
{
    window->installEventFilter(new FirstShowCentring(window));
}

void CentreOnScreen(QWidget *window)
{
    QScreen *screen = window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    if (window->minimumSize() != window->maximumSize()) {
        // A window the user may resize is made to fit the screen, its frame
        // too (known once shown; before, its owner's frame is the best guess
        // there is, and none is taken as none).
        const auto frameOf = [](const QWidget *shown) {
            const QRect outer = shown->frameGeometry(), inner = shown->geometry();
            return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                            outer.bottom() - inner.bottom());
        };
        QMargins frame = frameOf(window);
        const QWidget *owner = window->parentWidget() ? window->parentWidget()->window() : nullptr;
        if (frame.isNull() && owner && owner->isVisible())
            frame = frameOf(owner);
        const QSize room = area.size().shrunkBy(frame);
        window->resize(window->size().boundedTo(room).expandedTo(window->minimumSizeHint().boundedTo(room)));
        const QSize size = window->size().grownBy(frame);
        window->move(area.x() + std::max(0, (area.width() - size.width()) / 2),
                     area.y() + std::max(0, (area.height() - size.height()) / 2));
        return;
    }
    const QSize size = window->size();
    window->move(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2);
}

namespace {

#ifdef VELLORAN_HAVE_XCB
class DestroyWatch : public QAbstractNativeEventFilter
{
public:
    explicit DestroyWatch(std::function<void(QWidget *)> destroyed)
        : m_destroyed(std::move(destroyed))
    {
    }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) != XCB_DESTROY_NOTIFY)
            return false;
        const auto *notify = reinterpret_cast<const xcb_destroy_notify_event_t *>(event);
        // Our own windows report their end to themselves; a window that Qt
        // destroyed has left its widget already (no id, or a new one).
        if (notify->event != notify->window)
            return false;
        const QWidgetList windows = QApplication::topLevelWidgets();
        for (QWidget *window : windows) {
            if (window->internalWinId() == notify->window) {
                // Acted on after this event: the handler may end loops and
                // close windows, which Qt's event dispatch does not expect.
                QPointer<QWidget> guarded(window);
                QTimer::singleShot(0, qApp, [destroyed = m_destroyed, guarded] {
                    if (guarded)
                        destroyed(guarded);
                });
                break;
            }
        }
        return false;
    }

private:
    std::function<void(QWidget *)> m_destroyed;
};
#endif

} // namespace

void WhenDestroyedFromOutside(std::function<void(QWidget *)> destroyed)
{
#ifdef VELLORAN_HAVE_XCB
    if (!qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
        return;
    static DestroyWatch *watch = nullptr;
    if (watch) {
        qApp->removeNativeEventFilter(watch);
        delete watch;
    }
    watch = new DestroyWatch(std::move(destroyed));
    qApp->installNativeEventFilter(watch);
#else
    Q_UNUSED(destroyed);
#endif
}

} // namespace velloran
