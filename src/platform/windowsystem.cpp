#include "windowsystem.h"

#include <QGuiApplication>
#include <QIconEngine>
#include <QScreen>
#include <QWidget>

#ifdef VELLORAN_HAVE_XCB
#include <xcb/xcb.h>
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
    const QSize size = window->size();
    window->move(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2);
}

} // namespace velloran
