/*
 * A one-line text input widget that leaves its text, cursor and undo history to m_model, and the
 * measuring and scrolling of what is drawn to m_window. Keys, input methods, mouse, clipboard and
 * drops become calls on the model, which reports back through the listener functions, and these
 * keep the window, accessibility clients and cursor signals in step. Edits made here end in
 * edited(), which emits the text signals. Painting and hit testing go through view(), which gives
 * the window the current font, width and direction before it lays anything out.
 */
#include "textbox.h"

#include "textboundaries.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QStyle>
#include <QStyleHints>
#include <QStyleOptionFrame>

#include <algorithm>
#include <cmath>

namespace Boundaries = velloran::TextBoundaries;
using Command = velloran::TextEditModel::Command;

namespace {

// The gaps QLineEdit leaves between its frame and its text.
constexpr int kHorizontalMargin = 2;
constexpr int kVerticalMargin = 1;
// What an input method sees of the text on either side of the cursor.
constexpr int kSurrounding = 1024;

// Takes qsizetype so that, where that is 64 bits wide, a cursor plus an input method's offset
// cannot overflow before it is clamped and narrowed. With low 0 and high 40, a sum of -15 gives 0.
// `low` must not exceed `high`, as std::clamp requires.
int clampTo(qsizetype value, qsizetype low, qsizetype high)
{
    return int(std::clamp(value, low, high));
}

} // namespace

// m_window is built from m_model.text(), so m_model has to be declared before it in the class:
// members are initialised in the order of their declaration.
TextBox::TextBox(QWidget *parent)
    : QWidget(parent)
    , m_window(m_model.text())
{
    m_model.setListener(this);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    // Lets Qt merge waiting key events when typing outruns the box, so the text of one event may
    // hold several characters; keyPressEvent() passes it on whole.
    setAttribute(Qt::WA_KeyCompression);
    setAttribute(Qt::WA_MacShowFocusRect);
    setBackgroundRole(QPalette::Base);
    setCursor(Qt::IBeamCursor);
    setAcceptDrops(true);
    setSizePolicy(QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed, QSizePolicy::LineEdit));
}

TextBox::~TextBox()
{
    // Runs while all members still exist, so the model holds no pointer to the box once the box is
    // being taken apart.
    m_model.setListener(nullptr);
}

// --- text and history -------------------------------------------------------

void TextBox::setText(const QString &text)
{
    // Does not go through edited(): a text set this way emits textChanged but not textEdited, and
    // emits nothing when the model reports no change.
    if (m_model.setText(text))
        emit textChanged(m_model.text());
}

void TextBox::insert(const QString &text)
{
    edited(m_model.insert(text));
}

void TextBox::backspace()
{
    edited(m_model.backspace());
}

void TextBox::del()
{
    edited(m_model.del());
}

void TextBox::undo()
{
    edited(m_model.undo());
}

void TextBox::redo()
{
    edited(m_model.redo());
}

void TextBox::edited(bool changed)
{
    // Callers pass on what the model returned, so an edit that did nothing, such as an undo with
    // an empty history, stays silent.
    if (!changed)
        return;
    // textChanged comes first, and the text is read again for textEdited, so a slot that alters
    // the text in between is reflected in the second signal.
    emit textChanged(m_model.text());
    emit textEdited(m_model.text());
}

void TextBox::textAboutToBeReplaced(int from, int removed, const QString &inserted)
{
    // Leaves before the removed text is copied, so edits cost nothing extra while no assistive
    // tool is listening.
    if (!QAccessible::isActive())
        return;
    // Sent while the box still holds the old text, which a reader may ask for.
    const QString gone = m_model.text().mid(from, removed);
    // The kind of event follows from which side is empty. Removing 3 characters at 2 from "abcdef"
    // with nothing inserted is reported as a removal of "cde" at 2; with "x" inserted it is an
    // update from "cde" to "x".
    if (gone.isEmpty()) {
        QAccessibleTextInsertEvent event(this, from, inserted);
        QAccessible::updateAccessibility(&event);
    } else if (inserted.isEmpty()) {
        QAccessibleTextRemoveEvent event(this, from, gone);
        QAccessible::updateAccessibility(&event);
    } else {
        QAccessibleTextUpdateEvent event(this, from, gone, inserted);
        QAccessible::updateAccessibility(&event);
    }
}

