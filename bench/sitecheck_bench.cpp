// The site check against its floor: reading the same files and parsing each
// with gumbo alone, measured in the same run on 10,000 generated pages of
// about 20 KB. Medians of alternating rounds, so that load changes hit all
// three alike; printed as rows of the benchmark table, never a pass/fail test.
// Processor time is judged, wall time shown beside it.
//
//   velloran_sitecheck_bench [PAGES [ROUNDS]]
#include "sitecheck.h"

#include <gumbo.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double cpuMs(const rusage &usage)
{
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0
           + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

double ownCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return cpuMs(usage);
}

// Wall time and processor time of one measured run: the machines these run
// on are shared, and processor time is what another job's load disturbs least.
struct Timing
{
    double wallMs = 0;
    double cpuMs = 0;
};

// A page as a small site's generator writes one: a head of the usual tags,
// then navigation, articles with links and lists, and a footer, in UTF-8
// with some text outside ASCII. Titles repeat now and then, as they do.
std::string generatedPage(int n)
{
    std::string page;
    page.reserve(21 * 1024);
    page += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    page += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    page += "<title>Page " + std::to_string(n % 9973) + " \xE2\x80\x93 Tea and caf\xC3\xA9 notes</title>\n";
    page += "<meta name=\"description\" content=\"Notes on tea number " + std::to_string(n)
            + ", its leaves, its water and the time it steeps, written for the reader who brews at home.\">\n";
    page += "<meta name=\"keywords\" content=\"tea, leaves, brewing\">\n";
    page += "<link rel=\"canonical\" href=\"https://example.org/p/" + std::to_string(n) + ".html\">\n";
    page += "<meta property=\"og:title\" content=\"Tea " + std::to_string(n) + "\">\n";
    page += "<link rel=\"stylesheet\" href=\"/style.css\">\n<script src=\"/site.js\" defer></script>\n";
    page += "</head>\n<body>\n<nav><ul>";
    for (int i = 0; i < 12; ++i)
        page += "<li><a href=\"/section/" + std::to_string(i) + "/\">Section " + std::to_string(i) + "</a></li>";
    page += "</ul></nav>\n<main>\n";
    int paragraph = 0;
    while (page.size() < 20 * 1024 - 600) {
        page += "<article id=\"a" + std::to_string(paragraph) + "\">\n<h2>On steeping, part "
                + std::to_string(paragraph)
                + "</h2>\n<p>Water just off the boil suits black tea; green tea wants it "
                  "cooler, near 80&nbsp;\xC2\xB0"
                  "C, or its leaves turn bitter. See <a href=\"/notes/"
                + std::to_string((n + paragraph) % 500)
                + ".html\">the notes</a> and <em>taste</em> as you go.</p>\n"
                  "<ul><li>Leaves: <strong>2 g</strong></li><li>Water: 200 ml</li><li>Time: 3 min</li></ul>\n"
                  "<p class=\"aside\">Caf\xC3\xA9s brew stronger &amp; longer; <code>t &lt; 5</code> minutes.</p>\n"
                  "</article>\n";
        ++paragraph;
    }
    page += "</main>\n<footer><p>&copy; 2026 Example tea notes. <a href=\"/about.html\">About</a></p></footer>\n"
            "</body>\n</html>\n";
    return page;
}

bool writeFile(const std::string &path, const std::string &bytes)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

std::string readFile(const std::string &path)
{
    std::string bytes;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return bytes;
    struct stat st
    { };
    if (::fstat(fd, &st) == 0)
        bytes.resize(std::size_t(st.st_size));
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, &bytes[got], bytes.size() - got);
        if (n <= 0)
            break;
        got += std::size_t(n);
    }
    bytes.resize(got);
    ::close(fd);
    return bytes;
}

// The program on the folder, its output thrown away.
Timing runProgram(const std::string &folder, int &status)
{
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execl(VELLORAN_CHECK_BINARY, "velloran-check", folder.c_str(), static_cast<char *>(nullptr));
        ::_exit(127);
    }
    int wstatus = 0;
    rusage usage{};
    ::wait4(child, &wstatus, 0, &usage);
    status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    return {msSince(start), cpuMs(usage)};
}

