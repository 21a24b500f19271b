// Velloran's benchmarks. Each figure is measured side by side with its
// reference in the same run and reported as medians and their ratio; the
// machines these run on are noisy, so no figure is ever a pass/fail test.
//
//   velloran_bench            prints the whole table (takes about two minutes)
//   velloran_bench in-process the rows measured inside one process (a quarter of the time)
//   velloran_bench child-...  one measured process, started by the table run
#include "Unit1.h"
#include "benchpage.h"
#include "advicelist.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"
#include "Unit5.h"
#include "Project1.h"
#include "application.h"
#include "metatags.h"
#include "modernheaddialog.h"
#include "outputarea.h"
#include "pagecontrol.h"
#include "pagefile.h"
#include "pagereader.h"
#include "pagewindow.h"
#include "textbox.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <cstdio>
#include <cstring>
#include <vector>

#include <sys/resource.h>

namespace {

// Sorts its own copy. An odd count takes the middle value, so one round slowed by other work
// doesn't move the figure: 5, 1, 90 gives 5. An empty series gives 0.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// User plus system time of this process since it started, in milliseconds; callers subtract an
// earlier reading to leave start-up out.
double cpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0
            + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

// VmHWM, not getrusage: ru_maxrss survives exec and would carry the parent's peak.
long peakRssKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // The line reads like "VmHWM:   5120 kB": the label's six characters are cut, the spaces
    // trimmed, and the first word, 5120, is the value. -1 stands for no such file or line.
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// One "key value" line, the form childValue looks for. Flushed at once, as the reader sits at the
// other end of a pipe, where output would otherwise stay buffered.
void report(const char *key, double value)
{
    std::printf("%s %.6f\n", key, value);
    std::fflush(stdout);
}

// Runs the program's own start-up with a marker in place; the harness clicks
// the splash as soon as it has painted, so its three seconds are left out.
class StartupDriver : public QObject
{
public:
    // Has to be set before the main window first paints, as calling an empty std::function throws.
    std::function<void()> onMainPainted;
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            // The filter sits on the application and sees the events of every object, also before
            // the two windows exist, hence the null tests. The flags let a later repaint pass
            // without a second click or report.
            if (Form2 && object == Form2 && !m_splashClicked) {
                m_splashClicked = true;
                // A filter runs before the widget gets the event, so the click waits for the next
                // pass of the event loop, when the splash has been drawn.
                QTimer::singleShot(0, Form2, [] { Form2->Image1Click(); });
            } else if (Form1 && object == Form1 && !m_mainPainted) {
                m_mainPainted = true;
                // Delayed in the same way, so that the main window's first paint is finished when
                // it is reported.
                QTimer::singleShot(0, Form1, [this] { onMainPainted(); });
            }
        }
        // False lets the event go on to its widget; the filter only watches.
        return false;
    }

private:
    bool m_splashClicked = false;
    bool m_mainPainted = false;
};

// Points the configuration folder at a temporary place and puts an empty marker file there, so a
// run doesn't touch the user's own settings. Call it before the program's start-up looks for the
// marker.
void prepareMarker(const QString &configHome)
{
    qputenv("XDG_CONFIG_HOME", configHome.toLocal8Bit());
    QDir().mkpath(configHome + QStringLiteral("/Velloran"));
    QFile marker(configHome + QStringLiteral("/Velloran/opened.txt"));
    marker.open(QIODevice::WriteOnly);
}

int childApp(int argc, char **argv, const QString &what)
{
    // Declared before the application, so the folder outlives it and is deleted last.
    QTemporaryDir config;
    prepareMarker(config.path());
    QApplication app(argc, argv);
    StartupDriver driver;
    app.installEventFilter(&driver);
    // Captures `app` and `driver` by reference, which holds because both live in this function
    // until the event loop has ended.
    driver.onMainPainted = [what, &app, &driver] {
        // The harness's own filter must not weigh on what follows.
        app.removeEventFilter(&driver);
        if (what == QLatin1String("startup")) {
            std::puts("painted");
            std::fflush(stdout);
            velloran::Terminate();
        } else if (what == QLatin1String("idle")) {
            // Read once the main window has painted, so the ten seconds hold the idle program and
            // none of its start-up.
            const double before = cpuMs();
            QTimer::singleShot(10000, [before] {
                report("cpu_ms", cpuMs() - before);
                velloran::Terminate();
            });
        } else { // memory: every window shown once
            // qWait keeps the event loop running, so each window can be drawn before it is closed.
            // The peak is read after the last one and so covers them all.
            Form4->open();
            QTest::qWait(50);
            Form4->close();
            Form5->open();
            QTest::qWait(600);
            Form5->close();
            Form3->open();
            QTest::qWait(50);
            Form3->close();
            QTest::qWait(50);
            report("peak_kib", peakRssKiB());
            velloran::Terminate();
        }
    };
    return velloran::RunProject1(app);
}

