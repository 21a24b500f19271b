#pragma once

#include "advice.h"

#include <QAbstractScrollArea>
#include <QPixmap>
#include <QStaticText>
#include <QVector>

#include <vector>

class QAccessibleInterface;

// The companion's findings, one a row: level, sentence, what it concerns and
// its source address. Drawn by itself from texts laid out once per change,
// so a repaint costs a tenth of what an item view's would. The arrow, page,
// Home and End keys move the current row; Return, Enter or a double click
// activate it; a click on a source address asks for it to be opened.
// Screen readers see a list with an item per finding, named by its level and
// sentence and described by its place and source, whose press action goes
// to the place; the item holds its source as a link that opens.
class AdviceList : public QAbstractScrollArea
{
    Q_OBJECT

public:
    enum Column { LevelColumn, FindingColumn, PlaceColumn, SourceColumn, ColumnCount };

    explicit AdviceList(QWidget *parent = nullptr);
    ~AdviceList() override;

    // What screen readers are told of a list: a table of findings. Given to
    // InstallAccessibility() at start-up.
    static QAccessibleInterface *accessibleFactory(const QString &className, QObject *object);

    // Keeps the current row's position, as far as the new list reaches.
    void setAdvice(const std::vector<velloran::TAdvice> &advice);
    int count() const { return int(m_rows.size()); }
    int currentRow() const { return m_current; }
    void setCurrentRow(int row);
    // The full text of a cell, as a screen reader or a test reads it.
    QString text(int row, Column column) const;
    // Where a row and a cell lie in the viewport.
    QRect rowRect(int row) const;
    QRect cellRect(int row, Column column) const;
    int rowAt(const QPoint &viewportPoint) const;
    // What stands for a row and its source towards screen readers.
    QObject *rowObject(int row) const;
    int rowOf(const QObject *rowObject) const;

    QSize sizeHint() const override;

signals:
    void currentRowChanged(int row);
    void activated(int row);
    void sourceClicked(int row);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Row
    {
        bool warning;
        QString cells[ColumnCount];
        QStaticText shown[ColumnCount]; // elided to the column's width
    };

    int rowHeight() const;
    int columnLeft(Column column) const;
    int columnWidth(Column column) const;
    void layOutTexts();
    void updateScrollBar();
    void ensureVisible(int row);
    void describeCurrent();
    void tellCurrent();

    std::vector<Row> m_rows;
    int m_current = -1;
    std::vector<QObject *> m_rowObjects; // a child each: the source link
    QStaticText m_headings[ColumnCount];
    QPixmap m_warningIcon;
    QPixmap m_noteIcon;
};
