/*
 * Shows a dialog that turns a handful of fields into head tags, with a search result preview and a
 * list of advice beside them. A change to a field runs rebuild(), which collects the fields
 * through values(), builds the tag lines, feeds the preview and passes the preview's cut flags on
 * to the advice. The description isn't typed here: takeOverWizard() copies it from Form1 into
 * m_wizard, a snapshot taken at construction and again at each opening. m_headLines and m_advice
 * hold the latest results, and the copy buttons and goToFinding() work from these rather than from
 * the widgets.
 */
#include "modernheaddialog.h"
#include "ui_modernheaddialog.h"

#include "clipboard.h"
#include "messagebox.h"
#include "pixelfonts.h"
#include "returnkey.h"

#include "Unit1.h"

#include <QClipboard>
#include <QColorDialog>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QShowEvent>
#include <QUrl>

namespace {

constexpr int kSwatchSize = 14;

// The card sizes in the order the list shows them.
const char *const kCardSizes[] = {velloran::kCardSummary, velloran::kCardLargeImage};

std::string utf8(const QString &text)
{
    return text.toStdString();
}

// A text of the form #rrggbb.
bool isRgbHex(const QString &text)
{
    // The length is tested first, so an empty text never reaches text[0] and the loop can read
    // indexes 1 to 6 freely. "#1a2B3c" passes, while "#abc" fails here with four characters and
    // "#12345g" fails in the loop at its last one.
    if (text.size() != 7 || text[0] != QLatin1Char('#'))
        return false;
    for (int i = 1; i < 7; ++i) {
        if (!QStringLiteral("0123456789abcdefABCDEF").contains(text[i]))
            return false;
    }
    return true;
}

} // namespace

ModernHeadDialog::ModernHeadDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::ModernHeadDialog)
{
    ui->setupUi(this);
    velloran::UsePixelFontSizes(this);
    // CustomizeWindowHint drops the platform's default decorations, so just the title and the
    // close button named here are asked for.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    velloran::PressFocusedButtonOnReturn(this);

    connect(ui->titlefield, &TextBox::textChanged, this, &ModernHeadDialog::rebuild);
    connect(ui->canonicalfield, &TextBox::textChanged, this, &ModernHeadDialog::rebuild);
    connect(ui->imagefield, &TextBox::textChanged, this, &ModernHeadDialog::rebuild);
    connect(ui->imagealtfield, &TextBox::textChanged, this, &ModernHeadDialog::rebuild);
    connect(ui->sitenamefield, &TextBox::textChanged, this, &ModernHeadDialog::rebuild);
    // The colour field has two listeners, one for the swatch on its button and one for the tags.
    // The other fields need only rebuild().
    connect(ui->themecolourfield, &TextBox::textChanged, this, &ModernHeadDialog::showThemeSwatch);
    connect(ui->themecolourfield, &TextBox::textChanged, this, &ModernHeadDialog::rebuild);
    connect(ui->contenttypefield, &QComboBox::currentIndexChanged, this, &ModernHeadDialog::rebuild);
    connect(ui->cardsizefield, &QComboBox::currentIndexChanged, this, &ModernHeadDialog::rebuild);
    connect(ui->viewportfield, &QCheckBox::toggled, this, &ModernHeadDialog::rebuild);
    connect(ui->themecolourbutton, &QPushButton::clicked, this, &ModernHeadDialog::ThemeColourClick);
    connect(ui->editdescriptionbutton, &QPushButton::clicked, this, &ModernHeadDialog::EditDescriptionClick);
    connect(ui->copybutton, &QPushButton::clicked, this, &ModernHeadDialog::CopyClick);
    connect(ui->copyallbutton, &QPushButton::clicked, this, &ModernHeadDialog::CopyAllClick);
    connect(ui->closebutton, &QPushButton::clicked, this, &QDialog::close);
    connect(ui->advicelist, &AdviceList::activated, this, &ModernHeadDialog::goToFinding);
    connect(ui->advicelist, &AdviceList::sourceClicked, this, [this](int row) {
        QDesktopServices::openUrl(QUrl(ui->advicelist->text(row, AdviceList::SourceColumn)));
    });
    connect(ui->advicelist, &AdviceList::currentRowChanged, this, &ModernHeadDialog::showSource);

    // No field has signalled a change yet, so the swatch, the tag block, the preview and the
    // advice are filled once by hand.
    showThemeSwatch();
    takeOverWizard();
    ui->titlefield->setFocus();
}