void TextBox::textReplaced(int from, int removed, int inserted)
{
    m_window.textReplaced(from, removed, inserted);
}

void TextBox::textReset(const QString &old)
{
    // Unlike textAboutToBeReplaced(), this runs when the model already holds the new text, which
    // is why the old one has to come as an argument. The change is reported as one update of the
    // whole text from offset 0.
    m_window.reset();
    if (QAccessible::isActive()) {
        QAccessibleTextUpdateEvent event(this, 0, old, m_model.text());
        QAccessible::updateAccessibility(&event);
    }
}

// --- cursor and selection ---------------------------------------------------

void TextBox::cursorSet(int oldCursor, int oldAnchor)
{
    const int cursor = m_model.cursor();
    // The old selection is rebuilt from cursor and anchor, which may be in either order: cursor 3
    // and anchor 7 give 3 and 7. No selection becomes -1 at both ends, and the comparison below
    // relies on selectionStart() and selectionEnd() giving the same for none.
    const int oldStart = oldCursor != oldAnchor ? std::min(oldCursor, oldAnchor) : -1;
    const int oldEnd = oldCursor != oldAnchor ? std::max(oldCursor, oldAnchor) : -1;
    // Window and blink are brought up to date before events and signals go out, since a screen
    // reader or a slot may answer by asking where the cursor is.
    m_window.setCursor(cursor);
    restartBlink();
    update();
    const bool selectionMoved = selectionStart() != oldStart || selectionEnd() != oldEnd;
    if (QAccessible::isActive()) {
        // A selection event carries the cursor position too, so a separate cursor event is sent
        // only when the selection stayed as it was.
        if (selectionMoved) {
            QAccessibleTextSelectionEvent event(this, selectionStart(), selectionEnd());
            event.setCursorPosition(cursor);
            QAccessible::updateAccessibility(&event);
        } else if (oldCursor != cursor) {
            QAccessibleTextCursorEvent event(this, cursor);
            QAccessible::updateAccessibility(&event);
        }
    }
    // The two signals are independent. Extending a selection from 3 to 7 into 3 to 9 emits both,
    // while moving the cursor with nothing selected before or after emits only the first.
    if (oldCursor != cursor)
        emit cursorPositionChanged(oldCursor, cursor);
    if (selectionMoved)
        emit selectionChanged();
}

void TextBox::setCursorPosition(int position)
{
    m_model.moveCursor(position, false);
}

void TextBox::setSelection(int start, int length)
{
    m_model.setSelection(start, length);
}

QString TextBox::selectedText() const
{
    return m_model.selectedText();
}

int TextBox::selectionStart() const
{
    return m_model.selectionStart();
}

int TextBox::selectionEnd() const
{
    return m_model.selectionEnd();
}

void TextBox::deselect()
{
    // Moving the cursor to where it already stands, without marking, drops the selection and
    // leaves the cursor in place.
    m_model.moveCursor(m_model.cursor(), false);
}

void TextBox::selectAll()
{
    m_model.selectAll();
}

void TextBox::cursorForward(bool mark, int steps)
{
    m_model.cursorForward(mark, steps);
}

void TextBox::cursorWordForward(bool mark)
{
    m_model.cursorWordForward(mark);
}

void TextBox::cursorWordBackward(bool mark)
{
    m_model.cursorWordBackward(mark);
}

void TextBox::home(bool mark)
{
    m_model.home(mark);
}

void TextBox::end(bool mark)
{
    m_model.end(mark);
}

// --- layout and scrolling ---------------------------------------------------

static void initFrameOption(const QWidget *widget, QStyleOptionFrame *option)
{
    // Has to come first: initFrom() fills in the rectangle and state that the lines below replace
    // or add to, and pixelMetric() reads the option. Painting, lineRect() and the size hints share
    // this function, so the style measures the same frame it draws.
    option->initFrom(widget);
    option->rect = widget->contentsRect();
    option->lineWidth = widget->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, option, widget);
    option->midLineWidth = 0;
    option->state |= QStyle::State_Sunken;
    option->features = QStyleOptionFrame::None;
}

// The strip the text is drawn in, one font height tall and centred in the style's contents, with
// an odd pixel going above. Contents 20 high at y 3 with a font height of 15 put the line at 3 +
// (20 - 15 + 1) / 2 = 6, leaving 3 pixels above and 2 below.
QRect TextBox::lineRect() const
{
    QStyleOptionFrame option;
    initFrameOption(this, &option);
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    const int height = fontMetrics().height();
    return QRect(contents.x() + kHorizontalMargin, contents.y() + (contents.height() - height + 1) / 2,
                 contents.width() - 2 * kHorizontalMargin, height);
}

