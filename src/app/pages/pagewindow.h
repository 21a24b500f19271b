#pragma once

#include "pagereader.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;

// What was read of an opened page that the editors do not show: where it
// came from, its encoding and what decided it, the notes on duplicated
// tags, and what the head holds that no field takes, kept as it is. The
// encoding can be chosen here; the window only asks for it with
// encodingChosen() and shows what it is given with setPage().
class PageWindow : public QDialog
{
    Q_OBJECT

public:
    explicit PageWindow(QWidget *parent = nullptr);

    // `source` names the file, or says the page came from the clipboard;
    // `encodingChoice` is false where the page is text already.
    void setPage(const QString &source, const velloran::TPageRead &read, bool encodingChoice);

    // The texts shown, for what screen readers and tests read.
    QString sourceText() const;
    QString encodingText() const;
    QStringList duplicateNotes() const;
    QStringList keptItems() const;

signals:
    // The user asked to read the page again in this encoding.
    void encodingChosen(velloran::PageEncoding encoding);

protected:
    void hideEvent(QHideEvent *event) override;

private:
    void readAgainClick();

    QLabel *m_source;
    QLabel *m_encoding;
    QComboBox *m_encodingChoice;
    QPushButton *m_readAgain;
    QListWidget *m_duplicates;
    QListWidget *m_kept;
};
