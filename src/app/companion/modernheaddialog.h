#pragma once

#include "advice.h"
#include "headtags.h"
#include "wizardblock.h"

#include <QDialog>

#include <string>
#include <vector>

namespace Ui {
class ModernHeadDialog;
}

// The companion to the wizard: the head tags a page needs today (title,
// character set, viewport, canonical address, Open Graph and card tags,
// theme colour) as a block of their own that follows every keystroke, a
// preview of the page in a search engine's results, and advice about both
// blocks. The description is the wizard's own, shown here and never copied,
// so the two cannot drift apart. It keeps its values while the program runs.
// It knows nothing of the wizard's window: the window gives it its block
// with setWizard() and moves to the pages it asks for with placeRequested().
class ModernHeadDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ModernHeadDialog(QWidget *parent = nullptr);
    ~ModernHeadDialog() override;

    // The companion's editors and the wizard's description, as the block reads them.
    const velloran::THeadTagValues &values() const { return m_values; }
    const std::vector<std::string> &headLines() const { return m_headLines; }
    const std::vector<velloran::TAdvice> &advice() const { return m_advice; }

    // The wizard's block as it stands, the lines "Copy all" puts after the
    // companion's. Read again at every opening, and at once while shown.
    void setWizard(std::vector<std::string> lines);
    const std::vector<std::string> &wizardLines() const { return m_wizardLines; }

    // Shows these values in the editors, as if typed, and rebuilds once; the
    // description is not among them (it is the wizard's). A content type or
    // card size the lists lack is added to them, an empty one leaves the
    // list with no entry chosen.
    void setValues(const velloran::THeadTagValues &values);
    // Whether a page is open for "Save to page…" to write to; the button shows only then.
    void setPageOpen(bool open);

    void CopyClick();
    void CopyAllClick();
    void ThemeColourClick();
    void EditDescriptionClick();
    // Goes to what the finding concerns: a wizard page (closing the
    // companion) or an editor of the companion.
    void goToFinding(int row);

signals:
    // The user asked for a page of the wizard, by a finding or the
    // description's button. The companion has closed by then; the wizard's
    // window shows the page with the focus in its editor.
    void placeRequested(velloran::AdvicePlace place);
    // The user asked to open a page from a file, or from page source on the
    // clipboard, or to save the values into the page opened.
    void openPageFileRequested();
    void openPageTextRequested();
    void savePageRequested();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showOwnSocialText();
    // Reads the wizard's block again and rebuilds.
    void takeOverWizard();
    void rebuild();
    // A field's text as the block writes it, into the value's own memory.
    static void takeText(std::string &value, const QString &text);
    // The lists' and the viewport box's values.
    void takeChoices();
    void showAdvice(std::vector<velloran::TAdvice> advice);
    void showSource(int row);
    void showThemeSwatch();
    void goToWizardPage(velloran::AdvicePlace place);
    void openSource(const QString &address);
    // Fields and block side by side where the width allows, else stacked.
    void reflow();
    void fitPreviewHeight();
    // On the screen whole, and clear of the wizard's block where it can be.
    void placeBesideWizard();

    Ui::ModernHeadDialog *ui;
    std::vector<std::string> m_wizardLines;
    velloran::TWizardBlock m_wizard;
    velloran::THeadTagValues m_values;
    std::vector<std::string> m_headLines;
    std::vector<velloran::TAdvice> m_advice;
    bool m_placed = false;
    // Set while setValues() fills the editors: one rebuild at the end.
    bool m_filling = false;
};