// The reference: a minimal Qt Widgets window that reports its first paint.
class FirstPaint : public QWidget
{
public:
    // Also the switch that turns the report off: a window marked as painted before its first paint
    // neither prints nor quits.
    bool painted = false;

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!painted) {
            painted = true;
            // Reported after the paint event, at the same point as the program's own window, so
            // both sides measure the same thing.
            QTimer::singleShot(0, this, [] {
                std::puts("painted");
                std::fflush(stdout);
                QCoreApplication::quit();
            });
        }
    }
};

int childMinimal(int argc, char **argv, const QString &what)
{
    QApplication app(argc, argv);
    FirstPaint window;
    window.resize(650, 425);
    // The window is its parent and deletes it.
    new QLabel(QStringLiteral("Hello"), &window);
    window.show();
    if (what == QLatin1String("startup"))
        return app.exec();
    // Without this the first paint would quit the application before the ten seconds are over or
    // the memory is read.
    window.painted = true;
    if (what == QLatin1String("idle")) {
        // A timer that fires every 10 ms and does nothing: what such a timer costs by itself,
        // which the program's idle figure is held against.
        QTimer bare;
        bare.start(10);
        QObject::connect(&bare, &QTimer::timeout, [] {});
        if (!QTest::qWaitForWindowExposed(&window))
            return 1;
        const double before = cpuMs();
        QTimer::singleShot(10000, [before] {
            report("cpu_ms", cpuMs() - before);
            QCoreApplication::quit();
        });
        return app.exec();
    }
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    // Gives the window time to draw before its peak is read.
    QTest::qWait(50);
    report("peak_kib", peakRssKiB());
    return 0;
}

// Wall time from starting a process to its first painted main window.
double timeToPaint(const QString &mode)
{
    // The clock starts before the process does, so creating it and loading its libraries belong to
    // the figure on both sides.
    QProcess child;
    QElapsedTimer clock;
    clock.start();
    child.start(QCoreApplication::applicationFilePath(), {mode, QStringLiteral("startup")});
    while (child.waitForReadyRead(20000)) {
        if (child.readAll().contains("painted"))
            break;
    }
    // Taken before the wait for the exit, which would add the time of closing down.
    const double ms = clock.nsecsElapsed() / 1e6;
    // Keeps this child from still running while the next one is measured.
    child.waitForFinished(20000);
    return ms;
}

// Runs one child to its end and picks its figure from the output; other lines are skipped. The
// limit of 60 s leaves ample room for the ten idle seconds. Without a line for `key` the result is
// -1.
double childValue(const QString &mode, const QString &what, const char *key)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {mode, what});
    child.waitForFinished(60000);
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        // One more than the key's length skips the space: "cpu_ms 12.500000" with a key of six
        // characters leaves "12.500000".
        if (line.startsWith(key))
            return line.mid(int(std::strlen(key)) + 1).toDouble();
    }
    return -1;
}

struct Row
{
    // A bare pointer that the row doesn't own: the text must live until the table is printed, as
    // literals and the static names below do.
    const char *figure;
    double ours;
    double reference;
    const char *unit;
    const char *goal;
    // Not looked at when the goal is "informative".
    bool met;
};

// Keystroke to a repainted widget (the output area or the field), through the real window.
std::vector<double> keystrokes(TextBox *field, QWidget *shown, int rounds)
{
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer clock;
        clock.start();
        // Even rounds type an x and odd ones delete it, so the text never grows by more than one
        // character, and an even number of rounds leaves it as it was.
        QTest::keyClick(field, i % 2 ? Qt::Key_Backspace : Qt::Key_X);
        // repaint draws before it returns, where update would only queue the drawing and the clock
        // would stop too early.
        shown->repaint();
        times.push_back(clock.nsecsElapsed() / 1e6);
    }
    return times;
}

