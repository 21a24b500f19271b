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

namespace {

// The gaps QLineEdit leaves between its frame and its text.
constexpr int kHorizontalMargin = 2;
constexpr int kVerticalMargin = 1;
// What an input method sees of the text on either side of the cursor.
constexpr int kSurrounding = 1024;
// As QLineEdit decides which key presses are text to insert.
bool isTextInput(const QKeyEvent *event)
{
    const QString text = event->text();
    if (text.isEmpty())
        return false;
    const QChar c = text.at(0);
    if (c.category() == QChar::Other_Format)
        return true;
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::ControlModifier || modifiers == (Qt::ShiftModifier | Qt::ControlModifier))
        return false;
    if (c.isPrint() || c.category() == QChar::Other_PrivateUse)
        return true;
    return c.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate();
}

// The box holds one line, so a CR LF, a CR or an LF becomes one space: kept,
// it would reach the block as a line the box never showed. The other
// separators (VT, FF, NEL, U+2028, U+2029) end no line of the block, nor of
// an attribute a browser reads, and some values need them exactly (the
// redirect script escapes U+2028), so they stay, shown as spaces.
QString oneLine(const QString &text)
{
    const auto isBreak = [](QChar c) { return c == u'\r' || c == u'\n'; };
    if (std::none_of(text.cbegin(), text.cend(), isBreak))
        return text;
    QString line;
    line.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!isBreak(c)) {
            line += c;
            continue;
        }
        line += u' ';
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
            ++i;
    }
    return line;
}

int clampTo(qsizetype value, qsizetype low, qsizetype high)
{
    return int(std::clamp(value, low, high));
}

} // namespace

TextBox::TextBox(QWidget *parent)
    : QWidget(parent)
    , m_window(m_text)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAttribute(Qt::WA_KeyCompression);
    setAttribute(Qt::WA_MacShowFocusRect);
    setBackgroundRole(QPalette::Base);
    setCursor(Qt::IBeamCursor);
    setAcceptDrops(true);
    setSizePolicy(QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed, QSizePolicy::LineEdit));
}

TextBox::~TextBox() = default;

// --- text and history -------------------------------------------------------

void TextBox::setText(const QString &text)
{
    const QString line = oneLine(text);
    const bool changed = line != m_text;
    m_history.clear();
    const QString old = QAccessible::isActive() ? m_text : QString();
    m_text = line;
    m_window.reset();
    if (QAccessible::isActive()) {
        QAccessibleTextUpdateEvent event(this, 0, old, m_text);
        QAccessible::updateAccessibility(&event);
    }
    setCursorAndAnchor(m_text.size(), m_text.size());
    if (changed)
        emit textChanged(m_text);
}

void TextBox::insert(const QString &text)
{
    const int from = hasSelectedText() ? selectionStart() : m_cursor;
    const int to = hasSelectedText() ? selectionEnd() : m_cursor;
    if (from == to && text.isEmpty())
        return;
    m_history.breakMerge();
    replace(from, to, text, Kind::Other);
    notifyEdited();
}

void TextBox::backspace()
{
    if (hasSelectedText()) {
        m_history.breakMerge();
        replace(selectionStart(), selectionEnd(), QString(), Kind::Other);
    } else if (m_cursor > 0) {
        // One code point, so a combining mark can be taken back on its own.
        int from = m_cursor - 1;
        if (from > 0 && m_text.at(from).isLowSurrogate() && m_text.at(from - 1).isHighSurrogate())
            --from;
        replace(from, m_cursor, QString(), Kind::Backspace);
    } else {
        return;
    }
    notifyEdited();
}

void TextBox::del()
{
    if (hasSelectedText()) {
        m_history.breakMerge();
        replace(selectionStart(), selectionEnd(), QString(), Kind::Other);
    } else if (m_cursor < m_text.size()) {
        replace(m_cursor, Boundaries::nextGrapheme(m_text, m_cursor), QString(), Kind::Delete);
    } else {
        return;
    }
    notifyEdited();
}

