/*
 * Paints a mock search result of address, title and description on a light ground, with character
 * and pixel counts beside the title and the description, and offers the same content as text to
 * screen readers. setResult() does the work: it fits the three strings to their widths, lays them
 * out and builds the count and spoken strings. paintEvent() then draws what was stored and
 * measures nothing anew, so a change to the shown data has to pass through setResult(). The
 * accessible class holds no text of its own and asks the widget's spokenText() at every query.
 */
#include "searchpreview.h"

#include "resultfaces.h"
#include "resultline.h"

#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QLocale>
#include <QPainter>
#include <QTextLayout>
#include <QToolTip>

namespace {

constexpr int kMargin = 10;
constexpr int kColumn = 600;     // the width of a result on a desktop results page
constexpr int kCountGap = 16;
// Used by sizeHint() alone; paintEvent() gives the counts whatever width is left over.
constexpr int kCountWidth = 210;
constexpr int kCountPx = 12;
// Caps the lines laid out and sets the height reserved in sizeHint(), so the two stay in step.
constexpr int kDescriptionLines = 2;

// Colours of a light results page, whatever the colour scheme: the preview
// shows what readers will see, not the program's look. Both count colours
// read at 4.5:1 or more on white.
const QColor kGround(Qt::white);
const QColor kAddressColour(0x20, 0x21, 0x24);
const QColor kTitleColour(0x1a, 0x0d, 0xab);
const QColor kTextColour(0x4d, 0x51, 0x56);
const QColor kEmptyColour(0x70, 0x75, 0x7a);
const QColor kWithinColour(0x13, 0x73, 0x33);
const QColor kPastColour(0xb3, 0x59, 0x00);

const QString kCountTip = QStringLiteral(
    "Characters as readers see them: a letter with its accents, or an emoji made of several, is one.\n"
    "Pixels as browsers lay the text out in Arial (Liberation Sans has its metrics), kerning included.");

// The width is rounded and the limit truncated to whole pixels. For 1234 characters, a width of
// 480.6 and a limit of 600, the text is "1,234 characters, 481 of 600 px"; with fit.cut set it is
// "1,234 characters, past 600 px: cut".
QString count(const velloran::TSnippetFit &fit, double limit)
{
    const QLocale locale(QLocale::English);
    const QString characters = fit.characters == 1
            ? QStringLiteral("1 character")
            : QStringLiteral("%1 characters").arg(locale.toString(qulonglong(fit.characters)));
    if (fit.cut)
        return QStringLiteral("%1, past %2 px: cut").arg(characters).arg(int(limit));
    return QStringLiteral("%1, %2 of %3 px").arg(characters).arg(qRound(fit.width)).arg(int(limit));
}

// Screen readers get the lines of the preview with their counts as its text.
class SearchPreviewAccessible : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit SearchPreviewAccessible(SearchPreview *preview)
        : QAccessibleWidget(preview, QAccessible::StaticText)
    {
    }

    SearchPreview *preview() const { return static_cast<SearchPreview *>(widget()); }

    // The cast matters: with two base classes the text interface lies at another address than the
    // object, and a void pointer cannot be adjusted later.
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name)
            return preview()->accessibleName();
        if (kind == QAccessible::Description)
            return preview()->spokenText();
        return QAccessibleWidget::text(kind);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        s.selectableText = true;
        s.multiLine = true;
        return s;
    }

    // There is no caret and no selection: the queries answer zero and the setters do nothing.
    void selection(int, int *start, int *end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override { }
    void removeSelection(int) override { }
    void setSelection(int, int, int) override { }
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override { }
    // A negative end means the end of the text, and both ends are clamped so that mid() gets a
    // valid range. With 20 characters, (5, -1) gives the last 15, while (30, 40) and (8, 3) give
    // an empty string.
    QString text(int start, int end) const override
    {
        const QString all = preview()->spokenText();
        start = qBound(0, start, int(all.size()));
        end = end < 0 ? int(all.size()) : qBound(start, end, int(all.size()));
        return all.mid(start, end - start);
    }
    int characterCount() const override { return int(preview()->spokenText().size()); }
    // The spoken lines are not where the ink is; the whole preview stands for each.
    QRect characterRect(int) const override { return rect(); }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override { }
    // The whole text is one run without attributes, whatever the offset.
    QString attributes(int offset, int *start, int *end) const override
    {
        *start = 0;
        *end = characterCount();
        Q_UNUSED(offset);
        return {};
    }
};

