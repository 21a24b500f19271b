#include "modernheaddialog.h"
#include "ui_modernheaddialog.h"

#include "clipboard.h"
#include "corestring.h"
#include "csscolour.h"
#include "metatags.h"
#include "openaddress.h"
#include "pixelfonts.h"
#include "returnkey.h"
#include "windowsystem.h"

#include <QColorDialog>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>
#include <QUrl>

namespace {

constexpr int kSwatchSize = 14;
// Room kept between the two columns when they stand side by side.
constexpr int kColumnGap = 12;
// The least width the fields' column is given beside the block: enough for a
// web address to show, not only the editors' smallest size.
constexpr int kFieldsColumnWidth = 380;

// The card sizes in the order the list shows them.
const char *const kCardSizes[] = {velloran::kCardSummary, velloran::kCardLargeImage};

// The colour browsers would read from the text, or an invalid one.
QColor cssColour(const QString &text)
{
    velloran::TCssColour colour;
    if (!velloran::ParseCssColour(velloran::Utf8(text), &colour))
        return QColor();
    return QColor(qRound(colour.red), qRound(colour.green), qRound(colour.blue), qRound(colour.alpha * 255));
}

} // namespace

ModernHeadDialog::ModernHeadDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::ModernHeadDialog)
{
    ui->setupUi(this);
    velloran::UsePixelFontSizes(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    velloran::PressFocusedButtonOnReturn(this);

    // Each change takes over only the value it changed: a megabyte in one
    // field is converted once per keystroke, not once per field.
    const std::pair<TextBox *, std::string velloran::THeadTagValues::*> fields[] = {
        {ui->titlefield, &velloran::THeadTagValues::title},
        {ui->canonicalfield, &velloran::THeadTagValues::canonical},
        {ui->imagefield, &velloran::THeadTagValues::image},
        {ui->imagealtfield, &velloran::THeadTagValues::imagealt},
        {ui->sitenamefield, &velloran::THeadTagValues::sitename},
        {ui->themecolourfield, &velloran::THeadTagValues::themecolour},
    };
    for (const auto &[box, member] : fields) {
        connect(box, &TextBox::textChanged, this, [this, box = box, member = member] {
            takeText(m_values.*member, box->text());
            rebuild();
        });
        takeText(m_values.*member, box->text());
    }
    connect(ui->themecolourfield, &TextBox::textChanged, this, &ModernHeadDialog::showThemeSwatch);
    connect(ui->contenttypefield, &QComboBox::currentIndexChanged, this, [this] {
        takeChoices();
        rebuild();
    });
    connect(ui->cardsizefield, &QComboBox::currentIndexChanged, this, [this] {
        takeChoices();
        rebuild();
    });
    connect(ui->viewportfield, &QCheckBox::toggled, this, [this] {
        takeChoices();
        rebuild();
    });
    takeChoices();
    connect(ui->themecolourbutton, &QPushButton::clicked, this, &ModernHeadDialog::ThemeColourClick);
    connect(ui->editdescriptionbutton, &QPushButton::clicked, this, &ModernHeadDialog::EditDescriptionClick);
    connect(ui->followbutton, &QPushButton::clicked, this, [this] {
        m_values.ogtitle.clear();
        m_values.ogdescription.clear();
        m_values.ogurl.clear();
        showOwnSocialText();
        rebuild();
    });
    connect(ui->copybutton, &QPushButton::clicked, this, &ModernHeadDialog::CopyClick);
    connect(ui->copyallbutton, &QPushButton::clicked, this, &ModernHeadDialog::CopyAllClick);
    connect(ui->closebutton, &QPushButton::clicked, this, &QDialog::close);
    auto *openMenu = new QMenu(ui->openpagebutton);
    openMenu->addAction(QStringLiteral("From a &file…"), this, &ModernHeadDialog::openPageFileRequested);
    openMenu->addAction(QStringLiteral("From page source on the &clipboard"), this,
                        &ModernHeadDialog::openPageTextRequested);
    ui->openpagebutton->setMenu(openMenu);
    connect(ui->savepagebutton, &QPushButton::clicked, this, &ModernHeadDialog::savePageRequested);
    connect(ui->advicelist, &AdviceList::activated, this, &ModernHeadDialog::goToFinding);
    connect(ui->advicelist, &AdviceList::sourceClicked, this,
            [this](int row) { openSource(ui->advicelist->text(row, AdviceList::SourceColumn)); });
    connect(ui->advicelist, &AdviceList::currentRowChanged, this, &ModernHeadDialog::showSource);
    connect(ui->advicesource, &LinkLabel::activated, this, &ModernHeadDialog::openSource);

    // The window scrolls rather than reach past a small screen; Close stays
    // below the scrolling part. The preview keeps its width and scrolls
    // sideways where the window is narrower.
    ui->contentscroll->installEventFilter(this);
    ui->contentscroll->setMinimumSize(0, 0);
    connect(ui->previewscroll->horizontalScrollBar(), &QScrollBar::rangeChanged, this,
            &ModernHeadDialog::fitPreviewHeight);
    fitPreviewHeight();

    showThemeSwatch();
    showOwnSocialText();
    takeOverWizard();
    ui->titlefield->setFocus();
}

ModernHeadDialog::~ModernHeadDialog()
{
    delete ui;
}

void ModernHeadDialog::showEvent(QShowEvent *event)
{
    // The wizard may have changed since the last opening.
    if (!event->spontaneous()) {
        takeOverWizard();
        if (!m_placed) {
            m_placed = true;
            placeBesideWizard();
        }
    }
    QDialog::showEvent(event);
}

void ModernHeadDialog::hideEvent(QHideEvent *event)
{
    // Later openings keep the place the user gave it.
    setAttribute(Qt::WA_Moved);
    QDialog::hideEvent(event);
}

bool ModernHeadDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->contentscroll && event->type() == QEvent::Resize)
        reflow();
    return QDialog::eventFilter(watched, event);
}

