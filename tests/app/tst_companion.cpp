#include "accessibility.h"
#include "advice.h"
#include "advicelist.h"
#include "metatags.h"
#include "modernheaddialog.h"
#include "outputarea.h"
#include "searchpreview.h"
#include "textbox.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <memory>

// The companion on its own, with no wizard window in the program: it works
// from the block it is given and names the places it is asked for. This
// suite links the companion's library only, so the linker holds it to that.
class TestCompanion : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void theGivenBlockIsWhatItReads();
    void copyAllPutsTheGivenBlockAfterItsOwn();
    void findingsNameTheirPlace_data();
    void findingsNameTheirPlace();

private:
    template<typename T>
    T *child(const char *name) const
    {
        T *found = m_dialog->findChild<T *>(QLatin1String(name));
        if (!found)
            qFatal("no control named %s", name);
        return found;
    }
    QStringList block() const { return child<OutputArea>("headblock")->lines(); }
    AdviceList *advice() const { return child<AdviceList>("advicelist"); }
    int adviceRow(const QString &place) const
    {
        for (int row = 0; row < advice()->count(); ++row) {
            if (advice()->text(row, AdviceList::PlaceColumn) == place)
                return row;
        }
        return -1;
    }
    bool showDialog()
    {
        m_dialog->show();
        return QTest::qWaitForWindowExposed(m_dialog.get());
    }

    std::unique_ptr<ModernHeadDialog> m_dialog;
};

namespace {

// The block the wizard writes for these values, after its own rules.
std::vector<std::string> wizardBlock(const std::string &keywords, const std::string &description,
                                     const std::string &refreshUrl = {})
{
    velloran::TMetaTagValues values;
    values.keywordsfield = keywords;
    values.descriptionfield = description;
    values.refreshurl = refreshUrl;
    return velloran::BuildMetaTags(velloran::TMetaTagTemplates(), values);
}

} // namespace

void TestCompanion::initTestCase()
{
    // As the program does before its first window.
    velloran::InstallAccessibility({AdviceList::accessibleFactory, SearchPreview::accessibleFactory});
}

void TestCompanion::init()
{
    m_dialog = std::make_unique<ModernHeadDialog>();
}

void TestCompanion::cleanup()
{
    m_dialog.reset();
}

void TestCompanion::theGivenBlockIsWhatItReads()
{
    // Given nothing, it has no wizard's lines to speak of.
    QVERIFY(child<OutputArea>("descriptionview")->lines().isEmpty());
    QVERIFY(adviceRow(QStringLiteral("Keywords page")) < 0);

    // Given while hidden, read at the opening: the description as a browser
    // reads it from the wizard's line, in the block, the preview and the advice.
    m_dialog->setWizard(wizardBlock("golf", "Golf &amp; tees"));
    QVERIFY(showDialog());
    QCOMPARE(child<OutputArea>("descriptionview")->lines(), QStringList{"Golf & tees"});
    QVERIFY(block().contains("<meta property=\"og:description\" content=\"Golf &amp; tees\">"));
    QCOMPARE(QString::fromStdString(child<SearchPreview>("searchpreview")->descriptionFit().shown),
             QStringLiteral("Golf & tees"));
    QVERIFY(adviceRow(QStringLiteral("Keywords page")) >= 0);

    // Given while shown, read at once.
    m_dialog->setWizard(wizardBlock("", "Clubs"));
    QCOMPARE(child<OutputArea>("descriptionview")->lines(), QStringList{"Clubs"});
    QVERIFY(block().contains("<meta property=\"og:description\" content=\"Clubs\">"));
    QVERIFY(adviceRow(QStringLiteral("Keywords page")) < 0);

    // An empty block takes the description away again.
    m_dialog->setWizard({});
    QVERIFY(child<OutputArea>("descriptionview")->lines().isEmpty());
    QVERIFY(!block().join('\n').contains(QStringLiteral("description")));
}

void TestCompanion::copyAllPutsTheGivenBlockAfterItsOwn()
{
    const std::vector<std::string> wizard = wizardBlock("golf", "Clubs");
    m_dialog->setWizard(wizard);
    QVERIFY(showDialog());
    child<TextBox>("titlefield")->setText(QStringLiteral("Tees"));

    QString confirmed;
    QTimer answer;
    answer.setInterval(10);
    connect(&answer, &QTimer::timeout, this, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            confirmed = box->text();
            box->button(QMessageBox::Ok)->click();
        }
    });
    answer.start();
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    child<QPushButton>("copyallbutton")->click();
    answer.stop();
    QCOMPARE(confirmed, QStringLiteral("Copied to the clipboard"));
    QCOMPARE(QGuiApplication::clipboard()->text().toStdString(),
             velloran::JoinBlock(m_dialog->headLines()) + velloran::JoinBlock(wizard));
    QCOMPARE(m_dialog->wizardLines(), wizard);
}

void TestCompanion::findingsNameTheirPlace_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<bool>("pressedByScreenReader");
    QTest::addColumn<int>("place");
    QTest::newRow("keywords, Return") << "Keywords page" << false << int(velloran::AdvicePlace::KeywordsPage);
    QTest::newRow("language, Return") << "Language page" << false << int(velloran::AdvicePlace::LanguagePage);
    QTest::newRow("refresh, screen reader") << "Refresh page" << true << int(velloran::AdvicePlace::RefreshPage);
    QTest::newRow("the description's own button")
            << QString() << false << int(velloran::AdvicePlace::DescriptionPage);
    // A place of the companion's own is no request: the focus goes there.
    QTest::newRow("title, Return") << "Page title" << false << -1;
    QTest::newRow("title, screen reader") << "Page title" << true << -1;
}

void TestCompanion::findingsNameTheirPlace()
{
    QFETCH(QString, row);
    QFETCH(bool, pressedByScreenReader);
    QFETCH(int, place);
    m_dialog->setWizard(wizardBlock("golf", "Clubs", "next.html"));
    QVERIFY(showDialog());
    child<TextBox>("canonicalfield")->setFocus();
    QSignalSpy requested(m_dialog.get(), &ModernHeadDialog::placeRequested);

    if (row.isEmpty()) {
        child<QPushButton>("editdescriptionbutton")->click();
    } else {
        const int at = adviceRow(row);
        QVERIFY2(at >= 0, qPrintable(row));
        if (pressedByScreenReader) {
            QAccessibleInterface *list = QAccessible::queryAccessibleInterface(advice());
            QVERIFY(list && list->child(at) && list->child(at)->actionInterface());
            list->child(at)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        } else {
            advice()->setFocus();
            advice()->setCurrentRow(at);
            QTest::keyClick(advice(), Qt::Key_Return);
        }
    }

    if (place < 0) {
        QTRY_COMPARE(m_dialog->focusWidget(), child<TextBox>("titlefield"));
        QCOMPARE(requested.count(), 0);
        QVERIFY(m_dialog->isVisible());
        return;
    }
    QTRY_COMPARE(requested.count(), 1);
    QCOMPARE(requested.at(0).at(0).value<velloran::AdvicePlace>(), velloran::AdvicePlace(place));
    // It has closed before the wizard moves.
    QVERIFY(!m_dialog->isVisible());
}

QTEST_MAIN(TestCompanion)
#include "tst_companion.moc"