ModernHeadDialog::~ModernHeadDialog()
{
    // Frees just the struct of pointers that setupUi() filled; the widgets themselves are children
    // of the dialog and go with it.
    delete ui;
}

// A spontaneous show comes from the window system, as when a minimised window is restored. It
// keeps the snapshot already taken.
void ModernHeadDialog::showEvent(QShowEvent *event)
{
    // The wizard may have changed since the last opening.
    if (!event->spontaneous())
        takeOverWizard();
    QDialog::showEvent(event);
}

// QDialog places itself anew when shown unless WA_Moved is set. Setting it on hiding, not in the
// constructor, leaves the first opening to that default placement.
void ModernHeadDialog::hideEvent(QHideEvent *event)
{
    // Later openings keep the place the user gave it.
    setAttribute(Qt::WA_Moved);
    QDialog::hideEvent(event);
}

velloran::THeadTagValues ModernHeadDialog::values() const
{
    velloran::THeadTagValues v;
    v.title = utf8(ui->titlefield->text());
    v.canonical = utf8(ui->canonicalfield->text());
    v.image = utf8(ui->imagefield->text());
    v.imagealt = utf8(ui->imagealtfield->text());
    v.sitename = utf8(ui->sitenamefield->text());
    v.contenttype = utf8(ui->contenttypefield->currentText());
    const int card = ui->cardsizefield->currentIndex();
    // The list's index picks the value, so kCardSizes must keep the list's order: 1 gives
    // kCardLargeImage. With nothing chosen the index is -1 and the value is empty.
    v.cardsize = card >= 0 && card < int(std::size(kCardSizes)) ? kCardSizes[card] : "";
    v.themecolour = utf8(ui->themecolourfield->text());
    v.viewport = ui->viewportfield->isChecked();
    v.description = m_wizard.descriptionfield;
    return v;
}

void ModernHeadDialog::takeOverWizard()
{
    // Without a main form the earlier snapshot stays, which is a default one the first time.
    if (Form1)
        m_wizard = Form1->metaTagValues();
    // An empty description gives no lines at all instead of one blank line.
    ui->descriptionview->setLines(m_wizard.descriptionfield.empty()
                                          ? std::vector<std::string>()
                                          : std::vector<std::string>{m_wizard.descriptionfield});
    ui->descriptionnote->setText(m_wizard.descriptionfield.empty()
                                         ? QStringLiteral("None yet: the wizard's Description page gives it.")
                                         : QStringLiteral("The wizard's own, from its Description page."));
    rebuild();
}

void ModernHeadDialog::rebuild()
{
    const velloran::THeadTagValues v = values();
    m_headLines = velloran::BuildHeadTags(v);
    ui->headblock->setLines(m_headLines);
    // The preview must get the new texts before titleFit() and descriptionFit() are read below, or
    // the advice would judge the previous texts.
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
    // Rows of the list index m_advice in goToFinding(), so the two are always replaced together.
    m_advice = std::move(advice);
    ui->advicelist->setAdvice(m_advice);
}

void ModernHeadDialog::showSource(int row)
{
    // A negative row means that no finding is current.
    if (row < 0) {
        ui->advicesource->clear();
        return;
    }
    const QString source = ui->advicelist->text(row, AdviceList::SourceColumn).toHtmlEscaped();
    // Both texts are escaped because the label gets HTML, quotes included since the source also
    // stands inside href. The two-argument arg() fills both places in one pass, so a "%2" within
    // the finding's text stays as it is.
    ui->advicesource->setText(QStringLiteral("%1 Source: <a href=\"%2\">%2</a>")
                                      .arg(ui->advicelist->text(row, AdviceList::FindingColumn).toHtmlEscaped(),
                                           source));
}

