#pragma once

#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"
#include "Unit5.h"
#include "Project1.h"
#include "application.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QKeySequence>
#include <QLabel>
#include <QMap>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

// The five windows, created hidden in start-up order, as the program has them.
struct AppWindows
{
    AppWindows()
    {
        velloran::InitResources();
        velloran::CreateWindows();
        // The splash's tick belongs to the start-up sequence, which these
        // windows are not running: it would bring up the disclaimer.
        qDeleteAll(Form2->findChildren<QTimer *>());
    }
    ~AppWindows() { velloran::DestroyWindows(); }
    AppWindows(const AppWindows &) = delete;
    AppWindows &operator=(const AppWindows &) = delete;
};

// Two controls of a window answering the same Alt key, named, or an empty
// string: with two alike, Alt only moves between them and presses neither.
// Labels count when they lead to a control; the texts are the ones the
// controls hold now.
inline QString MnemonicClash(QWidget *window)
{
    QMap<QKeySequence, QString> taken;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        QString text;
        if (auto *label = qobject_cast<QLabel *>(w); label && label->buddy())
            text = label->text();
        else if (auto *b = qobject_cast<QAbstractButton *>(w))
            text = b->text();
        const QKeySequence mnemonic = QKeySequence::mnemonic(text);
        if (mnemonic.isEmpty())
            continue;
        if (taken.contains(mnemonic))
            return taken.value(mnemonic) + QStringLiteral(" and ") + text;
        taken.insert(mnemonic, text);
    }
    return {};
}

template<typename T>
T *child(QWidget *window, const char *name)
{
    T *found = window->findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("no control named %s", name);
    return found;
}

inline bool showActive(QWidget *window)
{
    window->show();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

// A suite's windows, made afresh for every test function with the main
// window shown and active: init() opens them, cleanup() closes them, so no
// test starts from what another left behind.
class WindowsPerTest
{
public:
    // False when the main window did not become active.
    [[nodiscard]] bool open()
    {
        close();
        m_windows = std::make_unique<AppWindows>();
        return showActive(Form1);
    }
    void close() { m_windows.reset(); }

private:
    std::unique_ptr<AppWindows> m_windows;
};

// Calls `step` every 10 ms until it returns true. It stops too when the test
// that started it is over, or after a minute: a poller left running after an
// early failure would otherwise act inside the next test. The timer belongs to
// `owner`, so a poller dies with whatever it reports into.
inline void pollDuringTest(QObject *owner, std::function<bool()> step)
{
    auto *timer = new QTimer(owner);
    timer->setInterval(10);
    const QByteArray test = QTest::currentTestFunction();
    const QByteArray tag = QTest::currentDataTag();
    const QDeadlineTimer deadline(60 * 1000);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, step, test, tag, deadline] {
        const bool sameTest = test == QTest::currentTestFunction() && tag == QTest::currentDataTag();
        if (sameTest && deadline.hasExpired())
            qWarning("a poller in %s gave up after its deadline", test.constData());
        if (!sameTest || deadline.hasExpired()) {
            timer->stop();
            timer->deleteLater();
            return;
        }
        // Stopped before the step, which may open a modal window of its own.
        timer->stop();
        if (step())
            timer->deleteLater();
        else
            timer->start();
    });
    timer->start();
}

// Answers the next modal message box and reports what it showed.
struct MessageBoxWatch
{
    int count = 0;
    QString text, title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QWidget *parent = nullptr;
    int buttons = 0;
    bool iconOnAButton = false;
    // Whether the text is drawn in its owner's font.
    bool ownersFont = false;
    bool seen = false;

    void arm()
    {
        pollDuringTest(&m_pollers, [this] { return look(); });
    }
    bool look()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return false;
        seen = true;
        ++count;
        text = box->text();
        title = box->windowTitle();
        icon = box->icon();
        parent = box->parentWidget();
        buttons = box->buttons().size();
        for (QAbstractButton *button : box->buttons())
            iconOnAButton = iconOnAButton || !button->icon().isNull();
        const auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        ownersFont = label && parent && label->font() == parent->font();
        box->button(QMessageBox::Ok)->click();
        return true;
    }

private:
    // Owns the watch's pollers, which end with it.
    QObject m_pollers;
};


// Runs an action once a condition holds, looking every 10 ms; the action may
// open a modal window of its own.
inline void when(std::function<bool()> condition, std::function<void()> action)
{
    pollDuringTest(QCoreApplication::instance(), [condition, action] {
        if (!condition())
            return false;
        action();
        return true;
    });
}
