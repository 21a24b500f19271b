#include "sitecheckwindow.h"

#include "windowsystem.h"

#include "appsettings.h"
#include "messagebox.h"
#include "sitereport.h"

#include <QCollator>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QSaveFile>
#include <QUrl>

#include "linklabel.h"
#include "openaddress.h"
#include "pixelfonts.h"
#include "resultfaces.h"
#include "returnkey.h"
#include "surfacecolours.h"
#include "windowsystem.h"

#include <QAbstractTableModel>
#include <QApplication>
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
#include <QScrollArea>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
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
// The page's file name as the listing has it, byte for byte (QByteArray):
// the path above is only for showing, as a name that is not valid UTF-8
// comes out of QString with U+FFFD in place of its bytes.
constexpr int kFileRole = Qt::UserRole + 3;
// "level:rule" of each of a row's findings, for the filter.
constexpr int kFindingKeysRole = Qt::UserRole + 4;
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

// A path the core lists, in the file system's encoding, to be shown:
// bytes that encoding does not have show as U+FFFD.
QString fromLocal(const std::string &path)
{
    return QFile::decodeName(QByteArray(path.data(), qsizetype(path.size())));
}

QByteArray fileOf(const std::string &path)
{
    return QByteArray(path.data(), qsizetype(path.size()));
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

// Sorts texts as people number things, "page2" before "page10", and
// shows only the pages with a finding of the level and rule chosen.
class SitePageProxy : public QSortFilterProxyModel
{
public:
    explicit SitePageProxy(QObject *parent)
        : QSortFilterProxyModel(parent)
        // The C locale's collator compares code points and ignores the
        // numeric mode: English rules then, which order digits the same.
        , m_collator(QLocale().language() == QLocale::C ? QLocale(QLocale::English) : QLocale())
    {
        m_collator.setNumericMode(true);
        m_collator.setCaseSensitivity(Qt::CaseInsensitive);
    }

    void setFilter(const QString &level, const QString &rule)
    {
        if (level == m_level && rule == m_rule)
            return;
        m_level = level;
        m_rule = rule;
        invalidateFilter();
    }

protected:
    bool filterAcceptsRow(int row, const QModelIndex &parent) const override
    {
        if (m_level.isEmpty() && m_rule.isEmpty())
            return true;
        const QStringList keys = sourceModel()->index(row, 0, parent).data(kFindingKeysRole).toStringList();
        for (const QString &key : keys) {
            const qsizetype colon = key.indexOf(QLatin1Char(':'));
            if ((m_level.isEmpty() || QStringView(key).left(colon) == m_level)
                && (m_rule.isEmpty() || QStringView(key).mid(colon + 1) == m_rule))
                return true;
        }
        return false;
    }

    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override
    {
        const QVariant a = left.data(sortRole());
        const QVariant b = right.data(sortRole());
        if (a.userType() == QMetaType::QString && b.userType() == QMetaType::QString)
            return m_collator.compare(a.toString(), b.toString()) < 0;
        return QSortFilterProxyModel::lessThan(left, right);
    }

private:
    QCollator m_collator;
    QString m_level;
    QString m_rule;
};

const char kFolderKey[] = "folderCheck/path";
const char kSiteAddressKey[] = "folderCheck/siteAddress";
const char kExportFolderKey[] = "folderCheck/exportFolder";

// The local paths a drag brings: one folder or page is taken, nothing else.
QString droppedPath(const QMimeData *data)
{
    if (!data || !data->hasUrls())
        return {};
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1 || !urls.first().isLocalFile())
        return {};
    return urls.first().toLocalFile();
}

// "Cut" keeps the preview's orange where it reads on the row's ground, and
// is made darker or lighter where the colour scheme leaves it faint.
class ReadableOnRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const QPalette::ColorRole ground =
            option->features & QStyleOptionViewItem::Alternate ? QPalette::AlternateBase : QPalette::Base;
        option->palette.setColor(QPalette::Text, velloran::ReadableColour(option->palette.color(QPalette::Text),
                                                                          option->palette.color(ground)));
    }
};

