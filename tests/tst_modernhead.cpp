#include "appwindows.h"

#include "advicelist.h"
#include "headtags.h"
#include "metatags.h"
#include "modernheaddialog.h"
#include "outputarea.h"
#include "pagecontrol.h"
#include "searchpreview.h"
#include "textbox.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QtTest>

// The companion through the main window, as the user reaches it.
class TestModernHead : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void theButtonOpensItModallyAndItKeepsItsValues();
    void theBlockFollowsEveryKeystroke();
    void copyAndCopyAll();
    void thePreviewDrawsTheTitleInItsFace();
    void findingsLeadToTheirPlace();
    void itReadsAndStripsValuesAsBrowsersDo();

private:
    ModernHeadDialog *dialog() const { return Form1->modernHeadDialog(); }
    QStringList block() const { return child<OutputArea>(dialog(), "headblock")->lines(); }
    TextBox *field(const char *name) const { return child<TextBox>(dialog(), name); }
    QWidget *currentPage() const { return child<PageControl>(Form1, "pagecontrol")->currentWidget(); }
    // Opens the companion with the Generate page's button, runs `inside`
    // while it is open, then closes it with `closeKey` unless it is gone.
    void throughTheButton(const std::function<void()> &inside, int closeKey = Qt::Key_Escape)
    {
        child<PageControl>(Form1, "pagecontrol")->activatePage(child<QWidget>(Form1, "TabSheet12"));
        bool ran = false;
        when([this] { return QApplication::activeModalWidget() == dialog() && dialog()->isActiveWindow(); },
             [&] {
                 inside();
                 ran = true;
                 QWidget *focus = QApplication::focusWidget();
                 if (dialog()->isVisible())
                     QTest::keyClick(focus && dialog()->isAncestorOf(focus) ? focus : dialog(), Qt::Key(closeKey));
                 // A failed check must not leave the modal loop running.
                 if (dialog()->isVisible()) {
                     dialog()->reject();
                     QFAIL("the key did not close the companion");
                 }
             });
        QTest::mouseClick(child<QPushButton>(Form1, "ModernTags"), Qt::LeftButton);
        QVERIFY(ran);
        QVERIFY(!dialog()->isVisible());
    }

    AdviceList *advice() const { return child<AdviceList>(dialog(), "advicelist"); }
    int adviceRow(AdviceList::Column column, const QString &start) const
    {
        for (int row = 0; row < advice()->count(); ++row) {
            if (advice()->text(row, column).startsWith(start))
                return row;
        }
        return -1;
    }

    AppWindows *m_windows = nullptr;
};

void TestModernHead::init()
{
    m_windows = new AppWindows;
    QVERIFY(showActive(Form1));
}

void TestModernHead::cleanup()
{
    delete m_windows;
    m_windows = nullptr;
}

void TestModernHead::theButtonOpensItModallyAndItKeepsItsValues()
{
    auto *button = child<QPushButton>(Form1, "ModernTags");
    auto *strip = child<QWidget>(Form1, "Panel23");
    QCOMPARE(button->text(), QStringLiteral("Modern tags"));
    QCOMPARE(button->parentWidget(), strip);
    QCOMPARE(button->geometry(), QRect(8, 4, 145, 25));
    // The same look as the Refresh page's button in the same place.
    auto *javascript = child<QPushButton>(Form1, "Button25");
    QCOMPARE(javascript->geometry(), button->geometry());
    QCOMPARE(button->font(), javascript->font());
    QVERIFY(button->toolTip().isEmpty());

    const QString wizardBlock = child<OutputArea>(Form1, "generated")->toPlainText();
    throughTheButton([this] {
        QVERIFY(dialog()->isModal());
        QCOMPARE(QApplication::focusWidget(), field("titlefield"));
        QTest::keyClicks(field("titlefield"), QStringLiteral("Kept"));
    });
    // Close too hides it, and the next opening shows what was typed.
    throughTheButton([this] {
        QCOMPARE(field("titlefield")->text(), QStringLiteral("Kept"));
        QTest::mouseClick(child<QPushButton>(dialog(), "closebutton"), Qt::LeftButton);
    });
    // Nothing of the wizard changed, and no rebuild ran.
    QCOMPARE(child<OutputArea>(Form1, "generated")->toPlainText(), wizardBlock);
    QCOMPARE(currentPage(), child<QWidget>(Form1, "TabSheet12"));
}

