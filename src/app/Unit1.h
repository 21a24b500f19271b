#pragma once

#include <QPointer>
#include <QVector>
#include <QWidget>

#include "advice.h"
#include "metatags.h"
#include "pagedocument.h"

#include <memory>
#include <string>
#include <vector>

class ModernHeadDialog;
class PageWindow;
class QAction;
class QDragEnterEvent;
class QDropEvent;
class QPushButton;
class QTimer;
class SiteCheckWindow;
class SpinEdit;
class TextBox;

namespace Ui {
class TForm1;
}

// The main window: the step list on the left, the twelve wizard pages on the
// right, and the META tag block that follows every change of an editor.
class TForm1 : public QWidget
{
    Q_OBJECT

public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    // The Refresh page's editors, which the redirect dialog takes over.
    TextBox *refreshurl() const;
    SpinEdit *refreshtime() const;

    // The editors' values as the generator reads them, and the block it last
    // wrote, which the modern head tags companion is given to build on.
    velloran::TMetaTagValues metaTagValues() const;
    const std::vector<std::string> &generatedLines() const { return m_generatedLines; }
    // The companion, made at its first use and kept with its values; it has
    // the block as it stands.
    ModernHeadDialog *modernHeadDialog();
    // Shows the page of a place the companion names, with the focus in the
    // editor that gives its tag; a place of the companion's own is ignored.
    void goToPlace(velloran::AdvicePlace place);

    // Shows these values in the editors, as if typed, and rebuilds the block once.
    void setMetaTagValues(const velloran::TMetaTagValues &values);

    // Opens a page: reads its head into the wizard's editors and the
    // companion's, rebuilds the block as after an edit, and shows what else
    // was read in the page window over `owner` (the main window when null).
    // A file that cannot be read, or a refused encoding, is said in a
    // message box and changes nothing. The text is page source from the
    // clipboard, read as the characters it is.
    bool openPage(const QString &path, QWidget *owner = nullptr);
    // The same for a path given as the file system's bytes, which need not
    // be valid UTF-8: the page is read from and saved to that very file.
    bool openPageFile(const QByteArray &file, QWidget *owner = nullptr);
    bool openPageText(const QString &text, QWidget *owner = nullptr);
    bool isPageOpen() const { return m_page != nullptr; }
    PageWindow *pageWindow() const;
    // The folder check, made at its first use and kept with its last run.
    SiteCheckWindow *siteCheckWindow();
    // A path given on the command line or dropped on the window: a folder
    // is checked in the folder check, anything else opened as "Open page…"
    // opens it (asking first about unsaved changes). A path that does not
    // exist is said in a message box. False when nothing was opened or started.
    bool openPath(const QString &path);
    // What saving would change in the opened page: the tags the editors now
    // stand for against those they stood for when the page was read.
    std::vector<velloran::TPageEdit> pageEdits() const;

    // Navigation strip buttons.
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void Button6Click();
    void Button7Click();
    void Button8Click();
    void Button9Click();
    void Button10Click();
    void Button11Click();
    void Button12Click();
    void Button13Click();
    void Button14Click();
    void Button15Click();
    void Button16Click();
    void Button17Click();
    void Button18Click();
    void Button19Click();
    void Button22Click();
    void Button23Click();
    void Button24Click();

    // Step list and settings.
    void introExecute();
    void keywordsExecute();
    void descExecute();
    void langExecute();
    void robotsExecute();
    void revisitExecute();
    void authorExecute();
    void ratingExecute();
    void copyrightExecute();
    void refreshExecute();
    void transExecute();
    void genExecute();
    void aboutExecute();
    void dxWinXPBar3Items1Click();
    void Timer1Timer();

    // Regeneration and output.
    void Button21Click();
    void Button20Click();
    void Button25Click();
    void ModernTagsClick();
    void OpenPageFileClick(QWidget *owner = nullptr);
    void OpenPageTextClick(QWidget *owner = nullptr);
    // Shows the change as a diff and, once confirmed, writes it.
    void SavePageClick(QWidget *owner = nullptr);
    void CheckFolderClick();
    void keywordsfieldChange();
    void descriptionfieldChange();
    void languagefieldChange();
    void robotsfieldChange();
    void indeximagesClick();
    void revisitfieldChange();
    void authorfieldChange();
    void ratingfieldChange();
    void copyrightfieldChange();
    void refreshurlChange();
    void refreshtimeChange();
    void transentChange();
    void transexitChange();
    void transtime1Change();
    void transtime2Change();
    void Label88Click();
    void transenabledClick();

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    struct Step
    {
        QAction *action;
        QWidget *page;
        void (TForm1::*execute)();
        QString caption; // the base caption the marker restores
    };
    // A page's Back or Next button and the page it leads to.
    struct PageButton
    {
        QPushButton *button;
        void (TForm1::*click)();
        QWidget *page;
    };
    // A wizard page the companion's findings can lead to, and the editor
    // that gives its tag.
    struct PlacePage
    {
        velloran::AdvicePlace place;
        QWidget *page;
        QWidget *editor;
    };

    void activatePage(QWidget *page);
    void followPageButton(const QPushButton *button);
    void rebuild();
    void tickTransitions();
    void showGenerated(std::vector<std::string> lines);

    velloran::TPageTags currentPageTags() const;
    bool showPage(std::unique_ptr<velloran::PageDocument> page, QWidget *owner);
    void showPageWindow(const velloran::PageDocument &page, QWidget *owner);
    // Asks before the page's unsaved changes are left behind; true to go on.
    // `readingAgain`: the same page read anew rather than another one opened.
    bool mayLeavePage(QWidget *owner, bool readingAgain = false);
    // The window's title names the page open, marked while it has changes
    // not saved to it, as editors do.
    void showPageInTitle();
    void readPageAgain(velloran::PageEncoding encoding);
    void setPageOpen(bool open);
    QWidget *ownerOrSelf(QWidget *owner);

    Ui::TForm1 *ui;
    QTimer *Timer1;
    QVector<Step> m_steps;
    QVector<PageButton> m_pageButtons;
    QVector<PlacePage> m_placePages;
    std::vector<std::string> m_generatedLines; // what the output area shows
    ModernHeadDialog *m_modernHead = nullptr;
    // The page read into the editors.
    std::unique_ptr<velloran::PageDocument> m_page;
    // A file whose encoding was refused: nothing was read into the editors,
    // and the page window offers to read it in an encoding the user chooses.
    std::unique_ptr<velloran::PageDocument> m_unreadPage;
    // What the editors stand for before anything was typed: opening a page
    // over anything else replaces what the user typed, so it asks first.
    velloran::TPageTags m_untouched;
    QString m_baseTitle;
    QPointer<PageWindow> m_pageWindow;
    SiteCheckWindow *m_siteCheck = nullptr;
    // Set while a page fills the editors: the block is rebuilt once, after.
    bool m_filling = false;
};

extern TForm1 *Form1;
