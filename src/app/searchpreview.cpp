#include "searchpreview.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QTextLayout>

namespace {

constexpr int kMargin = 10;
constexpr int kColumn = 600;     // the width of a result on a desktop results page
constexpr int kCountGap = 16;
constexpr int kCountWidth = 210;
constexpr int kAddressPx = 14;
constexpr int kTitlePx = 20;
constexpr int kTextPx = 14;
constexpr int kCountPx = 12;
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

QFont face(int pixels)
{
    // Liberation Sans has Arial's metrics, which result pages are set in.
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(pixels);
    return font;
}

// Line breaks and other controls are drawn as spaces, as the text boxes show them.
QString shownText(const std::string &utf8)
{
    QString text = QString::fromStdString(utf8);
    for (QChar &c : text) {
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    }
    return text;
}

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

} // namespace

SearchPreview::SearchPreview(QWidget *parent)
    : QWidget(parent)
    , m_addressFont(face(kAddressPx))
    , m_titleFont(face(kTitlePx))
    , m_textFont(face(kTextPx))
    , m_countFont(face(kCountPx))
    , m_addressHeight(QFontMetrics(m_addressFont).height())
    , m_titleHeight(QFontMetrics(m_titleFont).height())
    , m_textHeight(QFontMetrics(m_textFont).height())
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(QStringLiteral("Search result preview"));
    setResult({}, {}, {});
}

velloran::AdvanceOf SearchPreview::advanceIn(const QFont &font, QHash<char32_t, double> &cache) const
{
    return [font, &cache](char32_t cp) {
        const auto found = cache.constFind(cp);
        if (found != cache.constEnd())
            return *found;
        // Controls are drawn as spaces.
        const char32_t drawn = cp < 0x20 || (cp >= 0x7F && cp < 0xA0) ? U' ' : cp;
        const double advance = QFontMetricsF(font).horizontalAdvance(QString::fromUcs4(&drawn, 1));
        cache.insert(cp, advance);
        return advance;
    };
}

void SearchPreview::setResult(const std::string &address, const std::string &title, const std::string &description)
{
    m_address = velloran::FitSnippet(address, kColumn, advanceIn(m_addressFont, m_addressAdvances));
    m_title = velloran::FitSnippet(title, velloran::kTitleLimitPx, advanceIn(m_titleFont, m_titleAdvances));
    m_description = velloran::FitSnippet(description, velloran::kDescriptionLimitPx,
                                         advanceIn(m_textFont, m_textAdvances));
    m_addressShown = shownText(m_address.shown);
    m_titleShown = shownText(m_title.shown);
    const QString descriptionShown = shownText(m_description.shown);
    prepare(m_addressText, m_addressShown.isEmpty() ? QStringLiteral("(no canonical address)") : m_addressShown,
            m_addressFont);
    prepare(m_titleText, m_titleShown.isEmpty() ? QStringLiteral("(no title)") : m_titleShown, m_titleFont);
    if (descriptionShown != m_descriptionShown || m_descriptionLayout.lineCount() == 0) {
        m_descriptionShown = descriptionShown;
        layOutDescription();
    }
    m_titleCount = count(m_title, velloran::kTitleLimitPx);
    m_descriptionCount = count(m_description, velloran::kDescriptionLimitPx);
    setAccessibleDescription(m_titleShown + QLatin1Char('\n') + m_descriptionShown);
    update();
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
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_descriptionLayout.setTextOption(option);
    m_descriptionLayout.beginLayout();
    const qreal lineSpacing = QFontMetricsF(m_textFont).lineSpacing();
    qreal lineY = 0;
    for (int i = 0; i < kDescriptionLines; ++i) {
        QTextLine line = m_descriptionLayout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(kColumn);
        line.setPosition(QPointF(0, lineY));
        lineY += lineSpacing;
    }
    m_descriptionLayout.endLayout();
}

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
    painter.drawRect(rect().adjusted(0, 0, -1, -1));

    const int countX = kMargin + kColumn + kCountGap;
    const int countWidth = width() - countX - kMargin;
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

    painter.setPen(m_descriptionShown.isEmpty() ? kEmptyColour : kTextColour);
    m_descriptionLayout.draw(&painter, QPointF(kMargin, y));
    drawCount(y, m_textHeight, m_description, m_descriptionCount);
}
