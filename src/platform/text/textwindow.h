#pragma once

#include "textboundaries.h"

#include <QFont>
#include <QString>
#include <QTextLayout>

// The window a single-line text box shows onto its text: which stretch of it
// is laid out, and how far that stretch is scrolled. QLineEdit lays out its
// whole text on every change, which with a megabyte costs a fifth of a second
// per keystroke; here only what fills the view is laid out, from a start that
// moves with the cursor. Texts up to a few thousand characters are laid out
// whole, so that right-to-left runs sit exactly where they belong.
//
// It is a cache: the layout and the scroll state are worked out when first
// asked for after a change, which is why the box keeps it mutable.
class TextWindow
{
public:
    // The text belongs to the box and must outlive the window.
    explicit TextWindow(const QString &text);

    // What the layout depends on besides the text: the box's font, the width
    // of its view in pixels and its own direction. A change is laid out anew.
    void setFrame(const QFont &font, int width, Qt::LayoutDirection boxDirection);
    // The cursor the view follows, and the text being composed there.
    void setCursor(int cursor);
    void setPreedit(const QString &preedit, int preeditCursor);
    const QString &preedit() const { return m_preedit; }
    int preeditCursor() const { return m_preeditCursor; }

    // A new text: shown from its start.
    void reset();
    // [from, from + removed) became `inserted` characters; the view keeps
    // showing the same characters where it can.
    void textReplaced(int from, int removed, int inserted);
    // Something the layout depends on changed (the style, say).
    void invalidate();

    // As in QLineEdit, the text's first strong character sets the direction;
    // stretches of a long text keep the box's own, as their start moves.
    Qt::LayoutDirection paragraphDirection() const;

    // Brings the layout and the scroll state up to date; the calls below
    // expect it.
    void prepare();
    const QTextLayout &layout() const { return m_layout; }
    int layoutStart() const { return m_layoutStart; }
    int layoutEnd() const { return m_layoutEnd; }
    // How far the stretch's start lies left of the view's left edge.
    qreal scroll() const { return m_scroll; }
    bool holds(int position) const { return position >= m_layoutStart && position <= m_layoutEnd; }
    // The index in the layout's text that a held position is drawn at (the
    // layout may leave characters out; the text being composed not counted).
    int layoutIndex(int position) const { return m_shown.toShown(position - m_layoutStart); }
    // Whether the text being composed sits in the laid-out stretch.
    bool preeditShown() const;
    // Where a position is drawn in the stretch; the cursor's own position
    // lies inside the text being composed.
    qreal xOf(int position) const;
    // The position nearest to a distance from the view's left edge.
    int positionAt(qreal x) const;
    // The first and one past the last position at least partly in a view of
    // `width` pixels.
    int firstVisiblePosition() const;
    int lastVisiblePosition(int width) const;

private:
    // Lays out the text from m_windowStart far enough to fill the view.
    void ensureLayout();
    void layoutStretch(int start, int end);
    // Scrolls so that the cursor is in view and no space is wasted after the
    // end of the text; only the scroll state changes.
    void scrollToCursor();
    // Places the view so that `position` sits at the right edge.
    void anchorRight(int position);

    const QString &m_text;
    QFont m_font;
    int m_width = 0;
    Qt::LayoutDirection m_boxDirection = Qt::LeftToRight;
    int m_cursor = 0;
    QString m_preedit;
    int m_preeditCursor = 0;

    // The laid-out stretch is [m_layoutStart, m_layoutEnd); m_windowStart is
    // where the next layout starts.
    int m_windowStart = 0;
    qreal m_scroll = 0;
    bool m_scrollStale = true;
    QTextLayout m_layout;
    // The stretch as laid out, which may leave marks out.
    velloran::TextBoundaries::ShownStretch m_shown;
    int m_layoutStart = 0;
    int m_layoutEnd = 0;
    bool m_layoutValid = false;
};
