#include "Project1.h"

#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"
#include "Unit5.h"
#include "accessibility.h"
#include "advicelist.h"
#include "application.h"
#include "searchpreview.h"
#include "version.h"
#include "windowsystem.h"

#include <QApplication>
#include <QIcon>
#include <QTimer>
#include <QWindow>

namespace velloran {

int RunProject1(QApplication &, const QString &path)
{
    InitResources();
    ClearTerminateRequest();
    QApplication::setApplicationName(QStringLiteral("Velloran"));
    QApplication::setApplicationVersion(QString::fromLatin1(velloran::kVersion));
    // The desktop entry the program is installed with: Wayland compositors
    // take it as the windows' application id, which would otherwise be the
    // executable's file name, and find the name and icon to show through it.
    QGuiApplication::setDesktopFileName(QStringLiteral("velloran"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/velloran.svg")));

    CreateWindows();
    WhenDestroyedFromOutside([](QWidget *window) {
        // The main window gone is the main window closed: the program ends
        // as it would then, with status 0. Made anew it would bring back
        // what the user, or a tool on their behalf, has just removed.
        if (window == Form1) {
            Terminate();
            return;
        }
        // Any other window is taken as closed by the window system, and gets
        // a new window of its own when it is shown again.
        window->close();
        if (QWindow *handle = window->windowHandle())
            handle->destroy();
    });
    Form2->exec();

    int status = 0;
    // After an end requested before the loop (the disclaimer's Exit) the
    // main window is never shown.
    if (!TerminateRequested()) {
        Form1->show();
        // Once the main window is up, so that what the path brings (a page
        // window, the folder check, a message) stands over it.
        if (!path.isEmpty())
            QTimer::singleShot(0, Form1, [path] { Form1->openPath(path); });
        status = RunMainLoop();
    }

    DestroyWindows();
    return status;
}

void CreateWindows()
{
    // Before any widget exists: a screen reader keeps its first answer.
    InstallAccessibility({AdviceList::accessibleFactory, SearchPreview::accessibleFactory});
    Form1 = new TForm1;
    Form2 = new TForm2;
    Form3 = new TForm3;
    Form4 = new TForm4;
    Form5 = new TForm5;
    // Each modal window stays above the window it was opened from, which a
    // click on that window would otherwise raise over it.
    KeepAboveOwner(Form3, Form2);
    KeepAboveOwner(Form4, Form1);
    KeepAboveOwner(Form5, Form1);
    HandKeyboardBackToModalWindows();
}

void DestroyWindows()
{
    delete Form5;
    delete Form4;
    delete Form3;
    delete Form2;
    delete Form1;
    Form1 = nullptr;
    Form2 = nullptr;
    Form3 = nullptr;
    Form4 = nullptr;
    Form5 = nullptr;
}

} // namespace velloran