int TextBox::viewWidth() const
{
    // One pixel is kept for the cursor at the right edge.
    return std::max(0, lineRect().width() - 1);
}

// Called before each use of the window's geometry instead of when something changes, so a query
// made before a pending resize or font event arrives still works with current values.
void TextBox::syncWindow() const
{
    m_window.setFrame(font(), viewWidth(), layoutDirection());
}

TextWindow &TextBox::view() const
{
    // The order matters: prepare() must see the frame just set. Code that needs positions, scroll
    // or layout takes the window from here; direct use of m_window elsewhere passes changes to it
    // or reads the preedit.
    syncWindow();
    m_window.prepare();
    return m_window;
}

Qt::LayoutDirection TextBox::paragraphDirection() const
{
    // The direction is needed for each key press, so prepare() is left out here.
    syncWindow();
    return m_window.paragraphDirection();
}

int TextBox::positionAt(const QPoint &point) const
{
    const TextWindow &window = view();
    // Only x counts, so a point above or below the line still finds a position. It is passed
    // relative to the left edge of the line, without adding the scroll.
    return window.positionAt(point.x() - lineRect().x());
}

QRect TextBox::cursorRect(int position) const
{
    const TextWindow &window = view();
    // The window lays out only a stretch of the text, and a position outside it has no x to ask
    // for.
    if (!window.holds(position))
        return QRect();
    const QRect line = lineRect();
    // xOf() counts from the start of the layout, so the scroll is taken off. With the line at x 4,
    // a position at 120 and a scroll of 30, the cursor stands at 94 and the rectangle covers 89 to
    // 98, with room around the cursor for repainting.
    const int left = line.x() + qRound(window.xOf(position) - window.scroll());
    if (left < line.left() - 1 || left > line.right() + 1)
        return QRect();
    return QRect(left - 5, line.y(), 10, line.height() + 1);
}

int TextBox::firstVisiblePosition() const
{
    return view().firstVisiblePosition();
}

int TextBox::lastVisiblePosition() const
{
    const TextWindow &window = view();
    return window.lastVisiblePosition(lineRect().width());
}

// --- painting ---------------------------------------------------------------

void TextBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QStyleOptionFrame option;
    initFrameOption(this, &option);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, this);

    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    // Set after the panel is drawn, as the frame lies outside the contents; from here on, scrolled
    // text cannot paint over it.
    painter.setClipRect(contents);
    const TextWindow &window = view();
    const QTextLayout &layout = window.layout();
    const int start = window.layoutStart();
    const int end = window.layoutEnd();
    const QRect line = lineRect();
    const QPointF origin(line.x() - window.scroll(), line.y());
    const QPalette &colours = palette();

    QVector<QTextLayout::FormatRange> formats;
    const bool preediting = window.preeditShown();
    // The selection may reach far beyond what is laid out, so both ends are clamped to it. With a
    // layout of 900 to 1400, a selection of 10 to 5000 is painted from 900 to 1400, and one of 10
    // to 50 collapses to an empty range and is skipped. While text is being composed, its
    // underline is shown instead.
    if (hasSelectedText() && !preediting) {
        const int from = window.layoutIndex(std::clamp(selectionStart(), start, end));
        const int to = window.layoutIndex(std::clamp(selectionEnd(), start, end));
        if (to > from) {
            QTextLayout::FormatRange range;
            range.start = from;
            range.length = to - from;
            range.format.setBackground(colours.brush(QPalette::Highlight));
            range.format.setForeground(colours.brush(QPalette::HighlightedText));
            formats.append(range);
        }
    }
    if (preediting) {
        QTextLayout::FormatRange range;
        // The preedit is in the layout but not in the model, so its range starts at the cursor's
        // index in the layout and takes its length from the preedit itself.
        range.start = window.layoutIndex(m_model.cursor());
        range.length = window.preedit().size();
        range.format.setFontUnderline(true);
        formats.append(range);
    }
    painter.setPen(colours.color(QPalette::Text));
    layout.draw(&painter, origin, formats);

    const int cursorWidth = style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this);
    // The drop mark takes the place of the cursor and needs neither focus nor the blink, as a drag
    // usually comes from elsewhere.
    if (m_dropPosition >= 0 && window.holds(m_dropPosition)) {
        layout.drawCursor(&painter, origin, window.layoutIndex(m_dropPosition), cursorWidth);
    } else if (hasFocus() && m_cursorOn && window.holds(m_model.cursor())) {
        // The cursor's index is where the preedit begins, so the input method's own cursor within
        // it is added.
        const int at = window.layoutIndex(m_model.cursor()) + (preediting ? window.preeditCursor() : 0);
        layout.drawCursor(&painter, origin, at, cursorWidth);
    }
}