// Keystroke to the companion's block, preview and advice, all repainted.
std::vector<double> companionKeystrokes(TextBox *field, const std::vector<QWidget *> &shown, int rounds)
{
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer clock;
        clock.start();
        QTest::keyClick(field, i % 2 ? Qt::Key_Backspace : Qt::Key_X);
        // The clock stops after the last widget, so the figure is the sum of all of them and not
        // the slowest.
        for (QWidget *widget : shown)
            widget->repaint();
        times.push_back(clock.nsecsElapsed() / 1e6);
    }
    return times;
}

// A megabyte of each shape a field may hold, each one line of text as pasted.
std::vector<std::pair<const char *, QString>> hugeShapes()
{
    // Lengths count UTF-16 units, and the division rounds down, so a text never exceeds 1,048,576
    // of them: the 14 units of the pasted line fit 74,898 times, 1,048,572 in all.
    const auto fill = [](const QString &unit) {
        return unit.repeated(1024 * 1024 / unit.size());
    };
    // The first shape isn't filled from a unit: every mark joins the one letter before it, so the
    // whole text is a single cluster with no place inside to break it.
    return {
        {"one cluster (a and a million combining marks)", QStringLiteral("a") + QString(1024 * 1024, QChar(0x0301))},
        {"one line of Arabic", fill(QStringLiteral("مرحبا بالعالم "))},
        {"mixed (Latin, Hebrew, Arabic, emoji, marks, CJK)",
         fill(QStringLiteral("golf שלום مرحبا 🎉👍🏽 e\u0301\u0308 日本語 "))},
        {"many pasted lines", fill(QStringLiteral("sports, golf\r\n"))},
    };
}

// Finds a widget of the main window by its object name, so Form1 must exist. A name or type that
// doesn't match gives null, and the callers use the result unchecked: renaming a widget means
// changing it here too.
template<typename T>
T *child(const char *name)
{
    return Form1->findChild<T *>(QLatin1String(name));
}