void TestModernHead::theBlockFollowsEveryKeystroke()
{
    child<TextBox>(Form1, "descriptionfield")->setText(QStringLiteral("Clubs & \"bags\""));
    throughTheButton([this] {
        // The wizard's description, shown and written, never a copy to edit.
        QCOMPARE(child<OutputArea>(dialog(), "descriptionview")->lines(), QStringList{"Clubs & \"bags\""});
        QVERIFY(block().contains("<meta property=\"og:description\" content=\"Clubs &amp; &quot;bags&quot;\">"));

        TextBox *title = field("titlefield");
        QTest::keyClick(title, Qt::Key_A);
        QCOMPARE(block().value(2), QStringLiteral("<title>a</title>"));
        QTest::keyClicks(title, QStringLiteral("</title>"));
        QCOMPARE(block().value(2), QStringLiteral("<title>a&lt;/title&gt;</title>"));
        QTest::keyClick(title, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(title, Qt::Key_Delete);
        QVERIFY(!block().join('\n').contains(QStringLiteral("title")));

        // The card as chosen, with the image or without.
        QVERIFY(block().contains("<meta name=\"twitter:card\" content=\"summary_large_image\">"));
        QTest::keyClicks(field("imagefield"), QStringLiteral("https://example.org/a.png"));
        QVERIFY(block().contains("<meta name=\"twitter:card\" content=\"summary_large_image\">"));
        child<QComboBox>(dialog(), "cardsizefield")->setCurrentIndex(0);
        QVERIFY(block().contains("<meta name=\"twitter:card\" content=\"summary\">"));
        child<QComboBox>(dialog(), "contenttypefield")->setCurrentIndex(1);
        QVERIFY(block().contains("<meta property=\"og:type\" content=\"article\">"));
        child<QCheckBox>(dialog(), "viewportfield")->click();
        QVERIFY(!block().join('\n').contains(QStringLiteral("viewport")));
        field("themecolourfield")->setText(QStringLiteral("#336699"));
        QCOMPARE(block().last(), QStringLiteral("<meta name=\"theme-color\" content=\"#336699\">"));
        QCOMPARE(block().first(), QStringLiteral("<meta charset=\"utf-8\">"));

        // A megabyte: one line, cut in the preview, a note in the advice.
        const QString huge(1024 * 1024, QLatin1Char('w'));
        title->setText(huge);
        QCOMPARE(block().value(1), QStringLiteral("<title>") + huge + QStringLiteral("</title>"));
        auto *preview = child<SearchPreview>(dialog(), "searchpreview");
        QVERIFY(preview->titleFit().cut);
        QVERIFY(preview->titleFit().shown.size() < 200);
        QVERIFY(preview->titleCount().startsWith(QStringLiteral("1,048,576 characters, past 600 px")));
        QVERIFY(!preview->descriptionFit().cut);
        QVERIFY(adviceRow(AdviceList::FindingColumn, QStringLiteral("The title runs past about 600 pixels")) >= 0);
    });
}

void TestModernHead::copyAndCopyAll()
{
    child<TextBox>(Form1, "keywordsfield")->setText(QStringLiteral("golf"));
    const std::string wizard = velloran::JoinBlock(Form1->generatedLines());
    QVERIFY(wizard.find("keywords") != std::string::npos);
    throughTheButton([this, wizard] {
        QTest::keyClicks(field("titlefield"), QStringLiteral("Tees & <balls>"));
        const std::string head = velloran::JoinBlock(dialog()->headLines());
        for (const char *name : {"copybutton", "copyallbutton"}) {
            QGuiApplication::clipboard()->setText(QStringLiteral("before"));
            MessageBoxWatch watch;
            watch.arm();
            child<QPushButton>(dialog(), name)->click();
            QVERIFY(watch.seen);
            QCOMPARE(watch.text, QStringLiteral("Copied to the clipboard"));
            QCOMPARE(watch.title, QStringLiteral("Success"));
            QCOMPARE(watch.icon, QMessageBox::NoIcon);
            QCOMPARE(watch.parent, dialog());
            const std::string expected = QByteArray(name) == "copybutton" ? head : head + wizard;
            QCOMPARE(QGuiApplication::clipboard()->text().toStdString(), expected);
        }
        QVERIFY(head.rfind("<title>Tees &amp; &lt;balls&gt;</title>\r\n") != std::string::npos);
        QVERIFY(head.size() > 2 && head.compare(head.size() - 2, 2, "\r\n") == 0);
    });
}

void TestModernHead::thePreviewDrawsTheTitleInItsFace()
{
    // The title's blue ink must stand as tall as a 20 px face draws "Golf" and
    // reach as far as the counter says; a smaller face would do neither.
    auto *preview = child<SearchPreview>(dialog(), "searchpreview");
    preview->resize(preview->sizeHint());
    preview->setResult("https://example.org/", "Golf", "");
    const QImage image = preview->grab().toImage();
    int top = image.height(), bottom = -1, right = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < 600; ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.blue() > 120 && c.red() < 110 && c.green() < 90) {
                top = qMin(top, y);
                bottom = qMax(bottom, y);
                right = qMax(right, x);
            }
        }
    }
    QVERIFY2(bottom - top + 1 >= 14, qPrintable(QStringLiteral("ink %1 px tall").arg(bottom - top + 1)));
    const double width = preview->titleFit().width;
    QVERIFY2(qAbs(right - 10 - width) <= 3, qPrintable(QStringLiteral("ink to %1, measured %2").arg(right).arg(width)));
}

