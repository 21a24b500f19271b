#include "openaddress.h"

#include "clipboard.h"

#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// xdg-open waits for a browser it starts itself, so its status may come
// when that browser ends, long after the page showed. A browser that could
// not start at all fails within this time.
constexpr qint64 kVerdictWithinMs = 20000;

} // namespace

namespace velloran {

void ShowUnopenedAddress(QWidget *owner, const QString &address)
{
    QDialog box(owner);
    box.setWindowTitle(QStringLiteral("Link not opened"));
    if (owner)
        box.setFont(owner->font());
    auto *layout = new QVBoxLayout(&box);
    auto *text = new QLabel(QStringLiteral("No web browser opened this address. Copy it to open it yourself:"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    layout->addWidget(text);
    auto *line = new QLineEdit(address);
    line->setObjectName(QStringLiteral("address"));
    line->setReadOnly(true);
    line->setAccessibleName(QStringLiteral("Address"));
    line->setMinimumWidth(qMin(line->fontMetrics().horizontalAdvance(address) + 16, 560));
    text->setBuddy(line);
    layout->addWidget(line);
    auto *copied = new QLabel;
    copied->setObjectName(QStringLiteral("copied"));
    layout->addWidget(copied);
    auto *buttons = new QDialogButtonBox;
    QPushButton *copy = buttons->addButton(QStringLiteral("&Copy"), QDialogButtonBox::ActionRole);
    copy->setObjectName(QStringLiteral("copy"));
    QPushButton *close = buttons->addButton(QStringLiteral("Cl&ose"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("close"));
    for (QPushButton *button : {copy, close})
        button->setAutoDefault(false);
    layout->addWidget(buttons);
    QObject::connect(copy, &QPushButton::clicked, &box, [line, copied] {
        // Said here, in the box, as it is: the address is still selected to
        // copy by hand when another program keeps the clipboard.
        copied->setText(PlaceOnClipboard(line->text())
                                ? QStringLiteral("Copied to the clipboard.")
                                : QStringLiteral("Not copied: another program is keeping hold of the clipboard."));
        line->setFocus();
        line->selectAll();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &box, &QDialog::reject);
    line->setFocus();
    line->selectAll();
    box.exec();
}

void OpenAddress(QWidget *owner, const QString &address)
{
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        // Qt looks further: $BROWSER and the desktop's own tools.
        if (!QDesktopServices::openUrl(QUrl(address)))
            ShowUnopenedAddress(owner, address);
        return;
    }
    // Qt starts xdg-open detached and so never learns that it gave up. A
    // shell in between hands back its status; the opener runs on in the
    // background of that shell, so ending the shell with this program
    // leaves the opener and the browser it started alone.
    auto *process = new QProcess(owner);
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    const QPointer<QWidget> guardedOwner = owner;
    QObject::connect(process, &QProcess::finished, process,
                     [process, clock, guardedOwner, address](int code, QProcess::ExitStatus status) {
                         const bool failed = status == QProcess::NormalExit && code != 0
                                 && clock.elapsed() < kVerdictWithinMs;
                         process->deleteLater();
                         if (failed && guardedOwner)
                             ShowUnopenedAddress(guardedOwner, address);
                     });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, guardedOwner, address](QProcess::ProcessError error) {
                         if (error != QProcess::FailedToStart)
                             return;
                         process->deleteLater();
                         if (guardedOwner)
                             ShowUnopenedAddress(guardedOwner, address);
                     });
    process->start(QStringLiteral("/bin/sh"),
                   {QStringLiteral("-c"), QStringLiteral("\"$0\" \"$1\" & wait $!"), opener, address});
}

} // namespace velloran