void TextBox::undo()
{
    if (!m_history.canUndo())
        return;
    const velloran::EditHistory::Step &step = m_history.undo();
    apply(step.position, step.inserted.size(), step.removed);
    setCursorAndAnchor(std::min<int>(step.cursorBefore, m_text.size()),
                       std::min<int>(step.anchorBefore, m_text.size()));
    notifyEdited();
}

void TextBox::redo()
{
    if (!m_history.canRedo())
        return;
    const velloran::EditHistory::Step &step = m_history.redo();
    apply(step.position, step.removed.size(), step.inserted);
    notifyEdited();
}

void TextBox::replace(int from, int to, const QString &with, Kind kind)
{
    const QString line = oneLine(with);
    m_history.record(from, m_text.mid(from, to - from), line, m_cursor, m_anchor, kind);
    apply(from, to - from, line);
}

void TextBox::apply(int from, int removedLength, const QString &with)
{
    if (QAccessible::isActive()) {
        const QString removed = m_text.mid(from, removedLength);
        if (removed.isEmpty()) {
            QAccessibleTextInsertEvent event(this, from, with);
            QAccessible::updateAccessibility(&event);
        } else if (with.isEmpty()) {
            QAccessibleTextRemoveEvent event(this, from, removed);
            QAccessible::updateAccessibility(&event);
        } else {
            QAccessibleTextUpdateEvent event(this, from, removed, with);
            QAccessible::updateAccessibility(&event);
        }
    }
    m_text.replace(from, removedLength, with);
    m_window.textReplaced(from, removedLength, int(with.size()));
    const int at = from + int(with.size());
    setCursorAndAnchor(at, at);
}

void TextBox::notifyEdited()
{
    emit textChanged(m_text);
    emit textEdited(m_text);
}

// --- cursor and selection ---------------------------------------------------

void TextBox::setCursorAndAnchor(int cursor, int anchor)
{
    const int oldCursor = m_cursor;
    const int oldStart = selectionStart();
    const int oldEnd = selectionEnd();
    m_cursor = cursor;
    m_anchor = anchor;
    m_window.setCursor(cursor);
    restartBlink();
    update();
    const bool selectionMoved = selectionStart() != oldStart || selectionEnd() != oldEnd;
    if (QAccessible::isActive()) {
        if (selectionMoved) {
            QAccessibleTextSelectionEvent event(this, selectionStart(), selectionEnd());
            event.setCursorPosition(m_cursor);
            QAccessible::updateAccessibility(&event);
        } else if (oldCursor != m_cursor) {
            QAccessibleTextCursorEvent event(this, m_cursor);
            QAccessible::updateAccessibility(&event);
        }
    }
    if (oldCursor != m_cursor)
        emit cursorPositionChanged(oldCursor, m_cursor);
    if (selectionMoved)
        emit selectionChanged();
}

void TextBox::moveCursor(int position, bool mark)
{
    m_history.breakMerge();
    position = std::clamp(position, 0, int(m_text.size()));
    setCursorAndAnchor(position, mark ? m_anchor : position);
}

void TextBox::setCursorPosition(int position)
{
    moveCursor(position, false);
}

void TextBox::setSelection(int start, int length)
{
    const int size = m_text.size();
    start = std::clamp(start, 0, size);
    const int end = clampTo(qsizetype(start) + length, 0, size);
    m_history.breakMerge();
    setCursorAndAnchor(end, start);
}

QString TextBox::selectedText() const
{
    if (!hasSelectedText())
        return QString();
    return m_text.mid(selectionStart(), selectionEnd() - selectionStart());
}

int TextBox::selectionStart() const
{
    return hasSelectedText() ? std::min(m_cursor, m_anchor) : -1;
}

int TextBox::selectionEnd() const
{
    return hasSelectedText() ? std::max(m_cursor, m_anchor) : -1;
}

void TextBox::deselect()
{
    moveCursor(m_cursor, false);
}

void TextBox::selectAll()
{
    m_history.breakMerge();
    setCursorAndAnchor(m_text.size(), 0);
}

