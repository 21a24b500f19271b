#include "sitecheckwindow.h"

#include "windowsystem.h"

#include "linklabel.h"
#include "openaddress.h"
#include "pixelfonts.h"
#include "resultfaces.h"
#include "returnkey.h"
#include "windowsystem.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QPromise>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <QtConcurrent>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>


namespace {

constexpr int kSortRole = Qt::UserRole + 1;
// The absolute path of a row's page, whichever column.
constexpr int kPathRole = Qt::UserRole + 2;
// A cell shows the start of a long description; the findings list has it whole.
constexpr int kShownCellChars = 300;
// How often the pages checked since join the table while a run goes on.
constexpr int kRowsTickMs = 50;
// Beyond this many pages the table's storage grows as it goes.
constexpr std::size_t kMostRowsReserved = 1000000;

enum Column {
    PageColumn,
    TitleColumn,
    TitleLengthColumn,
    TitleCutColumn,
    DescriptionColumn,
    DescriptionLengthColumn,
    DescriptionCutColumn,
    CanonicalColumn,
    WarningsColumn,
    NotesColumn,
    ColumnCount
};

QString fromUtf8(const std::string &text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// A path the core lists, in the file system's encoding.
QString fromLocal(const std::string &path)
{
    return QFile::decodeName(QByteArray(path.data(), qsizetype(path.size())));
}

QString cellText(const std::string &text)
{
    QString shown = velloran::ResultShownText(text);
    if (shown.size() > kShownCellChars)
        shown = shown.left(kShownCellChars) + QChar(0x2026);
    return shown;
}

QString placeText(const velloran::TSourcePlace &place)
{
    if (place.line == 0)
        return QStringLiteral("file");
    return QStringLiteral("%1:%2").arg(qulonglong(place.line)).arg(qulonglong(place.column));
}

QString levelText(velloran::AdviceLevel level)
{
    return level == velloran::AdviceLevel::Warning ? QStringLiteral("warning") : QStringLiteral("note");
}

QString countOf(std::size_t n, const char *one, const char *many)
{
    return QStringLiteral("%1 %2").arg(QLocale(QLocale::English).toString(qulonglong(n)),
                                       QLatin1String(n == 1 ? one : many));
}

// Paths keep their two ends in view: the folder they start from and the file.
class MiddleElidingDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->textElideMode = Qt::ElideMiddle;
    }
};

} // namespace

// The pages of a run, a row each, with the texts worked out once: the view
// asks for them at every paint and sort.
class SitePageModel : public QAbstractTableModel
{
public:
    struct Row
    {
        QString path;
        QString page;
        bool read = false;
        bool hasTitle = false;
        QString title;
        int titleLength = 0;
        bool titleCut = false;
        bool hasDescription = false;
        QString description;
        int descriptionLength = 0;
        bool descriptionCut = false;
        QString canonical;
        int warnings = 0;
        int notes = 0;
    };

    using QAbstractTableModel::QAbstractTableModel;

    void setPages(const QString &folder, std::vector<velloran::TPageCheck> pages)
    {
        beginResetModel();
        m_folder = folder;
        m_rows.clear();
        m_rows.reserve(pages.size());
        for (const velloran::TPageCheck &check : pages)
            m_rows.push_back(rowOf(check));
        m_pages = std::move(pages);
        endResetModel();
    }

    // Pages as the run reads them, before the findings across pages.
    void appendPages(std::vector<velloran::TPageCheck> pages)
    {
        if (pages.empty())
            return;
        beginInsertRows({}, rowCount(), rowCount() + int(pages.size()) - 1);
        for (velloran::TPageCheck &check : pages) {
            m_rows.push_back(rowOf(check));
            m_pages.push_back(std::move(check));
        }
        endInsertRows();
    }

    // The run's end: the pages not shown yet are appended, and those the
    // step across pages gave findings take them. The rows stay where they
    // are, so neither the sorted proxy nor the view starts over: a reset
    // sorts every row anew, seconds for 50,000 of them.
    void finishPages(const std::vector<velloran::TPageCheck> &pages)
    {
        const std::size_t shown = m_pages.size();
        bool same = shown <= pages.size();
        for (std::size_t i = 0; same && i < shown; ++i)
            same = m_pages[i].path == pages[i].path;
        if (!same) {
            setPages(m_folder, pages);
            return;
        }
        std::size_t first = shown, last = 0;
        for (std::size_t i = 0; i < shown; ++i) {
            if (pages[i].findings.size() == m_pages[i].findings.size())
                continue;
            m_pages[i].findings = pages[i].findings;
            countFindings(m_rows[i], m_pages[i]);
            first = std::min(first, i);
            last = i;
        }
        if (first < shown)
            emit dataChanged(index(int(first), WarningsColumn), index(int(last), NotesColumn));
        appendPages({pages.begin() + std::ptrdiff_t(shown), pages.end()});
    }