// A list keeps room for its header, `rows` rows and its scroll bar however
// small the screen or large the font: the splitter would otherwise give
// the other list everything and leave this one a sliver.
void keepRoomForRows(QAbstractItemView *list, const QHeaderView *header, int rowHeight, int rows)
{
    const int scrollBar = list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
    list->setMinimumHeight(header->sizeHint().height() + rows * rowHeight + scrollBar + 2 * list->frameWidth());
}

// A wrapped label in a splitter's pane: the splitter does not ask it how
// tall its lines make it at its width, so it is told as its minimum, and
// its text is never pressed under the list above it.
void keepWholeLines(QLabel *label)
{
    const int needed = label->heightForWidth(label->width());
    if (needed > 0 && needed != label->minimumHeight())
        label->setMinimumHeight(needed);
}

// The scrolling part is as large as the room it has, and no smaller than
// its parts' minimums. (Left to the scroll area, it would be as tall as its
// parts would like to be, wrapped labels and all, and scroll even where the
// room it has would do.)
class FillViewport : public QObject
{
public:
    explicit FillViewport(QScrollArea *scroll)
        : QObject(scroll)
        , m_scroll(scroll)
    {
        scroll->viewport()->installEventFilter(this);
        scroll->widget()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest) {
            QWidget *content = m_scroll->widget();
            const QSize room = m_scroll->viewport()->size();
            const QSize size(std::max(room.width(), content->minimumWidth()),
                             std::max(room.height(), content->minimumHeight()));
            if (content->size() != size)
                content->resize(size);
        }
        return false;
    }

private:
    QScrollArea *m_scroll;
};

