#pragma once

#include "textboundaries.h"

#include <QFrame>
#include <QHash>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

class QTextLine;

// A read-only, bordered text area without scroll bars whose lines wrap at its
// width on screen only. It lays out just the rows in view, so a line of a
// megabyte costs no more to show than a short one; each row is laid out as
// the text box lays out its text, so both draw and hit the same pixels. The
// text can be selected with the mouse or Ctrl+A and copied with Ctrl+C, every
// line ending in CR LF as in the block it shows; the selection is drawn only
// while the area has the focus. The wheel and the arrow and page keys move
// through it a row or a page at a time, Ctrl+Home and Ctrl+End to its top
// and its end.
class OutputArea : public QFrame
{
    Q_OBJECT

public:
    explicit OutputArea(QWidget *parent = nullptr);

    // Replaces the content: scrolled to the top, nothing selected.
    void setLines(const QStringList &lines);
    void setLines(const std::vector<std::string> &utf8Lines);
    const QStringList &lines() const { return m_lines; }
    // The lines joined by line feeds.
    QString toPlainText() const;

    void clear() { setLines(QStringList()); }
    void selectAll();
    bool hasSelection() const { return m_anchor != m_cursor; }
    QString selectedText() const;
    void copy() const;
    // The selection as offsets into toPlainText(), start <= end; equal when
    // nothing is selected. Screen readers read and set it this way.
    void selectionOffsets(int *start, int *end) const;
    void selectOffsets(int start, int end);

    // The first line and the offset in it at the top of the view.
    int topLine() const { return m_top.line; }
    int topOffset() const { return m_top.offset; }
    // Moves the view by whole rows; returns false at either end.
    bool scrollRows(int rows);
    // Shows the last rows, the end of the text at the bottom of the view.
    void scrollToEnd();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Position
    {
        int line = 0;
        int offset = 0;
        bool operator==(const Position &o) const { return line == o.line && offset == o.offset; }
        bool operator!=(const Position &o) const { return !(*this == o); }
        bool operator<(const Position &o) const { return line < o.line || (line == o.line && offset < o.offset); }
    };
    struct Row
    {
        int line;
        int start;
        int end; // one past the last character shown in the row
    };

    // Where the row starting at `start` of `line` ends, wrapping at the width.
    int rowEnd(int line, int start) const;
    // The same, worked out anew rather than remembered.
    int measureRow(int line, int start, int width) const;
    struct RowLayout;
    // A row as drawn; rows of a view are laid out once.
    std::shared_ptr<const RowLayout> rowLayout(const Row &row) const;
    void rememberLayout(quint64 key, const std::shared_ptr<const RowLayout> &laid) const;
    void forgetRows();
    // Where a row ends whose stretch [start, stretchEnd) did not fit: `row`
    // is what fitted of it.
    int wrapPoint(const QString &text, int start, int stretchEnd, const velloran::TextBoundaries::ShownStretch &shown,
                  const QTextLine &row) const;
    // The rows from the top of the view, as many as fill it (plus one when asked).
    QVector<Row> visibleRows(int extra = 0) const;
    Position positionAt(const QPoint &point) const;
    int textWidth() const;
    int rowHeight() const;

    QStringList m_lines;
    Position m_top;
    Position m_anchor;
    Position m_cursor;
    bool m_selecting = false;
    // Row ends by line and start, for the width they were wrapped at.
    mutable QHash<quint64, int> m_rowEnds;
    mutable int m_rowEndsWidth = -1;
    mutable QHash<quint64, std::shared_ptr<const RowLayout>> m_rowLayouts;
};
