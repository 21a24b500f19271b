#pragma once

#include "sitecheck.h"

#include <QDialog>
#include <QFutureWatcher>

#include <memory>
#include <set>
#include <string>
#include <thread>

class LinkLabel;
class QLabel;
class QComboBox;
class QDragEnterEvent;
class QDropEvent;
class QLineEdit;
class QModelIndex;
class QProgressBar;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;
class QThreadPool;
class QTreeWidget;
class QTreeWidgetItem;
class SitePageModel;

// Checks every page under a folder, off the GUI thread (CheckSite run
// through a promise: pages come as results, progress as progress, cancel
// through the future), and lists them as they are read: a sortable table of each page's title, description and
// canonical address with the lengths and cut state the search preview would
// show, its findings, and below it the findings of the page chosen; those
// across pages come when the run ends. The window opens nothing itself: it asks for a page with
// openPageRequested(). Closing it cancels a run; destroying it waits for
// the run to stop, which it does after the page in hand.
class SiteCheckWindow : public QDialog
{
    Q_OBJECT

public:
    explicit SiteCheckWindow(QWidget *parent = nullptr);
    ~SiteCheckWindow() override;

    // Starts checking the folder with the site address the field holds;
    // false, and nothing started, while a run is still under way.
    bool checkFolder(const QString &folder);
    void setSiteAddress(const QString &address);
    QString folder() const { return m_folder; }
    bool isRunning() const { return m_run != nullptr; }
    // Asks the run to stop; checkFinished() follows once it has.
    void cancel();

    // The last run that ended, cancelled or not.
    const velloran::TSiteCheck &result() const { return m_result; }
    // What the line under the controls says.
    QString summaryText() const;

    // A folder or a single page typed, dropped or given on the command
    // line: a path that does not exist or is neither says so in the
    // summary, and nothing starts.
    bool checkPath(const QString &path);

    // The table's rows as shown (filtered, in their order) as CSV, and the
    // whole last run as velloran-check's JSON document; the file is written
    // as a new file, flushed and renamed over the old one. False with the
    // reason in `error` when it could not be.
    bool exportCsv(const QString &path, QString *error = nullptr) const;
    bool exportJson(const QString &path, QString *error = nullptr) const;

    // Which pages the table shows: those with a finding of this level
    // ("warning", "note") and this rule; empty for any.
    void setFilter(const QString &level, const QString &rule);

signals:
    // The user asked to open this page file: its absolute path's bytes as
    // listed, which need not be valid UTF-8 (QFile::decodeName would lose them).
    void openPageRequested(const QByteArray &file);
    void checkFinished(bool cancelled);

protected:
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    struct Run;

    void chooseFolderClick();
    void checkAgainClick();
    void showPagesReady(int begin, int end);
    void showProgress(const QString &at);
    void runFinished();
    void setRunning(bool running);
    void showFindingsOfCurrent();
    void openRow(const QModelIndex &index);
    void findingActivated(QTreeWidgetItem *item);
    void showFinding(QTreeWidgetItem *item);
    // The folder the table's page names are relative to: the folder, or a
    // single page's own folder.
    QString baseFolder() const;
    void exportClick(bool json);
    // The rule list takes the rules of the rows from `fromRow` on; from the
    // first, it starts over (the run's end adds findings to earlier rows).
    void updateRuleChoices(int fromRow = 0);
    void filterChosen();
    void showShownCount();
    void rememberChoices() const;

    QLineEdit *m_folderField;
    QPushButton *m_chooseFolder;
    QLineEdit *m_siteAddress;
    QPushButton *m_checkAgain;
    QPushButton *m_cancel;
    QProgressBar *m_progress;
    QLabel *m_summary;
    QTableView *m_table;
    SitePageModel *m_model;
    QSortFilterProxyModel *m_sorted;
    QLabel *m_findingsLabel;
    QLabel *m_pagesLabel; // says how many pages a filter leaves shown
    QTreeWidget *m_findings;
    // The finding chosen, whole, and the address of its source.
    QLabel *m_findingText;
    LinkLabel *m_findingSource;
    QPushButton *m_export = nullptr;
    QComboBox *m_levelFilter = nullptr;
    QComboBox *m_ruleFilter = nullptr;

    QString m_folder;
    velloran::TSiteCheck m_result;
    // One worker, at low priority: the window stays quick while it checks.
    QThreadPool *m_pool;
    QFutureWatcher<velloran::TPageCheck> m_watcher;
    std::shared_ptr<Run> m_run; // of the run under way
    int m_progressValue = 0;
    // Every rule of the rows shown: kept as rows come, so a batch of rows
    // costs its own findings, not the whole table's.
    std::set<std::string> m_rules;
    // Frees the last run's copies of its pages away from the window's
    // thread; joined before the next and when the window goes.
    std::thread m_release;
};
