// A long seeded run of user actions through the real windows. After every
// action the output area must equal the generator's block for what the
// editors show, and memory must not creep.
#include "appwindows.h"

#include "outputarea.h"

#include "completingcombobox.h"
#include "metatags.h"
#include "pagecontrol.h"
#include "picturebox.h"
#include "spinedit.h"
#include "tdxwinxpbar.h"
#include "textbox.h"
#include "typing.h"

#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QtTest>

#include <malloc.h>
#include <random>

#if defined(__SANITIZE_ADDRESS__)
// GCC announces AddressSanitizer with a macro and clang through __has_feature. Either way the
// growth check at the end is left out, since the sanitizer holds back freed memory and resident
// size no longer tells of a leak.
#define VELLORAN_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELLORAN_UNDER_ASAN 1
#endif
#endif

namespace {

// The counts in pick(5), pick(6) and pick(3) below are the lengths of these three arrays. Change
// them together: too large a count reads past the end, too small a one never reaches the last
// names.
const char *const kTextFields[] = {"keywordsfield", "descriptionfield", "authorfield", "copyrightfield", "refreshurl"};
const char *const kLists[] = {"languagefield", "robotsfield", "revisitfield", "ratingfield", "transent", "transexit"};
const char *const kSpins[] = {"refreshtime", "transtime1", "transtime2"};
// Markup characters, quotes and text beyond ASCII. The last symbol takes two UTF-16 units and
// randomText() draws single units, so a text can also hold half of it.
const QString kAlphabet = QStringLiteral("ab Z09\"'<>&;=/\\-+.,#日é🎉");

long residentKiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    // The second number in statm is the resident size in pages, taken as 4 KiB each: 25000 pages
    // give 100000 KiB.
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * 4 : 0;
}

std::string utf8(const QString &s)
{
    return s.toStdString();
}

} // namespace

class TestSoak : public QObject
{
    Q_OBJECT

private slots:
    void twentyThousandActions();

private:
    QString expectedBlock() const;
    void act(int step);

    // The fixed seed makes a run repeatable. Every choice draws from this one generator, so an
    // added or removed pick() shifts all later actions.
    std::mt19937 m_random{20261215};
    // Gives 0 to n - 1, as the distribution includes both ends; n must be at least 1.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }
    QString randomText(int maxLength)
    {
        QString text;
        // The added 1 makes maxLength itself possible, and 0 too, so some actions type nothing.
        const int length = pick(maxLength + 1);
        for (int i = 0; i < length; ++i)
            text += kAlphabet.mid(pick(kAlphabet.size()), 1);
        return text;
    }
    // Combo boxes and spin editors take their keys in an inner line edit. A combo box that is not
    // editable has none and would give null, which the callers do not expect.
    QWidget *typingTarget(QWidget *w) const
    {
        if (auto *combo = qobject_cast<QComboBox *>(w))
            return combo->lineEdit();
        if (auto *spin = qobject_cast<SpinEdit *>(w))
            return spin->lineEdit();
        return w;
    }
    QWidget *randomEditor()
    {
        // The kind of editor is drawn first, then the one within it, so a given spin editor comes
        // up in 1 of 9 draws and a given list in 1 of 18.
        switch (pick(3)) {
        case 0:
            return child<QWidget>(Form1, kTextFields[pick(5)]);
        case 1:
            return child<QWidget>(Form1, kLists[pick(6)]);
        default:
            return child<QWidget>(Form1, kSpins[pick(3)]);
        }
    }
    // isAncestorOf() looks through all levels, so an inner line edit finds its page as well. A
    // widget on no page leaves the current one showing.
    void showPageOf(QWidget *w)
    {
        auto *pages = child<PageControl>(Form1, "pagecontrol");
        for (int i = 0; i < pages->count(); ++i)
            if (pages->widget(i)->isAncestorOf(w))
                pages->activatePage(i);
    }
};

// Reads the values back from the widgets instead of keeping a record of the actions. Whatever an
// editor refused or altered is thus accounted for, and only the way from editors to output is
// under test.
QString TestSoak::expectedBlock() const
{
    velloran::TMetaTagValues v;
    const auto text = [](const char *name) { return utf8(child<TextBox>(Form1, name)->text()); };
    const auto list = [](const char *name) { return utf8(child<QComboBox>(Form1, name)->currentText()); };
    const auto spin = [](const char *name) { return utf8(child<SpinEdit>(Form1, name)->text()); };
    const auto position = [](const char *name) {
        auto *combo = child<QComboBox>(Form1, name);
        // Typed text that equals no entry gives -1. Case counts, so an entry typed in other
        // capitals is no match.
        return combo->findText(combo->currentText(), Qt::MatchExactly | Qt::MatchCaseSensitive);
    };
    v.refreshurl = text("refreshurl");
    v.refreshtime = spin("refreshtime");
    v.keywordsfield = text("keywordsfield");
    v.descriptionfield = text("descriptionfield");
    v.languagefield = list("languagefield");
    v.robotsfield = list("robotsfield");
    v.indeximages = child<QCheckBox>(Form1, "indeximages")->isChecked();
    v.revisitfield = list("revisitfield");
    v.authorfield = text("authorfield");
    v.ratingfield = list("ratingfield");
    v.copyrightfield = text("copyrightfield");
    v.transenabled = child<QCheckBox>(Form1, "transenabled")->isChecked();
    v.transent = list("transent");
    v.transentindex = position("transent");
    v.transtime1 = spin("transtime1");
    v.transexit = list("transexit");
    v.transexitindex = position("transexit");
    v.transtime2 = spin("transtime2");
    QStringList lines;
    for (const std::string &line : velloran::BuildMetaTags(velloran::TMetaTagTemplates(), v))
        lines << QString::fromStdString(line);
    return lines.join(QLatin1Char('\n'));
}