    // Room for the pages listed, taken once: grown a row at a time, the
    // rows move to larger storage now and then, each time all of them,
    // a tenth of a second at 30,000 pages.
    void reserve(std::size_t pages)
    {
        pages = std::min<std::size_t>(pages, kMostRowsReserved);
        m_rows.reserve(pages);
        m_pages.reserve(pages);
    }

    const velloran::TPageCheck &page(int i) const { return m_pages[std::size_t(i)]; }
    const Row &row(int i) const { return m_rows[std::size_t(i)]; }

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : ColumnCount; }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal)
            return {};
        static const char *const names[ColumnCount] = {"Page",   "Title", "Length",    "Cut",      "Description",
                                                       "Length", "Cut",   "Canonical", "Warnings", "Notes"};
        static const char *const spoken[ColumnCount] = {"Page",
                                                        "Title",
                                                        "Title length in characters",
                                                        "Title cut in results",
                                                        "Description",
                                                        "Description length in characters",
                                                        "Description cut in results",
                                                        "Canonical address",
                                                        "Warnings",
                                                        "Notes"};
        if (role == Qt::DisplayRole)
            return QString::fromLatin1(names[section]);
        if (role == Qt::ToolTipRole || role == Qt::AccessibleTextRole)
            return QString::fromLatin1(spoken[section]);
        return {};
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= rowCount())
            return {};
        const Row &r = row(index.row());
        if (role == kPathRole)
            return r.path;
        const auto cut = [](bool has, bool isCut) -> QVariant {
            return has ? QVariant(isCut ? QStringLiteral("yes") : QStringLiteral("no")) : QVariant();
        };
        switch (role) {
        case Qt::DisplayRole:
            switch (index.column()) {
            case PageColumn:
                return r.page;
            case TitleColumn:
                return r.hasTitle ? r.title : (r.read ? QStringLiteral("(none)") : QStringLiteral("(not read)"));
            case TitleLengthColumn:
                return r.hasTitle ? QVariant(r.titleLength) : QVariant();
            case TitleCutColumn:
                return cut(r.hasTitle && r.titleLength > 0, r.titleCut);
            case DescriptionColumn:
                return r.hasDescription ? r.description : (r.read ? QStringLiteral("(none)") : QString());
            case DescriptionLengthColumn:
                return r.hasDescription ? QVariant(r.descriptionLength) : QVariant();
            case DescriptionCutColumn:
                return cut(r.hasDescription && r.descriptionLength > 0, r.descriptionCut);
            case CanonicalColumn:
                return r.canonical;
            case WarningsColumn:
                return r.warnings;
            case NotesColumn:
                return r.notes;
            }
            return {};
        case kSortRole:
            // Numbers as numbers; a page without the text sorts before one
            // with an empty text, and both before any length.
            switch (index.column()) {
            case TitleLengthColumn:
                return r.hasTitle ? r.titleLength : -1;
            case TitleCutColumn:
                return r.hasTitle && r.titleLength > 0 ? int(r.titleCut) : -1;
            case DescriptionLengthColumn:
                return r.hasDescription ? r.descriptionLength : -1;
            case DescriptionCutColumn:
                return r.hasDescription && r.descriptionLength > 0 ? int(r.descriptionCut) : -1;
            case WarningsColumn:
                return r.warnings;
            case NotesColumn:
                return r.notes;
            case TitleColumn:
                return r.hasTitle ? r.title : QString();
            case DescriptionColumn:
                return r.hasDescription ? r.description : QString();
            }
            return data(index, Qt::DisplayRole);
        case Qt::ForegroundRole:
            // Cut as the preview marks it.
            if ((index.column() == TitleCutColumn && r.hasTitle && r.titleCut)
                || (index.column() == DescriptionCutColumn && r.hasDescription && r.descriptionCut))
                return QColor(0xb3, 0x59, 0x00);
            return {};
        case Qt::TextAlignmentRole:
            switch (index.column()) {
            case TitleLengthColumn:
            case DescriptionLengthColumn:
            case WarningsColumn:
            case NotesColumn:
                return int(Qt::AlignRight | Qt::AlignVCenter);
            }
            return {};
        case Qt::ToolTipRole:
            switch (index.column()) {
            case PageColumn:
                return QDir::toNativeSeparators(r.path);
            case TitleColumn:
                return r.title;
            case DescriptionColumn:
                return r.description;
            case CanonicalColumn:
                return r.canonical;
            case WarningsColumn:
            case NotesColumn:
                return findingLines(page(index.row()));
            }
            return {};
        }
        return {};
    }

