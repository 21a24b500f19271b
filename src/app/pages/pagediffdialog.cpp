#include "pagediffdialog.h"

#include "appsettings.h"

#include "pixelfonts.h"
#include "returnkey.h"
#include "surfacecolours.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFontDatabase>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

namespace {

const char kKeepBackupKey[] = "page/keepBackup";

// Dark text on pale grounds: the marks carry the meaning, the colours only
// help the eye find them.
const QColor kRemovedGround(0xff, 0xe0, 0xe0);
const QColor kAddedGround(0xdc, 0xf5, 0xdc);
const QColor kRemovedText(0x80, 0x00, 0x00);
const QColor kAddedText(0x00, 0x50, 0x00);
// Marks no line of the page: its text is kept back.
constexpr int kSkippedRole = Qt::UserRole + 1;

QSettings settings()
{
    return velloran::AppSettings();
}

// The "lines left out" marker is kept back from the text, two parts the
// text's colour to one of the ground, whatever the scheme; where that falls
// short of reading it goes as far towards the text as it must.
QColor skippedTextOn(const QPalette &palette)
{
    const QColor text = palette.color(QPalette::Text), ground = palette.color(QPalette::Base);
    const QColor kept = QColor::fromRgbF(float((2 * text.redF() + ground.redF()) / 3),
                                         float((2 * text.greenF() + ground.greenF()) / 3),
                                         float((2 * text.blueF() + ground.blueF()) / 3));
    return velloran::ReadableColour(kept, ground);
}

QString number(std::size_t line)
{
    return line ? QString::number(qulonglong(line)) : QString();
}

} // namespace

