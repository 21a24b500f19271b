#pragma once

#include "snippetcut.h"

#include <QFont>
#include <QHash>
#include <QStaticText>
#include <QTextLayout>
#include <QWidget>

#include <string>

// The page as a search engine lists it: the address line, the title in a
// 20 px Arial-metric face cut where it passes about 600 px, and the
// description in 14 px over at most two lines, cut where it passes about
// 920 px in all. Beside the title and the description stand their lengths
// in characters and pixels, green within the limit and orange past it. Only
// the part of a text up to its limit is measured, so a megabyte costs no
// more than a line.
class SearchPreview : public QWidget
{
    Q_OBJECT

public:
    explicit SearchPreview(QWidget *parent = nullptr);

    // UTF-8 texts, as the block has them.
    void setResult(const std::string &address, const std::string &title, const std::string &description);

    const velloran::TSnippetFit &titleFit() const { return m_title; }
    const velloran::TSnippetFit &descriptionFit() const { return m_description; }
    // What the counters beside the title and the description say.
    QString titleCount() const;
    QString descriptionCount() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Advances are looked up once per character and face.
    velloran::AdvanceOf advanceIn(const QFont &font, QHash<char32_t, double> &cache) const;
    static void prepare(QStaticText &text, const QString &shown, const QFont &font);
    void layOutDescription();

    QFont m_addressFont;
    QFont m_titleFont;
    QFont m_textFont;
    QFont m_countFont;
    int m_addressHeight;
    int m_titleHeight;
    int m_textHeight;
    mutable QHash<char32_t, double> m_addressAdvances;
    mutable QHash<char32_t, double> m_titleAdvances;
    mutable QHash<char32_t, double> m_textAdvances;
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
};
