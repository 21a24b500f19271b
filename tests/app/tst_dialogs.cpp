/*
 * Drives the redirect dialog (Form4) and the about window (Form5) as a user would, through clicks,
 * keys and text, and checks the script text, opacities, window links and decoded artwork that
 * result. Windows are opened afresh around each test, and the tests reach their controls by object
 * name. Redirect tests set Form1's URL and delay first, because opening Form4 copies them and
 * builds the script from them. About tests watch the two fade timers, whose ticks move the opacity
 * by 8. Further tests cover which window gets the keyboard while a modal one is open, and how JPEG
 * data is decoded or refused.
 */
#include "appwindows.h"

#include "outputarea.h"

#include "jpegimage.h"
#include "picturebox.h"
#include "redirectscript.h"
#include "spinedit.h"
#include "textbox.h"
#include "windowsystem.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTimer>
#include <QClipboard>
#include <QFileDialog>
#include <QMessageBox>
#include <QtTest>

namespace {

// Expected text comes from the program's own builder, so comparisons with it check that the dialog
// passes on the right URL and delay, not that the script itself is well formed. Lines are joined
// with a bare LF, as toPlainText() returns them.
QString script(const std::string &url, long long delay)
{
    QStringList lines;
    for (const std::string &line : velloran::BuildRedirectScript(velloran::kScriptFirstLine, url, delay))
        lines << QString::fromStdString(line);
    return lines.join(QLatin1Char('\n'));
}

QByteArray storedArtwork()
{
    QFile file(QStringLiteral(":/artwork.jpg"));
    // A resource that cannot be opened gives an empty array, which artworkDecodesWithLibjpeg
    // rejects before it looks at any bytes.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Records the about window's opacity after every tick of both fade timers.
struct FadeRecorder
{
    QList<int> in, out;
    FadeRecorder()
    {
        // Qt runs slots in the order they were connected. The form's own handler is connected
        // earlier and has already moved the opacity when this one reads it, which is why the
        // expected lists begin with 9 and not with the starting value 1.
        QObject::connect(Form5->fadeInTimer(), &QTimer::timeout, [this] { in << Form5->opacity(); });
        QObject::connect(Form5->fadeOutTimer(), &QTimer::timeout, [this] { out << Form5->opacity(); });
    }
};

// The about window's opacity as drawn: the alpha of its content, in the
// middle of the artwork and in a corner of the ground.
int drawnAlpha(QWidget *window)
{
    const QImage drawn = window->grab().toImage();
    const int middle = qAlpha(drawn.pixel(drawn.width() / 2, drawn.height() / 2));
    const int corner = qAlpha(drawn.pixel(drawn.width() - 1, drawn.height() - 1));
    // Two different alphas mean that artwork and ground faded apart. The -1 cannot pass as a real
    // step: the lowest opacity is 1, and sameSteps allows a difference of one level, not two.
    return middle == corner ? middle : -1;
}

// Drawn alpha is rounded by the painter: a level off is the same step.
bool sameSteps(const QList<int> &drawn, const QList<int> &wanted)
{
    if (drawn.size() != wanted.size()) {
        qWarning() << "drawn" << drawn << "wanted" << wanted;
        return false;
    }
    for (int i = 0; i < drawn.size(); ++i) {
        if (qAbs(drawn[i] - wanted[i]) > 1) {
            qWarning() << "drawn" << drawn << "wanted" << wanted;
            return false;
        }
    }
    return true;
}

// Both ends are included when they lie a multiple of 8 apart, and the direction follows from which
// is larger. steps(9, 249) gives 9, 17, ... 249, which is 31 values; steps(241, 1) gives 31 values
// downwards.
QList<int> steps(int from, int to)
{
    QList<int> values;
    for (int v = from; from <= to ? v <= to : v >= to; v += from <= to ? 8 : -8)
        values << v;
    return values;
}

} // namespace

// Qt Test runs the private slots in the order declared here. A slot whose name ends in _data is
// not a test: it supplies the rows for the slot of the same name, which then runs once per row,
// with init() and cleanup() around each run.
class TestDialogs : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void redirectFirstOpening();
    void redirectTakesTheDelayTextAsShown_data();
    void redirectTakesTheDelayTextAsShown();
    void redirectFollowsEveryKeystrokeAndLeavesTheMainWindowAlone();
    void redirectReopeningTakesTheRefreshPageAgain();
    void redirectSecondOpeningBuildsOnce();
    void redirectNegativeDelayUntilLeaving();
    void redirectHostileUrl();
    void redirectCopyKeyCopiesTheSelection();
    void redirectKeepsItsPlaceAfterTheFirstOpening();