void TestModernHead::findingsLeadToTheirPlace()
{
    // A field of the companion: the focus goes there and the companion stays.
    throughTheButton([this] {
        QCOMPARE(advice()->text(0, AdviceList::LevelColumn), QStringLiteral("Warning"));
        QCOMPARE(advice()->text(0, AdviceList::PlaceColumn), QStringLiteral("Page title"));
        QCOMPARE(advice()->text(0, AdviceList::SourceColumn),
                 QStringLiteral("https://developers.google.com/search/docs/appearance/title-link"));
        // The current finding's source stands below the list as a link.
        QVERIFY(child<QLabel>(dialog(), "advicesource")->text().contains(
                QStringLiteral("<a href=\"https://developers.google.com/search/docs/appearance/title-link\">")));
        advice()->setFocus();
        QTest::keyClick(advice(), Qt::Key_End);
        QTest::keyClick(advice(), Qt::Key_Home);
        QCOMPARE(advice()->currentRow(), 0);
        QTest::keyClick(advice(), Qt::Key_Return);
        QVERIFY(dialog()->isVisible());
        QCOMPARE(QApplication::focusWidget(), field("titlefield"));
    });

    // A page of the wizard: the companion closes and the page shows, with
    // the focus on its first control. Its revisit-after line, and so the
    // finding about it, is there once the wizard has been edited.
    child<TextBox>(Form1, "descriptionfield")->setText(QStringLiteral("Golf clubs"));
    throughTheButton([this] {
        const int row = adviceRow(AdviceList::PlaceColumn, QStringLiteral("Revisit page"));
        QVERIFY(row >= 0);
        const QPoint finding = advice()->cellRect(row, AdviceList::FindingColumn).center();
        QTest::mouseClick(advice()->viewport(), Qt::LeftButton, {}, finding);
        QCOMPARE(advice()->currentRow(), row);
        QTest::mouseDClick(advice()->viewport(), Qt::LeftButton, {}, finding);
    });
    QCOMPARE(currentPage(), child<QWidget>(Form1, "TabSheet6"));
    // The window's focus, which it has again once it is active.
    QCOMPARE(Form1->focusWidget(), child<QWidget>(Form1, "Button10"));

    // The description's own button leads to the wizard's Description page.
    throughTheButton([this] {
        child<QPushButton>(dialog(), "editdescriptionbutton")->click();
    });
    QCOMPARE(currentPage(), child<QWidget>(Form1, "TabSheet3"));
}

