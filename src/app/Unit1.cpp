#include "Unit1.h"
#include "ui_Unit1.h"

#include "clipboard.h"
#include "corestring.h"
#include "messagebox.h"
#include "picturebox.h"
#include "pixelfonts.h"
#include "returnkey.h"
#include "windowsystem.h"
#include "surfacecolours.h"

#include "Unit4.h"
#include "Unit5.h"
#include "application.h"
#include "metatags.h"
#include "modernheaddialog.h"
#include "lineeditundobound.h"
#include "pagediffdialog.h"
#include "pagewindow.h"
#include "sitecheckwindow.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QShowEvent>
#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>

#include <functional>
#include <thread>

TForm1 *Form1 = nullptr;

namespace {

constexpr int kStepMarkerIntervalMs = 10;
constexpr int kPageWidth = 480;
constexpr int kPageTextMargin = 5;
const QString kStepMark = QStringLiteral(">> ");

using velloran::Utf8;

// A save that takes longer than this says so in a box of its own.
constexpr int kSaveProgressAfterMs = 400;

// Runs `work` on a thread of its own, so that the windows go on drawing
// while a large page is read, compared with its change or written and
// flushed to disk. What the user types or clicks meanwhile waits until it is
// done: the page must not change under it.
void runAside(const std::function<void()> &work)
{
    QEventLoop loop;
    QApplication::setOverrideCursor(Qt::BusyCursor);
    // A thread of the standard library's, joined: what it wrote is then
    // plainly this thread's to read (QThread's end is told inside Qt, out of
    // a thread checker's sight). The end is posted to this thread's loop, so
    // that an early end still ends it.
    std::thread thread([&work, &loop] {
        work();
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    thread.join();
    QApplication::restoreOverrideCursor();
}

// A save, with the page then read again as written, aside; one that takes
// long says so in a box of its own.
velloran::TPageSave saveAside(QWidget *owner, const QString &shownPath,
                              const std::function<velloran::TPageSave()> &saveNow)
{
    velloran::TPageSave save;
    QProgressDialog progress(QStringLiteral("Saving “%1”…").arg(shownPath), QString(), 0, 0, owner);
    progress.setWindowTitle(QStringLiteral("Save to page"));
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setMinimumDuration(kSaveProgressAfterMs);
    runAside([&] { save = saveNow(); });
    return save;
}

} // namespace

TForm1::TForm1(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::TForm1)
    , Timer1(new QTimer(this))
{
    ui->setupUi(this);
    velloran::UsePixelFontSizes(this);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(650, 425);
    velloran::CentreOnScreenAtFirstShow(this);
    // A page or a folder dropped here is opened or checked.
    setAcceptDrops(true);

    // Labels take the size of their text, so a click on a label is a click on
    // its words, and every text stands whole inside its page, as far from
    // the page's right edge as the text column is from its left.
    for (int i = 0; i < ui->pagecontrol->count(); ++i)
        velloran::FitLabelsWithin(ui->pagecontrol->widget(i), kPageWidth - kPageTextMargin);

    // The step list's scroll box shows its container's colour through.
    ui->sbxWinXPBar->viewport()->setAutoFillBackground(false);
    ui->sbxWinXPBarContents->setAutoFillBackground(false);

    // Editors made of several widgets announce their prompt on the part that has the focus.
    for (SpinEdit *spin : findChildren<SpinEdit *>())
        spin->lineEdit()->setAccessibleName(spin->accessibleName());
    for (CompletingComboBox *combo : findChildren<CompletingComboBox *>())
        combo->lineEdit()->setAccessibleName(combo->accessibleName());

    // The lists' and spin editors' edit parts are Qt line edits.
    for (QLineEdit *edit : findChildren<QLineEdit *>())
        velloran::boundLineEditUndo(edit);

    m_steps = {
        {ui->intro, ui->TabSheet1, &TForm1::introExecute, {}},
        {ui->keywords, ui->TabSheet2, &TForm1::keywordsExecute, {}},
        {ui->desc, ui->TabSheet3, &TForm1::descExecute, {}},
        {ui->lang, ui->TabSheet4, &TForm1::langExecute, {}},
        {ui->robots, ui->TabSheet5, &TForm1::robotsExecute, {}},
        {ui->revisit, ui->TabSheet6, &TForm1::revisitExecute, {}},
        {ui->author, ui->TabSheet7, &TForm1::authorExecute, {}},
        {ui->rating, ui->tabsheet8, &TForm1::ratingExecute, {}},
        {ui->copyright, ui->TabSheet9, &TForm1::copyrightExecute, {}},
        {ui->refresh, ui->TabSheet10, &TForm1::refreshExecute, {}},
        {ui->trans, ui->TabSheet11, &TForm1::transExecute, {}},
        {ui->gen, ui->TabSheet12, &TForm1::genExecute, {}},
    };
    for (int i = 0; i < m_steps.size(); ++i) {
        Step &step = m_steps[i];
        // The window definition gives each action its base caption and its picture.
        step.caption = step.action->text();
        connect(step.action, &QAction::triggered, this, step.execute);
        ui->dxWinXPBar1->addItem(step.action);
    }
    // The pages the companion's findings lead to: the editor the table of
    // head tags names for the place, on the step's page that holds it. The
    // transitions' findings speak against the tags, which the check box
    // turns off.
    for (const velloran::THeadTagRow &row : velloran::HeadTagRows()) {
        if (!row.hasPlace || !velloran::IsWizardPage(row.place)
            || std::any_of(m_placePages.cbegin(), m_placePages.cend(),
                           [&row](const PlacePage &p) { return p.place == row.place; }))
            continue;
        auto *editor = findChild<QWidget *>(QString::fromLatin1(row.field));
        for (const Step &step : qAsConst(m_steps)) {
            if (editor && step.page->isAncestorOf(editor)) {
                m_placePages.append({row.place, step.page, editor});
                break;
            }
        }
    }

    connect(ui->about, &QAction::triggered, this, &TForm1::aboutExecute);
    ui->dxWinXPBar3->addItem(ui->about);
    TdxWinXPBarItem *exitItem = ui->dxWinXPBar3->addItem(QStringLiteral("Exit"));
    connect(exitItem, &TdxWinXPBarItem::clicked, this, &TForm1::dxWinXPBar3Items1Click);

    // Screen readers: a step, its page and its title picture are called by
    // the step's name, without the marker; the step of the page shown is the
    // selected item of the list, and pressing a step does what a click does.
    for (int i = 0; i < m_steps.size(); ++i) {
        const Step &step = m_steps[i];
        ui->dxWinXPBar1->item(i)->setAccessibleName(step.caption);
        step.page->setAccessibleName(step.caption);
        if (auto *title = step.page->findChild<PictureBox *>())
            title->setAccessibleName(step.caption);
    }
    ui->dxWinXPBar1->setCurrentIndex(ui->pagecontrol->currentIndex());
    connect(ui->pagecontrol, &QStackedWidget::currentChanged, ui->dxWinXPBar1, &TdxWinXPBar::setCurrentIndex);
    // Enter and Return press the focused button, as Space does.
    velloran::PressFocusedButtonOnReturn(this);

    // The pages' Back and Next buttons, and where each leads.
    m_pageButtons = {
        {ui->Button1, &TForm1::Button1Click, ui->TabSheet1},
        {ui->Button2, &TForm1::Button2Click, ui->TabSheet2},
        {ui->Button3, &TForm1::Button3Click, ui->TabSheet3},
        {ui->Button4, &TForm1::Button4Click, ui->TabSheet2},
        {ui->Button5, &TForm1::Button5Click, ui->TabSheet4},
        {ui->Button6, &TForm1::Button6Click, ui->TabSheet3},
        {ui->Button7, &TForm1::Button7Click, ui->TabSheet5},
        {ui->Button8, &TForm1::Button8Click, ui->TabSheet4},
        {ui->Button9, &TForm1::Button9Click, ui->TabSheet6},
        {ui->Button10, &TForm1::Button10Click, ui->TabSheet5},
        {ui->Button11, &TForm1::Button11Click, ui->TabSheet7},
        {ui->Button12, &TForm1::Button12Click, ui->TabSheet6},
        {ui->Button13, &TForm1::Button13Click, ui->tabsheet8},
        {ui->Button14, &TForm1::Button14Click, ui->TabSheet7},
        {ui->Button15, &TForm1::Button15Click, ui->TabSheet9},
        {ui->Button16, &TForm1::Button16Click, ui->tabsheet8},
        {ui->Button17, &TForm1::Button17Click, ui->TabSheet10},
        {ui->Button18, &TForm1::Button18Click, ui->TabSheet9},
        {ui->Button19, &TForm1::Button19Click, ui->TabSheet11},
        {ui->Button22, &TForm1::Button22Click, ui->TabSheet10},
        {ui->Button23, &TForm1::Button23Click, ui->TabSheet12},
        {ui->Button24, &TForm1::Button24Click, ui->TabSheet11},
    };
    for (const PageButton &pageButton : qAsConst(m_pageButtons))
        connect(pageButton.button, &QPushButton::clicked, this, pageButton.click);

    connect(ui->Button21, &QPushButton::clicked, this, &TForm1::Button21Click);
    connect(ui->Button20, &QPushButton::clicked, this, &TForm1::Button20Click);
    velloran::ReportFailedCopies(ui->generated, QStringLiteral("The selected text"));
    connect(ui->Button25, &QPushButton::clicked, this, &TForm1::Button25Click);
    connect(ui->ModernTags, &QPushButton::clicked, this, &TForm1::ModernTagsClick);
    auto *openMenu = new QMenu(ui->OpenPage);
    openMenu->addAction(QStringLiteral("From a &file…"), this, [this] { OpenPageFileClick(); });
    openMenu->addAction(QStringLiteral("From page source on the &clipboard"), this, [this] { OpenPageTextClick(); });
    ui->OpenPage->setMenu(openMenu);
    connect(ui->SavePage, &QPushButton::clicked, this, [this] { SavePageClick(); });
    connect(ui->CheckFolder, &QPushButton::clicked, this, &TForm1::CheckFolderClick);
    connect(ui->keywordsfield, &TextBox::textChanged, this, &TForm1::keywordsfieldChange);
    connect(ui->descriptionfield, &TextBox::textChanged, this, &TForm1::descriptionfieldChange);
    connect(ui->languagefield, &CompletingComboBox::changed, this, &TForm1::languagefieldChange);
    connect(ui->robotsfield, &CompletingComboBox::changed, this, &TForm1::robotsfieldChange);
    connect(ui->indeximages, &QCheckBox::toggled, this, &TForm1::indeximagesClick);
    connect(ui->revisitfield, &CompletingComboBox::changed, this, &TForm1::revisitfieldChange);
    connect(ui->authorfield, &TextBox::textChanged, this, &TForm1::authorfieldChange);
    connect(ui->ratingfield, &CompletingComboBox::changed, this, &TForm1::ratingfieldChange);
    connect(ui->copyrightfield, &TextBox::textChanged, this, &TForm1::copyrightfieldChange);
    connect(ui->refreshurl, &TextBox::textChanged, this, &TForm1::refreshurlChange);
    connect(ui->refreshtime, &SpinEdit::changed, this, &TForm1::refreshtimeChange);
    connect(ui->transent, &CompletingComboBox::changed, this, &TForm1::transentChange);
    connect(ui->transexit, &CompletingComboBox::changed, this, &TForm1::transexitChange);
    connect(ui->transtime1, &SpinEdit::changed, this, &TForm1::transtime1Change);
    connect(ui->transtime2, &SpinEdit::changed, this, &TForm1::transtime2Change);
    connect(ui->Label88, &ClickLabel::clicked, this, &TForm1::Label88Click);
    connect(ui->transenabled, &QCheckBox::toggled, this, &TForm1::transenabledClick);

    // The step marker runs from the window's creation, shown or not.
    Timer1->setInterval(kStepMarkerIntervalMs);
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
    Timer1->start();
    velloran::UseSurfaceTextColours(this);
    m_baseTitle = windowTitle();
    m_untouched = currentPageTags();
}

TForm1::~TForm1()
{
    delete ui;
}

TextBox *TForm1::refreshurl() const
{
    return ui->refreshurl;
}

SpinEdit *TForm1::refreshtime() const
{
    return ui->refreshtime;
}

void TForm1::activatePage(QWidget *page)
{
    ui->pagecontrol->activatePage(page);
}

void TForm1::followPageButton(const QPushButton *button)
{
    for (const PageButton &pageButton : qAsConst(m_pageButtons)) {
        if (pageButton.button == button) {
            activatePage(pageButton.page);
            return;
        }
    }
}

void TForm1::Button1Click() { followPageButton(ui->Button1); }
void TForm1::Button2Click() { followPageButton(ui->Button2); }
void TForm1::Button3Click() { followPageButton(ui->Button3); }
void TForm1::Button4Click() { followPageButton(ui->Button4); }
void TForm1::Button5Click() { followPageButton(ui->Button5); }
void TForm1::Button6Click() { followPageButton(ui->Button6); }
void TForm1::Button7Click() { followPageButton(ui->Button7); }
void TForm1::Button8Click() { followPageButton(ui->Button8); }
void TForm1::Button9Click() { followPageButton(ui->Button9); }
void TForm1::Button10Click() { followPageButton(ui->Button10); }
void TForm1::Button11Click() { followPageButton(ui->Button11); }
void TForm1::Button12Click() { followPageButton(ui->Button12); }
void TForm1::Button13Click() { followPageButton(ui->Button13); }
void TForm1::Button14Click() { followPageButton(ui->Button14); }
void TForm1::Button15Click() { followPageButton(ui->Button15); }
void TForm1::Button16Click() { followPageButton(ui->Button16); }
void TForm1::Button17Click() { followPageButton(ui->Button17); }
void TForm1::Button18Click() { followPageButton(ui->Button18); }
void TForm1::Button19Click() { followPageButton(ui->Button19); }
void TForm1::Button22Click() { followPageButton(ui->Button22); }
void TForm1::Button23Click() { followPageButton(ui->Button23); }
void TForm1::Button24Click() { followPageButton(ui->Button24); }

void TForm1::introExecute() { activatePage(ui->TabSheet1); }
void TForm1::keywordsExecute() { activatePage(ui->TabSheet2); }
void TForm1::descExecute() { activatePage(ui->TabSheet3); }
void TForm1::langExecute() { activatePage(ui->TabSheet4); }
void TForm1::robotsExecute() { activatePage(ui->TabSheet5); }
void TForm1::revisitExecute() { activatePage(ui->TabSheet6); }
void TForm1::authorExecute() { activatePage(ui->TabSheet7); }
void TForm1::ratingExecute() { activatePage(ui->tabsheet8); }
void TForm1::copyrightExecute() { activatePage(ui->TabSheet9); }
void TForm1::refreshExecute() { activatePage(ui->TabSheet10); }
void TForm1::transExecute() { activatePage(ui->TabSheet11); }
void TForm1::genExecute() { activatePage(ui->TabSheet12); }

void TForm1::aboutExecute()
{
    Form5->exec();
}

void TForm1::dxWinXPBar3Items1Click()
{
    velloran::Terminate();
}

// Resetting every caption and marking the active one means a caption changed
// by anything else is put right within one tick. Actions ignore a caption
// equal to the one they hold, so an idle tick changes nothing on screen.
void TForm1::Timer1Timer()
{
    ui->dxWinXPBar1->beginChanges();
    for (const Step &step : qAsConst(m_steps))
        step.action->setText(step.caption);
    QWidget *active = ui->pagecontrol->currentWidget();
    for (const Step &step : qAsConst(m_steps)) {
        if (step.page == active)
            step.action->setText(kStepMark + step.caption);
    }
    ui->dxWinXPBar1->endChanges();
}

void TForm1::Button21Click()
{
    velloran::TMetaTagTemplates t;
    t.keywordsstart = Utf8(ui->keywordsstart->text());
    t.descstart = Utf8(ui->descstart->text());
    t.langstart = Utf8(ui->langstart->text());
    t.robotsstart = Utf8(ui->robotsstart->text());
    t.revisitstart = Utf8(ui->revisitstart->text());
    t.authorstart = Utf8(ui->authorstart->text());
    t.ratingstart = Utf8(ui->ratingstart->text());
    t.copyrightstart = Utf8(ui->copyrightstart->text());
    t.refreshstart = Utf8(ui->refreshstart->text());
    t.refreshmiddle = Utf8(ui->refreshmiddle->text());
    t.metaend = Utf8(ui->metaend->text());

    showGenerated(velloran::BuildMetaTags(t, metaTagValues()));
}

velloran::TMetaTagValues TForm1::metaTagValues() const
{
    velloran::TMetaTagValues v;
    v.refreshurl = Utf8(ui->refreshurl->text());
    v.refreshtime = Utf8(ui->refreshtime->text());
    v.keywordsfield = Utf8(ui->keywordsfield->text());
    v.descriptionfield = Utf8(ui->descriptionfield->text());
    v.languagefield = Utf8(ui->languagefield->currentText());
    v.robotsfield = Utf8(ui->robotsfield->currentText());
    v.indeximages = ui->indeximages->isChecked();
    v.revisitfield = Utf8(ui->revisitfield->currentText());
    v.authorfield = Utf8(ui->authorfield->text());
    v.ratingfield = Utf8(ui->ratingfield->currentText());
    v.copyrightfield = Utf8(ui->copyrightfield->text());
    v.transenabled = ui->transenabled->isChecked();
    v.transent = Utf8(ui->transent->currentText());
    v.transentindex = ui->transent->exactIndex(ui->transent->currentText());
    v.transtime1 = Utf8(ui->transtime1->text());
    v.transexit = Utf8(ui->transexit->currentText());
    v.transexitindex = ui->transexit->exactIndex(ui->transexit->currentText());
    v.transtime2 = Utf8(ui->transtime2->text());
    return v;
}

void TForm1::showGenerated(std::vector<std::string> lines)
{
    // The transition handlers rebuild twice with the same values; the
    // second run has nothing to show.
    if (lines == m_generatedLines)
        return;
    m_generatedLines = std::move(lines);
    ui->generated->setLines(m_generatedLines);
    if (m_modernHead)
        m_modernHead->setWizard(m_generatedLines);
    if (m_page)
        showPageInTitle();
}

void TForm1::Button20Click()
{
    ui->generated->selectAll();
    // Every line ends in CR LF, the last one too, which the text control's
    // own copy would not give.
    velloran::CopyAndConfirm(this, QString::fromStdString(velloran::JoinBlock(m_generatedLines)),
                             QStringLiteral("The block"));
}

void TForm1::Button25Click()
{
    Form4->exec();
}

ModernHeadDialog *TForm1::modernHeadDialog()
{
    if (!m_modernHead) {
        m_modernHead = new ModernHeadDialog(this);
        // From here on every new block is handed over as the output area gets it.
        m_modernHead->setWizard(m_generatedLines);
        connect(m_modernHead, &ModernHeadDialog::placeRequested, this, &TForm1::goToPlace);
        connect(m_modernHead, &ModernHeadDialog::openPageFileRequested, this,
                [this] { OpenPageFileClick(m_modernHead); });
        connect(m_modernHead, &ModernHeadDialog::openPageTextRequested, this,
                [this] { OpenPageTextClick(m_modernHead); });
        connect(m_modernHead, &ModernHeadDialog::savePageRequested, this, [this] { SavePageClick(m_modernHead); });
        m_modernHead->setPageOpen(isPageOpen());
    }
    return m_modernHead;
}

void TForm1::goToPlace(velloran::AdvicePlace place)
{
    for (const PlacePage &placePage : qAsConst(m_placePages)) {
        if (placePage.place != place)
            continue;
        activatePage(placePage.page);
        // The wizard is not active yet while the companion goes: this makes
        // the editor the widget that has the focus once it is.
        placePage.editor->setFocus(Qt::OtherFocusReason);
        return;
    }
}

void TForm1::ModernTagsClick()
{
    // A finding that leads to another page puts the focus in its editor.
    modernHeadDialog()->exec();
    showPageInTitle();
}

void TForm1::rebuild()
{
    if (m_filling)
        return;
    ui->Button21->click();
}

void TForm1::tickTransitions()
{
    if (!ui->transenabled->isChecked())
        ui->transenabled->setChecked(true);
}

void TForm1::keywordsfieldChange() { rebuild(); }
void TForm1::descriptionfieldChange() { rebuild(); }
void TForm1::languagefieldChange() { rebuild(); }
void TForm1::robotsfieldChange() { rebuild(); }
void TForm1::indeximagesClick() { rebuild(); }
void TForm1::revisitfieldChange() { rebuild(); }
void TForm1::authorfieldChange() { rebuild(); }
void TForm1::ratingfieldChange() { rebuild(); }
void TForm1::copyrightfieldChange() { rebuild(); }
void TForm1::refreshurlChange() { rebuild(); }
void TForm1::refreshtimeChange() { rebuild(); }
void TForm1::transtime1Change() { rebuild(); }
void TForm1::transtime2Change() { rebuild(); }
void TForm1::transenabledClick() { rebuild(); }

void TForm1::transentChange()
{
    tickTransitions();
    rebuild();
}

void TForm1::transexitChange()
{
    tickTransitions();
    rebuild();
}

void TForm1::Label88Click()
{
    ui->transenabled->setChecked(!ui->transenabled->isChecked());
    rebuild();
}

void TForm1::setMetaTagValues(const velloran::TMetaTagValues &values)
{
    const auto text = [](const std::string &value) { return QString::fromStdString(value); };
    m_filling = true;
    ui->keywordsfield->setText(text(values.keywordsfield));
    ui->descriptionfield->setText(text(values.descriptionfield));
    ui->languagefield->setEditText(text(values.languagefield));
    ui->robotsfield->setEditText(text(values.robotsfield));
    ui->indeximages->setChecked(values.indeximages);
    ui->revisitfield->setEditText(text(values.revisitfield));
    ui->authorfield->setText(text(values.authorfield));
    ui->ratingfield->setEditText(text(values.ratingfield));
    ui->copyrightfield->setText(text(values.copyrightfield));
    ui->refreshurl->setText(text(values.refreshurl));
    ui->refreshtime->setText(text(values.refreshtime));
    ui->transent->setEditText(text(values.transent));
    ui->transexit->setEditText(text(values.transexit));
    ui->transtime1->setText(text(values.transtime1));
    ui->transtime2->setText(text(values.transtime2));
    // Last: choosing a transition ticks the box.
    ui->transenabled->setChecked(values.transenabled);
    m_filling = false;
    rebuild();
}

QWidget *TForm1::ownerOrSelf(QWidget *owner)
{
    return owner ? owner : this;
}

velloran::TPageTags TForm1::currentPageTags() const
{
    // The companion's fields hold their values whether it shows or not; a
    // companion never made has its first-show values.
    const velloran::THeadTagValues head = m_modernHead ? m_modernHead->values() : velloran::THeadTagValues();
    return velloran::PageTagsFor(m_generatedLines, head);
}

std::vector<velloran::TPageEdit> TForm1::pageEdits() const
{
    if (!m_page)
        return {};
    return m_page->editsTo(currentPageTags());
}

void TForm1::setPageOpen(bool open)
{
    // Shown rather than enabled: the system's text of a disabled button
    // does not read on the strip (1.6:1).
    ui->SavePage->setVisible(open);
    if (m_modernHead)
        m_modernHead->setPageOpen(open);
    showPageInTitle();
}

namespace {

// The page's path as the user knows it; empty for the clipboard's.
QString pathOf(const velloran::PageDocument &page)
{
    return QFile::decodeName(QByteArray::fromStdString(page.path()));
}

} // namespace

void TForm1::showPageInTitle()
{
    if (!m_page) {
        setWindowModified(false);
        setWindowTitle(m_baseTitle);
        return;
    }
    const QString name = m_page->isFile() ? QFileInfo(pathOf(*m_page)).fileName() : QStringLiteral("page source");
    // "[*]" shows as "*" while the window is marked modified.
    setWindowTitle(QStringLiteral("%1[*] — %2").arg(QString(name).replace(QLatin1String("[*]"), QLatin1String("[**]")),
                                                   m_baseTitle));
    setWindowModified(!pageEdits().empty());
}

bool TForm1::openPage(const QString &path, QWidget *owner)
{
    return openPageFile(QFile::encodeName(path), owner);
}

bool TForm1::openPageFile(const QByteArray &fileName, QWidget *owner)
{
    owner = ownerOrSelf(owner);
    const std::string name = fileName.toStdString();
    velloran::TPageFile file;
    std::unique_ptr<velloran::PageDocument> page;
    runAside([&] { page = velloran::PageDocument::OpenFile(name, file); });
    if (!page) {
        velloran::ShowMessageBox(owner, QMessageBox::Warning, QStringLiteral("Open page"),
                                 QString::fromStdString(velloran::PageFileMessage(name, file)));
        return false;
    }
    return showPage(std::move(page), owner);
}

bool TForm1::openPageText(const QString &text, QWidget *owner)
{
    owner = ownerOrSelf(owner);
    if (text.trimmed().isEmpty()) {
        velloran::ShowMessageBox(owner, QMessageBox::Warning, QStringLiteral("Open page"),
                                 QStringLiteral("The clipboard holds no text: copy the page's source first."));
        return false;
    }
    return showPage(velloran::PageDocument::FromText(text.toUtf8().toStdString()), owner);
}

bool TForm1::showPage(std::unique_ptr<velloran::PageDocument> page, QWidget *owner)
{
    if (!page->isReadable()) {
        const QString source = page->isFile() ? QStringLiteral("“%1”").arg(QDir::toNativeSeparators(pathOf(*page)))
                                              : QStringLiteral("The page source");
        const QString problem = QString::fromStdString(
                page->encoding().problem.empty() ? std::string("its encoding is not known")
                                                 : page->encoding().problem);
        velloran::ShowMessageBox(owner, QMessageBox::Warning, QStringLiteral("Open page"),
                                 QStringLiteral("%1 was not read: %2, and its bytes are not UTF-8. Nothing was "
                                                "changed.\n\nChoose the encoding to read it in, in the window "
                                                "that follows.")
                                         .arg(source, problem));
        if (!page->isFile())
            return false;
        // The user chose to leave the page that was open: saving must not
        // go on writing to it while the window shows another.
        m_page.reset();
        setPageOpen(false);
        m_unreadPage = std::move(page);
        showPageWindow(*m_unreadPage, owner);
        return false;
    }
    m_unreadPage.reset();
    setMetaTagValues(page->read().metaValues);
    modernHeadDialog()->setValues(page->read().headValues);
    page->setTagsAsRead(currentPageTags());
    m_page = std::move(page);
    setPageOpen(true);
    showPageWindow(*m_page, owner);
    return true;
}

void TForm1::showPageWindow(const velloran::PageDocument &page, QWidget *owner)
{
    const QString source = page.isFile() ? QDir::toNativeSeparators(pathOf(page))
                                         : QStringLiteral("Page source from the clipboard");
    if (!m_pageWindow || m_pageWindow->parentWidget() != owner) {
        delete m_pageWindow;
        m_pageWindow = new PageWindow(owner);
        connect(m_pageWindow, &PageWindow::encodingChosen, this, &TForm1::readPageAgain);
    }
    m_pageWindow->setPage(source, page.read(), page.isFile());
    m_pageWindow->show();
    m_pageWindow->raise();
    m_pageWindow->activateWindow();
}

void TForm1::readPageAgain(velloran::PageEncoding encoding)
{
    const velloran::PageDocument *from = m_unreadPage ? m_unreadPage.get() : m_page.get();
    if (!from || !from->isFile())
        return;
    QWidget *owner = m_pageWindow ? m_pageWindow->parentWidget() : this;
    // Refilling the editors drops what was typed since the page was opened.
    if (!m_unreadPage && !mayLeavePage(m_pageWindow ? static_cast<QWidget *>(m_pageWindow) : this, true)) {
        showPageWindow(*m_page, owner); // the choice back to what the editors show
        return;
    }
    showPage(from->readAs(encoding), owner);
}

bool TForm1::mayLeavePage(QWidget *owner, bool readingAgain)
{
    if (!m_page) {
        if (currentPageTags().tags == m_untouched.tags)
            return true;
        return velloran::AskMessageBox(owner, QMessageBox::Question, QStringLiteral("Open page"),
                                       QStringLiteral("The editors hold what was typed here. Opening a page "
                                                      "replaces it with the page's own values. Open a page "
                                                      "anyway?"),
                                       QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
               == QMessageBox::Yes;
    }
    if (pageEdits().empty())
        return true;
    const QString page = m_page->isFile() ? QStringLiteral("“%1”").arg(QDir::toNativeSeparators(pathOf(*m_page)))
                                          : QStringLiteral("the page from the clipboard");
    return velloran::AskMessageBox(owner, QMessageBox::Question, QStringLiteral("Open page"),
                                   (readingAgain ? QStringLiteral("The changes to %1 are not saved to it. Read it "
                                                                  "again anyway, and leave them unsaved?")
                                                 : QStringLiteral("The changes to %1 are not saved to it. Open "
                                                                  "another page anyway, and leave them unsaved?"))
                                           .arg(page),
                                   QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
           == QMessageBox::Yes;
}

void TForm1::OpenPageFileClick(QWidget *owner)
{
    owner = ownerOrSelf(owner);
    if (!mayLeavePage(owner))
        return;
    const QString path = QFileDialog::getOpenFileName(owner, QStringLiteral("Open page"),
                                                      m_page && m_page->isFile()
                                                          ? QFileInfo(pathOf(*m_page)).absolutePath()
                                                          : QDir::homePath(),
                                                      QStringLiteral("Web pages (*.html *.htm);;All files (*)"));
    if (!path.isEmpty())
        openPage(path, owner);
}

void TForm1::OpenPageTextClick(QWidget *owner)
{
    owner = ownerOrSelf(owner);
    if (mayLeavePage(owner))
        openPageText(QApplication::clipboard()->text(), owner);
}

void TForm1::SavePageClick(QWidget *owner)
{
    owner = ownerOrSelf(owner);
    if (!m_page)
        return;
    const QString title = QStringLiteral("Save to page");
    const velloran::TPageTags now = currentPageTags();
    // The change spliced in and compared line by line: long for a large page.
    velloran::TPageSavePlan plan;
    runAside([&] { plan = m_page->prepareSave(now); });
    switch (plan.kind) {
    case velloran::PageSaveKind::NothingToSaveTo:
        return;
    case velloran::PageSaveKind::NothingToChange:
        velloran::ShowMessageBox(owner, QMessageBox::Information, title,
                                 QStringLiteral("Nothing to change: the page already holds these tags."));
        return;
    case velloran::PageSaveKind::CannotSplice:
        velloran::ShowMessageBox(owner, QMessageBox::Warning, title,
                                 QStringLiteral("The page cannot take these changes: %1. Nothing was written.")
                                     .arg(QString::fromStdString(plan.problem)));
        return;
    case velloran::PageSaveKind::Ready:
        break;
    }
    const bool toFile = m_page->isFile();
    const QString path = pathOf(*m_page);
    const QString shownPath = QDir::toNativeSeparators(path);
    PageDiffDialog diff(QStringLiteral("“%1”").arg(shownPath), plan.diff, toFile, owner,
                        QString::fromStdString(plan.note));
    if (diff.exec() != QDialog::Accepted)
        return;

    if (!toFile) {
        if (velloran::CopyAndConfirm(owner, QString::fromStdString(plan.bytes), QStringLiteral("The page")))
            m_page->takeSaved(plan, now);
        showPageInTitle();
        return;
    }
    velloran::TPageSaveOptions options;
    options.keepBackup = diff.keepBackup();
    const velloran::TPageSave save =
        saveAside(owner, shownPath, [&] { return m_page->saveToFile(plan, now, options); });
    if (save.problem == velloran::PageSaveProblem::ChangedOnDisk) {
        const auto answer = velloran::AskMessageBox(
            owner, QMessageBox::Warning, title,
            QStringLiteral("“%1” changed on disk since it was opened, so nothing was written.\n\n"
                           "Open it again? The editors then show the page as it is now, and the "
                           "changes made here are lost.")
                .arg(shownPath),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        // By the bytes it was read from: its shown path may not name it.
        if (answer == QMessageBox::Yes)
            openPageFile(QByteArray::fromStdString(m_page->path()), owner);
        return;
    }
    if (!save.ok()) {
        velloran::ShowMessageBox(owner, QMessageBox::Warning, title,
                                 QString::fromStdString(velloran::PageSaveMessage(m_page->path(), save)));
        return;
    }
    // Saved: the title's mark goes, and that says so without a box.
    showPageInTitle();
    // Written in place, or its backup kept under another name: said once
    // the page is what was written, as the user would not otherwise know.
    const std::string note = velloran::PageSaveNote(m_page->path(), save);
    if (!note.empty())
        velloran::ShowMessageBox(owner, QMessageBox::Information, title, QString::fromStdString(note));
}

PageWindow *TForm1::pageWindow() const
{
    return m_pageWindow;
}

SiteCheckWindow *TForm1::siteCheckWindow()
{
    if (!m_siteCheck) {
        m_siteCheck = new SiteCheckWindow(this);
        // A page is opened as from the strip, asking first about unsaved
        // changes; what is asked or goes wrong is said over the folder check.
        connect(m_siteCheck, &SiteCheckWindow::openPageRequested, this, [this](const QByteArray &file) {
            if (mayLeavePage(m_siteCheck))
                openPageFile(file, m_siteCheck);
        });
    }
    return m_siteCheck;
}

void TForm1::CheckFolderClick()
{
    SiteCheckWindow *window = siteCheckWindow();
    window->show();
    window->raise();
    window->activateWindow();
}

namespace {

// The one local path a drag brings, or nothing.
QString droppedLocalPath(const QMimeData *data)
{
    if (!data || !data->hasUrls() || data->urls().size() != 1 || !data->urls().first().isLocalFile())
        return {};
    return data->urls().first().toLocalFile();
}

} // namespace

bool TForm1::openPath(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        velloran::ShowMessageBox(this, QMessageBox::Warning, QStringLiteral("Open"),
                                 QStringLiteral("“%1” does not exist: there is no page or folder of that name to "
                                                "open.")
                                     .arg(QDir::toNativeSeparators(path)));
        return false;
    }
    if (info.isDir()) {
        SiteCheckWindow *window = siteCheckWindow();
        window->show();
        window->raise();
        window->activateWindow();
        return window->checkPath(info.absoluteFilePath());
    }
    return mayLeavePage(this) && openPage(info.absoluteFilePath(), this);
}

void TForm1::dragEnterEvent(QDragEnterEvent *event)
{
    if (!droppedLocalPath(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void TForm1::dropEvent(QDropEvent *event)
{
    const QString path = droppedLocalPath(event->mimeData());
    if (path.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // After the drop has ended: the questions and messages it may bring
    // must not run inside the drag's own event handling.
    QTimer::singleShot(0, this, [this, path] { openPath(path); });
}
