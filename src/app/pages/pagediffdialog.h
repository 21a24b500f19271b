#pragma once

#include "pagediff.h"

#include <QDialog>

#include <vector>

class QCheckBox;
class QListWidget;
class QPushButton;

// The change a save would make to a page's head, line by line, old lines
// marked "-" and new ones "+", before anything is written. Accepting it is
// the user's confirmation. For a file it offers to keep a backup copy, a
// choice remembered from one save to the next.
class PageDiffDialog : public QDialog
{
    Q_OBJECT

public:
    // `toFile` false: the page came from the clipboard and goes back there.
    // `note`, when not empty, says how the values are written (as
    // character references, where the page's encoding is only guessed).
    PageDiffDialog(const QString &target, const std::vector<velloran::TDiffLine> &lines, bool toFile,
                   QWidget *parent = nullptr, const QString &note = QString());

    bool keepBackup() const;
    // The lines as shown and as screen readers hear them.
    QStringList shownLines() const;
    QStringList spokenLines() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    void remember();
    void colourSkippedLines();

    QListWidget *m_lines;
    QCheckBox *m_keepBackup = nullptr;
    QPushButton *m_confirm;
};
