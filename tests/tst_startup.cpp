#include "appwindows.h"

#include "Project1.h"
#include "picturebox.h"
#include "tdxwinxpbar.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Counts the showings of each of the five windows during one start-up.
class ShowCounter : public QObject
{
public:
    int main = 0, splash = 0, disclaimer = 0;
    bool disclaimerOverSplash = false;
    bool disclaimerOverMain = false;
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::Show && object->isWidgetType()) {
            if (object == Form1)
                ++main;
            else if (object == Form2)
                ++splash;
            else if (object == Form3) {
                ++disclaimer;
                disclaimerOverSplash = Form2->isVisible();
                disclaimerOverMain = Form1->isVisible();
            }
        }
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
    QTest::mouseClick(settings, Qt::LeftButton, {}, settings->itemRect(1).center());
}

bool splashUp() { return Form2 && Form2->isVisible(); }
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

    void disclaimerWindow();
    void acceptingEmptiesAnOldMarker();

private:
    void writeMarker()
    {
        QDir().mkpath(QFileInfo(velloran::MarkerPath()).absolutePath());
        QFile file(velloran::MarkerPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

    QTemporaryDir *m_config = nullptr;
    ShowCounter m_shows;
};

void TestStartup::init()
{
    m_config = new QTemporaryDir;
    qputenv("XDG_CONFIG_HOME", m_config->path().toLocal8Bit());
    QApplication::setApplicationName(QStringLiteral("Velloran"));
    m_shows.main = m_shows.splash = m_shows.disclaimer = 0;
    m_shows.disclaimerOverSplash = m_shows.disclaimerOverMain = false;
    qApp->installEventFilter(&m_shows);
}

void TestStartup::cleanup()
{
    qApp->removeEventFilter(&m_shows);
    delete m_config;
    m_config = nullptr;
}

void TestStartup::firstRunAcceptLeadsToTheMainWindow()
{
    QVERIFY(velloran::MarkerPath().startsWith(m_config->path()));
    bool markerOk = false;
    when(splashUp, clickSplash);
    when(disclaimerUp, [] { QTest::mouseClick(child<QPushButton>(Form3, "Button1"), Qt::LeftButton); });
    when(mainUp, [&] {
        const QFileInfo marker(velloran::MarkerPath());
        markerOk = marker.isFile() && marker.size() == 0;
        clickExitItem();
    });
    QCOMPARE(velloran::RunProject1(*qApp), 0);
    QVERIFY(markerOk);
    QCOMPARE(m_shows.splash, 1);
    QCOMPARE(m_shows.disclaimer, 1);
    QVERIFY(m_shows.disclaimerOverSplash);
    QCOMPARE(m_shows.main, 1);
    QCOMPARE(QApplication::applicationVersion(), QStringLiteral("2.0.0"));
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
    clock.start();
    QCOMPARE(velloran::RunProject1(*qApp), 0);
    QVERIFY(clock.elapsed() < 2500); // before the splash's own tick: nothing waited on
    QCOMPARE(m_shows.disclaimer, 1);
    QCOMPARE(m_shows.main, 0);
    QVERIFY(!QFileInfo::exists(velloran::MarkerPath()));
}

void TestStartup::unwritableFolderShowsTheErrorOncePerPress()
{
    // A configuration "folder" below a plain file cannot be created, even by root.
    QFile blocker(m_config->filePath(QStringLiteral("blocker")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    qputenv("XDG_CONFIG_HOME", blocker.fileName().toLocal8Bit());

    MessageBoxWatch error;
    bool stayedOpen = false;
    when(splashUp, clickSplash);
    when(disclaimerUp, [&] {
        auto *accept = child<QPushButton>(Form3, "Button1");
        error.arm();
        accept->click();
        error.arm();
        accept->click();
        stayedOpen = Form3->isVisible();
        child<QPushButton>(Form3, "Button2")->click();
    });
    QCOMPARE(velloran::RunProject1(*qApp), 0);
    QCOMPARE(error.count, 2);
    QVERIFY(stayedOpen);
    QCOMPARE(error.icon, QMessageBox::Critical);
    QCOMPARE(error.title, QStringLiteral("Velloran version 2.0"));
    // On a small screen the path may be shown on more lines, broken only after a "/".
    QCOMPARE(QString(error.text).remove(QLatin1Char('\n')), "Cannot create file " + blocker.fileName() + "/Velloran/opened.txt.");
    for (const QString &line : error.text.split(QLatin1Char('\n')).mid(0, error.text.count(QLatin1Char('\n'))))
        QVERIFY(line.endsWith(QLatin1Char('/')));
    QCOMPARE(error.buttons, 1);
    QVERIFY(!error.iconOnAButton);
    QVERIFY(error.ownersFont);
    QCOMPARE(m_shows.main, 0);
}

void TestStartup::aFolderNamedLikeTheMarkerDoesNotCount()
{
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
        splashAt = Form2->pos();
        // Esc is no way out of the splash.
        QTest::keyClick(Form2, Qt::Key_Escape);
        escapeIgnored = Form2->isVisible() && !Form2->dismissed();
        clickSplash();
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
    QCOMPARE(splashAt, screen.topLeft() + QPoint((screen.width() - 399) / 2, (screen.height() - 299) / 2));
    QVERIFY(timerGone);
    QCOMPARE(m_shows.splash, 1);
}

void TestStartup::closingTheSplashSkipsTheDismissalUntilItsTick()
{
    // No marker: the window system closes the splash, the main window comes
    // up, and the splash's own tick brings the disclaimer over it.
    when(splashUp, [] { Form2->close(); });
    when(disclaimerUp, [] { child<QPushButton>(Form3, "Button2")->click(); });
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(velloran::RunProject1(*qApp), 0);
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

void TestStartup::disclaimerWindow()
{
    AppWindows windows;
    QCOMPARE(Form3->windowTitle(), QStringLiteral("Disclaimer"));
    QCOMPARE(Form3->size(), QSize(423, 156));
    QVERIFY(!(Form3->windowFlags() & Qt::WindowCloseButtonHint));
    auto *memo = child<QPlainTextEdit>(Form3, "Memo2");
    QVERIFY(memo->isReadOnly());
    const QStringList lines = memo->toPlainText().split('\n');
    QCOMPARE(lines.size(), 8);
    QCOMPARE(lines[0], QStringLiteral("THIS PROGRAM IS PROVIDED ON AN \"AS IS\" BASIS, AND DISCLAIMS ANY AND "));
    QCOMPARE(lines[7], QStringLiteral("ANY KIND WHATSOEVER CONCERNING THIS PROGRAM."));
    for (int i = 0; i < 7; ++i)
        QVERIFY(lines[i].endsWith(' ') && !lines[i].endsWith(QStringLiteral("  ")));
    // The focus starts on a button; the text is the dialog's description, so
    // a screen reader speaks it when the dialog opens.
    QCOMPARE(Form3->accessibleDescription(), memo->toPlainText());

    Form3->open();
    QVERIFY(QTest::qWaitForWindowExposed(Form3));
    // Centred on the screen, and no button is a default.
    const QRect screen = Form3->screen()->availableGeometry();
    QCOMPARE(Form3->pos(), screen.topLeft() + QPoint((screen.width() - 423) / 2, (screen.height() - 156) / 2));
    for (QPushButton *button : Form3->findChildren<QPushButton *>())
        QVERIFY(!button->isDefault() && !button->autoDefault());
    QCOMPARE(QApplication::focusWidget(), child<QPushButton>(Form3, "Button1"));
    QTest::keyClick(Form3, Qt::Key_Escape);
    QVERIFY(Form3->isVisible());
    // Return in the text does nothing, though "I understand" had the focus before.
    memo->setFocus();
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
    old.write("left over");
    old.close();
    Form3->open();
    Form3->Button1Click();
    QCOMPARE(QFileInfo(velloran::MarkerPath()).size(), 0);
    QVERIFY(!Form3->isVisible());
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
