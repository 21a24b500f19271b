#include "Unit4.h"
#include "ui_Unit4.h"

#include "clipboard.h"
#include "pixelfonts.h"
#include "returnkey.h"
#include "surfacecolours.h"
#include "windowsystem.h"

#include "Unit1.h"
#include "redirectscript.h"
#include "lineeditundobound.h"

#include <QLineEdit>
#include <QShowEvent>

TForm4 *Form4 = nullptr;

TForm4::TForm4(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::TForm4)
{
    ui->setupUi(this);
    velloran::UsePixelFontSizes(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(403, 262);
    // Qt would centre a dialog guessing a 10 by 40 pixel frame.
    velloran::CentreOnScreenAtFirstShow(this);
    ui->Label85->adjustSize();
    ui->Label86->adjustSize();
    ui->refreshtime->lineEdit()->setAccessibleName(ui->refreshtime->accessibleName());
    // The delay's edit part is a Qt line edit.
    for (QLineEdit *edit : findChildren<QLineEdit *>())
        velloran::boundLineEditUndo(edit);
    // The script is first in tab order: it has the focus when the dialog opens.
    ui->generated->setFocus();
    // Its standard copy is the dialog's only way out for the script: a copy
    // the clipboard did not take is said, not passed over in silence.
    velloran::ReportFailedCopies(ui->generated, QStringLiteral("The selected text"));
    connect(ui->Button1, &QPushButton::clicked, this, &TForm4::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &TForm4::Button2Click);
    connect(ui->refreshurl, &TextBox::textChanged, this, &TForm4::refreshurlChange);
    connect(ui->refreshtime, &SpinEdit::changed, this, &TForm4::refreshtimeChange);
    velloran::UseSurfaceTextColours(this);
    // No button is a default here: Enter and Return press the focused one.
    velloran::PressFocusedButtonOnReturn(this);
}

TForm4::~TForm4()
{
    delete ui;
}

void TForm4::showEvent(QShowEvent *event)
{
    if (!event->spontaneous())
        FormShow();
    QDialog::showEvent(event);
}

void TForm4::FormShow()
{
    // Text, not value: the delay box shows exactly what the Refresh page's shows.
    ui->refreshurl->setText(Form1->refreshurl()->text());
    ui->refreshtime->setText(Form1->refreshtime()->text());
    ui->Button2->click();
}

void TForm4::Button1Click()
{
    close();
}

void TForm4::Button2Click()
{
    ui->generated->setLines(velloran::BuildRedirectScript(
            ui->Label3->text().toStdString(), ui->refreshurl->text().toStdString(), ui->refreshtime->value()));
}

void TForm4::refreshurlChange()
{
    ui->Button2->click();
}

void TForm4::refreshtimeChange()
{
    ui->Button2->click();
}