private:
    Row rowOf(const velloran::TPageCheck &check) const
    {
        Row row;
        row.path = fromLocal(check.path);
        row.page = QDir::toNativeSeparators(QDir(m_folder).relativeFilePath(row.path));
        row.read = check.read;
        row.hasTitle = check.hasTitle;
        row.title = cellText(check.title);
        row.titleLength = int(check.titleCharacters);
        row.titleCut = check.titleCut;
        row.hasDescription = check.hasDescription;
        row.description = cellText(check.description);
        row.descriptionLength = int(check.descriptionCharacters);
        row.descriptionCut = check.descriptionCut;
        row.canonical = cellText(check.canonical);
        countFindings(row, check);
        return row;
    }

    static void countFindings(Row &row, const velloran::TPageCheck &check)
    {
        row.warnings = row.notes = 0;
        for (const velloran::TSiteFinding &finding : check.findings)
            (finding.level == velloran::AdviceLevel::Warning ? row.warnings : row.notes) += 1;
    }

    // The tooltip's lines, one a finding: made when asked, as few rows are
    // ever pointed at and the run's end would otherwise write them all.
    static QString findingLines(const velloran::TPageCheck &check)
    {
        QStringList lines;
        for (const velloran::TSiteFinding &finding : check.findings)
            lines << QStringLiteral("%1: %2").arg(levelText(finding.level), fromUtf8(finding.text));
        return lines.join(QLatin1Char('\n'));
    }

    QString m_folder;
    std::vector<Row> m_rows;
    std::vector<velloran::TPageCheck> m_pages;
};

// What the worker leaves for the window: the run as CheckSite returns it,
// set before the future finishes and read once it has.
struct SiteCheckWindow::Run
{
    velloran::TSiteCheck result;
    bool ran = false; // false when cancelled before the worker began
    std::atomic<bool> stop{false}; // set with the future's cancel, for the page in hand
};

