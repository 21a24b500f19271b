#pragma once

#include "sitecheck.h"

#include <QDialog>
#include <QFutureWatcher>

#include <memory>

class LinkLabel;
class QLabel;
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

signals:
    // The user asked to open this page file: its absolute path's bytes as
    // listed, which need not be valid UTF-8 (QFile::decodeName would lose them).
    void openPageRequested(const QByteArray &file);
    void checkFinished(bool cancelled);

protected:
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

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
    QTreeWidget *m_findings;
    // The finding chosen, whole, and the address of its source.
    QLabel *m_findingText;
    LinkLabel *m_findingSource;

    QString m_folder;
    velloran::TSiteCheck m_result;
    // One worker, at low priority: the window stays quick while it checks.
    QThreadPool *m_pool;
    QFutureWatcher<velloran::TPageCheck> m_watcher;
    std::shared_ptr<Run> m_run; // of the run under way
    int m_progressValue = 0;
};