void removeTree(const std::string &folder, const std::vector<std::string> &files,
                const std::vector<std::string> &dirs)
{
    for (const std::string &file : files)
        ::unlink(file.c_str());
    for (auto it = dirs.rbegin(); it != dirs.rend(); ++it)
        ::rmdir(it->c_str());
    ::rmdir(folder.c_str());
}

} // namespace

int main(int argc, char *argv[])
{
    const int pages = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    std::string folder = (std::getenv("TMPDIR") ? std::string(std::getenv("TMPDIR")) : std::string("/tmp"))
                         + "/velloran-sitecheck-XXXXXX";
    if (!::mkdtemp(&folder[0])) {
        std::perror("mkdtemp");
        return 1;
    }
    std::vector<std::string> files, dirs;
    std::size_t bytes = 0;
    for (int i = 0; i < pages; ++i) {
        if (i % 100 == 0) {
            dirs.push_back(folder + "/s" + std::to_string(i / 100));
            ::mkdir(dirs.back().c_str(), 0700);
        }
        const std::string page = generatedPage(i);
        bytes += page.size();
        files.push_back(dirs.back() + "/p" + std::to_string(i) + ".html");
        if (!writeFile(files.back(), page)) {
            std::perror(files.back().c_str());
            removeTree(folder, files, dirs);
            return 1;
        }
    }
    std::sort(files.begin(), files.end());

    std::size_t nodes = 0;
    const auto gumboAlone = [&] {
        const auto start = std::chrono::steady_clock::now();
        const double cpu = ownCpuMs();
        for (const std::string &file : files) {
            const std::string text = readFile(file);
            GumboOutput *output = gumbo_parse_with_options(&kGumboDefaultOptions, text.data(), text.size());
            nodes += output->root->v.element.children.length;
            gumbo_destroy_output(&kGumboDefaultOptions, output);
        }
        return Timing{msSince(start), ownCpuMs() - cpu};
    };
    std::size_t findings = 0, checked = 0;
    const auto core = [&] {
        const auto start = std::chrono::steady_clock::now();
        const double cpu = ownCpuMs();
        const velloran::TSiteCheck site = velloran::CheckSite({folder}, {});
        checked = site.pages.size();
        findings = site.count(velloran::AdviceLevel::Warning) + site.count(velloran::AdviceLevel::Note);
        return Timing{msSince(start), ownCpuMs() - cpu};
    };
    int status = 0;

    // One round unmeasured: the files in the page cache, the program's pages mapped.
    gumboAlone();
    core();
    runProgram(folder, status);
    std::vector<Timing> a, b, c;
    for (int round = 0; round < rounds; ++round) {
        a.push_back(gumboAlone());
        b.push_back(core());
        c.push_back(runProgram(folder, status));
    }
    removeTree(folder, files, dirs);
    if (checked != files.size() || (status != 0 && status != 1)) {
        std::fprintf(stderr, "the check read %zu of %zu pages; velloran-check ended with %d\n", checked, files.size(),
                     status);
        return 1;
    }

    const auto medianOf = [](const std::vector<Timing> &timings, double Timing::*field) {
        std::vector<double> values;
        for (const Timing &t : timings)
            values.push_back(t.*field);
        return median(values);
    };
    std::printf("%d pages, %.1f MB, %zu findings, %d rounds\n", pages, bytes / 1e6, findings, rounds);
    std::printf("| figure | Velloran | reference | ratio | goal | met |\n");
    std::printf("| --- | --- | --- | --- | --- | --- |\n");
    const auto row = [&](const char *what, const std::vector<Timing> &ours, double Timing::*field, const char *unit,
                         bool judged) {
        const double o = medianOf(ours, field), r = medianOf(a, field);
        std::printf("| %s, %d pages, %s (vs reading + gumbo alone) | %.1f ms | %.1f ms | %.2f | %s | %s |\n", what,
                    pages, unit, o, r, o / r, judged ? "<= 1.5 x" : "informative",
                    !judged        ? "-"
                    : o <= 1.5 * r ? "yes"
                                   : "no");
    };
    row("site check core", b, &Timing::cpuMs, "processor time", true);
    row("velloran-check process", c, &Timing::cpuMs, "processor time", true);
    row("site check core", b, &Timing::wallMs, "wall time", false);
    row("velloran-check process", c, &Timing::wallMs, "wall time", false);
    return nodes > 0 ? 0 : 1;
}