void ModernHeadDialog::showThemeSwatch()
{
    const QString text = ui->themecolourfield->text();
    // QColor would also take names such as "red" and short forms such as "#abc"; the swatch
    // appears for the full form alone.
    if (!isRgbHex(text)) {
        ui->themecolourbutton->setIcon(QIcon());
        return;
    }
    QPixmap swatch(kSwatchSize, kSwatchSize);
    swatch.fill(QColor(text));
    // A one-pixel outline reaches one pixel beyond the given width, so 13 covers columns 0 to 13
    // of the 14. The temporary painter ends with this statement, before the pixmap is copied into
    // the icon.
    QPainter(&swatch).drawRect(0, 0, kSwatchSize - 1, kSwatchSize - 1);
    ui->themecolourbutton->setIcon(QIcon(swatch));
}

void ModernHeadDialog::ThemeColourClick()
{
    const QString text = ui->themecolourfield->text();
    const QColor chosen = QColorDialog::getColor(isRgbHex(text) ? QColor(text) : QColor(Qt::white), this,
                                                 QStringLiteral("Theme colour"));
    // Cancelling the colour dialog returns an invalid colour, and the field then keeps its text.
    // HexRgb writes the #rrggbb form that isRgbHex() accepts.
    if (chosen.isValid())
        ui->themecolourfield->setText(chosen.name(QColor::HexRgb));
}

void ModernHeadDialog::EditDescriptionClick()
{
    goToWizardPage(velloran::AdvicePlace::DescriptionPage);
}

void ModernHeadDialog::CopyClick()
{
    // The selection shows the user what is copied; the text itself is joined from m_headLines.
    ui->headblock->selectAll();
    if (!velloran::PlaceOnClipboard(QString::fromStdString(velloran::JoinBlock(m_headLines)))) {
        velloran::ShowClipboardFailure(this, QStringLiteral("The block"));
        return;
    }
    velloran::ShowMessageBox(this, QMessageBox::NoIcon, QStringLiteral("Success"),
                             QStringLiteral("Copied to the clipboard"));
}

void ModernHeadDialog::CopyAllClick()
{
    // The whole head in one paste: the character set must come first.
    std::string all = velloran::JoinBlock(m_headLines);
    // Without a main form the dialog's own lines are copied alone.
    if (Form1)
        all += velloran::JoinBlock(Form1->generatedLines());
    if (!velloran::PlaceOnClipboard(QString::fromStdString(all))) {
        velloran::ShowClipboardFailure(this, QStringLiteral("The block"));
        return;
    }
    velloran::ShowMessageBox(this, QMessageBox::NoIcon, QStringLiteral("Success"),
                             QStringLiteral("Copied to the clipboard"));
}

void ModernHeadDialog::goToFinding(int row)
{
    // The row comes from the list's signal and is checked before it indexes m_advice.
    if (row < 0 || row >= int(m_advice.size()))
        return;
    const velloran::AdvicePlace place = m_advice[row].place;
    // Findings about the wizard close this dialog and open the page concerned; the others move the
    // focus to a field here.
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
    // The page is chosen first and run last. A place without a page returns from the switch,
    // before close(), and leaves the dialog open.
    void (TForm1::*step)() = nullptr;
    switch (place) {
    case velloran::AdvicePlace::KeywordsPage: step = &TForm1::keywordsExecute; break;
    case velloran::AdvicePlace::DescriptionPage: step = &TForm1::descExecute; break;
    case velloran::AdvicePlace::LanguagePage: step = &TForm1::langExecute; break;
    case velloran::AdvicePlace::RobotsPage: step = &TForm1::robotsExecute; break;
    case velloran::AdvicePlace::RevisitPage: step = &TForm1::revisitExecute; break;
    case velloran::AdvicePlace::AuthorPage: step = &TForm1::authorExecute; break;
    case velloran::AdvicePlace::RatingPage: step = &TForm1::ratingExecute; break;
    case velloran::AdvicePlace::CopyrightPage: step = &TForm1::copyrightExecute; break;
    case velloran::AdvicePlace::RefreshPage: step = &TForm1::refreshExecute; break;
    case velloran::AdvicePlace::TransitionsPage: step = &TForm1::transExecute; break;
    default: return;
    }
    close();
    if (Form1)
        (Form1->*step)();
}

