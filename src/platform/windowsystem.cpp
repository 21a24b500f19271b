/*
 * Helpers for placing top-level windows and for their icon, plus a push of buffered X11 requests.
 * PlaceClearOf only computes a position and moves nothing, while CentreOnScreen moves the window
 * itself. CentreOnScreenAtFirstShow defers that same move to the window's first Show event,
 * through an event filter that then removes itself.
 */
#include "windowsystem.h"

#include <QGuiApplication>
#include <QIconEngine>
#include <QRect>
#include <QScreen>
#include <QWidget>

#include <algorithm>

#ifdef VELLORAN_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace velloran {

void FlushWindowSystem()
{
#ifdef VELLORAN_HAVE_XCB
    // Null when the application runs on a platform other than X11, in which case there is nothing
    // to flush.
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
    // A null icon would count as none set, and the window would fall back to the application's
    // icon.
    bool isNull() override { return false; }
};

} // namespace

QPoint PlaceClearOf(const QRect &area, const QSize &size, const QRect &keepVisible, const QRect &rather)
{
    // When the size exceeds the area, high falls below low, which qBound does not allow; the low
    // edge wins, so the top left corner stays in view.
    const auto clamp = [](int value, int low, int high) { return high < low ? low : qBound(low, value, high); };
    // The last position that still fits: an area from 0 to 99 and a width of 30 give 99 - 30 + 1 =
    // 70.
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
    // Compared in order: overlap with keepVisible, overlap with rather, squared distance between
    // centres. The -1 marks that nothing is chosen yet, and on a tie the earlier candidate stays.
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
            // Deferred, since the filter is still running its own method here.
            deleteLater();
        }
        return false;
    }
};

} // namespace

void CentreOnScreenAtFirstShow(QWidget *window)
{
    // The window owns the filter, so one that is never shown still frees it.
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
    const QSize size = window->size();
    // The area's origin counts, as a screen need not start at 0: x 1920, width 1000 and a 400 wide
    // window give 2220.
    window->move(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2);
}

} // namespace velloran