void TextBox::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The new width is not passed here; syncWindow() hands it over at the next use.
    m_window.invalidate();
}

void TextBox::changeEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::LayoutDirectionChange:
        m_window.invalidate();
        update();
        break;
    case QEvent::ActivationChange:
        // restartBlink() tests whether the window is active, so it has to run again whenever that
        // changes.
        restartBlink();
        update();
        break;
    default:
        break;
    }
    QWidget::changeEvent(event);
}

QSize TextBox::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    QStyleOptionFrame option;
    initFrameOption(this, &option);
    // Room for 17 letters x on one line, at least 14 pixels high. With an x 7 wide and a font
    // height of 16, the contents are 7 * 17 + 4 = 123 by 16 + 2 = 18, to which the style adds its
    // frame.
    const int height = std::max(metrics.height(), 14) + 2 * kVerticalMargin;
    const int width = metrics.horizontalAdvance(u'x') * 17 + 2 * kHorizontalMargin;
    return style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(width, height), this);
}

QSize TextBox::minimumSizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    QStyleOptionFrame option;
    initFrameOption(this, &option);
    const int height = metrics.height() + 2 * kVerticalMargin;
    // Wide enough for the widest character of the font, and without the floor on the height that
    // sizeHint() has.
    const int width = metrics.maxWidth() + 2 * kHorizontalMargin;
    return style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(width, height), this);
}

// --- cursor blink -----------------------------------------------------------

void TextBox::restartBlink()
{
    // Shown at once and for a full phase after each move, so the cursor does not vanish while it
    // travels. If no timer starts below, this also leaves it steadily on.
    m_cursorOn = true;
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    // The flash time covers a whole cycle of on and off, so the timer gets half: 1000 ms toggles
    // every 500. A time of 0 means no blinking, and 1 would halve to a timer that fires without
    // pause.
    if (hasFocus() && isVisible() && isActiveWindow() && flash >= 2)
        m_blink.start(flash / 2, this);
    else
        m_blink.stop();
}

void TextBox::stopBlink()
{
    m_blink.stop();
    // Leaves the cursor hidden, unlike restartBlink() when it starts no timer.
    m_cursorOn = false;
}

void TextBox::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_blink.timerId()) {
        QWidget::timerEvent(event);
        return;
    }
    m_cursorOn = !m_cursorOn;
    // The rectangle is empty when the cursor is scrolled out of sight, and then nothing is
    // repainted.
    update(cursorRect());
}

// --- keyboard and input methods ---------------------------------------------

bool TextBox::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Editing keys belong to the box, not to shortcuts of the window.
        if (velloran::TextEditModel::isEditingKey(*static_cast<QKeyEvent *>(event))) {
            // An accepted override makes Qt send the key on as a normal key press, which then
            // reaches keyPressEvent().
            event->accept();
            return true;
        }
        break;
    case QEvent::Show:
        // Focus may arrive before the box is visible, when restartBlink() starts no timer.
        restartBlink();
        break;
    case QEvent::Hide:
        stopBlink();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void TextBox::keyPressEvent(QKeyEvent *event)
{
    // Commands return from inside the switch; only keys without one reach the handling of Enter
    // below or are ignored, so that the parent gets them.
    const Command command = velloran::TextEditModel::commandForKey(*event, paragraphDirection());
    switch (command) {
    case Command::None:
        break;
    // The clipboard is the box's to use.
    case Command::Copy:
        copy();
        event->accept();
        return;
    case Command::Cut:
        cut();
        event->accept();
        return;
    case Command::Paste:
        paste();
        event->accept();
        return;
    default:
        edited(m_model.apply(command, event->text()));
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit returnPressed();
        emit editingFinished();
        // Left for the dialog: Enter presses its default button.
        event->ignore();
        return;
    }
    event->ignore();
}