// `inProcessOnly` leaves out the rows that start processes of their own.
int table(int argc, char **argv, bool inProcessOnly)
{
    std::vector<Row> rows;
    QTemporaryDir config;
    prepareMarker(config.path());
    QApplication app(argc, argv);
    {
        // The windows are made by hand and not by the program's start-up, so no splash stands
        // before the main window.
        velloran::InitResources();
        Form1 = new TForm1;
        Form5 = new TForm5;
        Form4 = new TForm4;
        Form1->show();
        if (!QTest::qWaitForWindowExposed(Form1))
            return 1;
        // Default values and every field filled; the output area in view.
        for (const char *name : {"keywordsfield", "descriptionfield", "authorfield", "copyrightfield", "refreshurl"})
            child<TextBox>(name)->setText(QStringLiteral("sports, football, golf, tennis"));
        child<QComboBox>("transent")->setCurrentIndex(13);
        child<QComboBox>("transexit")->setCurrentIndex(24);
        child<PageControl>("pagecontrol")->activatePage(11);
        auto *output = child<OutputArea>("generated");
        auto *keywords = child<TextBox>("keywordsfield");
        keywords->setFocus();
        keywords->end(false);

        // Unmeasured rounds, so that first-time work such as loading fonts stays out of the
        // median. The number is even, which puts the text back.
        keystrokes(keywords, output, 50);
        const double typical = median(keystrokes(keywords, output, 400));
        // The reference is the limit itself and not a measurement, so the ratio column shows the
        // share used: 0.4 ms of 1 ms prints 0.40.
        rows.push_back({"rebuild, typical (keystroke to repainted output)", typical, 1.0, "ms", "median <= 1 ms",
                        typical <= 1.0});

        keywords->setText(QString(1024 * 1024, QLatin1Char('k')));
        keywords->end(false);
        keystrokes(keywords, output, 4);
        // Fewer rounds than for the short text, as each may take many times longer.
        const double huge = median(keystrokes(keywords, output, 40));
        rows.push_back({"rebuild, 1 MB in a field", huge, 16.0, "ms", "median <= 16 ms", huge <= 16.0});

        // What the typist sees: the field itself on its page, repainted.
        child<PageControl>("pagecontrol")->activatePage(1);
        // The field is now both the target of the key and the widget repainted; the block's page
        // is out of view.
        keystrokes(keywords, keywords, 4);
        const double typing = median(keystrokes(keywords, keywords, 40));
        rows.push_back({"typing, 1 MB in a field (keystroke to repainted field)", typing, 16.0, "ms",
                        "median <= 16 ms", typing <= 16.0});

        // The same for texts of other shapes, and the Generate page shown
        // with each in the block; the names live as long as the table.
        static std::vector<QByteArray> names;
        auto *pages = child<PageControl>("pagecontrol");
        for (const auto &[shape, text] : hugeShapes()) {
            pages->activatePage(1);
            keywords->setText(text);
            keywords->end(false);
            keystrokes(keywords, keywords, 4);
            const double shapeTyping = median(keystrokes(keywords, keywords, 40));
            // Growing the vector moves the QByteArrays but not their character data, so the
            // pointers kept by earlier rows stay valid.
            names.push_back(QByteArray("typing, 1 MB in a field, ") + shape);
            rows.push_back({names.back().constData(), shapeTyping, 16.0, "ms", "median <= 16 ms",
                            shapeTyping <= 16.0});
            std::vector<double> showing;
            for (int i = 0; i < 7; ++i) {
                // Goes back to the field's page and draws it outside the clock, so that each timed
                // switch starts from the same state.
                pages->activatePage(1);
                keywords->repaint();
                QElapsedTimer clock;
                clock.start();
                pages->activatePage(11);
                output->repaint();
                showing.push_back(clock.nsecsElapsed() / 1e6);
            }
            const double show = median(showing);
            names.push_back(QByteArray("showing the Generate page, 1 MB in a field, ") + shape);
            rows.push_back({names.back().constData(), show, 16.0, "ms", "median <= 16 ms", show <= 16.0});
        }
        // Many lines reach no block through a field, so the area is handed them itself.
        QStringList manyLines;
        for (int i = 0; i < 1024 * 1024 / 64; ++i)
            manyLines.append(QStringLiteral("<META name=\"keywords\" content=\"sports, golf, %1\">").arg(i, 20));
        output->setLines(manyLines);
        // Starts near the middle, so there is room to move both ways.
        output->scrollRows(8000);
        std::vector<double> manyShown;
        for (int i = 0; i < 41; ++i) {
            QElapsedTimer clock;
            clock.start();
            // Ten rows down, then ten up, so that each repaint has moved contents to show and the
            // position doesn't wander.
            output->scrollRows(i % 2 ? -10 : 10);
            output->repaint();
            manyShown.push_back(clock.nsecsElapsed() / 1e6);
        }
        const double many = median(manyShown);
        rows.push_back({"output area, 1 MB in 16,384 lines (a page moved and repainted)", many, 16.0, "ms",
                        "median <= 16 ms", many <= 16.0});
        // The field still holds the last of the large shapes; a short text is put back so that the
        // marker is timed with ordinary contents.
        keywords->setText(QStringLiteral("sports, football, golf, tennis"));
        pages->activatePage(11);

        // The step marker's own work per tick, next to one event-loop pass
        // (what a bare timer's tick costs besides the wake-up).
        std::vector<double> marker, pass;
        for (int round = 0; round < 5; ++round) {
            QElapsedTimer clock;
            clock.start();
            for (int i = 0; i < 5000; ++i) {
                // Called directly, so the loop doesn't wait for real ticks; processEvents then
                // delivers what the tick has queued.
                Form1->Timer1Timer();
                QCoreApplication::processEvents();
            }
            // Nanoseconds to microseconds, then per tick: 25 ms for 5000 ticks is 5 us.
            marker.push_back(clock.nsecsElapsed() / 1e3 / 5000);
            clock.restart();
            for (int i = 0; i < 5000; ++i)
                QCoreApplication::processEvents();
            pass.push_back(clock.nsecsElapsed() / 1e3 / 5000);
        }
        const double markerUs = median(marker), passUs = median(pass);
        rows.push_back({"step marker tick in process (marker + events vs events alone)", markerUs, passUs, "us",
                        "informative", true});

        velloran::TMetaTagValues values;
        values.keywordsfield = std::string(1024 * 1024, 'k');
        values.refreshurl = "next.html";
        const velloran::TMetaTagTemplates templates;
        std::vector<double> core, floor;
        // Lives outside the loop, so from the second round on it already has its capacity and the
        // floor is the bare copy, without an allocation.
        std::string copy;
        for (int i = 0; i < 60; ++i) {
            QElapsedTimer clock;
            clock.start();
            const std::string block = velloran::JoinBlock(velloran::BuildMetaTags(templates, values));
            core.push_back(clock.nsecsElapsed() / 1e6);
            clock.restart();
            copy.assign(block.data(), block.size());
            floor.push_back(clock.nsecsElapsed() / 1e6);
            // Reading the copy also gives it a use, so the timed work isn't for nothing.
            if (copy.size() != block.size())
                return 1;
        }
        const double coreMs = median(core), floorMs = median(floor);
        rows.push_back({"core cost, 1 MB (BuildMetaTags + JoinBlock vs one copy)", coreMs, floorMs, "ms",
                        "<= 3 x the copy", coreMs <= 3 * floorMs});

        // The companion with every field filled, the wizard's description among them.
        child<TextBox>("descriptionfield")->setText(QStringLiteral("We sell the highest quality sporting goods"));
        ModernHeadDialog *companion = Form1->modernHeadDialog();
        companion->show();
        if (!QTest::qWaitForWindowExposed(companion))
            return 1;
        // Returns a plain QWidget, which the callers cast to TextBox unchecked: use the cast only
        // with names that belong to text boxes.
        const auto companionChild = [companion](const char *name) {
            return companion->findChild<QWidget *>(QLatin1String(name));
        };
        for (const char *name : {"canonicalfield", "imagefield"})
            static_cast<TextBox *>(companionChild(name))->setText(QStringLiteral("https://example.org/golf"));
        for (const char *name : {"titlefield", "imagealtfield", "sitenamefield"})
            static_cast<TextBox *>(companionChild(name))->setText(QStringLiteral("Golf balls and tees"));
        static_cast<TextBox *>(companionChild("themecolourfield"))->setText(QStringLiteral("#336699"));
        auto *title = static_cast<TextBox *>(companionChild("titlefield"));
        // The advice is a scroll area, whose contents are drawn on its viewport; repainting the
        // outer widget would leave them out.
        const std::vector<QWidget *> shown = {companionChild("headblock"), companionChild("searchpreview"),
                                              companion->findChild<AdviceList *>()->viewport()};
        title->setFocus();
        title->end(false);
        companionKeystrokes(title, shown, 50);
        const double companionTypical = median(companionKeystrokes(title, shown, 400));
        rows.push_back({"companion, typical (keystroke to repainted block, preview and advice)", companionTypical,
                        1.0, "ms", "median <= 1 ms", companionTypical <= 1.0});
        title->setText(QString(1024 * 1024, QLatin1Char('t')));
        title->end(false);
        companionKeystrokes(title, shown, 4);
        const double companionHuge = median(companionKeystrokes(title, shown, 40));
        rows.push_back({"companion, 1 MB in the title", companionHuge, 16.0, "ms", "median <= 16 ms",
                        companionHuge <= 16.0});
        // Twenty times the text above, with a limit of its own and few rounds.
        title->setText(QString(20 * 1024 * 1024, QLatin1Char('t')));
        title->end(false);
        companionKeystrokes(title, shown, 2);
        const double companionHuger = median(companionKeystrokes(title, shown, 10));
        rows.push_back({"companion, 20 MB in the title", companionHuger, 100.0, "ms", "median <= 100 ms",
                        companionHuger <= 100.0});
        // Off the screen before the opening of pages is timed.
        companion->hide();

        // A megabyte page: a head as the wizard and the companion write it,
        // then paragraphs of ordinary markup.
        QTemporaryDir pageFolder;
        const QString pagePath = pageFolder.filePath(QStringLiteral("big.html"));
        if (!WriteGolfPage(pagePath, 1024 * 1024))
            return 1;
        // The page reader takes the name as bytes, so the path is turned into the encoding the
        // file system uses.
        const std::string pageName = QFile::encodeName(pagePath).toStdString();
        std::vector<double> opening, reading;
        for (int i = 0; i < 21; ++i) {
            QElapsedTimer clock;
            clock.start();
            // Timed until openPage returns; a page that doesn't open ends the run, as the median
            // would otherwise contain failures.
            if (!Form1->openPage(pagePath))
                return 1;
            opening.push_back(clock.nsecsElapsed() / 1e6);
            // Closed outside both timed spans, so that every round opens the window anew.
            Form1->pageWindow()->close();
            clock.restart();
            // The same file without any window. Both are measured within one round, but the goal
            // is a fixed 50 ms; the reading time only shows how much of it is not the interface.
            const velloran::TPageFile file = velloran::LoadPageFile(pageName);
            const velloran::TPageRead read = velloran::ReadPage(file.bytes);
            reading.push_back(clock.nsecsElapsed() / 1e6);
            if (!read.ok)
                return 1;
        }
        const double openMs = median(opening), readMs = median(reading);
        rows.push_back({"opening a 1 MB page, to filled editors (vs loading and reading it alone)", openMs, readMs,
                        "ms", "median <= 50 ms", openMs <= 50.0});
        // In reverse order of creation, and while the application still exists, as Qt requires of
        // widgets.
        delete Form4;
        delete Form5;
        delete Form1;
    }

    // Short form: no heading, reference or verdict, and no child process is started.
    if (inProcessOnly) {
        for (const Row &row : rows)
            std::printf("| %s | %.3f %s | %s |\n", row.figure, row.ours, row.unit, row.goal);
        return 0;
    }

    // Program and reference alternate, so load changes hit both alike.
    const auto sideBySide = [](int runs, const std::function<double(const QString &)> &measure) {
        // Each side keeps its own series, and the pair returned is the two medians, program first.
        std::vector<double> app, minimal;
        for (int i = 0; i < runs; ++i) {
            app.push_back(measure(QStringLiteral("child-app")));
            minimal.push_back(measure(QStringLiteral("child-minimal")));
        }
        return std::make_pair(median(app), median(minimal));
    };
    const auto [sa, sm] = sideBySide(21, timeToPaint);
    rows.push_back({"start-up to first painted main window (splash time left out)", sa, sm, "ms",
                    "<= 1.5 x the minimal window", sa <= 1.5 * sm});
    // Seven runs of two children at ten seconds each: these alone take about 140 s of the whole
    // table's time.
    const auto [ia, im] = sideBySide(7, [](const QString &mode) {
        return childValue(mode, QStringLiteral("idle"), "cpu_ms");
    });
    rows.push_back({"idle CPU over 10 s, step marker running", ia, im, "ms CPU",
                    "<= 1.5 x a bare 10 ms timer", ia <= 1.5 * im});
    // The children report KiB; divided here to give MiB.
    const auto [ma, mm] = sideBySide(3, [](const QString &mode) {
        return childValue(mode, QStringLiteral("memory"), "peak_kib") / 1024;
    });
    rows.push_back({"peak memory, every window shown once", ma, mm, "MiB", "<= 1.5 x the minimal window",
                    ma <= 1.5 * mm});

    std::printf("| figure | Velloran | reference | ratio | goal | met |\n");
    std::printf("| --- | --- | --- | --- | --- | --- |\n");
    for (const Row &row : rows) {
        // A reference of 0 prints a ratio of 0.00 instead of dividing by it.
        std::printf("| %s | %.3f %s | %.3f %s | %.2f | %s | %s |\n", row.figure, row.ours, row.unit,
                    row.reference, row.unit, row.reference > 0 ? row.ours / row.reference : 0.0, row.goal,
                    std::strcmp(row.goal, "informative") == 0 ? "-" : row.met ? "yes" : "no");
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // Has to be set before a QApplication is made. The children inherit it, so they need no
    // display either.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The table run starts this same program again with a mode and a figure as its two arguments.
    // A first argument that matches none of the modes gives the whole table.
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const QString what = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    if (mode == QLatin1String("child-app"))
        return childApp(argc, argv, what);
    if (mode == QLatin1String("child-minimal"))
        return childMinimal(argc, argv, what);
    return table(argc, argv, mode == QLatin1String("in-process"));
}
