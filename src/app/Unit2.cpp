#include "Unit2.h"
#include "ui_Unit2.h"

#include "pixelfonts.h"
#include "windowsystem.h"

#include "Unit3.h"

#include <QKeyEvent>
#include <QTimer>

TForm2 *Form2 = nullptr;

namespace {
constexpr int kSplashMs = 3000;
}

TForm2::TForm2(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::TForm2)
    , Timer1(new QTimer(this))
{
    ui->setupUi(this);
    velloran::UsePixelFontSizes(this);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(399, 299);
    velloran::CentreOnScreenAtFirstShow(this);
    connect(ui->Image1, &PictureBox::clicked, this, &TForm2::Image1Click);

    // The three seconds count from creation, not from the first showing.
    Timer1->setSingleShot(true);
    Timer1->setTimerType(Qt::PreciseTimer);
    Timer1->setInterval(kSplashMs);
    connect(Timer1, &QTimer::timeout, this, &TForm2::Timer1Timer);
    Timer1->start();
}

TForm2::~TForm2()
{
    delete ui;
}

void TForm2::keyPressEvent(QKeyEvent *event)
{
    // Only the tick, a click or a close request end the splash; a dialog
    // would take Esc for a close.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TForm2::Timer1Timer()
{
    dismiss();
}

void TForm2::Image1Click()
{
    dismiss();
}

void TForm2::dismiss()
{
    if (!Timer1)
        return;
    delete Timer1;
    Timer1 = nullptr;
    // The splash stays on screen beneath the disclaimer until it is answered.
    if (!velloran::MarkerExists())
        Form3->exec();
    reject();
}