void TextBox::inputMethodEvent(QInputMethodEvent *event)
{
    const int cursor = m_model.cursor();
    const int size = int(m_model.text().size());
    // Taken before the replacement moves the cursor, with the formula inputMethodQuery() uses, so
    // offsets in the event count from the stretch the input method was given. For a cursor at 3000
    // that stretch starts at 1976, and an offset of 1024 means 3000.
    const int surroundingStart = std::max(0, cursor - kSurrounding);
    bool changed = false;
    int from = cursor;
    int to = cursor;
    // A selection is what gets replaced, whatever range the event names. Without one, the range is
    // relative to the cursor: at 10, a start of -3 and a length of 3 give 7 to 10, cut to the text
    // at both ends.
    if (hasSelectedText()) {
        from = selectionStart();
        to = selectionEnd();
    } else if (event->replacementLength() > 0 || event->replacementStart() != 0) {
        from = clampTo(qsizetype(cursor) + event->replacementStart(), 0, size);
        to = clampTo(qsizetype(from) + event->replacementLength(), from, size);
    }
    // Events that carry only attributes must not delete the selection. Starting to compose does:
    // the preedit is not empty, so the selected text is replaced by the empty commit string.
    const bool inputting = !event->commitString().isEmpty() || !event->preeditString().isEmpty()
                           || event->replacementLength() > 0;
    if (inputting && (to > from || !event->commitString().isEmpty()))
        changed = m_model.replace(from, to, event->commitString());

    const QString preedit = event->preeditString();
    // Without a Cursor attribute the cursor stands at the end of the preedit.
    int preeditCursor = preedit.size();
    for (const QInputMethodEvent::Attribute &attribute : event->attributes()) {
        if (attribute.type == QInputMethodEvent::Cursor) {
            preeditCursor = std::clamp(attribute.start, 0, int(preedit.size()));
        } else if (attribute.type == QInputMethodEvent::Selection && preedit.isEmpty()) {
            const int start = clampTo(qsizetype(surroundingStart) + attribute.start, 0, m_model.text().size());
            setSelection(start, attribute.length);
        }
    }
    m_window.setPreedit(preedit, preeditCursor);
    update();
    // Comes last, so slots find the new text together with the new preedit.
    edited(changed);
    event->accept();
}

QVariant TextBox::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // Input methods get a stretch of text around the cursor, not a megabyte.
    const QString &text = m_model.text();
    const int cursor = m_model.cursor();
    const int anchor = m_model.anchor();
    const int start = std::max(0, cursor - kSurrounding);
    const int end = std::min(int(text.size()), cursor + kSurrounding);
    switch (query) {
    case Qt::ImEnabled:
        return isEnabled();
    case Qt::ImCursorRectangle:
        return cursorRect();
    case Qt::ImAnchorRectangle:
        return cursorRect(anchor);
    case Qt::ImFont:
        return font();
    case Qt::ImCursorPosition:
        // Relative to the stretch given as surrounding text: a cursor at 5000 has its stretch
        // start at 3976 and is reported as 1024.
        return cursor - start;
    case Qt::ImSurroundingText:
        return text.mid(start, end - start);
    case Qt::ImCurrentSelection:
        return selectedText();
    case Qt::ImAnchorPosition:
        // The anchor can lie outside the stretch, as after selecting a large text, and is then
        // reported at the nearer edge.
        return std::clamp(anchor, start, end) - start;
    case Qt::ImAbsolutePosition:
        return cursor;
    case Qt::ImTextBeforeCursor:
        return text.mid(start, cursor - start);
    case Qt::ImTextAfterCursor:
        return text.mid(cursor, end - cursor);
    case Qt::ImMaximumTextLength:
        // An invalid value tells the input method that the length has no limit.
        return QVariant();
    case Qt::ImReadOnly:
        return false;
    case Qt::ImHints:
        return int(inputMethodHints());
    default:
        return QWidget::inputMethodQuery(query);
    }
}

// --- clipboard ----------------------------------------------------------------

void TextBox::copy() const
{
    // With nothing selected, the clipboard keeps what it held.
    if (hasSelectedText())
        QGuiApplication::clipboard()->setText(selectedText());
}

void TextBox::cut()
{
    // Without this check del() would still run, though nothing had been copied.
    if (!hasSelectedText())
        return;
    copy();
    del();
}

