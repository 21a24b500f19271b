#include "messagebox.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QScreen>

namespace velloran {

QString BreakPathText(const QString &text, const QFont &font, int maxWidth)
{
    const QFontMetrics metrics(font);
    if (metrics.horizontalAdvance(text) <= maxWidth)
        return text;
    // Pieces end just after each "/"; a piece wider than a line stays whole.
    QStringList lines;
    QString line;
    int start = 0;
    while (start < text.size()) {
        int end = text.indexOf(QLatin1Char('/'), start);
        end = end < 0 ? text.size() : end + 1;
        const QString piece = text.mid(start, end - start);
        if (!line.isEmpty() && metrics.horizontalAdvance(line + piece) > maxWidth) {
            lines.append(line);
            line.clear();
        }
        line += piece;
        start = end;
    }
    lines.append(line);
    return lines.join(QLatin1Char('\n'));
}

void ShowMessageBox(QWidget *owner, QMessageBox::Icon icon, const QString &title, const QString &text)
{
    QMessageBox box(icon, title, QString(), QMessageBox::Ok, owner);
    if (owner)
        box.setFont(owner->font());
    // A file name may hold "<": the text is never taken for markup.
    box.setTextFormat(Qt::PlainText);
    // Qt wraps a message box's text wider than half the screen (at most 500
    // pixels) anywhere, inside a folder name too; lines kept within that,
    // less the icon and margins, are never wrapped again.
    const QScreen *screen = owner ? owner->screen() : box.screen();
    const int screenWidth = screen ? screen->availableGeometry().width() : 1024;
    const int maxWidth = qMax(200, qMin(screenWidth / 2, 500) - 100);
    box.setText(BreakPathText(text, box.font(), maxWidth));
    for (QAbstractButton *button : box.buttons())
        button->setIcon(QIcon());
    box.exec();
}

} // namespace velloran