SiteCheckWindow::SiteCheckWindow(QWidget *parent)
    : QDialog(parent)
    , m_folderField(new QLineEdit(this))
    , m_chooseFolder(new QPushButton(QStringLiteral("Choose &folder…"), this))
    , m_siteAddress(new QLineEdit(this))
    , m_checkAgain(new QPushButton(QStringLiteral("Check &again"), this))
    , m_cancel(new QPushButton(QStringLiteral("&Cancel"), this))
    , m_progress(new QProgressBar(this))
    , m_summary(new QLabel(this))
    , m_table(new QTableView(this))
    , m_model(new SitePageModel(this))
    , m_sorted(new QSortFilterProxyModel(this))
    , m_findingsLabel(new QLabel(this))
    , m_findings(new QTreeWidget(this))
    , m_findingText(new QLabel(this))
    , m_findingSource(new LinkLabel(this))
    , m_pool(new QThreadPool(this))
{
    m_pool->setMaxThreadCount(1);
    m_pool->setThreadPriority(QThread::LowPriority);
    m_pool->setObjectName(QStringLiteral("site check"));
    // Pages join the table a batch a tick: the worker reports each page,
    // and a row inserted into the sorted table each time costs the window
    // more the longer the table grows, until it falls behind the worker.
    auto *rowsTick = new QTimer(this);
    rowsTick->setInterval(kRowsTickMs);
    connect(&m_watcher, &QFutureWatcherBase::started, rowsTick, qOverload<>(&QTimer::start));
    connect(&m_watcher, &QFutureWatcherBase::finished, rowsTick, &QTimer::stop);
    connect(rowsTick, &QTimer::timeout, this,
            [this] { showPagesReady(m_model->rowCount(), m_watcher.future().resultCount()); });
    connect(&m_watcher, &QFutureWatcherBase::progressValueChanged, this, [this](int value) { m_progressValue = value; });
    connect(&m_watcher, &QFutureWatcherBase::progressTextChanged, this, &SiteCheckWindow::showProgress);
    connect(&m_watcher, &QFutureWatcherBase::finished, this, &SiteCheckWindow::runFinished);

    setObjectName(QStringLiteral("sitecheckwindow"));
    setWindowTitle(QStringLiteral("Check folder"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinMaxButtonsHint
                   | Qt::WindowCloseButtonHint);

    m_folderField->setObjectName(QStringLiteral("folderfield"));
    m_folderField->setReadOnly(true);
    m_folderField->setPlaceholderText(QStringLiteral("No folder chosen"));
    m_folderField->setAccessibleName(QStringLiteral("Folder"));
    m_chooseFolder->setObjectName(QStringLiteral("choosefolderbutton"));
    m_chooseFolder->setAccessibleDescription(QStringLiteral("Choose a folder and check every page under it"));
    connect(m_chooseFolder, &QPushButton::clicked, this, &SiteCheckWindow::chooseFolderClick);

    m_siteAddress->setObjectName(QStringLiteral("siteaddressfield"));
    m_siteAddress->setPlaceholderText(QStringLiteral("https://example.org/ (optional)"));
    m_siteAddress->setAccessibleName(QStringLiteral("Site address"));
    m_siteAddress->setAccessibleDescription(
        QStringLiteral("The address the folder is published at: canonical addresses under it are checked "
                       "against the files"));
    m_siteAddress->setClearButtonEnabled(true);
    connect(m_siteAddress, &QLineEdit::returnPressed, this, &SiteCheckWindow::checkAgainClick);

    m_checkAgain->setObjectName(QStringLiteral("checkagainbutton"));
    m_checkAgain->setAccessibleDescription(QStringLiteral("Check the folder again"));
    connect(m_checkAgain, &QPushButton::clicked, this, &SiteCheckWindow::checkAgainClick);
    m_cancel->setObjectName(QStringLiteral("cancelbutton"));
    m_cancel->setAccessibleDescription(QStringLiteral("Stop the check; the pages checked so far are listed"));
    connect(m_cancel, &QPushButton::clicked, this, &SiteCheckWindow::cancel);
    m_progress->setObjectName(QStringLiteral("progress"));
    m_progress->setAccessibleName(QStringLiteral("Check progress"));
    m_progress->setRange(0, 1);
    m_progress->setValue(0);
    m_progress->setTextVisible(true);
    m_progress->setFormat(QString());

    m_summary->setObjectName(QStringLiteral("summary"));
    // No accessible name of its own: a screen reader reads a label by its
    // name, which must then be the summary itself.
    m_summary->setTextFormat(Qt::PlainText);
    m_summary->setWordWrap(true);
    m_summary->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_summary->setText(QStringLiteral("Choose a folder: every .html and .htm page under it is checked."));

    m_sorted->setSourceModel(m_model);
    m_sorted->setSortRole(kSortRole);
    m_sorted->setSortCaseSensitivity(Qt::CaseInsensitive);
    m_sorted->setSortLocaleAware(true);
    m_table->setObjectName(QStringLiteral("pagetable"));
    m_table->setAccessibleName(QStringLiteral("Pages checked"));
    m_table->setAccessibleDescription(
        QStringLiteral("Enter or a double click opens the page into the wizard and the modern tags"));
    m_table->setModel(m_sorted);
    m_table->setSortingEnabled(true);
    m_table->sortByColumn(PageColumn, Qt::AscendingOrder);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setWordWrap(false);
    m_table->setAlternatingRowColors(true);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 6);
    m_table->horizontalHeader()->setHighlightSections(false);
    m_table->horizontalHeader()->setStretchLastSection(false);
    m_table->installEventFilter(this);
    connect(m_table, &QTableView::doubleClicked, this, &SiteCheckWindow::openRow);
    connect(m_table->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &SiteCheckWindow::showFindingsOfCurrent);

    m_findings->setObjectName(QStringLiteral("findingslist"));
    m_findings->setAccessibleName(QStringLiteral("Findings of the page"));
    m_findings->setColumnCount(5);
    m_findings->setHeaderLabels({QStringLiteral("Place"), QStringLiteral("Level"), QStringLiteral("Finding"),
                                 QStringLiteral("Rule"), QStringLiteral("Source")});
    m_findings->setRootIsDecorated(true);
    m_findings->setUniformRowHeights(true);
    m_findings->setWordWrap(false);
    m_findings->setAlternatingRowColors(true);
    m_findings->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(m_findings, &QTreeWidget::itemActivated, this, &SiteCheckWindow::findingActivated);
    connect(m_findings, &QTreeWidget::currentItemChanged, this, &SiteCheckWindow::showFinding);
    m_findingText->setObjectName(QStringLiteral("findingtext"));
    m_findingText->setTextFormat(Qt::PlainText);
    m_findingText->setWordWrap(true);
    m_findingText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_findingSource->setObjectName(QStringLiteral("findingsource"));
    m_findingSource->setAccessibleName(QStringLiteral("Source of the finding"));
    connect(m_findingSource, &LinkLabel::activated, this,
            [this](const QString &address) { velloran::OpenAddress(this, address); });
    m_findingsLabel->setObjectName(QStringLiteral("findingslabel"));
    m_findingsLabel->setTextFormat(Qt::PlainText);
    m_findingsLabel->setBuddy(m_findings);

    auto *folderLabel = new QLabel(QStringLiteral("Folder:"), this);
    folderLabel->setBuddy(m_folderField);
    auto *addressLabel = new QLabel(QStringLiteral("&Site address:"), this);
    addressLabel->setBuddy(m_siteAddress);
    auto *fields = new QGridLayout;
    fields->addWidget(folderLabel, 0, 0);
    fields->addWidget(m_folderField, 0, 1);
    fields->addWidget(m_chooseFolder, 0, 2);
    fields->addWidget(addressLabel, 1, 0);
    fields->addWidget(m_siteAddress, 1, 1);
    fields->addWidget(m_checkAgain, 1, 2);
    fields->setColumnStretch(1, 1);

    auto *progressRow = new QHBoxLayout;
    progressRow->addWidget(m_progress, 1);
    progressRow->addWidget(m_cancel);

    auto *tableLabel = new QLabel(QStringLiteral("&Pages:"), this);
    tableLabel->setBuddy(m_table);
    auto *tablePane = new QWidget(this);
    auto *tableLayout = new QVBoxLayout(tablePane);
    tableLayout->setContentsMargins(0, 0, 0, 0);
    tableLayout->addWidget(tableLabel);
    tableLayout->addWidget(m_table, 1);
    auto *findingsPane = new QWidget(this);
    auto *findingsLayout = new QVBoxLayout(findingsPane);
    findingsLayout->setContentsMargins(0, 0, 0, 0);
    findingsLayout->addWidget(m_findingsLabel);
    findingsLayout->addWidget(m_findings, 1);
    findingsLayout->addWidget(m_findingText);
    auto *sourceRow = new QHBoxLayout;
    auto *sourceLabel = new QLabel(QStringLiteral("Source:"), this);
    sourceLabel->setBuddy(m_findingSource);
    sourceRow->addWidget(sourceLabel);
    sourceRow->addWidget(m_findingSource, 1);
    findingsLayout->addLayout(sourceRow);
    auto *split = new QSplitter(Qt::Vertical, this);
    split->setChildrenCollapsible(false);
    split->addWidget(tablePane);
    split->addWidget(findingsPane);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    QPushButton *close = buttons->button(QDialogButtonBox::Close);
    close->setText(QStringLiteral("Cl&ose"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(progressRow);
    layout->addWidget(m_summary);
    layout->addWidget(split, 1);
    layout->addWidget(buttons);

    // No button is the default: Return in the table opens a page, and in
    // the address field checks again.
    for (QPushButton *button : findChildren<QPushButton *>())
        button->setAutoDefault(false);
    velloran::UsePixelFontSizes(this);
    velloran::PressFocusedButtonOnReturn(this);

    // Numbers and cut states as wide as their headers; the texts share the
    // rest, the description most.
    const int character = m_table->fontMetrics().averageCharWidth();
    QHeaderView *header = m_table->horizontalHeader();
    const QFontMetrics headerMetrics(header->font());
    for (int column : {TitleLengthColumn, TitleCutColumn, DescriptionLengthColumn, DescriptionCutColumn,
                       WarningsColumn, NotesColumn}) {
        const QString name = m_model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
        m_table->setColumnWidth(column, std::max(headerMetrics.horizontalAdvance(name), 5 * character) + 24);
    }
    m_table->setColumnWidth(PageColumn, 36 * character);
    m_table->setColumnWidth(TitleColumn, 22 * character);
    m_table->setColumnWidth(CanonicalColumn, 14 * character);
    m_table->setItemDelegateForColumn(PageColumn, new MiddleElidingDelegate(m_table));
    header->setSectionResizeMode(DescriptionColumn, QHeaderView::Stretch);
    header->setMinimumSectionSize(3 * character);
    m_findings->setColumnWidth(0, 9 * character);
    m_findings->setColumnWidth(1, 9 * character);
    m_findings->setColumnWidth(2, 84 * character);
    m_findings->setColumnWidth(3, 22 * character);

    setRunning(false);
    showFindingsOfCurrent();
    resize(1120, 660);
    // Room for every column where the screen has it; smaller screens get
    // the window fitted to them, never running off their edges.
    velloran::CentreOnScreenAtFirstShow(this);
}

SiteCheckWindow::~SiteCheckWindow()
{
    // The worker stops after the page in hand; its pool must be idle before
    // the window, its parent, goes.
    m_watcher.disconnect(this);
    if (m_run)
        m_run->stop = true;
    m_watcher.cancel();
    m_pool->waitForDone();
}

void SiteCheckWindow::setSiteAddress(const QString &address)
{
    m_siteAddress->setText(address);
}

bool SiteCheckWindow::checkFolder(const QString &folder)
{
    if (m_run || folder.isEmpty())
        return false;
    m_folder = QDir::cleanPath(QDir(folder).absolutePath());
    m_folderField->setText(QDir::toNativeSeparators(m_folder));
    m_result = {};
    m_model->setPages(m_folder, {});
    showFindingsOfCurrent();

    auto run = std::make_shared<Run>();
    const std::string path = QFile::encodeName(m_folder).toStdString();
    const std::string baseUrl = m_siteAddress->text().trimmed().toStdString();
    // The worker touches nothing of the window: it reports through the
    // promise and leaves the whole run in `run`.
    QFuture<velloran::TPageCheck> future = QtConcurrent::run(
        m_pool, [run, path, baseUrl](QPromise<velloran::TPageCheck> &promise) {
            velloran::TSiteCheckOptions options;
            options.measureTitle = velloran::MeasureInResultFace(velloran::kResultTitlePx);
            options.measureDescription = velloran::MeasureInResultFace(velloran::kResultTextPx);
            options.baseUrl = baseUrl;
            // Also asked while a page is read, so that a page the parser
            // would take long over never holds up Cancel or closing.
            options.cancel = &run->stop;
            // Progress values only grow: the listing's steps count up with
            // no range, and the pages are counted on from there, in a range
            // as wide as their number. The promise shows at most a few
            // steps a second.
            int listed = 0;
            std::size_t rangeOf = 0;
            const velloran::SiteProgress progress = [&](std::size_t done, std::size_t total, const std::string &at) {
                const QString text = fromLocal(at);
                if (total == 0) {
                    promise.setProgressValueAndText(++listed, text);
                } else {
                    if (rangeOf != total) {
                        rangeOf = total;
                        promise.setProgressRange(listed, listed + int(std::min<std::size_t>(total, INT_MAX / 2)));
                    }
                    promise.setProgressValueAndText(listed + int(done), text);
                }
                return true;
            };
            run->result = velloran::CheckSite(
                {path}, options, progress, [&promise](const velloran::TPageCheck &page) { promise.addResult(page); },
                [&promise] { return promise.isCanceled(); });
            run->ran = true;
        });
    m_run = run;
    m_progressValue = 0;
    m_watcher.setFuture(future);
    setRunning(true);
    m_summary->setText(QStringLiteral("Listing the pages under “%1”…").arg(QDir::toNativeSeparators(m_folder)));
    return true;
}

void SiteCheckWindow::cancel()
{
    if (!m_run || m_watcher.isCanceled())
        return;
    m_run->stop = true;
    m_watcher.cancel();
    m_cancel->setEnabled(false);
    m_summary->setText(QStringLiteral("Cancelling…"));
}

void SiteCheckWindow::showPagesReady(int begin, int end)
{
    if (!m_run || m_watcher.isCanceled())
        return;
    std::vector<velloran::TPageCheck> pages;
    pages.reserve(std::size_t(end - begin));
    for (int i = begin; i < end; ++i)
        pages.push_back(m_watcher.resultAt(i));
    m_model->appendPages(std::move(pages));
}

void SiteCheckWindow::showProgress(const QString &atPath)
{
    if (!m_run || m_watcher.isCanceled())
        return;
    // The table keeps up with the count the bar shows.
    showPagesReady(m_model->rowCount(), m_watcher.future().resultCount());
    const QString at = QDir::toNativeSeparators(QDir(m_folder).relativeFilePath(atPath));
    const int from = m_watcher.progressMinimum();
    const int to = m_watcher.progressMaximum();
    if (to <= from) {
        // Still listing: how many pages is not known yet.
        m_progress->setRange(0, 0);
        m_summary->setText(QStringLiteral("Listing the pages: %1").arg(at));
        return;
    }
    const int total = to - from;
    m_model->reserve(std::size_t(total));
    const int done = std::clamp(m_progressValue - from, 0, total);
    m_progress->setRange(0, total);
    m_progress->setValue(done);
    m_progress->setFormat(QStringLiteral("%1 of %2")
                              .arg(QLocale(QLocale::English).toString(done),
                                   QLocale(QLocale::English).toString(total)));
    m_summary->setText(QStringLiteral("Checking %1 of %2: %3")
                           .arg(QLocale(QLocale::English).toString(done),
                                QLocale(QLocale::English).toString(total), at));
}

void SiteCheckWindow::runFinished()
{
    if (!m_run)
        return;
    // Finished: the worker has returned and touches the result no more.
    m_result = std::move(m_run->result);
    if (!m_run->ran) {
        // Cancelled before it began: nothing was listed.
        m_result.cancelled = true;
        m_result.listing.cancelled = true;
    }
    m_run.reset();
    // What the future holds is no longer needed: the run's result has it all.
    // Its copy of every page goes on the pool's thread: whichever thread
    // lets go of the future last frees them, tens of milliseconds at 50,000.
    QFuture<velloran::TPageCheck> held = m_watcher.future();
    m_watcher.setFuture(QFuture<velloran::TPageCheck>());
    m_pool->start([held = std::move(held)] {});

    // The pages again, with the findings across them; the page chosen stays chosen.
    const QString chosen = m_table->currentIndex().data(kPathRole).toString();
    m_model->finishPages(m_result.pages);
    if (!chosen.isEmpty() && !m_table->currentIndex().isValid()) {
        for (int row = 0; row < m_sorted->rowCount(); ++row) {
            const QModelIndex index = m_sorted->index(row, PageColumn);
            if (index.data(kPathRole).toString() == chosen) {
                m_table->setCurrentIndex(index);
                break;
            }
        }
    }
    const std::size_t checked = m_result.pages.size();
    const std::size_t listed = m_result.listing.pages.size();
    const QString findings = QStringLiteral("%1, %2").arg(countOf(m_result.count(velloran::AdviceLevel::Warning),
                                                                  "warning", "warnings"),
                                                          countOf(m_result.count(velloran::AdviceLevel::Note), "note",
                                                                  "notes"));
    QString summary;
    if (m_result.cancelled && m_result.listing.cancelled)
        summary = QStringLiteral("Cancelled while listing the pages.");
    else if (m_result.cancelled)
        summary = QStringLiteral("Cancelled after %1 of %2 pages (findings across pages left out): %3.")
                      .arg(QLocale(QLocale::English).toString(qulonglong(checked)),
                           QLocale(QLocale::English).toString(qulonglong(listed)), findings);
    else if (listed == 0)
        summary = QStringLiteral("No .html or .htm pages under “%1”.").arg(QDir::toNativeSeparators(m_folder));
    else
        summary = QStringLiteral("%1 checked: %2.").arg(countOf(checked, "page", "pages"), findings);
    // The listing's notes (files skipped, leftovers of saves) are no paths
    // that could not be listed.
    const auto unlisted = std::size_t(std::count_if(
        m_result.listing.problems.begin(), m_result.listing.problems.end(),
        [](const velloran::TSiteFinding &problem) { return problem.level == velloran::AdviceLevel::Warning; }));
    const std::size_t noted = m_result.listing.problems.size() - unlisted;
    if (unlisted > 0)
        summary += QStringLiteral(" %1 could not be listed (below, with no page chosen).")
                       .arg(countOf(unlisted, "path", "paths"));
    if (noted > 0)
        summary += QStringLiteral(" %1 about the folders (below, with no page chosen).")
                       .arg(countOf(noted, "note", "notes"));
    m_summary->setText(summary);
    m_progress->setRange(0, int(std::max<std::size_t>(listed, 1)));
    m_progress->setValue(int(checked));
    m_progress->setFormat(QStringLiteral("%1 of %2")
                              .arg(QLocale(QLocale::English).toString(qulonglong(checked)),
                                   QLocale(QLocale::English).toString(qulonglong(listed))));
    setRunning(false);
    showFindingsOfCurrent();
    emit checkFinished(m_result.cancelled);
}

void SiteCheckWindow::setRunning(bool running)
{
    m_chooseFolder->setEnabled(!running);
    m_checkAgain->setEnabled(!running && !m_folder.isEmpty());
    m_siteAddress->setReadOnly(running);
    m_cancel->setEnabled(running);
    if (running) {
        m_progress->setRange(0, 0);
        // The focus leaves the buttons that were just disabled for the one
        // that stops the run.
        if (!focusWidget() || !focusWidget()->isEnabled())
            m_cancel->setFocus();
    } else if (!focusWidget() || !focusWidget()->isEnabled()) {
        (m_model->rowCount() > 0 ? static_cast<QWidget *>(m_table) : m_chooseFolder)->setFocus();
    }
}

QString SiteCheckWindow::summaryText() const
{
    return m_summary->text();
}

void SiteCheckWindow::chooseFolderClick()
{
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Check folder"),
                                                             m_folder.isEmpty() ? QDir::homePath() : m_folder);
    if (!folder.isEmpty())
        checkFolder(folder);
}

void SiteCheckWindow::checkAgainClick()
{
    if (!m_folder.isEmpty())
        checkFolder(m_folder);
}

void SiteCheckWindow::done(int result)
{
    // Closed or Escape: nobody is left to read the run's end.
    cancel();
    QDialog::done(result);
}

bool SiteCheckWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_table && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && m_table->currentIndex().isValid()) {
            openRow(m_table->currentIndex());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void SiteCheckWindow::openRow(const QModelIndex &index)
{
    if (index.isValid())
        emit openPageRequested(index.data(kPathRole).toString());
}

void SiteCheckWindow::showFindingsOfCurrent()
{
    m_findings->clear();
    const QModelIndex current = m_sorted->mapToSource(m_table->currentIndex());
    const std::vector<velloran::TSiteFinding> *findings = &m_result.listing.problems;
    if (current.isValid()) {
        findings = &m_model->page(current.row()).findings;
        // A page named with "&" must not give the label a second Alt key.
        m_findingsLabel->setText(QStringLiteral("F&indings of %1:").arg(QString(m_model->row(current.row()).page).replace(QLatin1Char('&'), QStringLiteral("&&"))));
        m_findings->setAccessibleName(QStringLiteral("Findings of %1").arg(m_model->row(current.row()).page));
    } else {
        m_findingsLabel->setText(QStringLiteral("F&indings of the listing:"));
        m_findings->setAccessibleName(QStringLiteral("Findings of the listing"));
    }
    const QDir base(m_folder);
    for (const velloran::TSiteFinding &finding : *findings) {
        auto *item = new QTreeWidgetItem(m_findings);
        item->setText(0, placeText(finding.place));
        item->setText(1, levelText(finding.level));
        item->setText(2, fromUtf8(finding.text));
        item->setToolTip(2, fromUtf8(finding.text));
        item->setText(3, fromUtf8(finding.rule));
        item->setText(4, fromUtf8(finding.source));
        item->setToolTip(4, fromUtf8(finding.source));
        for (const std::string &other : velloran::OtherPages(finding)) {
            const QString path = fromLocal(other);
            auto *also = new QTreeWidgetItem(item);
            also->setText(2, QStringLiteral("also on %1").arg(QDir::toNativeSeparators(base.relativeFilePath(path))));
            also->setData(0, kPathRole, path);
        }
    }
    if (findings->empty()) {
        auto *none = new QTreeWidgetItem(m_findings);
        none->setText(2, QStringLiteral("None"));
        none->setFlags(Qt::ItemIsEnabled);
    }
    m_findings->expandAll();
    if (!findings->empty())
        m_findings->setCurrentItem(m_findings->topLevelItem(0));
    else
        showFinding(nullptr);
}

void SiteCheckWindow::showFinding(QTreeWidgetItem *item)
{
    // The "also on" lines stand for the finding above them.
    if (item && item->parent())
        item = item->parent();
    if (!item || item->text(3).isEmpty()) {
        m_findingText->clear();
        m_findingSource->setAddress(QString());
        return;
    }
    QString text = QStringLiteral("%1 at %2: %3 [%4]")
                           .arg(item->text(1), item->text(0), item->text(2), item->text(3));
    if (item->text(0) == QLatin1String("file"))
        text = QStringLiteral("%1: %2 [%3]").arg(item->text(1), item->text(2), item->text(3));
    m_findingText->setText(text);
    m_findingSource->setAddress(item->text(4));
}

void SiteCheckWindow::findingActivated(QTreeWidgetItem *item)
{
    // "Also on" leads to that page's row.
    const QString path = item->data(0, kPathRole).toString();
    if (path.isEmpty())
        return;
    // After the tree's own handling: the list is filled anew for that page.
    QMetaObject::invokeMethod(
        this,
        [this, path] {
            for (int row = 0; row < m_sorted->rowCount(); ++row) {
                const QModelIndex index = m_sorted->index(row, PageColumn);
                if (index.data(kPathRole).toString() == path) {
                    m_table->setCurrentIndex(index);
                    m_table->scrollTo(index);
                    m_table->setFocus();
                    return;
                }
            }
        },
        Qt::QueuedConnection);
}
