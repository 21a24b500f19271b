// How the windows answer while they work on much: the folder check run by the
// real SiteCheckWindow over generated sites of small pages, and a large page
// opened into the main window and saved back. A 10 ms timer ticks on the
// window's thread throughout; the longest gap between its ticks is how long
// the window did not answer. Each run is a process of its own, so that its
// peak memory is its own; the table shows the best of the rounds, as the
// machines these run on are shared. Never a pass/fail test.
//
//   velloran_window_bench [ROUNDS [PAGES...]]   the table (3 rounds of 10,000 and 50,000 pages)
//   velloran_window_bench child-site DIR CANCEL_AT   one folder check (CANCEL_AT 0: to its end)
//   velloran_window_bench child-page FILE            open FILE, change its description, save it
//   velloran_window_bench write-site DIR PAGES       the generated site alone, to run a child on
// With VELLORAN_BENCH_GAPS set, a child lists every gap over 40 ms on stderr
// with when it ended: a stall that grows by doubling is storage grown.
#include "Unit1.h"
#include "benchpage.h"
#include "Unit2.h"
#include "Project1.h"
#include "application.h"
#include "pagediffdialog.h"
#include "sitecheckwindow.h"
#include "textbox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <time.h>
#include <vector>

namespace {

constexpr int kTickMs = 10;

// VmHWM, not getrusage: ru_maxrss survives exec and would carry the parent's peak.
long statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(std::strlen(field))).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

void report(const char *key, double value)
{
    std::printf("%s %.3f\n", key, value);
    std::fflush(stdout);
}

// Ticks every 10 ms on the thread it lives on and keeps the longest gap
// between two ticks since it was last reset: anything that holds the event
// loop up (a slot, a paint, a sort) shows as a gap.
class Watchdog : public QObject
{
public:
    Watchdog()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(kTickMs);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            const double cpu = threadCpuMs();
            if (m_showGaps && (now - m_last) / 1e6 > 40)
                std::fprintf(stderr, "gap %.0f ms (window thread's CPU %.0f ms) ending at %.0f ms\n",
                             (now - m_last) / 1e6, cpu - m_lastCpu, now / 1e6);
            if ((now - m_last) / 1e6 > m_worst) {
                m_worst = (now - m_last) / 1e6;
                m_worstEnd = now / 1e6;
                m_worstCpu = cpu - m_lastCpu;
            }
            m_last = now;
            m_lastCpu = cpu;
            ++m_ticks;
        });
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    void reset()
    {
        m_worst = m_worstCpu = 0;
        m_last = m_clock.nsecsElapsed();
        m_lastCpu = threadCpuMs();
    }
    // Forgets the gaps that ended, keeping the one open now: it goes to what follows.
    double closeBefore()
    {
        const double before = m_worst;
        m_worst = m_worstCpu = 0;
        return before;
    }
    // The processor time the window's thread had in the longest closed gap:
    // its own work, where the wall time also holds waiting for a core.
    double worstCpu() const { return m_worstCpu; }
    // When the longest gap ended, in ms of the watchdog's clock.
    double worstEnd() const { return m_worstEnd; }
    // The longest gap so far, the one still open included.
    double worst() const { return std::max(m_worst, (m_clock.nsecsElapsed() - m_last) / 1e6); }
    qint64 ticks() const { return m_ticks; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_ticks = 0;
    double m_worst = 0;
    double m_worstEnd = 0;
    double m_worstCpu = 0;
    double m_lastCpu = 0;
    const bool m_showGaps = qEnvironmentVariableIsSet("VELLORAN_BENCH_GAPS");
};

// Waits, answering events, until `condition` holds; false after `ms`.
template<typename Condition>
bool waitFor(Condition condition, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > ms)
            return false;
        // The watchdog's tick wakes this at least every 10 ms.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Answers every modal box that comes with its first acceptance, and the
// diff of a save with its confirming button.
void answerModals()
{
    auto *poll = new QTimer(qApp);
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [] {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *diff = qobject_cast<PageDiffDialog *>(modal)) {
            for (QPushButton *button : diff->findChildren<QPushButton *>()) {
                if (button->text() == QStringLiteral("&Save"))
                    QMetaObject::invokeMethod(button, &QPushButton::click, Qt::QueuedConnection);
            }
        } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            QMetaObject::invokeMethod(box, &QMessageBox::accept, Qt::QueuedConnection);
        }
    });
    poll->start();
}