PageDiffDialog::PageDiffDialog(const QString &target, const std::vector<velloran::TDiffLine> &lines, bool toFile,
                               QWidget *parent, const QString &note)
    : QDialog(parent)
    , m_lines(new QListWidget(this))
{
    setWindowTitle(toFile ? QStringLiteral("Save to page") : QStringLiteral("Copy the page"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    auto *intro = new QLabel(this);
    intro->setTextFormat(Qt::PlainText);
    intro->setWordWrap(true);
    intro->setText(
        toFile ? QStringLiteral("These lines of %1 change (- old, + new); nothing else in the file does:").arg(target)
               : QStringLiteral("These lines of the page change (- old, + new); the new page goes to "
                                "the clipboard:"));
    auto *linesLabel = new QLabel(QStringLiteral("&Changes:"), this);
    linesLabel->setBuddy(m_lines);

    m_lines->setAccessibleName(QStringLiteral("Changes to the page's head"));
    m_lines->setSelectionMode(QAbstractItemView::SingleSelection);
    m_lines->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Lines differ in length: the view scrolls as far as the longest one
    // (with sizes taken from the first line alone, a long description was
    // cut off at the window's edge), and each shows whole on hover.
    m_lines->setUniformItemSizes(false);
    m_lines->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_lines->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(12);
    m_lines->setFont(mono);
    for (const velloran::TDiffLine &line : lines) {
        const QString text = QString::fromStdString(line.text);
        QString mark, spoken;
        auto *item = new QListWidgetItem;
        switch (line.mark) {
        case velloran::DiffMark::Removed:
            mark = QStringLiteral("-");
            spoken = QStringLiteral("Old line %1, removed: %2").arg(number(line.oldLine), text);
            item->setBackground(kRemovedGround);
            item->setForeground(kRemovedText);
            break;
        case velloran::DiffMark::Added:
            mark = QStringLiteral("+");
            spoken = QStringLiteral("New line %1, added: %2").arg(number(line.newLine), text);
            item->setBackground(kAddedGround);
            item->setForeground(kAddedText);
            break;
        case velloran::DiffMark::Same:
            mark = QStringLiteral(" ");
            spoken = QStringLiteral("Line %1, unchanged: %2").arg(number(line.oldLine), text);
            break;
        case velloran::DiffMark::Skipped:
            spoken = QStringLiteral("Unchanged lines left out");
            item->setData(kSkippedRole, true);
            break;
        }
        if (line.mark == velloran::DiffMark::Skipped) {
            item->setText(QStringLiteral("      …"));
        } else {
            const std::size_t at = line.mark == velloran::DiffMark::Added ? line.newLine : line.oldLine;
            item->setText(QStringLiteral("%1 %2 %3").arg(number(at), 5).arg(mark, text));
        }
        item->setData(Qt::AccessibleTextRole, spoken);
        if (line.mark != velloran::DiffMark::Skipped)
            item->setToolTip(QStringLiteral("<p style=\"white-space:pre-wrap\">%1</p>").arg(text.toHtmlEscaped()));
        m_lines->addItem(item);
    }
    // The keyboard starts at the first change; nothing is selected, so
    // that its colour shows.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].mark == velloran::DiffMark::Removed || lines[i].mark == velloran::DiffMark::Added) {
            m_lines->setCurrentRow(int(i), QItemSelectionModel::NoUpdate);
            break;
        }
    }

    auto *buttons = new QDialogButtonBox(this);
    m_confirm = buttons->addButton(toFile ? QStringLiteral("&Save") : QStringLiteral("Co&py to clipboard"),
                                   QDialogButtonBox::AcceptRole);
    QPushButton *cancel = buttons->addButton(QDialogButtonBox::Cancel);
    for (QPushButton *button : {m_confirm, cancel}) {
        button->setAutoDefault(false);
        // No pictures on buttons, as in the program's message boxes.
        button->setIcon(QIcon());
    }
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    if (!note.isEmpty()) {
        auto *noteLabel = new QLabel(note, this);
        noteLabel->setObjectName(QStringLiteral("savenote"));
        noteLabel->setTextFormat(Qt::PlainText);
        noteLabel->setWordWrap(true);
        layout->addWidget(noteLabel);
    }
    layout->addWidget(linesLabel);
    layout->addWidget(m_lines, 1);
    if (toFile) {
        m_keepBackup = new QCheckBox(QStringLiteral(
                                         "&Keep a backup copy (the old page beside it, its name ending in ~)"),
                                     this);
        m_keepBackup->setChecked(settings().value(QLatin1String(kKeepBackupKey), true).toBool());
        connect(m_keepBackup, &QCheckBox::toggled, this, &PageDiffDialog::remember);
        layout->addWidget(m_keepBackup);
    }
    layout->addWidget(buttons);

    velloran::UsePixelFontSizes(this);
    velloran::PressFocusedButtonOnReturn(this);
    colourSkippedLines();
    m_lines->setFocus();
    resize(640, 360);
}

void PageDiffDialog::colourSkippedLines()
{
    // The list takes the dialog's palette, which is the new one first.
    const QColor colour = skippedTextOn(palette());
    for (int i = 0; i < m_lines->count(); ++i) {
        if (m_lines->item(i)->data(kSkippedRole).toBool())
            m_lines->item(i)->setForeground(colour);
    }
}

void PageDiffDialog::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // The scheme changed while the dialog is open.
    if (event->type() == QEvent::PaletteChange)
        colourSkippedLines();
}

bool PageDiffDialog::keepBackup() const
{
    return m_keepBackup && m_keepBackup->isChecked();
}

void PageDiffDialog::remember()
{
    settings().setValue(QLatin1String(kKeepBackupKey), m_keepBackup->isChecked());
}

QStringList PageDiffDialog::shownLines() const
{
    QStringList out;
    for (int i = 0; i < m_lines->count(); ++i)
        out.append(m_lines->item(i)->text());
    return out;
}

QStringList PageDiffDialog::spokenLines() const
{
    QStringList out;
    for (int i = 0; i < m_lines->count(); ++i)
        out.append(m_lines->item(i)->data(Qt::AccessibleTextRole).toString());
    return out;
}