void ModernHeadDialog::reflow()
{
    // The width is taken as if the scroll bar showed, so that its coming and
    // going cannot switch the flow back and forth.
    const int room = ui->contentscroll->width() - ui->contentscroll->verticalScrollBar()->sizeHint().width();
    const int fields = qMax(ui->fieldslayout->minimumSize().width(), kFieldsColumnWidth);
    const int sideBySide = fields + kColumnGap + ui->blocklayout->minimumSize().width();
    const auto direction = room >= sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (ui->toplayout->direction() != direction) {
        ui->toplayout->setDirection(direction);
        ui->toplayout->setSpacing(direction == QBoxLayout::LeftToRight ? kColumnGap : -1);
    }
}

void ModernHeadDialog::fitPreviewHeight()
{
    QScrollBar *bar = ui->previewscroll->horizontalScrollBar();
    const int height = ui->searchpreview->sizeHint().height() + (bar->maximum() > 0 ? bar->sizeHint().height() : 0);
    if (ui->previewscroll->height() != height)
        ui->previewscroll->setFixedHeight(height);
}

void ModernHeadDialog::placeBesideWizard()
{
    QWidget *wizard = parentWidget() ? parentWidget()->window() : nullptr;
    QScreen *screen = wizard ? wizard->screen() : this->screen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // Our frame is not known before the window system has shown it; the
    // wizard's is the best guess, as the same window manager draws both.
    QMargins frame;
    if (wizard && wizard->isVisible()) {
        const QRect outer = wizard->frameGeometry(), inner = wizard->geometry();
        frame = QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                         outer.bottom() - inner.bottom());
    }
    const QSize room = area.size().shrunkBy(frame);
    resize(size().boundedTo(room).expandedTo(minimumSizeHint().boundedTo(room)));
    const QSize outer = size().grownBy(frame);
    QRect block, wizardRect;
    if (wizard) {
        wizardRect = wizard->frameGeometry();
        if (auto *generated = wizard->findChild<QWidget *>(QStringLiteral("generated")))
            block = QRect(generated->mapToGlobal(QPoint(0, 0)), generated->size());
    }
    if (wizardRect.isEmpty())
        wizardRect = area;
    if (block.isEmpty())
        block = wizardRect;
    move(velloran::PlaceClearOf(area, outer, block, wizardRect));
}

void ModernHeadDialog::takeText(std::string &value, const QString &text)
{
    // Converted piece by piece into the value's own memory: a fresh 20 MB
    // string at every keystroke would cost more than the conversion. Pieces
    // never end inside a surrogate pair, so the bytes are those the whole
    // text converts to.
    constexpr qsizetype kPiece = 16384;
    value.clear();
    const QStringView view(text);
    for (qsizetype from = 0; from < view.size();) {
        qsizetype length = qMin(kPiece, view.size() - from);
        if (from + length < view.size() && view[from + length - 1].isHighSurrogate())
            ++length;
        const QByteArray piece = view.mid(from, length).toUtf8();
        value.append(piece.constData(), std::size_t(piece.size()));
        from += length;
    }
    velloran::CleanHeadTextInPlace(value);
}