// The name compared is the one in the meta-object, so it must follow if the class is renamed or
// moved into a namespace. Null for other classes leaves them to the other factories.
QAccessibleInterface *previewAccessibleFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("SearchPreview") && object && object->isWidgetType())
        return new SearchPreviewAccessible(static_cast<SearchPreview *>(object));
    return nullptr;
}

} // namespace

QAccessibleInterface *SearchPreview::accessibleFactory(const QString &className, QObject *object)
{
    return previewAccessibleFactory(className, object);
}

// Members are initialised in the order the class declares them, so the fonts must be declared
// ahead of the heights measured from them.
SearchPreview::SearchPreview(QWidget *parent)
    : QWidget(parent)
    , m_addressFont(velloran::ResultFace(velloran::kResultAddressPx))
    , m_titleFont(velloran::ResultFace(velloran::kResultTitlePx))
    , m_textFont(velloran::ResultFace(velloran::kResultTextPx))
    , m_countFont(velloran::ResultFace(kCountPx))
    , m_addressHeight(QFontMetrics(m_addressFont).height())
    , m_titleHeight(QFontMetrics(m_titleFont).height())
    , m_textHeight(QFontMetrics(m_textFont).height())
{
    // Qt no longer erases the background, so paintEvent() must cover the whole widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(QStringLiteral("Search result preview"));
    // Lays out the placeholders, so that a paint before the first real result has something to
    // draw.
    setResult({}, {}, {});
}

void SearchPreview::setResult(const std::string &address, const std::string &title, const std::string &description)
{
    using velloran::MeasureInResultFace;
    using velloran::ResultShownText;
    // The title and the description are shown, counted and cut as the
    // folder check and velloran-check judge them.
    m_address = velloran::FitSnippet(address, kColumn, MeasureInResultFace(velloran::kResultAddressPx),
                                     velloran::CountGraphemes);
    m_title = velloran::FitResultLine(title, velloran::ResultLine::Title,
                                      MeasureInResultFace(velloran::kResultTitlePx))
                  .fit;
    m_description = velloran::FitResultLine(description, velloran::ResultLine::Description,
                                            MeasureInResultFace(velloran::kResultTextPx))
                        .fit;
    m_addressShown = ResultShownText(m_address.shown);
    m_titleShown = ResultShownText(m_title.shown);
    const QString descriptionShown = ResultShownText(m_description.shown);
    // Placeholders go into the drawn text alone. The m_...Shown strings stay empty, which is how
    // paintEvent() picks the paler colour and the spoken text says "none".
    prepare(m_addressText, m_addressShown.isEmpty() ? QStringLiteral("(no canonical address)") : m_addressShown,
            m_addressFont);
    prepare(m_titleText, m_titleShown.isEmpty() ? QStringLiteral("(no title)") : m_titleShown, m_titleFont);
    // An unchanged description keeps its layout. The line count test covers the first call, where
    // an empty description equals the initial string but nothing has been laid out yet.
    if (descriptionShown != m_descriptionShown || m_descriptionLayout.lineCount() == 0) {
        m_descriptionShown = descriptionShown;
        layOutDescription();
    }
    m_titleCount = count(m_title, velloran::kTitleLimitPx);
    m_descriptionCount = count(m_description, velloran::kDescriptionLimitPx);
    const auto line = [](const QString &label, const QString &shown, const QString &count) {
        // One arg() call with three strings replaces them in a single pass. Chained calls would
        // also fill in a "%3" that a title happens to contain.
        return QStringLiteral("%1: %2 (%3)").arg(label, shown.isEmpty() ? QStringLiteral("none") : shown, count);
    };
    m_spokenText = line(QStringLiteral("Address"), m_addressShown,
                        m_address.cut ? QStringLiteral("past the column: cut") : QStringLiteral("whole"))
                   + QLatin1Char('\n') + line(QStringLiteral("Title"), m_titleShown, m_titleCount) + QLatin1Char('\n')
                   + line(QStringLiteral("Description"), descriptionShown, m_descriptionCount);
    // Read as the preview's description too, and told to screen readers that listen.
    setAccessibleDescription(m_spokenText);
    update();
}

QString SearchPreview::spokenText() const
{
    return m_spokenText;
}