    void aboutFadesInAndOut();
    void aboutFadeIsDrawnWithoutWindowOpacity();
    void aboutClickAt129ClosesOnThe17thTick();
    void aboutClickBeforeTheFirstTickClosesOnTheFirst();
    void aboutSecondClickChangesNothing();
    void aboutLabelsStartTheFadeOut();
    void aboutKeysStartTheFadeOut_data();
    void aboutKeysStartTheFadeOut();

    void modalWindowsStayAboveTheirOwners_data();
    void modalWindowsStayAboveTheirOwners();
    void blockedWindowsHandTheKeyboardBack_data();
    void blockedWindowsHandTheKeyboardBack();

    void artworkDecodesWithLibjpeg();
    void damagedArtworkFailsCleanly_data();
    void damagedArtworkFailsCleanly();

private:
    QString dialogScript() const { return child<OutputArea>(Form4, "generated")->toPlainText(); }
    TextBox *dialogUrl() const { return child<TextBox>(Form4, "refreshurl"); }
    SpinEdit *dialogDelay() const { return child<SpinEdit>(Form4, "refreshtime"); }
    // A failed QVERIFY returns from the function it stands in, so a failure here marks the test as
    // failed but the calling test still goes on to its next line.
    void openRedirect()
    {
        Form4->open();
        QVERIFY(QTest::qWaitForWindowExposed(Form4));
    }

    // Opened in init() and closed in cleanup(), so text, positions and opacities set by one test
    // do not reach the next.
    WindowsPerTest m_windows;
};

void TestDialogs::init()
{
    // When this fails, Qt Test skips the test function, so no test body runs without its windows.
    QVERIFY(m_windows.open());
}

void TestDialogs::cleanup()
{
    m_windows.close();
    // The artwork source is held outside the windows, so closing them does not reset it. Without
    // this line the damaged bytes set by damagedArtworkFailsCleanly would stay in place for
    // whatever runs next.
    velloran::SetArtworkSource(QByteArray());
}

