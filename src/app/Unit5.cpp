#include "Unit5.h"
#include "ui_Unit5.h"

#include "pixelfonts.h"
#include "surfacecolours.h"
#include "windowsystem.h"

#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QPainter>
#include <QShowEvent>
#include <QTimer>

TForm5 *Form5 = nullptr;

namespace {
const char kContactAddress[] = "hello@velloran.example";
}

TForm5::TForm5(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::TForm5)
    , Timer1(new QTimer(this))
    , Timer2(new QTimer(this))
{
    ui->setupUi(this);
    velloran::UsePixelFontSizes(this);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(400, 300);
    velloran::CentreOnScreenAtFirstShow(this);
    ui->Label2->setText(QStringLiteral("Email: ") + QLatin1String(kContactAddress));
    // The artwork's words, for those who cannot see it.
    ui->Image1->setAccessibleName(QStringLiteral("Velloran 2.0"));
    ui->Label1->adjustSize();
    ui->Label2->adjustSize();
    if (!velloran::HasWindowOpacity()) {
        // The window is see-through and its content, the ground included,
        // is drawn at the fade's opacity: the same fade, with no window
        // opacity to set. Chosen before the window exists, as an alpha
        // channel cannot be given to a window afterwards.
        setAttribute(Qt::WA_TranslucentBackground);
        m_drawnFade = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(m_drawnFade);
    }
    setOpacity(kFaintest);

    Timer1->setInterval(kTickMs);
    Timer2->setInterval(kTickMs);
    connect(Timer1, &QTimer::timeout, this, &TForm5::Timer1Timer);
    connect(Timer2, &QTimer::timeout, this, &TForm5::Timer2Timer);
    connect(ui->Button1, &QPushButton::clicked, this, &TForm5::Button1Click);
    connect(ui->Image1, &PictureBox::clicked, this, &TForm5::Image1Click);
    connect(ui->Label1, &ClickLabel::clicked, this, &TForm5::Label1Click);
    connect(ui->Label2, &ClickLabel::clicked, this, &TForm5::Label2Click);
    velloran::UseSurfaceTextColours(this);
}

TForm5::~TForm5()
{
    delete ui;
}

void TForm5::setOpacity(int opacity)
{
    m_opacity = opacity;
    if (m_drawnFade) {
        m_drawnFade->setOpacity(opacity / 255.0);
        return;
    }
    setWindowOpacity(opacity / 255.0);
    // Each step must reach the compositor now, not with the next input event.
    velloran::FlushWindowSystem();
}

void TForm5::paintEvent(QPaintEvent *event)
{
    // A see-through window gets no ground from Qt; it is painted here so
    // that only the fade shows through, as with the window's own opacity.
    if (m_drawnFade)
        QPainter(this).fillRect(rect(), palette().brush(backgroundRole()));
    QDialog::paintEvent(event);
}

void TForm5::showEvent(QShowEvent *event)
{
    if (!event->spontaneous())
        FormShow();
    QDialog::showEvent(event);
}

void TForm5::hideEvent(QHideEvent *event)
{
    // However it was closed, the next opening starts faint with both timers off.
    Timer1->stop();
    Timer2->stop();
    setOpacity(kFaintest);
    QDialog::hideEvent(event);
}

void TForm5::keyPressEvent(QKeyEvent *event)
{
    // The keyboard's way out is the mouse's: the fade-out, never a jump
    // past it. A window nobody can leave from the keyboard would trap those
    // who use no mouse.
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        event->accept();
        if (!event->isAutoRepeat())
            ui->Button1->click();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void TForm5::FormShow()
{
    Timer1->start();
}

void TForm5::Timer1Timer()
{
    if (m_opacity == kStrongest)
        Timer1->stop();
    else
        setOpacity(m_opacity + kStep);
}

void TForm5::Timer2Timer()
{
    if (m_opacity == kFaintest) {
        Timer2->stop();
        close();
    } else {
        setOpacity(m_opacity - kStep);
    }
}

void TForm5::Button1Click()
{
    Timer1->stop();
    // Already fading out: the fade goes on at its own pace.
    if (!Timer2->isActive())
        Timer2->start();
}

void TForm5::Image1Click()
{
    ui->Button1->click();
}

void TForm5::Label1Click()
{
    ui->Button1->click();
}

void TForm5::Label2Click()
{
    ui->Button1->click();
}