// A small screen or a large font: everything above the buttons scrolls
// rather than the window growing past the screen or its parts being pressed
// into each other, and the buttons (Close) stay in view below. The focus
// brings its control into view. Nothing scrolls where there is room.
void scrollAboveButtons(QVBoxLayout *layout, QWidget *buttons)
{
    auto *content = new QWidget;
    auto *inner = new QVBoxLayout(content);
    inner->setContentsMargins(0, 0, 0, 0);
    // Its parts' minimums become its own as they grow, and the scroll
    // area follows: a finding of more lines makes the whole scroll.
    inner->setSizeConstraint(QLayout::SetMinimumSize);
    for (int i = 0; i < layout->count();) {
        if (layout->itemAt(i)->widget() == buttons) {
            ++i;
            continue;
        }
        const int stretch = layout->stretch(i);
        QLayoutItem *item = layout->takeAt(i);
        if (QWidget *widget = item->widget()) {
            inner->addWidget(widget, stretch);
            delete item;
        } else if (QLayout *part = item->layout()) {
            inner->addLayout(part, stretch);
        } else {
            inner->addItem(item);
        }
    }
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("contentscroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidget(content);
    new FillViewport(scroll);
    layout->insertWidget(0, scroll, 1);
    QObject::connect(qApp, &QApplication::focusChanged, scroll, [scroll](QWidget *, QWidget *now) {
        if (now && scroll->widget()->isAncestorOf(now))
            scroll->ensureWidgetVisible(now, 0, 0);
    });
}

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
        QStringList findingKeys; // "level:rule" each, for the filter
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
        if (role == kFileRole)
            return fileOf(page(index.row()).path);
        if (role == kFindingKeysRole)
            return r.findingKeys;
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
        row.findingKeys.clear();
        for (const velloran::TSiteFinding &finding : check.findings) {
            (finding.level == velloran::AdviceLevel::Warning ? row.warnings : row.notes) += 1;
            row.findingKeys << levelText(finding.level) + QLatin1Char(':') + fromUtf8(finding.rule);
        }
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
    , m_sorted(new SitePageProxy(this))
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
    m_folderField->setPlaceholderText(QStringLiteral("No folder chosen"));
    m_folderField->setAccessibleName(QStringLiteral("Folder"));
    m_chooseFolder->setObjectName(QStringLiteral("choosefolderbutton"));
    m_chooseFolder->setAccessibleDescription(QStringLiteral("Choose a folder and check every page under it"));
    connect(m_chooseFolder, &QPushButton::clicked, this, &SiteCheckWindow::chooseFolderClick);
    // A path typed or pasted is checked with Return or "Check again"; a
    // page or folder dropped on the field goes to the window.
    m_folderField->setPlaceholderText(QStringLiteral("A folder, or a single page"));
    m_folderField->setAccessibleDescription(
        QStringLiteral("The folder whose pages are checked, or one page; Return checks it"));
    m_folderField->setAcceptDrops(false);
    connect(m_folderField, &QLineEdit::returnPressed, this, &SiteCheckWindow::checkAgainClick);
    connect(m_folderField, &QLineEdit::textChanged, this, [this] {
        if (!m_run)
            m_checkAgain->setEnabled(!m_folder.isEmpty() || !m_folderField->text().trimmed().isEmpty());
    });
    setAcceptDrops(true);

    m_siteAddress->setObjectName(QStringLiteral("siteaddressfield"));
    m_siteAddress->setPlaceholderText(QStringLiteral("https://example.org/ (optional)"));
    m_siteAddress->setAccessibleName(QStringLiteral("Site address"));
    m_siteAddress->setAccessibleDescription(
        QStringLiteral("The address the folder is published at: canonical addresses under it are checked "
                       "against the files"));
    m_siteAddress->setClearButtonEnabled(true);
    // Qt's clear button is a picture alone: screen readers need its name.
    for (QToolButton *clear : m_siteAddress->findChildren<QToolButton *>()) {
        clear->setAccessibleName(QStringLiteral("Clear the site address"));
        clear->setToolTip(clear->accessibleName());
    }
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
    // Tab goes on to the next control; the arrows move between the cells.
    m_table->setTabKeyNavigation(false);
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
    m_findings->setTabKeyNavigation(false);
    m_findings->installEventFilter(this);
    connect(m_findings, &QTreeWidget::itemActivated, this, &SiteCheckWindow::findingActivated);
    connect(m_findings, &QTreeWidget::currentItemChanged, this, &SiteCheckWindow::showFinding);
    m_findingText->setObjectName(QStringLiteral("findingtext"));
    m_findingText->setTextFormat(Qt::PlainText);
    m_findingText->setWordWrap(true);
    m_findingText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_findingText->installEventFilter(this);
    m_findingSource->setObjectName(QStringLiteral("findingsource"));
    m_findingSource->setAccessibleName(QStringLiteral("Source of the finding"));
    connect(m_findingSource, &LinkLabel::activated, this,
            [this](const QString &address) { velloran::OpenAddress(this, address); });
    m_findingsLabel->setObjectName(QStringLiteral("findingslabel"));
    m_findingsLabel->setTextFormat(Qt::PlainText);
    m_findingsLabel->setBuddy(m_findings);

    auto *folderLabel = new QLabel(QStringLiteral("Fol&der or page:"), this);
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

    auto *tableLabel = m_pagesLabel = new QLabel(QStringLiteral("&Pages:"), this);
    tableLabel->setObjectName(QStringLiteral("pageslabel"));
    tableLabel->setBuddy(m_table);
    // A filter that hides pages says so, or an empty table would read as a
    // clean site.
    // Rows the filter hides change the count of all without a word from the
    // sorted rows, so both models are heard.
    QAbstractItemModel *const models[] = {m_model, m_sorted};
    for (QAbstractItemModel *model : models) {
        for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
            connect(model, signal, this, &SiteCheckWindow::showShownCount);
        connect(model, &QAbstractItemModel::modelReset, this, &SiteCheckWindow::showShownCount);
    }
    auto *tablePane = new QWidget(this);
    auto *tableLayout = new QVBoxLayout(tablePane);
    tableLayout->setContentsMargins(0, 0, 0, 0);
    tableLayout->addWidget(tableLabel);
    {
        // Which pages the table shows, and its export.
        m_levelFilter = new QComboBox(this);
        m_levelFilter->setObjectName(QStringLiteral("levelfilter"));
        m_levelFilter->setAccessibleName(QStringLiteral("Show pages with findings of level"));
        m_levelFilter->addItem(QStringLiteral("Any level"), QString());
        m_levelFilter->addItem(QStringLiteral("Warnings"), QStringLiteral("warning"));
        m_levelFilter->addItem(QStringLiteral("Notes"), QStringLiteral("note"));
        m_ruleFilter = new QComboBox(this);
        m_ruleFilter->setObjectName(QStringLiteral("rulefilter"));
        m_ruleFilter->setAccessibleName(QStringLiteral("Show pages with findings of rule"));
        m_ruleFilter->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        m_ruleFilter->addItem(QStringLiteral("Any rule"), QString());
        connect(m_levelFilter, &QComboBox::currentIndexChanged, this, &SiteCheckWindow::filterChosen);
        connect(m_ruleFilter, &QComboBox::currentIndexChanged, this, &SiteCheckWindow::filterChosen);
        auto *levelLabel = new QLabel(QStringLiteral("Sho&w:"), this);
        levelLabel->setBuddy(m_levelFilter);
        auto *ruleLabel = new QLabel(QStringLiteral("&Rule:"), this);
        ruleLabel->setBuddy(m_ruleFilter);

        m_export = new QPushButton(QStringLiteral("&Export"), this);
        m_export->setObjectName(QStringLiteral("exportbutton"));
        m_export->setAccessibleDescription(
            QStringLiteral("Save the table as CSV, or the whole check as JSON"));
        auto *exportMenu = new QMenu(m_export);
        exportMenu->setObjectName(QStringLiteral("exportmenu"));
        QAction *csv = exportMenu->addAction(QStringLiteral("Table as &CSV…"));
        csv->setObjectName(QStringLiteral("exportcsv"));
        connect(csv, &QAction::triggered, this, [this] { exportClick(false); });
        QAction *json = exportMenu->addAction(QStringLiteral("Whole check as &JSON…"));
        json->setObjectName(QStringLiteral("exportjson"));
        connect(json, &QAction::triggered, this, [this] { exportClick(true); });
        m_export->setMenu(exportMenu);

        auto *filterRow = new QHBoxLayout;
        filterRow->addWidget(levelLabel);
        filterRow->addWidget(m_levelFilter);
        filterRow->addWidget(ruleLabel);
        filterRow->addWidget(m_ruleFilter);
        filterRow->addStretch(1);
        filterRow->addWidget(m_export);
        tableLayout->addLayout(filterRow);
        QWidget::setTabOrder(m_cancel, m_levelFilter);
        QWidget::setTabOrder(m_levelFilter, m_ruleFilter);
        QWidget::setTabOrder(m_ruleFilter, m_export);
    }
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
    scrollAboveButtons(layout, buttons);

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
    for (int column : {TitleCutColumn, DescriptionCutColumn})
        m_table->setItemDelegateForColumn(column, new ReadableOnRowDelegate(m_table));
    header->setSectionResizeMode(DescriptionColumn, QHeaderView::Stretch);
    header->setMinimumSectionSize(3 * character);
    m_findings->setColumnWidth(0, 9 * character);
    m_findings->setColumnWidth(1, 9 * character);
    m_findings->setColumnWidth(2, 84 * character);
    m_findings->setColumnWidth(3, 22 * character);

    // The folder and the address of the last check, to check again.
    {
        const QSettings settings = velloran::AppSettings();
        m_folderField->setText(settings.value(QLatin1String(kFolderKey)).toString());
        m_siteAddress->setText(settings.value(QLatin1String(kSiteAddressKey)).toString());
    }

    setRunning(false);
    showFindingsOfCurrent();
    keepRoomForRows(m_table, header, m_table->verticalHeader()->defaultSectionSize(), 2);
    keepRoomForRows(m_findings, m_findings->header(), m_findings->sizeHintForRow(0), 2);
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
    if (m_release.joinable())
        m_release.join();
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
    m_model->setPages(baseFolder(), {});
    updateRuleChoices();
    showFindingsOfCurrent();
    rememberChoices();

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
    updateRuleChoices(begin);
}

