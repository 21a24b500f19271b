#include "messagebox.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QRegularExpression>
#include <QScreen>
#include <QTextBoundaryFinder>

namespace velloran {

namespace {

// How many characters of the text, whole clusters only, fit in maxWidth;
// at least one cluster, so that every line takes something.
int fittingLength(const QString &text, const QFontMetrics &metrics, int maxWidth)
{
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
    QVector<int> ends;
    while (clusters.toNextBoundary() > 0)
        ends.append(clusters.position());
    int low = 0, high = ends.size() - 1;
    // The last cluster end that still fits; the first when none does.
    while (low < high) {
        const int middle = (low + high + 1) / 2;
        if (metrics.horizontalAdvance(text.left(ends[middle])) <= maxWidth)
            low = middle;
        else
            high = middle - 1;
    }
    return ends.isEmpty() ? text.size() : ends[low];
}

QString breakLine(const QString &text, const QFontMetrics &metrics, int maxWidth)
{
    if (metrics.horizontalAdvance(text) <= maxWidth)
        return text;
    // Pieces end just after each "/" or space, so that a path breaks between
    // its folders and the sentence around it between its words; only a piece
    // wider than a line is cut, where the line is full.
    static const QRegularExpression pieceEnd(QStringLiteral("[/ ]"));
    QStringList lines;
    QString line;
    int start = 0;
    while (start < text.size()) {
        int end = text.indexOf(pieceEnd, start);
        end = end < 0 ? text.size() : end + 1;
        QString piece = text.mid(start, end - start);
        start = end;
        if (!line.isEmpty() && metrics.horizontalAdvance(line + piece) > maxWidth) {
            lines.append(line);
            line.clear();
        }
        while (line.isEmpty() && metrics.horizontalAdvance(piece) > maxWidth) {
            const int cut = fittingLength(piece, metrics, maxWidth);
            lines.append(piece.left(cut));
            piece.remove(0, cut);
        }
        line += piece;
    }
    if (!line.isEmpty())
        lines.append(line);
    return lines.join(QLatin1Char('\n'));
}

} // namespace

QString BreakPathText(const QString &text, const QFont &font, int maxWidth)
{
    const QFontMetrics metrics(font);
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &line : lines)
        line = breakLine(line, metrics, maxWidth);
    return lines.join(QLatin1Char('\n'));
}

namespace {

QMessageBox::StandardButton runMessageBox(QWidget *owner, QMessageBox::Icon icon, const QString &title,
                                          const QString &text, QMessageBox::StandardButtons buttons,
                                          QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, title, QString(), buttons, owner);
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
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
    const auto answer = box.standardButton(box.clickedButton());
    // Without a window manager nobody hands the keyboard back to the owner
    // when the box goes; with one this changes nothing.
    if (owner && owner->isVisible())
        owner->window()->activateWindow();
    return answer;
}

} // namespace

void ShowMessageBox(QWidget *owner, QMessageBox::Icon icon, const QString &title, const QString &text)
{
    runMessageBox(owner, icon, title, text, QMessageBox::Ok, QMessageBox::NoButton);
}

QMessageBox::StandardButton AskMessageBox(QWidget *owner, QMessageBox::Icon icon, const QString &title,
                                          const QString &text, QMessageBox::StandardButtons buttons,
                                          QMessageBox::StandardButton defaultButton)
{
    return runMessageBox(owner, icon, title, text, buttons, defaultButton);
}

} // namespace velloran