void TextBox::paste()
{
    edited(m_model.paste(QGuiApplication::clipboard()->text(QClipboard::Clipboard)));
}

void TextBox::updateSelectionClipboard() const
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    // Only some platforms, such as X11, have this second clipboard, which a middle click pastes
    // from.
    if (hasSelectedText() && clipboard->supportsSelection())
        clipboard->setText(selectedText(), QClipboard::Selection);
}

// --- mouse --------------------------------------------------------------------

void TextBox::mousePressEvent(QMouseEvent *event)
{
    const QPoint point = event->position().toPoint();
    if (event->button() == Qt::MiddleButton) {
        QClipboard *clipboard = QGuiApplication::clipboard();
        // Moving the cursor without marking drops the selection, so the text goes in at the click
        // and replaces nothing. Where there is no selection clipboard, the press falls through and
        // is ignored like other buttons.
        if (clipboard->supportsSelection()) {
            const QString text = clipboard->text(QClipboard::Selection);
            m_model.moveCursor(positionAt(point), false);
            if (!text.isEmpty())
                insert(text);
            event->accept();
            return;
        }
    }
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // Qt reports a third click as a plain press, so it is recognised by its closeness in time and
    // place to the last double click.
    const bool tripleClick = m_sinceDoubleClick.isValid()
                             && m_sinceDoubleClick.elapsed() < QGuiApplication::styleHints()->mouseDoubleClickInterval()
                             && (point - m_doubleClickPoint).manhattanLength()
                                    < QGuiApplication::styleHints()->startDragDistance();
    // Cleared on each left press, so one double click leads to at most one triple click.
    m_sinceDoubleClick.invalidate();
    if (tripleClick) {
        selectAll();
        m_selecting = false;
        return;
    }
    const int position = positionAt(point);
    m_model.moveCursor(position, event->modifiers() & Qt::ShiftModifier);
    m_selecting = true;
    m_selectingWords = false;
}

void TextBox::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_selecting || !(event->buttons() & Qt::LeftButton))
        return;
    const QPoint point = event->position().toPoint();
    const QRect line = lineRect();
    const QString &text = m_model.text();
    int position = positionAt(point);
    // Dragging past an edge scrolls a character per move.
    if (point.x() < line.left())
        position = Boundaries::previousGrapheme(text, firstVisiblePosition());
    else if (point.x() > line.right())
        position = Boundaries::nextGrapheme(text, lastVisiblePosition());
    position = std::clamp(position, 0, int(text.size()));
    // The double-clicked word stays selected whichever way the drag goes, because the anchor
    // changes sides. In "one two three" with "two" at 4 to 7, dragging to 1 puts the cursor at 0
    // and the anchor at 7; dragging to 9 puts them at 13 and 4.
    if (m_selectingWords) {
        // After a double click the selection grows by whole words.
        if (position < m_wordAnchorStart)
            m_model.setCursorAndAnchor(Boundaries::wordAt(text, position).first, m_wordAnchorEnd);
        else
            m_model.setCursorAndAnchor(std::max(m_wordAnchorEnd, Boundaries::wordAt(text, position).second),
                                       m_wordAnchorStart);
        return;
    }
    m_model.moveCursor(position, true);
}

void TextBox::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_selecting = false;
        m_selectingWords = false;
        // Done once at the end of a drag, not for each move, as it copies the whole selection.
        updateSelectionClipboard();
    }
}

void TextBox::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    const auto [start, end] = Boundaries::wordAt(m_model.text(), positionAt(point));
    // The cursor goes to the end of the word. Both ends are also kept for mouseMoveEvent(), which
    // extends from them while the button stays down.
    m_model.setCursorAndAnchor(end, start);
    m_wordAnchorStart = start;
    m_wordAnchorEnd = end;
    m_selecting = true;
    m_selectingWords = true;
    m_sinceDoubleClick.start();
    m_doubleClickPoint = point;
    updateSelectionClipboard();
}