void TestModernHead::itReadsAndStripsValuesAsBrowsersDo()
{
    // Before the wizard's first edit its block is empty, and the advice says
    // nothing of the lines it does not have.
    QVERIFY(Form1->generatedLines().empty());
    throughTheButton([this] {
        for (const char *page : {"Language page", "Robots page", "Revisit page", "Rating page"})
            QVERIFY2(adviceRow(AdviceList::PlaceColumn, QString::fromLatin1(page)) < 0, page);
    });

    // The wizard writes its values as markup: the companion takes the text a
    // browser reads from the wizard's line, stripped as it strips its own.
    child<TextBox>(Form1, "descriptionfield")->setText(QStringLiteral("  Tom &amp; Jerry &eacute;t&eacute; "));
    throughTheButton([this] {
        QVERIFY(adviceRow(AdviceList::PlaceColumn, QStringLiteral("Revisit page")) >= 0);
        const QString read = QStringLiteral("Tom & Jerry été");
        QCOMPARE(child<OutputArea>(dialog(), "descriptionview")->lines(), QStringList{read});
        QVERIFY(block().contains("<meta property=\"og:description\" content=\"Tom &amp; Jerry été\">"));
        auto *preview = child<SearchPreview>(dialog(), "searchpreview");
        QCOMPARE(QString::fromStdString(preview->descriptionFit().shown), read);

        // A title of spaces is no title.
        QTest::keyClicks(field("titlefield"), QStringLiteral("   "));
        QVERIFY(!block().join('\n').contains(QStringLiteral("title")));
        QCOMPARE(advice()->text(0, AdviceList::PlaceColumn), QStringLiteral("Page title"));
        QCOMPARE(preview->titleFit().characters, std::size_t(0));
        QTest::keyClicks(field("titlefield"), QStringLiteral("Golf  "));
        QCOMPARE(block().value(2), QStringLiteral("<title>Golf</title>"));

        // Controls are dropped from what is written.
        field("sitenamefield")->setText(QStringLiteral("Site\x01\x7f") + QChar(0) + QStringLiteral("name"));
        QVERIFY(block().contains("<meta property=\"og:site_name\" content=\"Sitename\">"));

        // One colour rule for the block, the advice and the swatch.
        auto *swatch = child<QAbstractButton>(dialog(), "themecolourbutton");
        field("themecolourfield")->setText(QStringLiteral(" hsl(210 50% 40%) "));
        QCOMPARE(block().last(), QStringLiteral("<meta name=\"theme-color\" content=\"hsl(210 50% 40%)\">"));
        QVERIFY(!swatch->icon().isNull());
        QCOMPARE(swatch->icon().pixmap(14, 14).toImage().pixelColor(7, 7), QColor(51, 102, 153));
        QVERIFY(adviceRow(AdviceList::PlaceColumn, QStringLiteral("Theme colour")) < 0);
        field("themecolourfield")->setText(QStringLiteral("bogus\"><script>"));
        QVERIFY(!block().join('\n').contains(QStringLiteral("theme-color")));
        QVERIFY(swatch->icon().isNull());
        const int row = adviceRow(AdviceList::PlaceColumn, QStringLiteral("Theme colour"));
        QVERIFY(row >= 0);
        QCOMPARE(advice()->text(row, AdviceList::LevelColumn), QStringLiteral("Warning"));
    });
}

QTEST_MAIN(TestModernHead)
#include "tst_modernhead.moc"