bool SearchPreview::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        // Everything right of the column, from x = 610; at the hinted width of 846 that is 236
        // pixels. Given to showText() too, it makes the tip vanish once the pointer leaves it.
        const QRect counts(kMargin + kColumn, 0, width() - kMargin - kColumn, height());
        if (counts.contains(help->pos()))
            QToolTip::showText(help->globalPos(), kCountTip, this, counts);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

QString SearchPreview::titleCount() const
{
    return m_titleCount;
}

QString SearchPreview::descriptionCount() const
{
    return m_descriptionCount;
}

void SearchPreview::prepare(QStaticText &text, const QString &shown, const QFont &font)
{
    text.setText(shown);
    // Otherwise Qt would guess the format, and a title containing tags could be drawn as rich
    // text.
    text.setTextFormat(Qt::PlainText);
    text.prepare(QTransform(), font);
}

void SearchPreview::layOutDescription()
{
    // At most 920 px of text: two lines of the column hold it.
    const QString text = m_descriptionShown.isEmpty()
            ? QStringLiteral("(no description: search engines take a snippet from the page)")
            : m_descriptionShown;
    m_descriptionLayout.setText(text);
    m_descriptionLayout.setFont(m_textFont);
    QTextOption option;
    // Breaks inside a word when it is wider than the column, so a long unbroken string does not
    // run into the counts.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_descriptionLayout.setTextOption(option);
    m_descriptionLayout.beginLayout();
    const qreal lineSpacing = QFontMetricsF(m_textFont).lineSpacing();
    qreal lineY = 0;
    for (int i = 0; i < kDescriptionLines; ++i) {
        // Invalid once the text is used up, so a short description ends with one line.
        QTextLine line = m_descriptionLayout.createLine();
        if (!line.isValid())
            break;
        // The width decides how much text this line takes, and so where the next createLine()
        // starts; it must be set before going on.
        line.setLineWidth(kColumn);
        // Relative to the layout's own origin; paintEvent() adds the margin and the height above.
        line.setPosition(QPointF(0, lineY));
        lineY += lineSpacing;
    }
    m_descriptionLayout.endLayout();
}

// Adds up the same margins and 4 pixel gaps that paintEvent() steps through; change them together.
// The width is 10 + 600 + 16 + 210 + 10 = 846.
QSize SearchPreview::sizeHint() const
{
    const int height = kMargin + QFontMetrics(m_addressFont).height() + 4 + QFontMetrics(m_titleFont).height() + 4
            + kDescriptionLines * QFontMetrics(m_textFont).lineSpacing() + kMargin;
    return {kMargin + kColumn + kCountGap + kCountWidth + kMargin, height};
}

void SearchPreview::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), kGround);
    painter.setPen(QColor(0xda, 0xdc, 0xe0));
    // A one pixel outline is drawn a pixel beyond the rectangle's width and height, so without the
    // adjustment its right and bottom edges would be clipped.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));

    const int countX = kMargin + kColumn + kCountGap;
    const int countWidth = width() - countX - kMargin;
    // Leaves its own font and pen set in the painter, so whatever is drawn next must set what it
    // needs.
    const auto drawCount = [&](int y, int lineHeight, const velloran::TSnippetFit &fit, const QString &text) {
        painter.setFont(m_countFont);
        painter.setPen(fit.cut ? kPastColour : kWithinColour);
        painter.drawText(QRect(countX, y, countWidth, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, text);
    };

    int y = kMargin;
    // Static text is drawn in the painter's font; it was laid out in the same.
    painter.setFont(m_addressFont);
    painter.setPen(m_addressShown.isEmpty() ? kEmptyColour : kAddressColour);
    painter.drawStaticText(kMargin, y, m_addressText);
    y += m_addressHeight + 4;

    painter.setFont(m_titleFont);
    painter.setPen(m_titleShown.isEmpty() ? kEmptyColour : kTitleColour);
    painter.drawStaticText(kMargin, y, m_titleText);
    drawCount(y, m_titleHeight, m_title, m_titleCount);
    y += m_titleHeight + 4;

    // No font is set here, as the layout carries its own; the pen still gives the colour.
    painter.setPen(m_descriptionShown.isEmpty() ? kEmptyColour : kTextColour);
    m_descriptionLayout.draw(&painter, QPointF(kMargin, y));
    // One line high, so the count stands beside the first line of the description.
    drawCount(y, m_textHeight, m_description, m_descriptionCount);
}
