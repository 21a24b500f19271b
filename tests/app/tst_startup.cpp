/*
 * Runs whole start-ups through velloran::RunProject1() and checks which windows show, over which
 * others, what the call returns and what becomes of the marker file. That call comes back only
 * when the program ends, so a test first registers its clicks with when(), as a condition and an
 * action, and judges what they recorded afterwards. init() gives each test an empty configuration
 * folder through XDG_CONFIG_HOME and clears the show counters, which an application-wide event
 * filter fills. Other tests open Form3 directly under AppWindows, or only ask for the marker's
 * path, and look at the file system with plain system calls where Qt would hide a name or follow a
 * link.
 */
#include "appwindows.h"

#include "Project1.h"
#include "pagewindow.h"
#include "sitecheckwindow.h"
#include "picturebox.h"
#include "tdxwinxpbar.h"
#include "version.h"
#include "windowsystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QtTest>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Counts the showings of each of the five windows during one start-up.
class ShowCounter : public QObject
{
public:
    // One counter object serves all tests, so init() has to set these and the two flags back.
    int main = 0, splash = 0, disclaimer = 0;
    bool disclaimerOverSplash = false;
    bool disclaimerOverMain = false;
    bool eventFilter(QObject *object, QEvent *event) override
    {
        // The filter sits on the application and sees the events of every object, child widgets
        // included. Only those sent to the forms themselves are counted.
        if (event->type() == QEvent::Show && object->isWidgetType()) {
            if (object == Form1)
                ++main;
            else if (object == Form2)
                ++splash;
            else if (object == Form3) {
                ++disclaimer;
                // Taken at the moment the disclaimer shows, because by the end of the run the
                // other windows have changed. A second showing would overwrite both flags.
                disclaimerOverSplash = Form2->isVisible();
                disclaimerOverMain = Form1->isVisible();
            }
        }
        // The filter only watches. Returning true would keep the event from its receiver, and the
        // window would miss its own show handling.
        return false;
    }
};

void clickSplash()
{
    QTest::mouseClick(child<PictureBox>(Form2, "Image1"), Qt::LeftButton);
}

void clickExitItem()
{
    auto *settings = child<TdxWinXPBar>(Form1, "dxWinXPBar3");
    // Items count from 0, so this is the second one in the bar. The click is how most start-up
    // tests end RunProject1().
    QTest::mouseClick(settings, Qt::LeftButton, {}, settings->itemRect(1).center());
}

// In these three conditions the pointer is tested first, as they can be asked before the form has
// been created.
bool splashUp() { return Form2 && Form2->isVisible(); }
// Being visible is not enough: the click should come only once Form3 is the active modal widget
// and input goes to it.
bool disclaimerUp() { return Form3 && Form3->isVisible() && QApplication::activeModalWidget() == Form3; }
bool mainUp() { return Form1 && Form1->isVisible(); }

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void firstRunAcceptLeadsToTheMainWindow();
    void markerPresentSkipsTheDisclaimer();
    void exitOnTheDisclaimerEndsAtOnce();
    void unwritableFolderShowsTheErrorOncePerPress();
    void aFolderNamedLikeTheMarkerDoesNotCount();
    void splashDismissesOnce();
    void closingTheSplashSkipsTheDismissalUntilItsTick();
    void closingTheMainWindowEndsWithZero();
    void aPathGivenIsOpenedOverTheMainWindow_data();
    void aPathGivenIsOpenedOverTheMainWindow();

    void disclaimerWindow();
    void acceptingEmptiesAnOldMarker();
    void markerFolderFollowsTheConfigRules_data();
    void markerFolderFollowsTheConfigRules();
    void acceptingWritesIntoAFolderNamedInAnyBytes();
    void acceptingLeavesAnythingButARegularFileAlone_data();
    void acceptingLeavesAnythingButARegularFileAlone();