// Does one action drawn by weight. The bounds are cumulative: a kind from 42 to 54 deletes, which
// is 13 in 100.
void TestSoak::act(int step)
{
    // One big paste early, so the memory baseline has seen one.
    const int kind = step == 500 ? 1 : pick(100);
    if (kind < 40) { // type a few characters
        QWidget *editor = randomEditor();
        QWidget *target = typingTarget(editor);
        showPageOf(target);
        target->setFocus();
        typeText(target, randomText(4));
        // An open completion popup would take the mouse and keys meant for the next action.
        if (auto *combo = qobject_cast<QComboBox *>(editor))
            combo->hidePopup();
    } else if (kind < 42) { // paste, up to 1 MB
        QWidget *target = typingTarget(randomEditor());
        showPageOf(target);
        target->setFocus();
        const int length = kind == 1 || step == 500 ? 1 + pick(1024 * 1024) : pick(2000);
        QGuiApplication::clipboard()->setText(QString(length, QChar(u'a' + pick(26))) + randomText(3) + QStringLiteral("\t"));
        QTest::keyClick(target, Qt::Key_V, Qt::ControlModifier);
    } else if (kind < 55) { // delete: a character or everything
        QWidget *target = typingTarget(randomEditor());
        showPageOf(target);
        target->setFocus();
        // Half the time everything is selected first, so the key below empties the editor;
        // otherwise it removes one character at most.
        if (pick(2))
            QTest::keyClick(target, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(target, pick(2) ? Qt::Key_Backspace : Qt::Key_Delete);
    } else if (kind < 65) { // choose a list entry
        auto *combo = child<QComboBox>(Form1, kLists[pick(6)]);
        combo->setCurrentIndex(pick(combo->count()));
    } else if (kind < 73) { // tick a box, or the transitions label
        const int which = pick(3);
        QWidget *w = which == 0 ? child<QWidget>(Form1, "indeximages")
                                : which == 1 ? child<QWidget>(Form1, "transenabled") : child<QWidget>(Form1, "Label88");
        showPageOf(w);
        // Near the left edge the click meets the box or its text; the middle of a wide,
        // short-labelled check box can be empty space.
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(5, 5));
    } else if (kind < 83) { // step a spin editor
        auto *spin = child<SpinEdit>(Form1, kSpins[pick(3)]);
        showPageOf(spin);
        if (pick(2)) {
            QTest::mouseClick(pick(2) ? spin->upButton() : spin->downButton(), Qt::LeftButton);
        } else {
            spin->setFocus();
            QTest::keyClick(spin->lineEdit(), pick(2) ? Qt::Key_Up : Qt::Key_Down);
        }
    } else if (kind < 97) { // change pages
        auto *steps = child<TdxWinXPBar>(Form1, "dxWinXPBar1");
        QTest::mouseClick(steps, Qt::LeftButton, {}, steps->itemRect(pick(12)).center());
    } else if (kind < 99) { // the redirect dialog
        // Form4 has a refreshurl of its own, while expectedBlock() reads the one on Form1. The
        // next comparison shows whether typing here upset the output.
        Form4->open();
        typeText(child<TextBox>(Form4, "refreshurl"), randomText(3));
        Form4->close();
    } else if (pick(10) == 0) { // the about window, now and then
        Form5->open();
        child<PictureBox>(Form5, "Image1")->clicked();
        QTRY_VERIFY_WITH_TIMEOUT(!Form5->isVisible(), 5000);
    }
}

void TestSoak::twentyThousandActions()
{
    AppWindows windows;
    QVERIFY(showActive(Form1));
    auto *output = child<OutputArea>(Form1, "generated");
    child<QCheckBox>(Form1, "indeximages")->toggle(); // the area is empty until the first change

    // Unset, zero or not a number all mean 20000. The baseline is taken at step 1000, so the
    // memory comparison needs at least 1001 actions.
    const int actions = qEnvironmentVariableIntValue("SOAK_ACTIONS") > 0 ? qEnvironmentVariableIntValue("SOAK_ACTIONS") : 20000;
    long baseline = 0;
    for (int step = 0; step < actions; ++step) {
        act(step);
        // Lets queued signals and posted events reach the output area before it is compared.
        QCoreApplication::processEvents();
        const QString expected = expectedBlock();
        if (output->toPlainText() != expected)
            QFAIL(qPrintable(QStringLiteral("the output area differs from the editors after action %1").arg(step)));
        if (step % 5000 == 0 && qEnvironmentVariableIsSet("SOAK_ACTIONS")) {
            malloc_trim(0);
            qInfo("%d: %ld KiB", step, residentKiB());
        }
        // By now caches and fonts have largely been filled. Trimming first hands free heap pages
        // back to the system, so that the figure is nearer to what is in use.
        if (step == 1000) {
            malloc_trim(0);
            baseline = residentKiB();
        }
    }
    malloc_trim(0);
    const long final = residentKiB();
    qInfo("resident memory: %ld KiB after 1000 actions, %ld KiB after %d", baseline, final, actions);
#ifndef VELLORAN_UNDER_ASAN
    // Whole-number arithmetic: a baseline of 80000 KiB allows up to 88000 KiB.
    QVERIFY2(final <= baseline + baseline / 10, "memory grew by more than 10 %");
#endif
}

QTEST_MAIN(TestSoak)
#include "tst_soak.moc"