// One folder check in the real window, shown. The window is asked to cancel
// once its table holds `cancelAt` rows (0: never).
int childSite(int argc, char **argv, const QString &dir, int cancelAt)
{
    QApplication app(argc, argv);
    velloran::InitResources();
    SiteCheckWindow window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    auto *table = window.findChild<QAbstractItemView *>(QStringLiteral("pagetable"));
    auto *cancel = window.findChild<QPushButton *>(QStringLiteral("cancelbutton"));
    if (!table || !cancel)
        return 1;

    Watchdog watchdog;
    QTest::qWait(100);
    bool finished = false;
    qint64 finishedAt = 0;
    double runStall = 0, runStallEnd = 0, runStallCpu = 0;
    QElapsedTimer clock;
    // Emitted at the end of the window's own handling of the run's end: the
    // gap open now holds that handling, and counts as the end's.
    QObject::connect(&window, &SiteCheckWindow::checkFinished, [&] {
        finished = true;
        finishedAt = clock.nsecsElapsed();
        runStallEnd = watchdog.worstEnd();
        runStallCpu = watchdog.worstCpu();
        runStall = watchdog.closeBefore();
    });
    watchdog.reset();
    clock.start();
    if (!window.checkFolder(dir))
        return 1;
    qint64 cancelledAt = 0;
    if (cancelAt > 0) {
        if (!waitFor([&] { return finished || table->model()->rowCount() >= cancelAt; }, 600000))
            return 1;
        report("stall_before_cancel_ms", watchdog.worst());
        report("stall_before_cancel_cpu_ms", watchdog.worstCpu());
        watchdog.reset();
        cancelledAt = clock.nsecsElapsed();
        cancel->click();
    }
    if (!waitFor([&] { return finished; }, 600000))
        return 1;
    // The end: what runFinished and the repaint after it hold up shows as
    // the gap that closes once the window answers again.
    const qint64 ticksAtEnd = watchdog.ticks();
    const qint64 endFrom = finishedAt;
    if (!waitFor([&] { return watchdog.ticks() >= ticksAtEnd + 3; }, 600000))
        return 1;
    const double idleAt = clock.nsecsElapsed();
    report(cancelAt > 0 ? "stall_after_cancel_ms" : "stall_run_ms", runStall);
    report("stall_run_ended_at_ms", runStallEnd);
    report(cancelAt > 0 ? "stall_after_cancel_cpu_ms" : "stall_run_cpu_ms", runStallCpu);
    report("stall_end_ms", watchdog.worst());
    report("stall_end_cpu_ms", watchdog.worstCpu());
    report("rows", table->model()->rowCount());
    report("checked", double(window.result().pages.size()));
    report("cancelled", window.result().cancelled ? 1 : 0);
    if (cancelAt > 0)
        report("cancel_to_idle_ms", (idleAt - cancelledAt) / 1e6);
    report("finished_to_idle_ms", (idleAt - endFrom) / 1e6);
    report("total_ms", idleAt / 1e6);
    report("peak_mib", statusKiB("VmHWM:") / 1024.0);
    return 0;
}

// A large page opened into the main window as "Open page" does, then a
// changed description saved back to it through the diff.
int childPage(int argc, char **argv, const QString &file)
{
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QApplication app(argc, argv);
    velloran::InitResources();
    velloran::CreateWindows();
    // The splash's tick belongs to the start-up sequence, not run here.
    qDeleteAll(Form2->findChildren<QTimer *>());
    Form1->show();
    if (!QTest::qWaitForWindowExposed(Form1))
        return 1;
    answerModals();
    Watchdog watchdog;
    QTest::qWait(200);
    const double pageMiB = QFileInfo(file).size() / 1048576.0;
    report("page_mib", pageMiB);
    report("before_rss_mib", statusKiB("VmRSS:") / 1024.0);

    // Opened from inside the event loop, as a click would.
    bool opened = false, done = false;
    QElapsedTimer clock;
    watchdog.reset();
    clock.start();
    QTimer::singleShot(0, [&] {
        opened = Form1->openPage(file);
        done = true;
    });
    if (!waitFor([&] { return done; }, 600000) || !opened)
        return 1;
    const double openMs = clock.nsecsElapsed() / 1e6;
    // Until the page window and the editors have painted and it ticks again.
    const qint64 ticks = watchdog.ticks();
    waitFor([&] { return watchdog.ticks() >= ticks + 3; }, 600000);
    report("open_ms", openMs);
    report("open_stall_ms", watchdog.worst());
    report("open_stall_cpu_ms", watchdog.worstCpu());
    report("open_peak_mib", statusKiB("VmHWM:") / 1024.0);
    report("open_rss_mib", statusKiB("VmRSS:") / 1024.0);

    Form1->findChild<TextBox *>(QStringLiteral("descriptionfield"))->setText(QStringLiteral("A new description"));
    QTest::qWait(100);
    done = false;
    watchdog.reset();
    clock.restart();
    QTimer::singleShot(0, [&] {
        Form1->SavePageClick();
        done = true;
    });
    if (!waitFor([&] { return done; }, 600000))
        return 1;
    const double saveMs = clock.nsecsElapsed() / 1e6;
    const qint64 saveTicks = watchdog.ticks();
    waitFor([&] { return watchdog.ticks() >= saveTicks + 3; }, 600000);
    report("save_ms", saveMs);
    report("save_stall_ms", watchdog.worst());
    report("save_stall_cpu_ms", watchdog.worstCpu());
    report("save_peak_mib", statusKiB("VmHWM:") / 1024.0);
    // Read back once the figures are taken: reading 50 MB is a stall of its own.
    QFile saved(file);
    if (!saved.open(QIODevice::ReadOnly) || !saved.readAll().contains("A new description"))
        return 2;
    velloran::DestroyWindows();
    return 0;
}