void TextBox::contextMenuEvent(QContextMenuEvent *event)
{
    auto *menu = new QMenu(this);
    // popup() returns at once, so the menu has to outlive this function and deletes itself when
    // closed; the box as its parent covers the case that the box goes first.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const auto add = [this, menu](const QString &caption, QKeySequence::StandardKey key, bool enabled,
                                  auto slot) {
        const QString shortcut = QKeySequence(key).toString(QKeySequence::NativeText);
        // Text after a tab is shown in the menu's shortcut column without registering a shortcut,
        // so the keys stay with keyPressEvent(). A key without a name in text, as for Delete
        // below, leaves the caption alone.
        QAction *action = menu->addAction(shortcut.isEmpty() ? caption : caption + u'\t' + shortcut);
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, slot);
    };
    const bool selected = hasSelectedText();
    const QMimeData *clip = QGuiApplication::clipboard()->mimeData();
    add(tr("&Undo"), QKeySequence::Undo, isUndoAvailable(), &TextBox::undo);
    add(tr("&Redo"), QKeySequence::Redo, isRedoAvailable(), &TextBox::redo);
    menu->addSeparator();
    add(tr("Cu&t"), QKeySequence::Cut, selected, &TextBox::cut);
    add(tr("&Copy"), QKeySequence::Copy, selected, &TextBox::copy);
    add(tr("&Paste"), QKeySequence::Paste, clip && clip->hasText(), &TextBox::paste);
    add(tr("Delete"), QKeySequence::UnknownKey, selected, &TextBox::del);
    menu->addSeparator();
    add(tr("Select All"), QKeySequence::SelectAll, !text().isEmpty() && selectedText().size() != text().size(),
        &TextBox::selectAll);
    // Opened from the keyboard, the menu appears at the cursor, or in the middle of the box when
    // the cursor is out of sight.
    const QPoint where = event->reason() == QContextMenuEvent::Mouse
                             ? event->globalPos()
                             : mapToGlobal(cursorRect().isEmpty() ? rect().center() : cursorRect().center());
    menu->popup(where);
}

// --- focus ----------------------------------------------------------------------

void TextBox::focusInEvent(QFocusEvent *event)
{
    const Qt::FocusReason reason = event->reason();
    // Arriving by keyboard selects everything, ready to be typed over, unless a selection was
    // kept. A mouse click is left out, since the press places the cursor itself.
    if ((reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason)
        && !hasSelectedText()) {
        selectAll();
    }
    restartBlink();
    update();
    QWidget::focusInEvent(event);
}

void TextBox::focusOutEvent(QFocusEvent *event)
{
    const Qt::FocusReason reason = event->reason();
    // Comes before the selection is dropped and editingFinished is sent, so that text still being
    // composed can be part of what is reported.
    if (!m_window.preedit().isEmpty())
        QGuiApplication::inputMethod()->commit();
    // The selection survives a popup, or the context menu would have nothing to cut or copy, and
    // also a switch to another window.
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
        deselect();
    m_model.breakUndoMerge();
    stopBlink();
    update();
    // A popup only borrows the focus, so editing goes on; leaving for another window does count as
    // finishing.
    if (reason != Qt::PopupFocusReason)
        emit editingFinished();
    QWidget::focusOutEvent(event);
}

// --- drops ----------------------------------------------------------------------

bool TextBox::canInsertFrom(const QMimeData *data) const
{
    return data && data->hasText() && isEnabled();
}

void TextBox::dragEnterEvent(QDragEnterEvent *event)
{
    if (canInsertFrom(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TextBox::dragMoveEvent(QDragMoveEvent *event)
{
    if (!canInsertFrom(event->mimeData())) {
        event->ignore();
        return;
    }
    // paintEvent() draws the drop mark here; -1 means there is none.
    m_dropPosition = positionAt(event->position().toPoint());
    event->acceptProposedAction();
    update();
}

void TextBox::dragLeaveEvent(QDragLeaveEvent *)
{
    m_dropPosition = -1;
    update();
}

void TextBox::dropEvent(QDropEvent *event)
{
    // Cleared before the data is checked, so the mark also goes away when the drop is refused.
    m_dropPosition = -1;
    if (!canInsertFrom(event->mimeData())) {
        event->ignore();
        update();
        return;
    }
    const int at = positionAt(event->position().toPoint());
    // Drops the old selection first, so the insertion replaces nothing and starts exactly at `at`.
    // The distance to the cursor afterwards is then the length that went in: from 4 to 7 selects 3
    // characters.
    m_model.moveCursor(at, false);
    insert(event->mimeData()->text());
    // What went in, which is shorter than the dropped text when it held a CR LF.
    setSelection(at, m_model.cursor() - at);
    setFocus(Qt::MouseFocusReason);
    event->acceptProposedAction();
}