void SiteCheckWindow::showProgress(const QString &atPath)
{
    if (!m_run || m_watcher.isCanceled())
        return;
    // The table keeps up with the count the bar shows.
    showPagesReady(m_model->rowCount(), m_watcher.future().resultCount());
    const QString at = QDir::toNativeSeparators(QDir(baseFolder()).relativeFilePath(atPath));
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
    // Its copy of every page is let go on a thread of its own: whichever
    // thread lets go of the future last frees them, tens of milliseconds at
    // 50,000. A thread started here, not a pool's, so that what this thread
    // read of them plainly comes before the freeing (the pool's hand-over
    // happens inside Qt, where no checker of threads sees it).
    QFuture<velloran::TPageCheck> held = m_watcher.future();
    m_watcher.setFuture(QFuture<velloran::TPageCheck>());
    if (m_release.joinable())
        m_release.join();
    m_release = std::thread([held = std::move(held)]() mutable { held = QFuture<velloran::TPageCheck>(); });

    // The pages again, with the findings across them; the page chosen stays chosen.
    const QByteArray chosen = m_table->currentIndex().data(kFileRole).toByteArray();
    m_model->finishPages(m_result.pages);
    updateRuleChoices();
    if (!chosen.isEmpty() && !m_table->currentIndex().isValid()) {
        for (int row = 0; row < m_sorted->rowCount(); ++row) {
            const QModelIndex index = m_sorted->index(row, PageColumn);
            if (index.data(kFileRole).toByteArray() == chosen) {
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
    m_folderField->setReadOnly(running);
    if (!running && !m_folderField->text().trimmed().isEmpty())
        m_checkAgain->setEnabled(true);
    m_export->setEnabled(!running && m_model->rowCount() > 0);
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
    // A path typed or pasted since is the one to check.
    const QString typed = m_folderField->text().trimmed();
    if (!typed.isEmpty() && QDir::cleanPath(QDir(QDir::fromNativeSeparators(typed)).absolutePath()) != m_folder) {
        checkPath(typed);
        return;
    }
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
    if (watched == m_findingText && event->type() == QEvent::Resize)
        keepWholeLines(m_findingText);
    if ((watched == m_table || watched == m_findings) && event->type() == QEvent::KeyPress) {
        // Ctrl+Tab leaves a list as Tab does, the way out of any control
        // that could keep Tab for itself.
        const auto *press = static_cast<QKeyEvent *>(event);
        if ((press->key() == Qt::Key_Tab || press->key() == Qt::Key_Backtab)
            && press->modifiers().testFlag(Qt::ControlModifier)) {
            focusNextPrevChild(press->key() == Qt::Key_Tab && !press->modifiers().testFlag(Qt::ShiftModifier));
            return true;
        }
    }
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
        emit openPageRequested(index.data(kFileRole).toByteArray());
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
    const QDir base(baseFolder());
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
            also->setData(0, kFileRole, fileOf(other));
            // A screen reader reads a row by its first cell, empty here.
            also->setData(0, Qt::AccessibleTextRole, also->text(2));
        }
    }
    if (findings->empty()) {
        auto *none = new QTreeWidgetItem(m_findings);
        none->setText(2, QStringLiteral("None"));
        none->setData(0, Qt::AccessibleTextRole, none->text(2));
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
        keepWholeLines(m_findingText);
        m_findingSource->setAddress(QString());
        return;
    }
    QString text = QStringLiteral("%1 at %2: %3 [%4]")
                           .arg(item->text(1), item->text(0), item->text(2), item->text(3));
    if (item->text(0) == QLatin1String("file"))
        text = QStringLiteral("%1: %2 [%3]").arg(item->text(1), item->text(2), item->text(3));
    m_findingText->setText(text);
    keepWholeLines(m_findingText);
    m_findingSource->setAddress(item->text(4));
}

void SiteCheckWindow::findingActivated(QTreeWidgetItem *item)
{
    // "Also on" leads to that page's row.
    const QByteArray file = item->data(0, kFileRole).toByteArray();
    if (file.isEmpty())
        return;
    // After the tree's own handling: the list is filled anew for that page.
    QMetaObject::invokeMethod(
        this,
        [this, file] {
            for (int row = 0; row < m_sorted->rowCount(); ++row) {
                const QModelIndex index = m_sorted->index(row, PageColumn);
                if (index.data(kFileRole).toByteArray() == file) {
                    m_table->setCurrentIndex(index);
                    m_table->scrollTo(index);
                    m_table->setFocus();
                    return;
                }
            }
        },
        Qt::QueuedConnection);
}

QString SiteCheckWindow::baseFolder() const
{
    const QFileInfo info(m_folder);
    return !m_folder.isEmpty() && info.isFile() ? info.absolutePath() : m_folder;
}

bool SiteCheckWindow::checkPath(const QString &given)
{
    if (m_run)
        return false;
    QString path = QDir::fromNativeSeparators(given.trimmed());
    // As a shell would have it, for a path pasted from one.
    if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/")))
        path = QDir::homePath() + path.mid(1);
    const QString shown = QDir::toNativeSeparators(path);
    const QFileInfo info(path);
    QString problem;
    if (path.isEmpty())
        problem = QStringLiteral("Type or choose a folder, or a page, to check.");
    else if (!info.exists())
        problem = QStringLiteral("“%1” does not exist: type or choose a folder, or a page, to check.").arg(shown);
    else if (!info.isDir() && !info.isFile())
        problem = QStringLiteral("“%1” is neither a folder nor a file: type or choose a folder, or a page, to check.")
                      .arg(shown);
    if (!problem.isEmpty()) {
        m_summary->setText(problem);
        m_folderField->setFocus();
        return false;
    }
    return checkFolder(path);
}

void SiteCheckWindow::rememberChoices() const
{
    QSettings settings = velloran::AppSettings();
    settings.setValue(QLatin1String(kFolderKey), QDir::toNativeSeparators(m_folder));
    settings.setValue(QLatin1String(kSiteAddressKey), m_siteAddress->text().trimmed());
}

void SiteCheckWindow::setFilter(const QString &level, const QString &rule)
{
    const int levelAt = m_levelFilter->findData(level);
    if (levelAt >= 0)
        m_levelFilter->setCurrentIndex(levelAt);
    int ruleAt = m_ruleFilter->findData(rule);
    if (ruleAt < 0) {
        m_ruleFilter->addItem(rule, rule);
        ruleAt = m_ruleFilter->count() - 1;
    }
    m_ruleFilter->setCurrentIndex(ruleAt);
    filterChosen();
}

void SiteCheckWindow::filterChosen()
{
    static_cast<SitePageProxy *>(m_sorted)->setFilter(m_levelFilter->currentData().toString(),
                                                      m_ruleFilter->currentData().toString());
    showShownCount();
    showFindingsOfCurrent();
}

void SiteCheckWindow::showShownCount()
{
    const bool filtered = !m_levelFilter->currentData().toString().isEmpty()
                          || !m_ruleFilter->currentData().toString().isEmpty();
    const QString text = filtered ? QStringLiteral("&Pages (%1 of %2 shown):")
                                            .arg(QLocale().toString(m_sorted->rowCount()),
                                                 QLocale().toString(m_model->rowCount()))
                                  : QStringLiteral("&Pages:");
    if (m_pagesLabel->text() != text)
        m_pagesLabel->setText(text);
}

void SiteCheckWindow::updateRuleChoices(int fromRow)
{
    // The rules the pages have, sorted; the rule chosen stays, found or not.
    const QString chosen = m_ruleFilter->currentData().toString();
    if (fromRow == 0)
        m_rules.clear();
    for (int row = fromRow; row < m_model->rowCount(); ++row) {
        for (const velloran::TSiteFinding &finding : m_model->page(row).findings)
            m_rules.insert(finding.rule);
    }
    QStringList rules;
    for (const std::string &rule : m_rules)
        rules << fromUtf8(rule);
    if (!chosen.isEmpty())
        rules << chosen;
    rules.sort();
    rules.removeDuplicates();
    QStringList shown;
    for (int i = 1; i < m_ruleFilter->count(); ++i)
        shown << m_ruleFilter->itemData(i).toString();
    if (shown == rules)
        return;
    const QSignalBlocker quiet(m_ruleFilter);
    while (m_ruleFilter->count() > 1)
        m_ruleFilter->removeItem(1);
    for (const QString &rule : rules)
        m_ruleFilter->addItem(rule, rule);
    m_ruleFilter->setCurrentIndex(std::max(0, m_ruleFilter->findData(chosen)));
}

namespace {

// Written as a new file beside the old one, flushed to disk and renamed over
// it: a failure part-way leaves the old file as it was.
bool writeReport(const QString &path, QString *error,
                 const std::function<bool(const velloran::ReportSink &)> &write)
{
    QSaveFile file(path);
    bool ok = file.open(QIODevice::WriteOnly);
    if (ok) {
        ok = write([&file](const std::string &piece) {
            return file.write(piece.data(), qint64(piece.size())) == qint64(piece.size());
        });
    }
    if (ok)
        ok = file.commit();
    else
        file.cancelWriting();
    if (!ok && error)
        *error = file.errorString();
    return ok;
}

} // namespace

bool SiteCheckWindow::exportCsv(const QString &path, QString *error) const
{
    if (m_run) {
        if (error)
            *error = QStringLiteral("the check is still running");
        return false;
    }
    std::vector<const velloran::TPageCheck *> pages;
    pages.reserve(std::size_t(m_sorted->rowCount()));
    for (int row = 0; row < m_sorted->rowCount(); ++row)
        pages.push_back(&m_model->page(m_sorted->mapToSource(m_sorted->index(row, PageColumn)).row()));
    return writeReport(path, error,
                       [&pages](const velloran::ReportSink &sink) { return velloran::WriteSiteCsv(pages, sink); });
}

bool SiteCheckWindow::exportJson(const QString &path, QString *error) const
{
    if (m_run) {
        if (error)
            *error = QStringLiteral("the check is still running");
        return false;
    }
    return writeReport(path, error, [this](const velloran::ReportSink &sink) {
        return velloran::WriteSiteJson(m_result, "velloran", sink);
    });
}

void SiteCheckWindow::exportClick(bool json)
{
    if (m_run)
        return;
    QSettings settings = velloran::AppSettings();
    const QString folder = settings.value(QLatin1String(kExportFolderKey), QDir::homePath()).toString();
    const QString path = QFileDialog::getSaveFileName(
        this, json ? QStringLiteral("Export the check as JSON") : QStringLiteral("Export the table as CSV"),
        QDir(folder).filePath(json ? QStringLiteral("site-check.json") : QStringLiteral("site-check.csv")),
        json ? QStringLiteral("JSON (*.json);;All files (*)") : QStringLiteral("CSV (*.csv);;All files (*)"));
    if (path.isEmpty())
        return;
    settings.setValue(QLatin1String(kExportFolderKey), QFileInfo(path).absolutePath());
    QString error;
    if (!(json ? exportJson(path, &error) : exportCsv(path, &error)))
        velloran::ShowMessageBox(this, QMessageBox::Warning, QStringLiteral("Export"),
                                 QStringLiteral("“%1” was not written: %2. Any file of that name is as it was.")
                                     .arg(QDir::toNativeSeparators(path), error));
}

void SiteCheckWindow::dragEnterEvent(QDragEnterEvent *event)
{
    if (!m_run && !droppedPath(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void SiteCheckWindow::dropEvent(QDropEvent *event)
{
    const QString path = droppedPath(event->mimeData());
    if (m_run || path.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    m_folderField->setText(QDir::toNativeSeparators(path));
    checkPath(path);
}
