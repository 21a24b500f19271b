#include "surfacecolours.h"

#include "tdxcontainer.h"

#include <QCheckBox>
#include <QColor>
#include <QEvent>
#include <QLabel>
#include <QRadioButton>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace velloran {

namespace {

// WCAG 2.2, success criterion 1.4.3: body text needs 4.5:1. Disabled text is
// exempt; it only has to stay visible, so 3:1 (what 1.4.11 asks of
// non-text marks) keeps it recognisable without making it look enabled.
constexpr double kReadable = 4.5;
constexpr double kVisible = 3.0;

// Marks the captions whose colour was given here, so that a later pass can
// tell them from captions whose colour the window definition fixes.
const char kGivenHere[] = "velloranSurfaceTextColour";

const QPalette::ColorGroup kGroups[] = {QPalette::Active, QPalette::Inactive, QPalette::Disabled};

double channel(double c)
{
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(const QColor &colour)
{
    const QColor rgb = colour.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
}

struct Surface
{
    bool fixed = false;
    QColor colour[3];
};

bool setAnywhere(const QPalette &palette, QPalette::ColorRole role)
{
    for (QPalette::ColorGroup group : kGroups)
        if (palette.isBrushSet(group, role))
            return true;
    return false;
}

// A role's colour is fixed when the widget or one of the ancestors it
// inherits its palette from sets it; otherwise it comes from the system.
bool roleFixed(const QWidget *widget, QPalette::ColorRole role)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (setAnywhere(w->palette(), role))
            return true;
        if (w->isWindow() && !w->testAttribute(Qt::WA_WindowPropagation))
            break;
    }
    return false;
}

// The nearest widget, the caption itself included, that paints the ground
// under it: one that fills its background from its palette, a window (Qt
// always fills those), or a container that paints its own colour.
Surface surfaceUnder(QWidget *caption)
{
    Surface surface;
    for (QWidget *w = caption; w; w = w->parentWidget()) {
        if (auto *container = qobject_cast<TdxContainer *>(w)) {
            surface.fixed = true;
            for (QColor &colour : surface.colour)
                colour = container->color();
            return surface;
        }
        if (w->autoFillBackground() || w->isWindow()) {
            const QPalette::ColorRole role = w->backgroundRole();
            surface.fixed = roleFixed(w, role);
            for (int g = 0; g < 3; ++g)
                surface.colour[g] = w->palette().color(kGroups[g], role);
            return surface;
        }
    }
    return surface;
}

QColor readableOn(const QColor &ground, const QColor &wanted, double needed)
{
    if (ContrastRatio(wanted, ground) >= needed)
        return wanted;
    const QColor black(Qt::black), white(Qt::white);
    return ContrastRatio(black, ground) >= ContrastRatio(white, ground) ? black : white;
}

bool isCaption(QWidget *widget)
{
    // Push buttons and editors paint a face of their own in system colours,
    // so their text already stands on a system surface.
    return qobject_cast<QLabel *>(widget) || qobject_cast<QCheckBox *>(widget)
            || qobject_cast<QRadioButton *>(widget);
}

void giveColour(QWidget *caption)
{
    const QPalette::ColorRole role = caption->foregroundRole();
    const bool givenHere = caption->property(kGivenHere).toBool();
    if (!givenHere && setAnywhere(caption->palette(), role))
        return; // the window chose this caption's colour (the red warning, the about window's white)

    // The colour the caption takes when left alone: its parent's.
    const QWidget *parent = caption->parentWidget();
    const QPalette inherited = parent ? parent->palette() : caption->palette();
    const Surface surface = surfaceUnder(caption);

    QPalette palette = caption->palette();
    bool needed = false;
    if (surface.fixed) {
        // The enabled text decides: where the scheme's colour reads on this
        // ground, the scheme's colours stay, disabled text included.
        for (int g = 0; g < 2; ++g) {
            const QColor system = inherited.color(kGroups[g], role);
            const QColor chosen = readableOn(surface.colour[g], system, kReadable);
            needed = needed || chosen != system;
            palette.setColor(kGroups[g], role, chosen);
        }
        if (needed) {
            const QColor &under = surface.colour[2];
            const QColor system = inherited.color(QPalette::Disabled, role);
            QColor chosen = system;
            if (ContrastRatio(system, under) < kVisible) {
                // Halfway between enabled text and the ground: still visible,
                // and plainly dimmer than the enabled text.
                const QColor on = readableOn(under, system, kReadable);
                chosen = QColor((on.red() + under.red()) / 2, (on.green() + under.green()) / 2,
                                (on.blue() + under.blue()) / 2);
            }
            palette.setColor(QPalette::Disabled, role, chosen);
        }
    }

    if (needed) {
        caption->setProperty(kGivenHere, true);
        caption->setPalette(palette);
    } else if (givenHere) {
        // The system's colour reads again: follow it from here on, keeping
        // whatever else the caption's own palette sets.
        QPalette own;
        for (int r = 0; r < QPalette::NColorRoles; ++r) {
            const auto other = QPalette::ColorRole(r);
            for (QPalette::ColorGroup group : kGroups)
                if (other != role && palette.isBrushSet(group, other))
                    own.setBrush(group, other, palette.brush(group, other));
        }
        palette = own;
        caption->setProperty(kGivenHere, QVariant());
        caption->setPalette(palette);
    }
}

void applyTo(QWidget *window)
{
    for (QWidget *widget : window->findChildren<QWidget *>()) {
        // Drop-down lists and other pop-ups are windows of their own.
        if (widget->window() == window && isCaption(widget))
            giveColour(widget);
    }
}

// Watches the window for a new palette (a colour scheme changed while the
// program runs) and applies the colours again once every widget has taken
// it: the window hears of the change before its children do. The watcher
// belongs to the window, so a pending pass goes with it.
class Watcher : public QObject
{
public:
    explicit Watcher(QWidget *window)
        : QObject(window)
        , m_window(window)
    {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window
            && (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
            && !m_pending) {
            m_pending = true;
            QMetaObject::invokeMethod(
                    this,
                    [this] {
                        m_pending = false;
                        applyTo(m_window);
                    },
                    Qt::QueuedConnection);
        }
        return false;
    }

private:
    QWidget *m_window;
    bool m_pending = false;
};

} // namespace

double ContrastRatio(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ReadableColour(const QColor &wanted, const QColor &ground, double needed)
{
    if (ContrastRatio(wanted, ground) >= needed)
        return wanted;
    // Away from the ground where that end reads, so the hue is kept longest.
    const QColor black(Qt::black), white(Qt::white);
    const bool lighter = luminance(wanted) > luminance(ground);
    const QColor away = lighter ? white : black, across = lighter ? black : white;
    const QColor end = ContrastRatio(away, ground) >= needed ? away : across;
    for (int step = 1; step <= 100; ++step) {
        const double t = step / 100.0;
        const QColor mixed = QColor::fromRgbF(float(wanted.redF() + (end.redF() - wanted.redF()) * t),
                                              float(wanted.greenF() + (end.greenF() - wanted.greenF()) * t),
                                              float(wanted.blueF() + (end.blueF() - wanted.blueF()) * t));
        if (ContrastRatio(mixed, ground) >= needed)
            return mixed;
    }
    return end;
}

void UseSurfaceTextColours(QWidget *window)
{
    applyTo(window);
    new Watcher(window);
}

} // namespace velloran