private:
    // Makes an empty file, which is all a marker is. It relies on init() having pointed
    // XDG_CONFIG_HOME at the temporary folder, and creates the folders above the file, since a
    // fresh configuration has none.
    void writeMarker()
    {
        QDir().mkpath(QFileInfo(velloran::MarkerPath()).absolutePath());
        QFile file(velloran::MarkerPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

    // A pointer, so that init() can make a new folder for each test and cleanup() can remove it,
    // with all its contents, before the next.
    QTemporaryDir *m_config = nullptr;
    ShowCounter m_shows;
};

void TestStartup::init()
{
    m_config = new QTemporaryDir;
    // Has to be set before anything asks for the marker path; otherwise a test would work on the
    // configuration of whoever runs it.
    qputenv("XDG_CONFIG_HOME", m_config->path().toLocal8Bit());
    QApplication::setApplicationName(QStringLiteral("Velloran"));
    // The name is global and outlives a test. Emptied here, a name found while the splash is up
    // must have been set during that same start-up.
    QGuiApplication::setDesktopFileName(QString());
    m_shows.main = m_shows.splash = m_shows.disclaimer = 0;
    m_shows.disclaimerOverSplash = m_shows.disclaimerOverMain = false;
    qApp->installEventFilter(&m_shows);
}

// Qt Test calls this after a failed test too, so neither the filter nor the folder is carried into
// the next one.
void TestStartup::cleanup()
{
    qApp->removeEventFilter(&m_shows);
    delete m_config;
    m_config = nullptr;
}

void TestStartup::firstRunAcceptLeadsToTheMainWindow()
{
    // Stops the test before anything is pressed if the marker would land outside the temporary
    // folder.
    QVERIFY(velloran::MarkerPath().startsWith(m_config->path()));
    bool markerOk = false;
    QString desktopFile;
    // The desktop file name is read while the splash is up, not after the run, to show that it was
    // set by then.
    when(splashUp, [&] {
        desktopFile = QGuiApplication::desktopFileName();
        clickSplash();
    });
    when(disclaimerUp, [] { QTest::mouseClick(child<QPushButton>(Form3, "Button1"), Qt::LeftButton); });
    // The marker is examined before the exit click, which proves that accepting wrote it and not
    // the end of the program.
    when(mainUp, [&] {
        const QFileInfo marker(velloran::MarkerPath());
        markerOk = marker.isFile() && marker.size() == 0;
        clickExitItem();
    });
    // Up to here the actions are only registered. They fire from the event loop inside this call,
    // and the locals they fill by reference are good to read once it has returned.
    QCOMPARE(velloran::RunProject1(*qApp), 0);
    QVERIFY(markerOk);
    QCOMPARE(m_shows.splash, 1);
    QCOMPARE(m_shows.disclaimer, 1);
    QVERIFY(m_shows.disclaimerOverSplash);
    QCOMPARE(m_shows.main, 1);
    QCOMPARE(QApplication::applicationVersion(), QLatin1String(velloran::kVersion));
    // Named before the first window, which takes it as its application id:
    // the installed desktop entry, whatever the executable is called.
    QCOMPARE(desktopFile, QFileInfo(QStringLiteral(VELLORAN_DESKTOP_FILE)).completeBaseName());
}

void TestStartup::markerPresentSkipsTheDisclaimer()
{
    writeMarker();
    when(splashUp, clickSplash);
    when(mainUp, clickExitItem);
    QCOMPARE(velloran::RunProject1(*qApp), 0);
    QCOMPARE(m_shows.disclaimer, 0);
    QCOMPARE(m_shows.main, 1);
}

void TestStartup::exitOnTheDisclaimerEndsAtOnce()
{
    when(splashUp, clickSplash);
    when(disclaimerUp, [] { QTest::mouseClick(child<QPushButton>(Form3, "Button2"), Qt::LeftButton); });
    QElapsedTimer clock;
    // Started before the call, so the whole start-up counts against the limit. The test that does
    // wait for the splash's tick measures at least 2900 ms with the same kind of clock.
    clock.start();
    QCOMPARE(velloran::RunProject1(*qApp), 0);
    QVERIFY(clock.elapsed() < 2500); // before the splash's own tick: nothing waited on
    QCOMPARE(m_shows.disclaimer, 1);
    QCOMPARE(m_shows.main, 0);
    // Leaving by the exit button must not count as consent, so the next start would ask again.
    QVERIFY(!QFileInfo::exists(velloran::MarkerPath()));
}

void TestStartup::unwritableFolderShowsTheErrorOncePerPress()
{
    // A configuration "folder" below a plain file cannot be created, even by root.
    QFile blocker(m_config->filePath(QStringLiteral("blocker")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Replaces the value from init(). Nothing puts it back here, as init() sets the variable anew
    // for the next test.
    qputenv("XDG_CONFIG_HOME", blocker.fileName().toLocal8Bit());

    MessageBoxWatch error;
    bool stayedOpen = false;
    when(splashUp, clickSplash);
    when(disclaimerUp, [&] {
        auto *accept = child<QPushButton>(Form3, "Button1");
        // Armed before each press, since the box has to be answered while click() is still
        // running. The second press shows that the error comes again, and once only.
        error.arm();
        accept->click();
        error.arm();
        accept->click();
        // Read between the failed presses and the exit button, which is then needed to end the
        // run.
        stayedOpen = Form3->isVisible();
        child<QPushButton>(Form3, "Button2")->click();
    });
    QCOMPARE(velloran::RunProject1(*qApp), 0);
    QCOMPARE(error.count, 2);
    QVERIFY(stayedOpen);
    QCOMPARE(error.icon, QMessageBox::Critical);
    QCOMPARE(error.title, QStringLiteral("Velloran version 2.0"));
    // The system's reason below the path, as the failing call gave it.
    const QStringList paragraphs = error.text.split(QStringLiteral("\n\n"));
    QCOMPARE(paragraphs.size(), 2);
    // The path leads through a plain file, for which the system reports ENOTDIR. strerror() gives
    // its words in the locale's encoding and language, so the comparison holds in other languages
    // too.
    QCOMPARE(paragraphs[1], QString::fromLocal8Bit(strerror(ENOTDIR)) + QLatin1Char('.'));
    // On a small screen the path may be shown on more lines, broken only after a "/".
    QCOMPARE(QString(paragraphs[0]).remove(QLatin1Char('\n')),
             "Cannot create file " + blocker.fileName() + "/Velloran/opened.txt.");
    // With n line breaks there are n + 1 lines, and all but the last must end in a slash. Two
    // breaks make three lines, of which the first two are checked; an unbroken path checks none.
    for (const QString &line : paragraphs[0].split(QLatin1Char('\n')).mid(0, paragraphs[0].count(QLatin1Char('\n'))))
        QVERIFY(line.endsWith(QLatin1Char('/')));
    QCOMPARE(error.buttons, 1);
    QVERIFY(!error.iconOnAButton);
    QVERIFY(error.ownersFont);
    QCOMPARE(m_shows.main, 0);
}

void TestStartup::aFolderNamedLikeTheMarkerDoesNotCount()
{
    // mkpath() creates the marker path itself as a folder, parents included. Something of the
    // right name then exists, but it is no regular file: the disclaimer must still come, and
    // accepting must fail with one error.
    QVERIFY(QDir().mkpath(velloran::MarkerPath()));
    MessageBoxWatch error;
    when(splashUp, clickSplash);
    when(disclaimerUp, [&] {
        error.arm();
        child<QPushButton>(Form3, "Button1")->click();
        child<QPushButton>(Form3, "Button2")->click();
    });
    QCOMPARE(velloran::RunProject1(*qApp), 0);
    QCOMPARE(m_shows.disclaimer, 1);
    QCOMPARE(error.count, 1);
}

void TestStartup::splashDismissesOnce()
{
    writeMarker();
    bool timerGone = false;
    bool escapeIgnored = false;
    QPoint splashAt;
    when(splashUp, [&] {
        // Noted while the splash is still up and compared after the run, when the screen's
        // geometry is worked out.
        splashAt = Form2->pos();
        // Esc is no way out of the splash.
        QTest::keyClick(Form2, Qt::Key_Escape);
        escapeIgnored = Form2->isVisible() && !Form2->dismissed();
        clickSplash();
        // With no timer left among its children, the splash cannot dismiss itself a second time
        // after the click.
        timerGone = Form2->findChildren<QTimer *>().isEmpty() && Form2->dismissed();
    });
    when(mainUp, [&] {
        // A late click on the hidden splash runs nothing again.
        Form2->Image1Click();
        clickExitItem();
    });
    QCOMPARE(velloran::RunProject1(*qApp), 0);
    QVERIFY(escapeIgnored);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The splash measures 399 by 299 and the halves are rounded down. On a free area of 1920 by
    // 1080 at the origin it stands at 760, 390.
    QCOMPARE(splashAt, screen.topLeft() + QPoint((screen.width() - 399) / 2, (screen.height() - 299) / 2));
    QVERIFY(timerGone);
    QCOMPARE(m_shows.splash, 1);
}

void TestStartup::closingTheSplashSkipsTheDismissalUntilItsTick()
{
    // No marker: the window system closes the splash, the main window comes
    // up, and the splash's own tick brings the disclaimer over it.
    when(splashUp, [] { Form2->close(); });
    // The disclaimer's second button ends the run here, even though the main window is already up.
    when(disclaimerUp, [] { child<QPushButton>(Form3, "Button2")->click(); });
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(velloran::RunProject1(*qApp), 0);
    // An earlier end would mean that closing the splash had itself brought the disclaimer, instead
    // of the timer.
    QVERIFY(clock.elapsed() >= 2900);
    QCOMPARE(m_shows.main, 1);
    QCOMPARE(m_shows.disclaimer, 1);
    QVERIFY(m_shows.disclaimerOverMain);
    QVERIFY(!m_shows.disclaimerOverSplash);
}

void TestStartup::closingTheMainWindowEndsWithZero()
{
    writeMarker();
    when(splashUp, clickSplash);
    when(mainUp, [] { Form1->close(); });
    QCOMPARE(velloran::RunProject1(*qApp), 0);
    QCOMPARE(m_shows.main, 1);
}

// "velloran PAGE" and "velloran FOLDER": after the usual start, the page
// opened or the folder checked over the main window; a missing path said,
// and the program running on.
void TestStartup::aPathGivenIsOpenedOverTheMainWindow_data()
{
    // One column picks the case; the paths are made in the test itself, because the temporary
    // folder exists only while it runs.
    QTest::addColumn<QString>("kind");
    QTest::newRow("page") << QStringLiteral("page");
    QTest::newRow("folder") << QStringLiteral("folder");
    QTest::newRow("missing") << QStringLiteral("missing");
}

void TestStartup::aPathGivenIsOpenedOverTheMainWindow()
{
    QFETCH(QString, kind);
    QTemporaryDir site;
    QFile page(site.filePath(QStringLiteral("a.html")));
    QVERIFY(page.open(QIODevice::WriteOnly));
    page.write("<!DOCTYPE html><meta charset=utf-8><title>Tea</title>"
               "<meta name=description content=\"Fresh tea.\">");
    // Closed so that the bytes are in the file before the program reads it.
    page.close();
    const QString path = kind == QLatin1String("page")     ? page.fileName()
                         : kind == QLatin1String("folder") ? site.path()
                                                           : site.filePath(QStringLiteral("gone.html"));
    writeMarker();
    when(splashUp, clickSplash);
    QString seen;
    bool mainShownFirst = false;
    // Shared ending of all three cases. It notes what was seen and whether the main window had
    // been shown by then, and only after that clicks exit, since that leads out of RunProject1().
    const auto done = [&](const QString &what) {
        seen = what;
        mainShownFirst = m_shows.main == 1;
        clickExitItem();
    };
    if (kind == QLatin1String("page")) {
        when([] { return mainUp() && Form1->pageWindow() && Form1->pageWindow()->isVisible(); },
             [&] { done(Form1->pageWindow()->sourceText()); });
    } else if (kind == QLatin1String("folder")) {
        when([] {
            // Looked up again each time the condition is asked, as the window comes into being
            // only during the run. Waiting for an end of the check with at least one page keeps
            // the test from reading a check that has barely begun.
            auto *check = Form1 ? Form1->findChild<SiteCheckWindow *>() : nullptr;
            return mainUp() && check && check->isVisible() && !check->isRunning()
                   && !check->result().pages.empty();
        }, [&] { done(Form1->findChild<SiteCheckWindow *>()->folder()); });
    } else {
        when([] { return mainUp() && qobject_cast<QMessageBox *>(QApplication::activeModalWidget()); }, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            // Taken before the box is accepted, with line breaks and runs of spaces made single
            // spaces. The inner action runs after this one has returned, so it captures the text
            // by value.
            const QString text = box->text().simplified();
            box->accept();
            // The program goes on: the main window takes the keyboard again.
            when([] { return !QApplication::activeModalWidget(); }, [&, text] { done(text); });
        });
    }
    // Should it never come, the program is ended all the same, and the
    // test fails on what was not seen instead of waiting for ever.
    QObject deadline;
    // The deadline object is the timer's context. When the test function ends, its destruction
    // cancels the shot, which would otherwise use locals that are gone.
    QTimer::singleShot(30000, &deadline, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
            box->accept();
        // When something was seen, the exit click has already been given by done(), so it is not
        // repeated.
        if (seen.isEmpty() && mainUp())
            clickExitItem();
    });
    QCOMPARE(velloran::RunProject1(*qApp, path), 0);
    QVERIFY(mainShownFirst);
    QCOMPARE(m_shows.main, 1);
    if (kind == QLatin1String("page")) {
        // The page window gives its path with the platform's own separators, whereas the folder
        // below is compared as it was passed in.
        QCOMPARE(seen, QDir::toNativeSeparators(path));
    } else if (kind == QLatin1String("folder")) {
        QCOMPARE(seen, path);
    } else {
        QVERIFY2(seen.contains(QStringLiteral("does not exist")), qPrintable(seen));
        QVERIFY(seen.contains(QDir::toNativeSeparators(path)));
    }
}

void TestStartup::disclaimerWindow()
{
    // Makes the windows without a start-up, so Form3 can be opened and examined with no splash or
    // timer in play.
    AppWindows windows;
    QCOMPARE(Form3->windowTitle(), QStringLiteral("Disclaimer"));
    QCOMPARE(Form3->size(), QSize(423, 156));
    QVERIFY(!(Form3->windowFlags() & Qt::WindowCloseButtonHint));
    // A title, unless the only title bar on offer is one with buttons.
    QCOMPARE(bool(Form3->windowFlags() & Qt::FramelessWindowHint), !velloran::WindowSystemDrawsTitleBars());
    auto *memo = child<QPlainTextEdit>(Form3, "Memo2");
    QVERIFY(memo->isReadOnly());
    const QStringList lines = memo->toPlainText().split('\n');
    QCOMPARE(lines.size(), 8);
    QCOMPARE(lines[0], QStringLiteral("THIS PROGRAM IS PROVIDED ON AN \"AS IS\" BASIS, AND DISCLAIMS ANY AND "));
    QCOMPARE(lines[7], QStringLiteral("ANY KIND WHATSOEVER CONCERNING THIS PROGRAM."));
    // The first seven lines must end in exactly one space and the eighth, checked above, in none.
    // Run together, the text then keeps its words apart.
    for (int i = 0; i < 7; ++i)
        QVERIFY(lines[i].endsWith(' ') && !lines[i].endsWith(QStringLiteral("  ")));
    // The focus starts on a button; the text is the dialog's description, so
    // a screen reader speaks it when the dialog opens.
    QCOMPARE(Form3->accessibleDescription(), memo->toPlainText());

    Form3->open();
    QVERIFY(QTest::qWaitForWindowExposed(Form3));
    // Centred on the screen, and no button is a default.
    const QRect screen = Form3->screen()->availableGeometry();
    // The dialog measures 423 by 156, so on a free area of 1920 by 1080 at the origin it stands at
    // 748, 462.
    QCOMPARE(Form3->pos(), screen.topLeft() + QPoint((screen.width() - 423) / 2, (screen.height() - 156) / 2));
    for (QPushButton *button : Form3->findChildren<QPushButton *>())
        QVERIFY(!button->isDefault() && !button->autoDefault());
    QCOMPARE(QApplication::focusWidget(), child<QPushButton>(Form3, "Button1"));
    QTest::keyClick(Form3, Qt::Key_Escape);
    QVERIFY(Form3->isVisible());
    // Return in the text does nothing, though "I understand" had the focus before.
    memo->setFocus();
    // Focus can arrive late from the window system. Keys sent sooner might reach the button, and
    // the test would prove nothing about the text.
    QTRY_VERIFY(memo->hasFocus());
    QTest::keyClick(memo, Qt::Key_Return);
    QTest::keyClick(memo, Qt::Key_Enter, Qt::KeypadModifier);
    QVERIFY(Form3->isVisible());
    QVERIFY(!velloran::MarkerExists());
    child<QPushButton>(Form3, "Button1")->setFocus();
    // Enter presses the button that has the focus: here "I understand".
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QVERIFY(!Form3->isVisible());
    QVERIFY(velloran::MarkerExists());
}

void TestStartup::acceptingEmptiesAnOldMarker()
{
    AppWindows windows;
    QDir().mkpath(QFileInfo(velloran::MarkerPath()).absolutePath());
    QFile old(velloran::MarkerPath());
    QVERIFY(old.open(QIODevice::WriteOnly));
    // Nine bytes, so a size of 0 afterwards can only come from the file having been emptied or
    // replaced.
    old.write("left over");
    old.close();
    Form3->open();
    Form3->Button1Click();
    QCOMPARE(QFileInfo(velloran::MarkerPath()).size(), 0);
    QVERIFY(!Form3->isVisible());
}

namespace {

// Sets or clears an environment variable for the life of the object.
class ScopedEnvironment
{
public:
    // The old state is saved in the initializer list, before the body changes the variable. With
    // set false the value is ignored and the variable removed, which differs from setting it to an
    // empty value.
    ScopedEnvironment(const char *name, const QByteArray &value, bool set = true)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
        , m_old(qgetenv(name))
    {
        if (set)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
    ~ScopedEnvironment()
    {
        // Being unset is remembered apart from the value, as qgetenv() returns an empty array both
        // for an unset and for an empty variable.
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; string literals do.
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

// A folder's entries as the file system names them: Qt leaves out names
// that are not in the locale's encoding.
QList<QByteArray> entriesIn(const QByteArray &folder)
{
    QList<QByteArray> names;
    // A folder that cannot be opened gives an empty list, which fails the comparisons made with
    // it. Names come in the order of the file system, which does not matter where one entry is
    // expected.
    if (DIR *dir = ::opendir(folder.constData())) {
        while (const dirent *entry = ::readdir(dir)) {
            // Copied at once, since the next readdir() may overwrite the entry.
            const QByteArray name(entry->d_name);
            if (name != "." && name != "..")
                names.append(name);
        }
        ::closedir(dir);
    }
    return names;
}

// Presses "I understand" on the open disclaimer; returns the error box's text,
// empty when none came.
QString acceptAndReadError()
{
    // The watch has to be armed before the press, because a box must be answered while
    // Button1Click() is still running. The caller has to open Form3 first.
    MessageBoxWatch error;
    error.arm();
    Form3->Button1Click();
    return error.count ? error.text : QString();
}

} // namespace

void TestStartup::markerFolderFollowsTheConfigRules_data()
{
    QTest::addColumn<QByteArray>("xdg");
    QTest::addColumn<bool>("xdgSet");
    QTest::addColumn<QByteArray>("home");
    QTest::addColumn<bool>("homeSet");
    QTest::addColumn<QByteArray>("folder");
    // The user may have no entry in the password database; the two rows that need it are then left
    // out. The folder is copied, as getpwuid() returns storage that a later call may reuse.
    const struct passwd *entry = getpwuid(getuid());
    const QByteArray own = entry ? QByteArray(entry->pw_dir) : QByteArray();
    QTest::newRow("absolute") << QByteArray("/cfg/x") << true << QByteArray("/h") << true << QByteArray("/cfg/x");
    QTest::newRow("trailing slash") << QByteArray("/cfg/x/") << true << QByteArray("/h") << true
                                    << QByteArray("/cfg/x");
    // A relative value is ignored, as if unset.
    QTest::newRow("relative") << QByteArray("relcfg") << true << QByteArray("/h") << true << QByteArray("/h/.config");
    // Set but empty counts as not given, just like the unset variable in the next row. That row
    // also has a slash at the end of HOME, which must not be doubled in the result.
    QTest::newRow("empty") << QByteArray() << true << QByteArray("/h") << true << QByteArray("/h/.config");
    QTest::newRow("unset") << QByteArray() << false << QByteArray("/h/") << true << QByteArray("/h/.config");
    // Not the root folder: the password database's home.
    if (!own.isEmpty()) {
        QTest::newRow("no HOME") << QByteArray() << false << QByteArray() << false << own + "/.config";
        QTest::newRow("relative HOME") << QByteArray("relcfg") << true << QByteArray("h") << true << own + "/.config";
    }
    // These bytes are not valid UTF-8 and must come back unchanged.
    QTest::newRow("not UTF-8") << QByteArray("/tmp/caf\xe9/\xff\xfe") << true << QByteArray("/h") << true
                               << QByteArray("/tmp/caf\xe9/\xff\xfe");
}

void TestStartup::markerFolderFollowsTheConfigRules()
{
    QFETCH(QByteArray, xdg);
    QFETCH(bool, xdgSet);
    QFETCH(QByteArray, home);
    QFETCH(bool, homeSet);
    QFETCH(QByteArray, folder);
    const ScopedEnvironment xdgVariable("XDG_CONFIG_HOME", xdg, xdgSet);
    const ScopedEnvironment homeVariable("HOME", home, homeSet);
    // Only the name is compared, byte for byte, so the folders in the rows need not exist.
    QCOMPARE(velloran::MarkerFile(), folder + "/Velloran/opened.txt");
}

void TestStartup::acceptingWritesIntoAFolderNamedInAnyBytes()
{
    // Bytes that are not UTF-8 name a folder of their own; shown as text they
    // would become U+FFFD and name another.
    const QByteArray folder = QFile::encodeName(m_config->path()) + "/caf\xe9-\xff";
    QCOMPARE(::mkdir(folder.constData(), 0700), 0);
    const ScopedEnvironment xdgVariable("XDG_CONFIG_HOME", folder);
    // The current folder is no part of it.
    QTemporaryDir elsewhere;
    const QString before = QDir::currentPath();
    // With a fresh folder as the current one, a marker written to a relative path would show up
    // there and be found by the last check.
    QVERIFY(QDir::setCurrent(elsewhere.path()));
    AppWindows windows;
    QVERIFY(!velloran::MarkerExists());
    Form3->open();
    const QString error = acceptAndReadError();
    // Put back before the results are checked, since a failing check returns at once, and the
    // temporary folder should not be removed while it is the current one.
    QDir::setCurrent(before);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(!Form3->isVisible());
    struct stat status;
    // Asked with the raw bytes of the path, so no conversion of the name can hide a marker that
    // went elsewhere. lstat() also reports a link as a link.
    QCOMPARE(::lstat((folder + "/Velloran/opened.txt").constData(), &status), 0);
    QVERIFY(S_ISREG(status.st_mode));
    QCOMPARE(int(status.st_size), 0);
    QVERIFY(velloran::MarkerExists());
    // Nothing else came into being: no look-alike folder, no leftover of the
    // writing, nothing in the current folder.
    QCOMPARE(entriesIn(QFile::encodeName(m_config->path())), QList<QByteArray>{"caf\xe9-\xff"});
    QCOMPARE(entriesIn(folder + "/Velloran"), QList<QByteArray>{"opened.txt"});
    QVERIFY(QDir(elsewhere.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
}

void TestStartup::acceptingLeavesAnythingButARegularFileAlone_data()
{
    // The first column says what to put in the marker's place, the second which words the error
    // must use for it. Every kind of link is named as a link, whatever it leads to.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("said");
    QTest::newRow("named pipe") << "fifo"
                                << "a named pipe";
    QTest::newRow("socket") << "socket"
                            << "a socket";
    QTest::newRow("folder") << "folder"
                            << "a folder";
    QTest::newRow("dangling link") << "dangling"
                                   << "a symbolic link";
    QTest::newRow("link to a file elsewhere") << "link"
                                              << "a symbolic link";
    QTest::newRow("link to a pipe") << "link to fifo"
                                    << "a symbolic link";
    QTest::newRow("our folder a link") << "folder link"
                                       << "a symbolic link";
}

void TestStartup::acceptingLeavesAnythingButARegularFileAlone()
{
    QFETCH(QString, kind);
    QFETCH(QString, said);
    const QByteArray folder = QFile::encodeName(m_config->path()) + "/Velloran";
    const QByteArray marker = folder + "/opened.txt";
    // Outside our folder: a file of someone's, a name no one has yet, a pipe.
    QTemporaryDir outside;
    const QByteArray theirs = QFile::encodeName(outside.path()) + "/theirs.txt";
    const QByteArray unborn = QFile::encodeName(outside.path()) + "/unborn.txt";
    const QByteArray pipe = QFile::encodeName(outside.path()) + "/pipe";
    {
        // The braces close the file here, so its bytes are written before the links are made and
        // before it is read again at the end.
        QFile file(QFile::decodeName(theirs));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("their bytes");
    }
    QCOMPARE(::mkfifo(pipe.constData(), 0600), 0);
    if (kind == QLatin1String("folder link")) {
        // Here the program's folder itself is the link and no marker is made. A program that
        // followed it would create its file among the outside ones.
        QCOMPARE(::symlink(outside.path().toLocal8Bit().constData(), folder.constData()), 0);
    } else {
        QCOMPARE(::mkdir(folder.constData(), 0700), 0);
        if (kind == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(marker.constData(), 0600), 0);
        } else if (kind == QLatin1String("socket")) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            // A socket address has a short fixed field for the path. The strict comparison leaves
            // room for the closing zero byte that qstrcpy() adds.
            QVERIFY(size_t(marker.size()) < sizeof address.sun_path);
            qstrcpy(address.sun_path, marker.constData());
            // bind() is what creates the socket's entry in the file system, and the entry stays
            // after the descriptor is closed.
            QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
            ::close(fd);
        } else if (kind == QLatin1String("folder")) {
            QCOMPARE(::mkdir(marker.constData(), 0700), 0);
        } else if (kind == QLatin1String("dangling")) {
            QCOMPARE(::symlink(unborn.constData(), marker.constData()), 0);
        } else if (kind == QLatin1String("link")) {
            QCOMPARE(::symlink(theirs.constData(), marker.constData()), 0);
        } else {
            QCOMPARE(::symlink(pipe.constData(), marker.constData()), 0);
        }
    }
    struct stat before;
    // lstat() describes the link itself and not its target, so the comparison after the press
    // concerns the very entry that was put there.
    QCOMPARE(::lstat(kind == QLatin1String("folder link") ? folder.constData() : marker.constData(), &before), 0);

    AppWindows windows;
    Form3->open();
    // Never blocks on the pipe, never follows the link.
    const QString error = acceptAndReadError();
    QVERIFY2(error.contains(said), qPrintable(error));
    QVERIFY(error.startsWith(QStringLiteral("Cannot create file ")));
    QVERIFY(Form3->isVisible());

    // Changed nothing there, nor outside.
    struct stat after;
    QCOMPARE(::lstat(kind == QLatin1String("folder link") ? folder.constData() : marker.constData(), &after), 0);
    // The inode number tells an untouched entry from one removed and made anew under the same
    // name; the mode holds its type as well as its permissions.
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_mode, before.st_mode);
    QVERIFY(!QFileInfo::exists(QFile::decodeName(unborn)));
    QFile file(QFile::decodeName(theirs));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("their bytes"));
    // The two are the text file and the pipe. A third would be a file created through a link, or a
    // leftover of the attempt.
    QCOMPARE(
        QDir(outside.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).size(),
        2);
    // Apart from the entry put there, the program's folder must hold nothing, not even a temporary
    // file. For the linked folder the count above has already covered this.
    if (kind != QLatin1String("folder link"))
        QCOMPARE(QDir(QFile::decodeName(folder))
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                     .size(),
                 1);
    // The refused press left the disclaimer open, so it is hidden before the windows go.
    Form3->hide();
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