void TextBox::cursorForward(bool mark, int steps)
{
    int position = m_cursor;
    for (int i = 0; i < steps; ++i)
        position = Boundaries::nextGrapheme(m_text, position);
    for (int i = 0; i > steps; --i)
        position = Boundaries::previousGrapheme(m_text, position);
    moveCursor(position, mark);
}

void TextBox::cursorWordForward(bool mark)
{
    moveCursor(Boundaries::nextWord(m_text, m_cursor), mark);
}

void TextBox::cursorWordBackward(bool mark)
{
    moveCursor(Boundaries::previousWord(m_text, m_cursor), mark);
}

void TextBox::home(bool mark)
{
    moveCursor(0, mark);
}

void TextBox::end(bool mark)
{
    moveCursor(m_text.size(), mark);
}

// --- layout and scrolling ---------------------------------------------------

static void initFrameOption(const QWidget *widget, QStyleOptionFrame *option)
{
    option->initFrom(widget);
    option->rect = widget->contentsRect();
    option->lineWidth = widget->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, option, widget);
    option->midLineWidth = 0;
    option->state |= QStyle::State_Sunken;
    option->features = QStyleOptionFrame::None;
}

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

void TextBox::syncWindow() const
{
    m_window.setFrame(font(), viewWidth(), layoutDirection());
}

TextWindow &TextBox::view() const
{
    syncWindow();
    m_window.prepare();
    return m_window;
}

Qt::LayoutDirection TextBox::paragraphDirection() const
{
    syncWindow();
    return m_window.paragraphDirection();
}

int TextBox::positionAt(const QPoint &point) const
{
    const TextWindow &window = view();
    return window.positionAt(point.x() - lineRect().x());
}

QRect TextBox::cursorRect(int position) const
{
    const TextWindow &window = view();
    if (!window.holds(position))
        return QRect();
    const QRect line = lineRect();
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
        range.start = window.layoutIndex(m_cursor);
        range.length = window.preedit().size();
        range.format.setFontUnderline(true);
        formats.append(range);
    }
    painter.setPen(colours.color(QPalette::Text));
    layout.draw(&painter, origin, formats);

    const int cursorWidth = style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this);
    if (m_dropPosition >= 0 && window.holds(m_dropPosition)) {
        layout.drawCursor(&painter, origin, window.layoutIndex(m_dropPosition), cursorWidth);
    } else if (hasFocus() && m_cursorOn && window.holds(m_cursor)) {
        const int at = window.layoutIndex(m_cursor) + (preediting ? window.preeditCursor() : 0);
        layout.drawCursor(&painter, origin, at, cursorWidth);
    }
}

void TextBox::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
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
    const int width = metrics.maxWidth() + 2 * kHorizontalMargin;
    return style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(width, height), this);
}

// --- cursor blink -----------------------------------------------------------

void TextBox::restartBlink()
{
    m_cursorOn = true;
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    if (hasFocus() && isVisible() && isActiveWindow() && flash >= 2)
        m_blink.start(flash / 2, this);
    else
        m_blink.stop();
}

void TextBox::stopBlink()
{
    m_blink.stop();
    m_cursorOn = false;
}

void TextBox::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_blink.timerId()) {
        QWidget::timerEvent(event);
        return;
    }
    m_cursorOn = !m_cursorOn;
    update(cursorRect());
}

// --- keyboard and input methods ---------------------------------------------

