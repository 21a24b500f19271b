#include "clipboard.h"

#include "messagebox.h"
#include "outputarea.h"

#include <QClipboard>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>

namespace velloran {

namespace {
// Long enough for another client to answer the loss of the clipboard, short
// enough to pass unnoticed before the confirmation.
constexpr int kSettleMilliseconds = 100;
} // namespace

bool PlaceOnClipboard(const QString &text, ClipboardCheck check)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->setText(text);
    // Reading back asks the window system who holds the clipboard now, and
    // what it holds; our own ownership flag would claim success where the
    // server refused us. Another client that took over with the very same
    // text (a clipboard manager) counts as success.
    if (clipboard->text() != text)
        return false;
    if (check == ClipboardCheck::AtOnce)
        return true;
    // A client that will not let go takes the clipboard back as soon as it
    // learns of its loss, a moment after we took it: wait that moment, or
    // until the clipboard changes hands, and look again.
    QEventLoop settle;
    QTimer::singleShot(kSettleMilliseconds, &settle, &QEventLoop::quit);
    QObject::connect(clipboard, &QClipboard::changed, &settle, [&settle](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard)
            settle.quit();
    });
    settle.exec(QEventLoop::ExcludeUserInputEvents);
    return clipboard->text() == text;
}

void ShowClipboardFailure(QWidget *owner, const QString &what)
{
    ShowMessageBox(owner, QMessageBox::Warning, QStringLiteral("Not copied"),
                   QStringLiteral("%1 could not be placed on the clipboard, which still holds what it held "
                                  "before. Another program may be keeping hold of the clipboard: close or "
                                  "pause it (a clipboard tool, say) and copy again.")
                       .arg(what));
}

bool CopyAndConfirm(QWidget *owner, const QString &text, const QString &what)
{
    if (!PlaceOnClipboard(text)) {
        ShowClipboardFailure(owner, what);
        return false;
    }
    ShowMessageBox(owner, QMessageBox::NoIcon, QStringLiteral("Success"), QStringLiteral("Copied to the clipboard"));
    return true;
}

namespace {

class CopyWatch : public QObject
{
public:
    CopyWatch(OutputArea *area, const QString &what)
        : QObject(area)
        , m_area(area)
        , m_what(what)
    {
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress || !static_cast<QKeyEvent *>(event)->matches(QKeySequence::Copy))
            return false;
        // Copied once the key has been handled, so that a failure box does
        // not open in the middle of a key press. Read back at once only: the
        // text area's copy is the standard one, quick and silent when it works.
        if (m_area->hasSelection()) {
            QPointer<OutputArea> area(m_area);
            const QString text = m_area->selectedText();
            const QString what = m_what;
            QTimer::singleShot(0, m_area, [area, text, what] {
                if (area && !PlaceOnClipboard(text, ClipboardCheck::AtOnce))
                    ShowClipboardFailure(area->window(), what);
            });
        }
        return true;
    }

private:
    OutputArea *m_area;
    QString m_what;
};

} // namespace

void ReportFailedCopies(OutputArea *area, const QString &what)
{
    area->installEventFilter(new CopyWatch(area, what));
}

} // namespace velloran