// Small pages as a site generator writes them, a hundred to a folder.
// Every tenth page shares its title with the rest of its hundred, every
// fiftieth has the template's description, and every 97th names a
// canonical file that is not there: the step across pages has work to do.
bool writeSite(const QString &root, int pages)
{
    for (int i = 0; i < pages; ++i) {
        const QString folder = QStringLiteral("%1/s%2").arg(root).arg(i / 100);
        if (i % 100 == 0 && !QDir().mkpath(folder))
            return false;
        const QByteArray n = QByteArray::number(i);
        const QByteArray title = i % 10 == 0 ? "Section " + QByteArray::number(i / 100) : "Page " + n + " of the club";
        const QByteArray description = i % 50 == 0 ? QByteArray("Welcome to the club's site.")
                                                   : "What page " + n + " says about the club and its games.";
        const QByteArray canonical = i % 97 == 0 ? "gone" + n + ".html" : "p" + n + ".html";
        const QByteArray page = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>"
                                + title + "</title>\n<meta name=\"description\" content=\"" + description
                                + "\">\n<link rel=\"canonical\" href=\"" + canonical
                                + "\">\n</head>\n<body>\n<h1>" + title
                                + "</h1>\n<p>Fixtures, results and <a href=\"/\">news</a> of the club.</p>\n"
                                  "</body>\n</html>\n";
        QFile file(QStringLiteral("%1/p%2.html").arg(folder).arg(i));
        if (!file.open(QIODevice::WriteOnly) || file.write(page) != page.size())
            return false;
    }
    return true;
}

// A page of about `mib` MiB.
bool writeLargePage(const QString &path, int mib)
{
    return WriteGolfPage(path, qsizetype(mib) * 1048576);
}

using Values = std::map<std::string, double>;

Values runChild(const QStringList &arguments)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    Values values;
    if (!child.waitForFinished(30 * 60 * 1000) || child.exitCode() != 0) {
        std::fprintf(stderr, "%s failed (%d)\n", qPrintable(arguments.join(' ')), child.exitCode());
        return values;
    }
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 2)
            values[parts[0].toStdString()] = parts[1].toDouble();
    }
    return values;
}

// The best of the rounds, figure by figure: the least disturbed by the others' load.
Values best(const std::vector<Values> &rounds)
{
    Values out;
    for (const Values &round : rounds) {
        for (const auto &[key, value] : round) {
            auto found = out.find(key);
            if (found == out.end() || value < found->second)
                out[key] = value;
        }
    }
    return out;
}

double get(const Values &values, const char *key)
{
    const auto found = values.find(key);
    return found == values.end() ? -1 : found->second;
}

// `cpu`: the window thread's processor time within the stall, where known.
void row(const char *figure, double value, const char *unit, const char *goal, double limit, double cpu = -1)
{
    const QByteArray own = cpu >= 0 ? QByteArray::number(cpu, 'f', 0) + " ms" : QByteArray("-");
    std::printf("| %s | %.0f %s | %s | %s | %s |\n", figure, value, unit, own.constData(), goal,
                limit <= 0 ? "-" : value >= 0 && value <= limit ? "yes" : "no");
}

