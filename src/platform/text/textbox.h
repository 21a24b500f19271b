#pragma once

#include "texteditmodel.h"
#include "textwindow.h"

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QWidget>

class QMimeData;

// A single-line text box that lays out only the stretch of its text in view.
// QLineEdit shapes its whole text again on every change, which with a
// megabyte in it takes a fifth of a second per keystroke; here a keystroke
// costs the same whatever the length. It edits like any line edit: typing,
// selection with keys and mouse, word moves, clipboard and X11 selection,
// drops, undo and redo, input methods, a context menu, screen readers.
// It holds one line whatever puts text in (typing, pasting, dropping, input
// methods, setText): each CR LF, CR or LF becomes a space. Other control
// characters and separators are kept in the text and shown as spaces.
//
// What it edits lives in a TextEditModel; the box adds the view, the mouse,
// the clipboard, drops, input methods and screen readers.
class TextBox : public QWidget, private velloran::TextEditModel::Listener
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged USER true)
    Q_PROPERTY(int cursorPosition READ cursorPosition WRITE setCursorPosition)
    Q_PROPERTY(QString selectedText READ selectedText)
    Q_PROPERTY(bool undoAvailable READ isUndoAvailable)
    Q_PROPERTY(bool redoAvailable READ isRedoAvailable)

public:
    explicit TextBox(QWidget *parent = nullptr);
    ~TextBox() override;

    const QString &text() const { return m_model.text(); }
    // Replaces the whole text as a program would: no undo step, history
    // cleared, the cursor at the end. CR and LF become spaces here too.
    void setText(const QString &text);

    int cursorPosition() const { return m_model.cursor(); }
    void setCursorPosition(int position);
    // As QLineEdit: the cursor ends at start + length (length may be negative).
    void setSelection(int start, int length);
    bool hasSelectedText() const { return m_model.hasSelectedText(); }
    QString selectedText() const;
    // The first selected position, or -1 when nothing is selected.
    int selectionStart() const;
    int selectionEnd() const;
    void deselect();

    // Moves by whole characters; backwards for a negative count.
    void cursorForward(bool mark, int steps = 1);
    void cursorWordForward(bool mark);
    void cursorWordBackward(bool mark);
    void home(bool mark);
    void end(bool mark);

    // As the user's typing would: replaces the selection, one undo step.
    void insert(const QString &text);
    void backspace();
    void del();

    bool isUndoAvailable() const { return m_model.isUndoAvailable(); }
    bool isRedoAvailable() const { return m_model.isRedoAvailable(); }

    // The text position under a point in the box's coordinates, and the
    // rectangle of the cursor at a position (empty when it is out of view).
    int positionAt(const QPoint &point) const;
    QRect cursorRect(int position) const;
    QRect cursorRect() const { return cursorRect(m_model.cursor()); }
    // The first and one past the last position at least partly in view.
    int firstVisiblePosition() const;
    int lastVisiblePosition() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

public slots:
    void selectAll();
    void undo();
    void redo();
    void cut();
    void copy() const;
    void paste();

signals:
    void textChanged(const QString &text);
    // Only for changes the user made, not for setText().
    void textEdited(const QString &text);
    void cursorPositionChanged(int oldPosition, int newPosition);
    void selectionChanged();
    void returnPressed();
    void editingFinished();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // What the model reports: the view, the screen reader and the signals
    // follow every change.
    void textAboutToBeReplaced(int from, int removed, const QString &inserted) override;
    void textReplaced(int from, int removed, int inserted) override;
    void textReset(const QString &old) override;
    void cursorSet(int oldCursor, int oldAnchor) override;

    // Emits the change signals when an edit changed the text.
    void edited(bool changed);

    Qt::LayoutDirection paragraphDirection() const;
    QRect lineRect() const;
    int viewWidth() const;
    // Hands the window what it lays out with; a change there is laid out anew.
    void syncWindow() const;
    // The window, laid out and scrolled to follow the cursor.
    TextWindow &view() const;

    void restartBlink();
    void stopBlink();
    void updateSelectionClipboard() const;
    bool canInsertFrom(const QMimeData *data) const;

    velloran::TextEditModel m_model;
    // Worked out when drawn or asked about, hence mutable.
    mutable TextWindow m_window;

    QBasicTimer m_blink;
    bool m_cursorOn = false;
    bool m_selecting = false;
    bool m_selectingWords = false;
    int m_wordAnchorStart = 0;
    int m_wordAnchorEnd = 0;
    QElapsedTimer m_sinceDoubleClick;
    QPoint m_doubleClickPoint;
    int m_dropPosition = -1;
};
