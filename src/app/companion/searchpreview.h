#pragma once

#include "snippetcut.h"

#include <QFont>
#include <QStaticText>
#include <QTextLayout>
#include <QWidget>

#include <cstddef>
#include <string>
#include <string_view>

class QAccessibleInterface;

// The page as a search engine lists it: the address line, the title in a
// 20 px Arial-metric face cut where it passes about 600 px, and the
// description in 14 px over at most two lines, cut where it passes about
// 920 px in all. Beside the title and the description stand their lengths
// in characters (as readers see them: grapheme clusters) and pixels (whole
// runs laid out with kerning and ligatures, as browsers measure them), green
// within the limit and orange past it. Only the part of a text up to its
// limit is measured and the characters are counted in one quick pass, so a
// megabyte costs no more than a line. Screen readers get all of it as the
// preview's text.
class SearchPreview : public QWidget
{
    Q_OBJECT

public:
    explicit SearchPreview(QWidget *parent = nullptr);

    // What screen readers are told of a preview. Given to
    // InstallAccessibility() at start-up.
    static QAccessibleInterface *accessibleFactory(const QString &className, QObject *object);

    // UTF-8 texts, as the block has them.
    void setResult(const std::string &address, const std::string &title, const std::string &description);

    const velloran::TSnippetFit &titleFit() const { return m_title; }
    const velloran::TSnippetFit &descriptionFit() const { return m_description; }
    // What the counters beside the title and the description say.
    QString titleCount() const;
    QString descriptionCount() const;
    // What a screen reader reads: every line with its count and whether it is cut.
    QString spokenText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    static void prepare(QStaticText &text, const QString &shown, const QFont &font);
    void layOutDescription();

    QFont m_addressFont;
    QFont m_titleFont;
    QFont m_textFont;
    QFont m_countFont;
    int m_addressHeight;
    int m_titleHeight;
    int m_textHeight;
    velloran::TSnippetFit m_address;
    velloran::TSnippetFit m_title;
    velloran::TSnippetFit m_description;
    QString m_addressShown;
    QString m_titleShown;
    QString m_descriptionShown;
    // Laid out when the texts change, not at every paint.
    QStaticText m_addressText;
    QStaticText m_titleText;
    QTextLayout m_descriptionLayout;
    QString m_titleCount;
    QString m_descriptionCount;
    QString m_spokenText;
};
