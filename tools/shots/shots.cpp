// Shows every window of the program on a real display and saves a screenshot
// of each state, taken from the screen itself: a way to look at what users
// see. Run it under Xvfb: shots OUTPUT_DIR
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"
#include "Unit5.h"
#include "Project1.h"
#include "application.h"
#include "pagecontrol.h"
#include "textbox.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QScreen>
#include <QTest>
#include <QTimer>

namespace {

QString g_dir;

void shoot(const QString &name, QWidget *window)
{
    QTest::qWait(150);
    QScreen *screen = QGuiApplication::primaryScreen();
    const QRect frame = window->frameGeometry().adjusted(-4, -4, 4, 4);
    screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
            .save(g_dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velloran"));
    g_dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(g_dir);
    velloran::InitResources();
    velloran::CreateWindows();

    QTimer::singleShot(300, [] {
        shoot(QStringLiteral("splash"), Form2);
        QTimer::singleShot(0, [] {
            shoot(QStringLiteral("disclaimer"), Form3);
            Form3->close();
        });
        Form3->exec();
        Form2->close();
    });
    Form2->exec();
    // The splash was closed by hand: its own tick must not start the sequence again.
    for (QTimer *timer : Form2->findChildren<QTimer *>())
        timer->stop();

    Form1->show();
    if (!QTest::qWaitForWindowExposed(Form1))
        return 1;
    // Some typed values, so the Generate page and the dialog have content.
    Form1->findChild<TextBox *>(QStringLiteral("keywordsfield"))->setText(QStringLiteral("sports, football, golf, tennis"));
    Form1->findChild<TextBox *>(QStringLiteral("authorfield"))->setText(QStringLiteral("John nobody"));
    Form1->refreshurl()->setText(QStringLiteral("http://example.com/next.html"));
    Form1->findChild<QComboBox *>(QStringLiteral("transent"))->setCurrentIndex(13);
    auto *pages = Form1->findChild<PageControl *>(QStringLiteral("pagecontrol"));
    for (int i = 0; i < pages->count(); ++i) {
        pages->activatePage(i);
        shoot(QStringLiteral("page%1").arg(i + 1, 2, 10, QLatin1Char('0')), Form1);
    }
    // A megabyte in a text box, scrolled to its end, part of it selected.
    auto *description = Form1->findChild<TextBox *>(QStringLiteral("descriptionfield"));
    description->setText(QStringLiteral("golf, tennis, ").repeated(75000) + QStringLiteral("the end"));
    pages->activatePage(2);
    description->setFocus();
    description->cursorWordBackward(true);
    shoot(QStringLiteral("page03-megabyte"), Form1);
    description->setText(QString());
    pages->activatePage(9);
    QTimer::singleShot(0, [] {
        shoot(QStringLiteral("redirect"), Form4);
        Form4->close();
    });
    Form4->exec();
    QTimer::singleShot(800, [] {
        shoot(QStringLiteral("about"), Form5);
        QTimer::singleShot(0, [] { Form5->close(); });
    });
    Form5->exec();
    return 0;
}