void ModernHeadDialog::takeChoices()
{
    m_values.contenttype = velloran::CleanHeadText(velloran::Utf8(ui->contenttypefield->currentText()));
    const int card = ui->cardsizefield->currentIndex();
    // Entries past the two sizes came from an opened page and hold their value.
    m_values.cardsize = card >= 0 && card < int(std::size(kCardSizes))
                            ? kCardSizes[card]
                            : velloran::Utf8(ui->cardsizefield->currentData().toString());
    m_values.viewport = ui->viewportfield->isChecked();
}

void ModernHeadDialog::setWizard(std::vector<std::string> lines)
{
    m_wizardLines = std::move(lines);
    // Hidden, it waits for its next opening: the wizard's keystrokes do not
    // pay for a block nobody sees.
    if (isVisible())
        takeOverWizard();
}

void ModernHeadDialog::takeOverWizard()
{
    // Only the lines the wizard shows now: before its first edit there are
    // none. Each value is the text a browser reads from its line, not the
    // text typed: the wizard writes its values as markup.
    m_wizard = velloran::ReadWizardBlock(m_wizardLines);
    // Stripped once here rather than at every keystroke.
    for (velloran::TWizardTag &tag : m_wizard.tags) {
        if (tag.name == "description")
            tag.content = velloran::CleanHeadText(tag.content);
    }
    const std::string *wizardDescription = m_wizard.find("description");
    m_values.description = wizardDescription ? *wizardDescription : std::string();
    const std::string &description = m_values.description;
    ui->descriptionview->setLines(description.empty() ? std::vector<std::string>()
                                                      : std::vector<std::string>{description});
    ui->descriptionnote->setText(description.empty()
                                         ? QStringLiteral("None yet: the wizard's Description page gives it.")
                                         : QStringLiteral("The wizard's own, from its Description page."));
    rebuild();
}