int table(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    std::vector<int> sizes;
    for (int i = 2; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty())
        sizes = {10000, 50000};

    std::printf("Best of %d rounds; a 10 ms timer ticks on the window's thread, a stall is the longest gap between "
                "its ticks;\nbeside it the processor time the window's thread had in that gap (its own work; the rest is "
                "waiting for a core).\n\n", rounds);
    std::printf("| figure | measured | window thread's CPU in it | goal | met |\n"
                "| --- | --- | --- | --- | --- |\n");
    for (const int pages : sizes) {
        QTemporaryDir site;
        if (!site.isValid() || !writeSite(site.path(), pages))
            return 1;
        std::vector<Values> whole, cancelled;
        for (int i = 0; i < rounds; ++i) {
            whole.push_back(runChild({QStringLiteral("child-site"), site.path(), QStringLiteral("0")}));
            if (pages >= 20000)
                cancelled.push_back(runChild(
                    {QStringLiteral("child-site"), site.path(), QString::number(pages / 2)}));
        }
        const Values w = best(whole);
        const QByteArray n = QLocale(QLocale::English).toString(pages).toUtf8();
        const auto name = [&n](const char *what) {
            static std::vector<QByteArray> names;
            names.push_back("folder check, " + n + " pages: " + what);
            return names.back().constData();
        };
        row(name("longest stall while checking"), get(w, "stall_run_ms"), "ms", "<= 100 ms", 100,
            get(w, "stall_run_cpu_ms"));
        row(name("longest stall at the end (across pages, table, repaint)"), get(w, "stall_end_ms"), "ms",
            "<= 100 ms", 100, get(w, "stall_end_cpu_ms"));
        row(name("checkFinished to idle"), get(w, "finished_to_idle_ms"), "ms", "informative", 0);
        row(name("total, start to idle"), get(w, "total_ms"), "ms", "informative", 0);
        row(name("peak memory"), get(w, "peak_mib"), "MiB", "informative", 0);
        if (!cancelled.empty()) {
            const Values c = best(cancelled);
            row(name("Cancel at half, to stopped and idle"), get(c, "cancel_to_idle_ms"), "ms", "<= 100 ms", 100);
            row(name("longest stall before Cancel"), get(c, "stall_before_cancel_ms"), "ms", "<= 100 ms", 100,
                get(c, "stall_before_cancel_cpu_ms"));
            row(name("longest stall after Cancel"),
                std::max(get(c, "stall_after_cancel_ms"), get(c, "stall_end_ms")), "ms", "<= 100 ms", 100,
                std::max(get(c, "stall_after_cancel_cpu_ms"), get(c, "stall_end_cpu_ms")));
        }
    }

    QTemporaryDir pageDir;
    const QString pagePath = pageDir.filePath(QStringLiteral("large.html"));
    std::vector<Values> pageRounds;
    for (int i = 0; i < rounds; ++i) {
        // Written afresh each round: the save changes it and keeps a backup.
        QFile::remove(pagePath + QLatin1Char('~'));
        if (!writeLargePage(pagePath, 50))
            return 1;
        pageRounds.push_back(runChild({QStringLiteral("child-page"), pagePath}));
    }
    const Values p = best(pageRounds);
    const double pageMiB = get(p, "page_mib");
    row("50 MiB page: Open page, call to return", get(p, "open_ms"), "ms", "informative", 0);
    row("50 MiB page: Open page, longest stall", get(p, "open_stall_ms"), "ms", "<= 100 ms", 100,
        get(p, "open_stall_cpu_ms"));
    row("50 MiB page: save (diff confirmed at once), longest stall", get(p, "save_stall_ms"), "ms", "<= 100 ms", 100,
        get(p, "save_stall_cpu_ms"));
    row("50 MiB page: save, call to return", get(p, "save_ms"), "ms", "informative", 0);
    row("50 MiB page: memory before opening", get(p, "before_rss_mib"), "MiB", "informative", 0);
    row("50 MiB page: peak memory after opening", get(p, "open_peak_mib"), "MiB", "informative", 0);
    row("50 MiB page: peak memory after saving", get(p, "save_peak_mib"), "MiB", "<= before + 6 x the page",
        get(p, "before_rss_mib") + 6 * pageMiB);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (mode == QLatin1String("child-site") && argc > 3)
        return childSite(argc, argv, QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]));
    if (mode == QLatin1String("write-site") && argc > 3)
        return writeSite(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3])) ? 0 : 1;
    if (mode == QLatin1String("child-page") && argc > 2)
        return childPage(argc, argv, QString::fromLocal8Bit(argv[2]));
    return table(argc, argv);
}