void TestDialogs::redirectFirstOpening()
{
    QCOMPARE(Form4->windowTitle(), QStringLiteral("Javascript redirect"));
    QCOMPARE(Form4->size(), QSize(403, 262));
    QVERIFY(!(Form4->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    openRedirect();
    // The script comes first in tab order, so it has the focus.
    QTRY_COMPARE(QApplication::focusWidget(), child<OutputArea>(Form4, "generated"));
    QCOMPARE(dialogUrl()->text(), QString());
    QCOMPARE(dialogDelay()->text(), QStringLiteral("0"));
    QCOMPARE(dialogScript(), script("", 0));
    // isVisibleTo() asks whether the button would show if Form4 were shown, so this proves the
    // button itself is hidden. It still serves as the build trigger, see
    // redirectSecondOpeningBuildsOnce.
    QVERIFY(!child<QPushButton>(Form4, "Button2")->isVisibleTo(Form4));
    QTest::mouseClick(child<QPushButton>(Form4, "Button1"), Qt::LeftButton);
    QVERIFY(!Form4->isVisible());
}

void TestDialogs::redirectTakesTheDelayTextAsShown_data()
{
    QTest::addColumn<QString>("delay");
    QTest::addColumn<qlonglong>("value");
    // The text is kept as typed while the script gets its number: "0012" stays "0012" in the
    // dialog but counts as 12. Text that is no number counts as 0.
    QTest::newRow("leading zeros") << "0012" << 12LL;
    QTest::newRow("emptied") << "" << 0LL;
    QTest::newRow("letters pasted") << "abc" << 0LL;
    QTest::newRow("maximum") << "9999" << 9999LL;
}

void TestDialogs::redirectTakesTheDelayTextAsShown()
{
    QFETCH(QString, delay);
    QFETCH(qlonglong, value);
    Form1->refreshurl()->setText(QStringLiteral("next.html"));
    Form1->refreshtime()->setText(delay);
    openRedirect();
    QCOMPARE(dialogDelay()->text(), delay);
    QCOMPARE(dialogScript(), script("next.html", value));
    Form4->close();
}

void TestDialogs::redirectFollowsEveryKeystrokeAndLeavesTheMainWindowAlone()
{
    Form1->refreshurl()->setText(QStringLiteral("a"));
    const QString mainBlock = child<OutputArea>(Form1, "generated")->toPlainText();
    openRedirect();
    dialogUrl()->setFocus();
    // Puts the cursor at the end without selecting, so that the typed characters follow the "a"
    // taken from the main window. Typing over a selection would replace it.
    dialogUrl()->end(false);
    QString typed = QStringLiteral("a");
    for (const QChar c : QStringLiteral("/b'c")) {
        QTest::keyClicks(dialogUrl(), QString(c));
        typed += c;
        // Compared after each character, so a script that caught up only at the end would fail.
        // The texts in turn are a/, a/b, a/b' and a/b'c; the quote is there because it has to be
        // escaped inside the script's string.
        QCOMPARE(dialogScript(), script(typed.toStdString(), 0));
    }
    dialogDelay()->setFocus();
    // The 7 has to replace the 0 that is there; the up button then makes it 8.
    dialogDelay()->lineEdit()->selectAll();
    QTest::keyClicks(dialogDelay()->lineEdit(), QStringLiteral("7"));
    QCOMPARE(dialogScript(), script(typed.toStdString(), 7));
    QTest::mouseClick(dialogDelay()->upButton(), Qt::LeftButton);
    QCOMPARE(dialogScript(), script(typed.toStdString(), 8));
    Form4->close();
    QCOMPARE(Form1->refreshurl()->text(), QStringLiteral("a"));
    QCOMPARE(Form1->refreshtime()->text(), QStringLiteral("0"));
    QCOMPARE(child<OutputArea>(Form1, "generated")->toPlainText(), mainBlock);
}

void TestDialogs::redirectReopeningTakesTheRefreshPageAgain()
{
    Form1->refreshurl()->setText(QStringLiteral("page.html"));
    openRedirect();
    // Edits made in the dialog are dropped at the next opening, which copies Form1's fields again.
    // That is why page.html and 0 come back instead of edited.html and 44.
    dialogUrl()->setText(QStringLiteral("edited.html"));
    dialogDelay()->setText(QStringLiteral("44"));
    Form4->close();
    openRedirect();
    QCOMPARE(dialogUrl()->text(), QStringLiteral("page.html"));
    QCOMPARE(dialogDelay()->text(), QStringLiteral("0"));
    QCOMPARE(dialogScript(), script("page.html", 0));
    Form4->close();
}

void TestDialogs::redirectSecondOpeningBuildsOnce()
{
    Form1->refreshurl()->setText(QStringLiteral("x.html"));
    // Each build goes through a click of the hidden Button2, so counting its clicks counts the
    // builds.
    QSignalSpy builds(child<QPushButton>(Form4, "Button2"), &QPushButton::clicked);
    openRedirect();
    QVERIFY(builds.count() >= 2); // the URL changed, then the explicit build
    Form4->close();
    builds.clear();
    openRedirect();
    // The URL field already holds x.html, so setting it again changes nothing and triggers no
    // build. What remains is the one explicit build at opening.
    QCOMPARE(builds.count(), 1);
    QCOMPARE(dialogScript(), script("x.html", 0));
    Form4->close();
}

void TestDialogs::redirectNegativeDelayUntilLeaving()
{
    openRedirect();
    dialogDelay()->setFocus();
    dialogDelay()->lineEdit()->selectAll();
    QTest::keyClicks(dialogDelay()->lineEdit(), QStringLiteral("-5"));
    // Range limits wait until the field loses focus. While typing, the script shows the raw
    // number, here -5; moving the focus to the URL field turns it into 0 and rebuilds the script.
    QCOMPARE(dialogScript(), script("", -5));
    dialogUrl()->setFocus();
    QCOMPARE(dialogDelay()->text(), QStringLiteral("0"));
    QCOMPARE(dialogScript(), script("", 0));

    dialogDelay()->setFocus();
    dialogDelay()->lineEdit()->selectAll();
    QTest::keyClicks(dialogDelay()->lineEdit(), QStringLiteral("123456"));
    QCOMPARE(dialogScript(), script("", 123456));
    dialogUrl()->setFocus();
    // The same at the upper end: 123456 is used as typed until the focus leaves, then it becomes
    // the maximum, 9999.
    QCOMPARE(dialogScript(), script("", 9999));
    Form4->close();
}

void TestDialogs::redirectHostileUrl()
{
    // Holds what could end the string or the script early: a quote, a closing script tag, a
    // trailing backslash, and U+2028, which older JavaScript engines treat as a line break inside
    // a string.
    const QString url = QStringLiteral("');alert(\"x\")</script>\\") + QChar(0x2028);
    Form1->refreshurl()->setText(url);
    openRedirect();
    QCOMPARE(dialogScript(), script(url.toStdString(), 0));
    // An HTML parser ends the script at the first literal closing tag, even inside a string, so
    // the line that carries the URL (the fourth, index 3) must not contain one. The whole text
    // cannot be searched, since a script block ends with such a tag itself.
    QVERIFY(!dialogScript().split('\n').at(3).contains(QStringLiteral("</script>")));
    Form4->close();
}

void TestDialogs::redirectCopyKeyCopiesTheSelection()
{
    openRedirect();
    auto *area = child<OutputArea>(Form4, "generated");
    QTRY_COMPARE(QApplication::focusWidget(), area);
    MessageBoxWatch box;
    // Armed before the first copy, so a message box raised by either key press is noticed.
    box.arm();
    // Nothing selected: the clipboard keeps what it held.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::keyClick(area, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    // The whole script, every line ending in CR LF; a copy that the
    // clipboard took is not announced.
    QTest::keyClick(area, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(area, Qt::Key_C, Qt::ControlModifier);
    // join() puts CR LF between the lines, and one more is added for the last line.
    QTRY_COMPARE(QGuiApplication::clipboard()->text(),
                 area->lines().join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    QVERIFY(!box.seen);
    Form4->close();
}

void TestDialogs::redirectKeepsItsPlaceAfterTheFirstOpening()
{
    openRedirect();
    const QPoint centred = Form4->pos();
    // An offset from the centred position, so that a dialog centred again on reopening would be
    // caught.
    Form4->move(centred + QPoint(37, 21));
    Form4->close();
    openRedirect();
    QCOMPARE(Form4->pos(), centred + QPoint(37, 21));
    Form4->close();
}

void TestDialogs::aboutFadesInAndOut()
{
    FadeRecorder fade;
    QCOMPARE(Form5->opacity(), 1);
    Form5->open();
    const QRect screen = Form5->screen()->availableGeometry();
    // Centred in the available area, which leaves out task bars and panels and need not start at
    // 0,0. With 1920 by 1080 available the offset is 760, 390 for the 400 by 300 window.
    QCOMPARE(Form5->pos(), screen.topLeft() + QPoint((screen.width() - 400) / 2, (screen.height() - 300) / 2));
    QVERIFY(Form5->fadeInTimer()->isActive());
    QTRY_VERIFY_WITH_TIMEOUT(!Form5->fadeInTimer()->isActive(), 3000);
    // 249 appears twice because one more step would give 257, above 255: the last tick leaves the
    // opacity alone and stops the timer. That makes 32 ticks.
    QCOMPARE(fade.in, steps(9, 249) << 249);
    QCOMPARE(Form5->opacity(), 249);
    // Where the window system has no window opacity, the content is drawn
    // at the fade's opacity and the window itself stays opaque.
    if (Form5->fadesByDrawing()) {
        QVERIFY(sameSteps({drawnAlpha(Form5)}, {249}));
        QCOMPARE(Form5->windowOpacity(), 1.0);
    } else {
        QCOMPARE(qRound(Form5->windowOpacity() * 255), 249);
    }

    QTest::mouseClick(child<PictureBox>(Form5, "Image1"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!Form5->isVisible(), 3000);
    // Starts one step below 249 and goes down to 1. The extra 1 is the tick that finds no step
    // left and closes the window.
    QCOMPARE(fade.out, steps(241, 1) << 1);
    QCOMPARE(Form5->opacity(), 1);
    QVERIFY(!Form5->fadeOutTimer()->isActive());

    // Every opening looks like the first, in the place the window was left.
    fade.in.clear();
    // fade.in was cleared above so that the second opening is compared alone. The window is moved
    // off centre to tell a kept position from a new centring.
    Form5->move(Form5->pos() + QPoint(31, 17));
    const QPoint moved = Form5->pos();
    Form5->open();
    QCOMPARE(Form5->pos(), moved);
    QCOMPARE(Form5->opacity(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!Form5->fadeInTimer()->isActive(), 3000);
    QCOMPARE(fade.in, steps(9, 249) << 249);
    Form5->close();
}

// Wayland and the offscreen platform show no window opacity, and say so in
// a warning at every change: there the fade is drawn, step by step.
void TestDialogs::aboutFadeIsDrawnWithoutWindowOpacity()
{
    if (Form5->fadesByDrawing() == velloran::HasWindowOpacity())
        QFAIL("the fade is drawn where the window system has window opacity, or the other way round");
    if (!Form5->fadesByDrawing())
        QSKIP("this window system shows window opacity");
    // From here on, any warning that mentions opacity fails the test, so setting the window
    // opacity on a platform without it does not go unnoticed.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("opacity")));
    QVERIFY(Form5->testAttribute(Qt::WA_TranslucentBackground));
    QList<int> in, out;
    connect(Form5->fadeInTimer(), &QTimer::timeout, this, [&] { in << drawnAlpha(Form5); });
    connect(Form5->fadeOutTimer(), &QTimer::timeout, this, [&] {
        // The form's handler runs first and the last tick hides the window, so that tick is not
        // recorded. This is why the expected list below lacks the second 1 that FadeRecorder sees.
        if (Form5->isVisible())
            out << drawnAlpha(Form5);
    });
    Form5->open();
    QTRY_VERIFY_WITH_TIMEOUT(!Form5->fadeInTimer()->isActive(), 3000);
    QTest::mouseClick(child<PictureBox>(Form5, "Image1"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!Form5->isVisible(), 3000);
    QVERIFY(sameSteps(in, steps(9, 249) << 249));
    QVERIFY(sameSteps(out, steps(241, 1)));
    QCOMPARE(Form5->windowOpacity(), 1.0);
}

void TestDialogs::aboutClickAt129ClosesOnThe17thTick()
{
    FadeRecorder fade;
    // Connected after the recorder, so 129 is already in fade.in when the click stops the fade-in.
    QObject::connect(Form5->fadeInTimer(), &QTimer::timeout, Form5, [] {
        if (Form5->opacity() == 129)
            child<QPushButton>(Form5, "Button1")->click();
    });
    Form5->open();
    QTRY_VERIFY_WITH_TIMEOUT(!Form5->isVisible(), 3000);
    QCOMPARE(fade.in, steps(9, 129));
    // From 129 the steps are 121, 113, ... 1, which is 16 values, and one more tick closes the
    // window.
    QCOMPARE(fade.out.size(), 17);
    QCOMPARE(fade.out, steps(121, 1) << 1);
}

void TestDialogs::aboutClickBeforeTheFirstTickClosesOnTheFirst()
{
    FadeRecorder fade;
    Form5->open();
    // No event loop runs between open() and this click, so no fade-in tick can come first. The
    // opacity is still 1, and the first fade-out tick has nothing left to take away and closes the
    // window.
    child<QPushButton>(Form5, "Button1")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!Form5->isVisible(), 3000);
    QCOMPARE(fade.in, QList<int>());
    QCOMPARE(fade.out, QList<int>{1});
}

void TestDialogs::aboutSecondClickChangesNothing()
{
    FadeRecorder fade;
    Form5->open();
    QTRY_VERIFY_WITH_TIMEOUT(!Form5->fadeInTimer()->isActive(), 3000);
    child<QPushButton>(Form5, "Button1")->click();
    // Three ticks make sure the second click lands in the middle of the fade-out. A restart, a
    // jump or an immediate close would break the unbroken list expected below.
    QTRY_VERIFY(fade.out.size() >= 3);
    child<QPushButton>(Form5, "Button1")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!Form5->isVisible(), 3000);
    QCOMPARE(fade.out, steps(241, 1) << 1);
}

void TestDialogs::aboutLabelsStartTheFadeOut()
{
    for (const char *name : {"Label1", "Label2"}) {
        Form5->open();
        QVERIFY(QTest::qWaitForWindowExposed(Form5));
        auto *label = child<QLabel>(Form5, name);
        QCOMPARE(label->palette().color(QPalette::WindowText), QColor(Qt::white));
        QTest::mouseClick(label, Qt::LeftButton);
        QVERIFY(Form5->fadeOutTimer()->isActive());
        QTRY_VERIFY_WITH_TIMEOUT(!Form5->isVisible(), 3000);
    }
    QVERIFY(child<QLabel>(Form5, "Label2")->text().startsWith(QStringLiteral("Email: ")));
}

void TestDialogs::aboutKeysStartTheFadeOut_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Esc") << int(Qt::Key_Escape);
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Space") << int(Qt::Key_Space);
}

void TestDialogs::aboutKeysStartTheFadeOut()
{
    // The keyboard leaves the window as a click does: through the fade-out.
    QFETCH(int, key);
    QCOMPARE(child<PictureBox>(Form5, "Image1")->accessibleName(), QStringLiteral("Velloran 2.0"));
    Form5->open();
    QVERIFY(QTest::qWaitForWindowExposed(Form5));
    QTest::keyClick(Form5, Qt::Key(key));
    // A plain QDialog hides at once on Esc. Still being visible here, with the fade-out timer
    // running, shows that the key took the same way out as a click.
    QVERIFY(Form5->isVisible());
    QVERIFY(Form5->fadeOutTimer()->isActive());
    QVERIFY(!Form5->fadeInTimer()->isActive());
    QTRY_VERIFY_WITH_TIMEOUT(!Form5->isVisible(), 3000);
    QCOMPARE(Form5->opacity(), 1);
}

void TestDialogs::modalWindowsStayAboveTheirOwners_data()
{
    // Numbers, not the windows: these are made afresh for each test.
    QTest::addColumn<int>("dialog");
    QTest::addColumn<int>("owner");
    QTest::newRow("about") << 5 << 1;
    QTest::newRow("redirect") << 4 << 1;
    QTest::newRow("disclaimer over the splash") << 3 << 2;
}

// The window system keeps a window above its transient parent; without one
// a click on the blocked owner raises it over the modal window, which the
// user then cannot reach.
void TestDialogs::modalWindowsStayAboveTheirOwners()
{
    QFETCH(int, dialog);
    QFETCH(int, owner);
    const auto form = [](int number) -> QWidget * {
        const QList<QWidget *> forms = {Form1, Form2, Form3, Form4, Form5};
        // Numbers count from 1 and the list from 0. It is built at each call, so it holds the
        // windows of the current test.
        return forms.value(number - 1);
    };
    QWidget *window = form(dialog);
    QVERIFY(showActive(form(owner)));
    const Qt::WindowFlags flags = window->windowFlags();
    // The second round opens the dialog after its native window was destroyed, which shows that
    // the link to the owner is made at each showing and not just once.
    for (int opening = 0; opening < 2; ++opening) {
        static_cast<QDialog *>(window)->open();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(window->windowHandle()->transientParent(), form(owner)->windowHandle());
        // Linked without becoming one of the owner's widgets.
        QCOMPARE(window->parentWidget(), nullptr);
        QCOMPARE(window->windowFlags(), flags);
        // The owner given the keyboard (a click on it, where the window
        // system keeps no modal window above it) hands it back at once. The
        // keyboard is first somewhere else, so that its return shows.
        QWidget elsewhere;
        QVERIFY(showActive(&elsewhere));
        QEvent activated(QEvent::WindowActivate);
        // Delivered directly to the owner, standing in for the window system's activation.
        // sendEvent() returns after delivery, so the event may live on the stack.
        QApplication::sendEvent(form(owner), &activated);
        QTRY_COMPARE(QApplication::activeWindow(), window);
        window->close();
        // A window the window system lost is made anew at the next showing,
        // and linked again.
        window->windowHandle()->destroy();
    }
}

void TestDialogs::blockedWindowsHandTheKeyboardBack_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("message box") << QStringLiteral("message");
    QTest::newRow("file dialog") << QStringLiteral("file");
    QTest::newRow("message box over the redirect dialog") << QStringLiteral("nested");
}

// Any modal window, not only the program's own forms, gets the keyboard
// back when the window system hands it to a window it blocks. Window-modal
// here, so that a window it does not block can take the keyboard first.
void TestDialogs::blockedWindowsHandTheKeyboardBack()
{
    QFETCH(QString, kind);
    QVERIFY(showActive(Form1));
    QWidget *owner = Form1;
    // The modal window also has a parent widget that would delete it. Destroying it here, at the
    // end of the test and before cleanup() closes the forms, takes it out of its parent, so it is
    // deleted once.
    std::unique_ptr<QWidget> modal;
    if (kind == QLatin1String("file")) {
        auto *dialog = new QFileDialog(Form1);
        // A native file dialog is not a widget window of this program, so Qt could not report it
        // as the active window.
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        modal.reset(dialog);
    } else {
        if (kind == QLatin1String("nested")) {
            Form4->open();
            QVERIFY(QTest::qWaitForWindowExposed(Form4));
            owner = Form4;
        }
        auto *box = new QMessageBox(QMessageBox::Information, QStringLiteral("Velloran"), QStringLiteral("Done."),
                                    QMessageBox::Ok, owner);
        modal.reset(box);
    }
    modal->setWindowModality(Qt::WindowModal);
    modal->show();
    QVERIFY(QTest::qWaitForWindowExposed(modal.get()));
    QCOMPARE(QApplication::activeModalWidget(), modal.get());
    // In the nested case both Form4 and Form1 are blocked, and activating either has to bring the
    // keyboard to the message box, not to the dialog in between. In the other rows both entries
    // are Form1.
    for (QWidget *blocked : {owner, static_cast<QWidget *>(Form1)}) {
        QWidget elsewhere;
        QVERIFY(showActive(&elsewhere));
        QEvent activated(QEvent::WindowActivate);
        QApplication::sendEvent(blocked, &activated);
        QTRY_COMPARE(QApplication::activeWindow(), modal.get());
    }
    modal->close();
    if (owner == Form4)
        Form4->close();
}

void TestDialogs::artworkDecodesWithLibjpeg()
{
    const QByteArray jpeg = storedArtwork();
    QVERIFY(!jpeg.isEmpty());
    // Progressive JFIF with three components, in fourteen scans.
    QVERIFY(jpeg.startsWith("\xFF\xD8"));
    QVERIFY(jpeg.contains("JFIF"));
    // FF C2 marks a progressive frame. After the two marker bytes come the length (2), precision
    // (1), height (2) and width (2), so the number of components is at offset 9.
    const int frame = jpeg.indexOf("\xFF\xC2");
    QVERIFY(frame > 0);
    QCOMPARE(int(uchar(jpeg.at(frame + 9))), 3);
    // FF DA starts a scan. In compressed data an FF byte is followed by 00, so image data is not
    // counted by mistake.
    QCOMPARE(jpeg.count("\xFF\xDA"), 14);

    QString error;
    const QImage image = velloran::DecodeJpeg(jpeg, &error);
    QVERIFY2(!image.isNull(), qPrintable(error));
    QCOMPARE(image.size(), QSize(400, 300));
    QCOMPARE(image.format(), QImage::Format_RGB888);

    // The same pixels as an independent decoder gives.
    QBuffer buffer;
    buffer.setData(jpeg);
    QImageReader reader(&buffer, "jpeg");
    const QImage reference = reader.read().convertToFormat(QImage::Format_RGB888);
    // Qt's JPEG reader is a plugin and may be absent; then the image is null and the comparison is
    // left out.
    if (!reference.isNull()) {
        int worst = 0;
        // A grid of 43 rows by 80 columns, 3440 pixels, keeps this quick. Two levels per channel
        // are allowed because decoders may round differently.
        for (int y = 0; y < 300; y += 7)
            for (int x = 0; x < 400; x += 5) {
                const QColor a = image.pixelColor(x, y), b = reference.pixelColor(x, y);
                worst = qMax(worst, qMax(qAbs(a.red() - b.red()), qMax(qAbs(a.green() - b.green()), qAbs(a.blue() - b.blue()))));
            }
        QVERIFY2(worst <= 2, qPrintable(QString::number(worst)));
    }
    // Blue shards, darkest at the lower left where the white labels stand.
    const QColor corner = image.pixelColor(20, 285);
    QVERIFY(corner.red() < 40 && corner.green() < 50 && corner.blue() < 80);
    const QColor upperRight = image.pixelColor(390, 10);
    QVERIFY(upperRight.blue() > upperRight.red() && upperRight.blue() > 120);

    // Shared, decoded once.
    QCOMPARE(&velloran::Artwork(), &velloran::Artwork());
    QCOMPARE(velloran::Artwork().size(), QSize(400, 300));
}

void TestDialogs::damagedArtworkFailsCleanly_data()
{
    const QByteArray jpeg = storedArtwork();
    QTest::addColumn<QByteArray>("data");
    // libjpeg by default carries on after a premature end with a warning and fills in the rest, so
    // a null image here requires the decoder to treat such damage as a failure.
    QTest::newRow("truncated") << jpeg.left(jpeg.size() / 2);
    QTest::newRow("header only") << jpeg.left(400);
    QByteArray scrambled = jpeg;
    // The first 700 bytes and the last two stay whole, so the file still begins and ends like a
    // JPEG while the stray FF bytes spoil what lies between.
    for (int i = 700; i < scrambled.size() - 2; i += 97)
        scrambled[i] = char(0xFF);
    QTest::newRow("scrambled") << scrambled;
    QTest::newRow("not a jpeg") << QByteArray("GIF89a not a jpeg at all");
    QTest::newRow("empty") << QByteArray();
}

void TestDialogs::damagedArtworkFailsCleanly()
{
    QFETCH(QByteArray, data);
    QString error;
    QVERIFY(velloran::DecodeJpeg(data, &error).isNull());
    QVERIFY(!error.isEmpty());

    // The windows stay up, plain.
    velloran::SetArtworkSource(data.isEmpty() ? QByteArray("x") : data);
    Form5->open();
    QVERIFY(QTest::qWaitForWindowExposed(Form5));
    QVERIFY(velloran::Artwork().isNull());
    QVERIFY(!Form5->grab().isNull());
    // Without a picture the window must still close in the usual way, through the fade-out.
    child<QPushButton>(Form5, "Button1")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!Form5->isVisible(), 3000);
}

// Supplies main() with a QApplication, which the widgets need. The class is declared in a source
// file, so its moc output has to be included below it.
QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