void ModernHeadDialog::setValues(const velloran::THeadTagValues &values)
{
    m_filling = true;
    ui->titlefield->setText(QString::fromStdString(values.title));
    ui->canonicalfield->setText(QString::fromStdString(values.canonical));
    ui->imagefield->setText(QString::fromStdString(values.image));
    ui->imagealtfield->setText(QString::fromStdString(values.imagealt));
    ui->sitenamefield->setText(QString::fromStdString(values.sitename));
    ui->themecolourfield->setText(QString::fromStdString(values.themecolour));
    const QString type = QString::fromStdString(values.contenttype);
    int typeIndex = type.isEmpty() ? -1
                                   : ui->contenttypefield->findText(type, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (typeIndex < 0 && !type.isEmpty()) {
        ui->contenttypefield->addItem(type);
        typeIndex = ui->contenttypefield->count() - 1;
    }
    ui->contenttypefield->setCurrentIndex(typeIndex);
    const QString card = QString::fromStdString(values.cardsize);
    int cardIndex = -1;
    for (int i = 0; i < int(std::size(kCardSizes)); ++i) {
        if (values.cardsize == kCardSizes[i])
            cardIndex = i;
    }
    if (cardIndex < 0 && !card.isEmpty()) {
        cardIndex = ui->cardsizefield->findData(card);
        if (cardIndex < 0) {
            ui->cardsizefield->addItem(card, card);
            cardIndex = ui->cardsizefield->count() - 1;
        }
    }
    ui->cardsizefield->setCurrentIndex(cardIndex);
    ui->viewportfield->setChecked(values.viewport);
    m_values.ogtitle = values.ogtitle;
    m_values.ogdescription = values.ogdescription;
    m_values.ogurl = values.ogurl;
    showOwnSocialText();
    m_filling = false;
    takeChoices();
    rebuild();
}

void ModernHeadDialog::showOwnSocialText()
{
    // What social sites will show is written into the block as the page has
    // it; saying so here keeps the block from surprising anyone.
    QStringList kept;
    const std::pair<const char *, const std::string *> own[] = {
        {"og:title", &m_values.ogtitle},
        {"og:description", &m_values.ogdescription},
        {"og:url", &m_values.ogurl},
    };
    for (const auto &[name, value] : own) {
        if (value->empty())
            continue;
        // A note, not an editor: a long value shows its start.
        constexpr qsizetype kShown = 120;
        QString text = QString::fromStdString(value->substr(0, 4 * kShown + 4));
        if (text.size() > kShown)
            text = text.left(kShown) + QChar(0x2026);
        kept << QStringLiteral("%1 \u201C%2\u201D").arg(QLatin1String(name), text);
    }
    const bool any = !kept.isEmpty();
    ui->ownsociallabel->setVisible(any);
    ui->ownsocialnote->setVisible(any);
    ui->followbutton->setVisible(any);
    if (any)
        ui->ownsocialnote->setText(QStringLiteral("Kept as the page has them, apart from the fields above: %1.")
                                       .arg(kept.join(QStringLiteral(", "))));
}

void ModernHeadDialog::setPageOpen(bool open)
{
    // Shown rather than enabled: the system's text of a disabled button
    // does not read on its face.
    ui->savepagebutton->setVisible(open);
}

void ModernHeadDialog::rebuild()
{
    if (m_filling)
        return;
    const velloran::THeadTagValues &v = m_values;
    velloran::BuildHeadTags(v, m_headLines);
    ui->headblock->setLines(m_headLines);
    ui->searchpreview->setResult(v.canonical, v.title, v.description);
    velloran::TPreviewLimits limits;
    limits.titlePastLimit = ui->searchpreview->titleFit().cut;
    limits.descriptionPastLimit = ui->searchpreview->descriptionFit().cut;
    showAdvice(velloran::BuildAdvice(m_wizard, v, limits));
}

void ModernHeadDialog::showAdvice(std::vector<velloran::TAdvice> advice)
{
    // Most keystrokes change no finding; the list then stays as it is.
    if (advice == m_advice)
        return;
    m_advice = std::move(advice);
    ui->advicelist->setAdvice(m_advice);
}

void ModernHeadDialog::showSource(int row)
{
    if (row < 0) {
        ui->advicefinding->clear();
        ui->advicesource->setAddress(QString());
        return;
    }
    ui->advicefinding->setText(QStringLiteral("%1: %2 Concerns: %3.")
                                       .arg(ui->advicelist->text(row, AdviceList::LevelColumn),
                                            ui->advicelist->text(row, AdviceList::FindingColumn),
                                            ui->advicelist->text(row, AdviceList::PlaceColumn)));
    ui->advicesource->setAddress(ui->advicelist->text(row, AdviceList::SourceColumn));
}

void ModernHeadDialog::openSource(const QString &address)
{
    velloran::OpenAddress(this, address);
}

void ModernHeadDialog::showThemeSwatch()
{
    const QColor colour = cssColour(ui->themecolourfield->text());
    if (!colour.isValid()) {
        ui->themecolourbutton->setIcon(QIcon());
        return;
    }
    QPixmap swatch(kSwatchSize, kSwatchSize);
    swatch.fill(colour);
    QPainter(&swatch).drawRect(0, 0, kSwatchSize - 1, kSwatchSize - 1);
    ui->themecolourbutton->setIcon(QIcon(swatch));
}

void ModernHeadDialog::ThemeColourClick()
{
    const QColor current = cssColour(ui->themecolourfield->text());
    const QColor chosen = QColorDialog::getColor(current.isValid() ? current : QColor(Qt::white), this,
                                                 QStringLiteral("Theme colour"));
    if (chosen.isValid())
        ui->themecolourfield->setText(chosen.name(QColor::HexRgb));
}

void ModernHeadDialog::EditDescriptionClick()
{
    goToWizardPage(velloran::AdvicePlace::DescriptionPage);
}

void ModernHeadDialog::CopyClick()
{
    ui->headblock->selectAll();
    velloran::CopyAndConfirm(this, QString::fromStdString(velloran::JoinBlock(m_headLines)),
                             QStringLiteral("The block"));
}

void ModernHeadDialog::CopyAllClick()
{
    // The whole head in one paste: the character set must come first.
    const std::string all = velloran::JoinBlock(m_headLines) + velloran::JoinBlock(m_wizardLines);
    velloran::CopyAndConfirm(this, QString::fromStdString(all), QStringLiteral("The block"));
}

void ModernHeadDialog::goToFinding(int row)
{
    if (row < 0 || row >= int(m_advice.size()))
        return;
    const velloran::AdvicePlace place = m_advice[row].place;
    if (velloran::IsWizardPage(place)) {
        goToWizardPage(place);
        return;
    }
    QWidget *field = nullptr;
    switch (place) {
    case velloran::AdvicePlace::TitleField: field = ui->titlefield; break;
    case velloran::AdvicePlace::CanonicalField: field = ui->canonicalfield; break;
    case velloran::AdvicePlace::ImageField: field = ui->imagefield; break;
    case velloran::AdvicePlace::ImageAltField: field = ui->imagealtfield; break;
    case velloran::AdvicePlace::ThemeColourField: field = ui->themecolourfield; break;
    default: break;
    }
    if (field)
        field->setFocus(Qt::OtherFocusReason);
}

void ModernHeadDialog::goToWizardPage(velloran::AdvicePlace place)
{
    if (!velloran::IsWizardPage(place))
        return;
    close();
    emit placeRequested(place);
}