bool TextBox::isEditingKey(QKeyEvent *event)
{
    static const QKeySequence::StandardKey keys[] = {
        QKeySequence::Undo, QKeySequence::Redo, QKeySequence::Cut, QKeySequence::Copy,
        QKeySequence::Paste, QKeySequence::SelectAll, QKeySequence::Delete,
        QKeySequence::DeleteEndOfWord, QKeySequence::DeleteStartOfWord, QKeySequence::DeleteEndOfLine,
        QKeySequence::MoveToNextChar, QKeySequence::MoveToPreviousChar, QKeySequence::SelectNextChar,
        QKeySequence::SelectPreviousChar, QKeySequence::MoveToNextWord, QKeySequence::MoveToPreviousWord,
        QKeySequence::SelectNextWord, QKeySequence::SelectPreviousWord, QKeySequence::MoveToStartOfLine,
        QKeySequence::MoveToEndOfLine, QKeySequence::MoveToStartOfBlock, QKeySequence::MoveToEndOfBlock,
        QKeySequence::MoveToStartOfDocument, QKeySequence::MoveToEndOfDocument,
        QKeySequence::SelectStartOfLine, QKeySequence::SelectEndOfLine, QKeySequence::SelectStartOfBlock,
        QKeySequence::SelectEndOfBlock, QKeySequence::SelectStartOfDocument, QKeySequence::SelectEndOfDocument,
    };
    for (QKeySequence::StandardKey key : keys) {
        if (event->matches(key))
            return true;
    }
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (modifiers == Qt::NoModifier || modifiers == Qt::ShiftModifier || modifiers == Qt::KeypadModifier) {
        if (event->key() < Qt::Key_Escape)
            return true;
        switch (event->key()) {
        case Qt::Key_Delete:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_Backspace:
        case Qt::Key_Left:
        case Qt::Key_Right:
            return true;
        default:
            break;
        }
    }
    return false;
}

bool TextBox::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Editing keys belong to the box, not to shortcuts of the window.
        if (isEditingKey(static_cast<QKeyEvent *>(event))) {
            event->accept();
            return true;
        }
        break;
    case QEvent::Show:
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

bool TextBox::handleStandardKey(QKeyEvent *event)
{
    using Key = QKeySequence;
    const bool rightToLeft = paragraphDirection() == Qt::RightToLeft;
    if (event->matches(Key::Undo)) {
        undo();
    } else if (event->matches(Key::Redo)) {
        redo();
    } else if (event->matches(Key::Cut)) {
        cut();
    } else if (event->matches(Key::Copy)) {
        copy();
    } else if (event->matches(Key::Paste)) {
        paste();
    } else if (event->matches(Key::SelectAll)) {
        selectAll();
    } else if (event->matches(Key::MoveToNextChar) || event->matches(Key::MoveToPreviousChar)) {
        // The arrows point the way the text runs on screen.
        const bool forward = event->matches(Key::MoveToNextChar) != rightToLeft;
        if (hasSelectedText())
            moveCursor(forward ? selectionEnd() : selectionStart(), false);
        else
            cursorForward(false, forward ? 1 : -1);
    } else if (event->matches(Key::SelectNextChar) || event->matches(Key::SelectPreviousChar)) {
        cursorForward(true, event->matches(Key::SelectNextChar) != rightToLeft ? 1 : -1);
    } else if (event->matches(Key::MoveToNextWord) || event->matches(Key::MoveToPreviousWord)) {
        if (event->matches(Key::MoveToNextWord) != rightToLeft)
            cursorWordForward(false);
        else
            cursorWordBackward(false);
    } else if (event->matches(Key::SelectNextWord) || event->matches(Key::SelectPreviousWord)) {
        if (event->matches(Key::SelectNextWord) != rightToLeft)
            cursorWordForward(true);
        else
            cursorWordBackward(true);
    } else if (event->matches(Key::MoveToStartOfLine) || event->matches(Key::MoveToStartOfBlock)
               || event->matches(Key::MoveToStartOfDocument)) {
        home(false);
    } else if (event->matches(Key::MoveToEndOfLine) || event->matches(Key::MoveToEndOfBlock)
               || event->matches(Key::MoveToEndOfDocument)) {
        end(false);
    } else if (event->matches(Key::SelectStartOfLine) || event->matches(Key::SelectStartOfBlock)
               || event->matches(Key::SelectStartOfDocument)) {
        home(true);
    } else if (event->matches(Key::SelectEndOfLine) || event->matches(Key::SelectEndOfBlock)
               || event->matches(Key::SelectEndOfDocument)) {
        end(true);
    } else if (event->matches(Key::Delete)) {
        del();
    } else if (event->matches(Key::DeleteEndOfWord)) {
        if (!hasSelectedText())
            cursorWordForward(true);
        del();
    } else if (event->matches(Key::DeleteStartOfWord)) {
        if (!hasSelectedText())
            cursorWordBackward(true);
        del();
    } else if (event->matches(Key::DeleteEndOfLine)) {
        end(true);
        del();
    } else {
        return false;
    }
    return true;
}

