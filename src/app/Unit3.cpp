#include "Unit3.h"
#include "ui_Unit3.h"

#include "messagebox.h"
#include "pixelfonts.h"
#include "returnkey.h"
#include "windowsystem.h"
#include "surfacecolours.h"

#include "application.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPlainTextEdit>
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
    velloran::UsePixelFontSizes(this);
    // A title without buttons: no close box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(423, 156);
    velloran::CentreOnScreenAtFirstShow(this);
    fitDisclaimerText();
    // Neither button is a default: Return presses the one with the focus and
    // does nothing in the text.
    velloran::PressFocusedButtonOnReturn(this);
    // A dialog frame shows no icon.
    velloran::ShowNoWindowIcon(this);
    // The focus starts on a button, so a screen reader would not read the
    // text; as the dialog's description it is spoken when the dialog opens.
    setAccessibleDescription(ui->Memo2->toPlainText());
    connect(ui->Button1, &QPushButton::clicked, this, &TForm3::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &TForm3::Button2Click);
    velloran::UseSurfaceTextColours(this);
}

// The box has no scroll bars, and its lines were laid out for one particular
// font: where the nearest face or the screen's resolution makes them wider,
// the text is set a little smaller so that all of it stays in view.
void TForm3::fitDisclaimerText()
{
    QPlainTextEdit *memo = ui->Memo2;
    memo->document()->setDocumentMargin(2);
    const QStringList lines = memo->toPlainText().split(QLatin1Char('\n'));
    const int frame = 2 * memo->frameWidth() + 2 * 2 + 2;
    const int width = memo->width() - frame;
    const int height = memo->height() - frame;
    QFont font = memo->font();
    for (int size = QFontInfo(font).pixelSize(); size > 6; --size) {
        font.setPixelSize(size);
        const QFontMetricsF metrics(font);
        qreal widest = 0;
        for (const QString &line : lines)
            widest = qMax(widest, metrics.horizontalAdvance(line.trimmed()));
        if (widest <= width && metrics.lineSpacing() * lines.size() <= height)
            break;
    }
    memo->setFont(font);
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
        velloran::ShowMessageBox(this, QMessageBox::Critical, velloran::ApplicationTitle(),
                                 QStringLiteral("Cannot create file %1.").arg(QDir::toNativeSeparators(path)));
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
