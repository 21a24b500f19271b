#include "Unit3.h"
#include "ui_Unit3.h"

#include "application.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMessageBox>
#include <QStandardPaths>

TForm3 *Form3 = nullptr;

namespace velloran {

QString MarkerPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)
            + QStringLiteral("/opened.txt");
}

bool MarkerExists()
{
    return QFileInfo(MarkerPath()).isFile();
}

} // namespace velloran

TForm3::TForm3(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::TForm3)
{
    ui->setupUi(this);
    // A title without buttons: no close box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(423, 156);
    // Narrow margins so the eight lines fit the box, which has no scroll bars.
    ui->Memo2->document()->setDocumentMargin(2);
    connect(ui->Button1, &QPushButton::clicked, this, &TForm3::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &TForm3::Button2Click);
}

TForm3::~TForm3()
{
    delete ui;
}

void TForm3::Button1Click()
{
    const QString path = velloran::MarkerPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile marker(path);
    // Created empty, or emptied when it exists.
    if (!marker.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        QMessageBox box(QMessageBox::Critical, velloran::ApplicationTitle(),
                        QStringLiteral("Cannot create file %1.").arg(QDir::toNativeSeparators(path)),
                        QMessageBox::Ok, this);
        box.exec();
        return;
    }
    marker.close();
    close();
}

void TForm3::Button2Click()
{
    velloran::Terminate();
}

void TForm3::keyPressEvent(QKeyEvent *event)
{
    // Neither button is the cancel button: Esc does nothing.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