void TextBox::keyPressEvent(QKeyEvent *event)
{
    if (handleStandardKey(event)) {
        event->accept();
        return;
    }
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        emit returnPressed();
        emit editingFinished();
        // Left for the dialog: Enter presses its default button.
        event->ignore();
        return;
    case Qt::Key_Backspace:
        if (modifiers == Qt::NoModifier || modifiers == Qt::ShiftModifier) {
            backspace();
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    if (isTextInput(event)) {
        const int from = hasSelectedText() ? selectionStart() : m_cursor;
        const int to = hasSelectedText() ? selectionEnd() : m_cursor;
        if (from != to)
            m_history.breakMerge();
        replace(from, to, event->text(), Kind::Typing);
        notifyEdited();
        event->accept();
        return;
    }
    event->ignore();
}

void TextBox::inputMethodEvent(QInputMethodEvent *event)
{
    const int surroundingStart = std::max(0, m_cursor - kSurrounding);
    bool edited = false;
    int from = m_cursor;
    int to = m_cursor;
    if (hasSelectedText()) {
        from = selectionStart();
        to = selectionEnd();
    } else if (event->replacementLength() > 0 || event->replacementStart() != 0) {
        from = clampTo(qsizetype(m_cursor) + event->replacementStart(), 0, m_text.size());
        to = clampTo(qsizetype(from) + event->replacementLength(), from, m_text.size());
    }
    const bool inputting = !event->commitString().isEmpty() || !event->preeditString().isEmpty()
                           || event->replacementLength() > 0;
    if (inputting && (to > from || !event->commitString().isEmpty())) {
        m_history.breakMerge();
        replace(from, to, event->commitString(), Kind::Other);
        edited = true;
    }

    const QString preedit = event->preeditString();
    int preeditCursor = preedit.size();
    for (const QInputMethodEvent::Attribute &attribute : event->attributes()) {
        if (attribute.type == QInputMethodEvent::Cursor) {
            preeditCursor = std::clamp(attribute.start, 0, int(preedit.size()));
        } else if (attribute.type == QInputMethodEvent::Selection && preedit.isEmpty()) {
            const int start = clampTo(qsizetype(surroundingStart) + attribute.start, 0, m_text.size());
            setSelection(start, attribute.length);
        }
    }
    m_window.setPreedit(preedit, preeditCursor);
    update();
    if (edited)
        notifyEdited();
    event->accept();
}

QVariant TextBox::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // Input methods get a stretch of text around the cursor, not a megabyte.
    const int start = std::max(0, m_cursor - kSurrounding);
    const int end = std::min(int(m_text.size()), m_cursor + kSurrounding);
    switch (query) {
    case Qt::ImEnabled:
        return isEnabled();
    case Qt::ImCursorRectangle:
        return cursorRect();
    case Qt::ImAnchorRectangle:
        return cursorRect(m_anchor);
    case Qt::ImFont:
        return font();
    case Qt::ImCursorPosition:
        return m_cursor - start;
    case Qt::ImSurroundingText:
        return m_text.mid(start, end - start);
    case Qt::ImCurrentSelection:
        return selectedText();
    case Qt::ImAnchorPosition:
        return std::clamp(m_anchor, start, end) - start;
    case Qt::ImAbsolutePosition:
        return m_cursor;
    case Qt::ImTextBeforeCursor:
        return m_text.mid(start, m_cursor - start);
    case Qt::ImTextAfterCursor:
        return m_text.mid(m_cursor, end - m_cursor);
    case Qt::ImMaximumTextLength:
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
    if (hasSelectedText())
        QGuiApplication::clipboard()->setText(selectedText());
}

void TextBox::cut()
{
    if (!hasSelectedText())
        return;
    copy();
    del();
}

void TextBox::paste()
{
    const QString clip = QGuiApplication::clipboard()->text(QClipboard::Clipboard);
    if (!clip.isEmpty() || hasSelectedText())
        insert(clip);
    m_history.breakMerge();
}

void TextBox::updateSelectionClipboard() const
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (hasSelectedText() && clipboard->supportsSelection())
        clipboard->setText(selectedText(), QClipboard::Selection);
}

// --- mouse --------------------------------------------------------------------

void TextBox::mousePressEvent(QMouseEvent *event)
{
    const QPoint point = event->position().toPoint();
    if (event->button() == Qt::MiddleButton) {
        QClipboard *clipboard = QGuiApplication::clipboard();
        if (clipboard->supportsSelection()) {
            const QString text = clipboard->text(QClipboard::Selection);
            moveCursor(positionAt(point), false);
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
    const bool tripleClick = m_sinceDoubleClick.isValid()
                             && m_sinceDoubleClick.elapsed() < QGuiApplication::styleHints()->mouseDoubleClickInterval()
                             && (point - m_doubleClickPoint).manhattanLength()
                                    < QGuiApplication::styleHints()->startDragDistance();
    m_sinceDoubleClick.invalidate();
    if (tripleClick) {
        selectAll();
        m_selecting = false;
        return;
    }
    const int position = positionAt(point);
    moveCursor(position, event->modifiers() & Qt::ShiftModifier);
    m_selecting = true;
    m_selectingWords = false;
}

void TextBox::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_selecting || !(event->buttons() & Qt::LeftButton))
        return;
    const QPoint point = event->position().toPoint();
    const QRect line = lineRect();
    int position = positionAt(point);
    // Dragging past an edge scrolls a character per move.
    if (point.x() < line.left())
        position = Boundaries::previousGrapheme(m_text, firstVisiblePosition());
    else if (point.x() > line.right())
        position = Boundaries::nextGrapheme(m_text, lastVisiblePosition());
    position = std::clamp(position, 0, int(m_text.size()));
    if (m_selectingWords) {
        // After a double click the selection grows by whole words.
        m_history.breakMerge();
        if (position < m_wordAnchorStart)
            setCursorAndAnchor(Boundaries::wordAt(m_text, position).first, m_wordAnchorEnd);
        else
            setCursorAndAnchor(std::max(m_wordAnchorEnd, Boundaries::wordAt(m_text, position).second), m_wordAnchorStart);
        return;
    }
    moveCursor(position, true);
}

void TextBox::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_selecting = false;
        m_selectingWords = false;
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
    const auto [start, end] = Boundaries::wordAt(m_text, positionAt(point));
    m_history.breakMerge();
    setCursorAndAnchor(end, start);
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
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const auto add = [this, menu](const QString &caption, QKeySequence::StandardKey key, bool enabled,
                                  auto slot) {
        const QString shortcut = QKeySequence(key).toString(QKeySequence::NativeText);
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
    add(tr("Select All"), QKeySequence::SelectAll,
        !m_text.isEmpty() && selectedText().size() != m_text.size(), &TextBox::selectAll);
    const QPoint where = event->reason() == QContextMenuEvent::Mouse
                             ? event->globalPos()
                             : mapToGlobal(cursorRect().isEmpty() ? rect().center() : cursorRect().center());
    menu->popup(where);
}

// --- focus ----------------------------------------------------------------------

void TextBox::focusInEvent(QFocusEvent *event)
{
    const Qt::FocusReason reason = event->reason();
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
    if (!m_window.preedit().isEmpty())
        QGuiApplication::inputMethod()->commit();
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
        deselect();
    m_history.breakMerge();
    stopBlink();
    update();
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
    m_dropPosition = -1;
    if (!canInsertFrom(event->mimeData())) {
        event->ignore();
        update();
        return;
    }
    const int at = positionAt(event->position().toPoint());
    moveCursor(at, false);
    insert(event->mimeData()->text());
    // What went in, which is shorter than the dropped text when it held a CR LF.
    setSelection(at, m_cursor - at);
    setFocus(Qt::MouseFocusReason);
    event->acceptProposedAction();
}
