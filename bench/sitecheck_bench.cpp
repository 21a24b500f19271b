// The site check against its floor: reading the same files and parsing each
// with gumbo alone, measured in the same run on 10,000 generated pages of
// about 20 KB. Medians of alternating rounds, so that load changes hit all
// three alike; printed as rows of the benchmark table, never a pass/fail test.
// Processor time is judged, wall time shown beside it.
//
// Before it, a table of hard pages: markup nested many thousands deep,
// heads of thousands of names, a site whose pages all share one title, a
// page of 250 MB; each checked by velloran-check in a process of its own,
// with its time and peak memory.
//
//   velloran_sitecheck_bench [PAGES [ROUNDS]]
//   velloran_sitecheck_bench hard       the hard pages alone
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

// Taken by value, so that sorting leaves the caller's series in the order it was measured. An even
// count averages the two middle values: 4, 1, 3, 2 gives 2.5. An empty series gives 0 instead of
// reading outside the vector.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The steady clock never jumps when the system time is set, so a difference is a true duration.
double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// User and system time together, since reading files is mostly spent in the kernel and parsing in
// the process. The two fields of each time are seconds and microseconds: 1 s and 250,000 us give
// 1250 ms.
double cpuMs(const rusage &usage)
{
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0
           + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

// Covers the threads of this process but not its children, so the runs of velloran-check don't
// leak into the in-process figures. The value counts from the start of the process; callers take
// the difference of two readings.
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
    // Filled by position where a run ends, wall time first, and picked by member pointer when the
    // table is printed; swapping the two fields would swap the figures without an error.
    double wallMs = 0;
    double cpuMs = 0;
};

// A page as a small site's generator writes one: a head of the usual tags,
// then navigation, articles with links and lists, and a footer, in UTF-8
// with some text outside ASCII. Titles repeat now and then, as they do.
std::string generatedPage(int n)
{
    // The text depends on `n` alone, so the same number gives the same page in every run of the
    // benchmark.
    std::string page;
    page.reserve(21 * 1024);
    page += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    page += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    // With 10,000 pages, numbers 9973 to 9999 wrap round to 0 to 26, so 27 titles occur twice. The
    // description and the canonical link use `n` itself and stay distinct.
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
    // The 600 bytes held back leave room for the last article, which may start just below the
    // limit, and for the footer, so the page ends close to 20 KB and inside the space reserved
    // above.
    while (page.size() < 20 * 1024 - 600) {
        // The literal is split after the degree sign because a C straight behind \xB0 would be
        // read as one more hex digit of the escape.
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
    // fwrite may only have filled the buffer, and a full disk can then show first in fclose, so
    // both results count. The close comes first in the return so that it also happens after a
    // short write.
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// The reading half of the floor: one allocation of the file's size, then reads straight into it. A
// file that can't be opened gives an empty string, the same as an empty file.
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
    // A read may deliver less than was asked for, so it goes on from `got`. End of file (0) and an
    // error (-1) both stop it, and the resize below drops the part that was never filled.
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

// The program on the folder, its output thrown away (or written to `output`).
Timing runProgram(const std::string &folder, int &status, long *peakKiB = nullptr, const char *format = nullptr,
                  const std::string &output = "/dev/null")
{
    // Started before the fork, so wall time includes creating the process, loading the program and
    // its exit, which the in-process figure doesn't have.
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        // Truncated on each run, so that the size measured afterwards is this run's output alone.
        const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(out, 1);
        ::dup2(null, 2);
        // A null `format` must leave the argument out altogether, as a null pointer would end
        // execl's list before the folder. execl returns only when it fails; the child then leaves
        // with 127, through _exit so that it doesn't flush its copy of the parent's unprinted
        // output a second time.
        if (format)
            ::execl(VELLORAN_CHECK_BINARY, "velloran-check", format, folder.c_str(), static_cast<char *>(nullptr));
        else
            ::execl(VELLORAN_CHECK_BINARY, "velloran-check", folder.c_str(), static_cast<char *>(nullptr));
        ::_exit(127);
    }
    int wstatus = 0;
    // wait4 reports the usage of this one child, where RUSAGE_CHILDREN would add up the children
    // of all earlier rounds.
    rusage usage{};
    ::wait4(child, &wstatus, 0, &usage);
    // A child ended by a signal has no exit code; -1 can't be mistaken for one, as those run from
    // 0 to 255.
    status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    // The child's own peak: this process is kept small while these run,
    // as a forked child's figure starts from its parent's.
    if (peakKiB)
        *peakKiB = usage.ru_maxrss;
    return {msSince(start), cpuMs(usage)};
}

// Reserves the exact length first, so that no growth steps add to this process's own memory.
// 13,000 times "<div>" is 65,000 bytes, the 64 KB of the table.
std::string repeated(const std::string &unit, std::size_t times)
{
    std::string out;
    out.reserve(unit.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        out += unit;
    return out;
}

// Writes `names` meta tags and repeats the whole series `times` times, so a duplicate stands a
// full series away from its first occurrence, never next to it. 16,000 names twice make 32,000
// tags.
std::string manyNames(std::size_t names, int times)
{
    std::string page = "<!DOCTYPE html><html><head><meta charset=utf-8><title>Many names</title>\n";
    for (int round = 0; round < times; ++round) {
        for (std::size_t i = 0; i < names; ++i) {
            // Even numbers become og: properties and odd ones twitter: names: og:n0, twitter:n1,
            // og:n2. The number is part of the name, so no two names within a series are alike.
            page += i % 2 ? "<meta name=\"twitter:n" : "<meta property=\"og:n";
            page += std::to_string(i) + "\" content=\"value " + std::to_string(i) + "\">\n";
        }
    }
    return page + "</head><body><p>x</p></body></html>\n";
}

// Each hard page checked once by the program: these take seconds, not
// milliseconds, and their figures are orders of magnitude, so one run each.
int hardPages(const std::string &folder)
{
    struct Case
    {
        const char *what;
        // Gets a path without an extension and makes either one file at that path plus ".html" or
        // a folder at the path itself. False means that making it failed and ends the table.
        std::function<bool(const std::string &path)> write;
        const char *format;
    };
    // Made when written, so that this process stays small.
    const auto page = [](std::function<std::string()> bytes) {
        // The function is captured by copy, as the writer returned here is called long after the
        // parameter is gone.
        return [bytes](const std::string &path) { return writeFile(path + ".html", bytes()); };
    };
    const std::size_t sharedPages = 100000;
    const std::vector<Case> cases{
        {"64 KB of nested <div>, no body tag", page([] { return "<!DOCTYPE html><title>Deep</title>" + repeated("<div>", 13000); }),
         nullptr},
        {"64 KB nested in a head <template>",
         page([] { return "<!DOCTYPE html><head><title>Deep</title><template>" + repeated("<div>", 13000); }), nullptr},
        {"500 KB: 100,000 nested <div>, no body tag",
         page([] { return "<!DOCTYPE html><title>Deep</title>" + repeated("<div>", 100000); }), nullptr},
        {"500 KB nested in a head <template> (cut short)",
         page([] { return "<!DOCTYPE html><head><title>Deep</title><template>" + repeated("<div>", 100000); }), nullptr},
        {"16,000 distinct og:/twitter: names", page([] { return manyNames(16000, 1); }), nullptr},
        {"16,000 names, each twice", page([] { return manyNames(16000, 2); }), nullptr},
        {"100,000 distinct og:/twitter: names", page([] { return manyNames(100000, 1); }), nullptr},
        {"100,000 pages sharing one title, JSON",
         [&](const std::string &path) {
             if (::mkdir(path.c_str(), 0700) != 0)
                 return false;
             for (std::size_t i = 0; i < sharedPages; ++i) {
                 // A new folder begins at each multiple of 1000, before its first page is written:
                 // page 2500 goes to d2, and 100,000 pages fill d0 to d99.
                 if (i % 1000 == 0 && ::mkdir((path + "/d" + std::to_string(i / 1000)).c_str(), 0700) != 0)
                     return false;
                 if (!writeFile(path + "/d" + std::to_string(i / 1000) + "/page" + std::to_string(i) + ".html",
                                "<!DOCTYPE html><title>One title for all</title><meta name=description "
                                "content=\"Page "
                                    + std::to_string(i) + "\">"))
                     return false;
             }
             return true;
         },
         "--format=json"},
        {"a 250 MB page, a head of 200 bytes",
         [](const std::string &path) {
             FILE *f = std::fopen((path + ".html").c_str(), "wb");
             if (!f)
                 return false;
             std::fputs("<!DOCTYPE html><html><head><meta charset=utf-8><title>Large</title>"
                        "<meta name=description content=\"A page of 250 MB.\"></head><body>\n",
                        f);
             // One block of 1000 lines is 45,000 bytes and is written 5,556 times, so the page
             // reaches 250 MB on disk while this process holds only the block.
             const std::string block = repeated("<p>Text of a long page, line after line.</p>\n", 1000);
             for (std::size_t written = 0; written < 250u * 1000 * 1000; written += block.size())
                 std::fwrite(block.data(), 1, block.size(), f);
             return std::fclose(f) == 0;
         },
         nullptr},
    };
    std::printf("| hard page | wall time | processor time | peak memory | output | exit |\n");
    std::printf("| --- | --- | --- | --- | --- | --- |\n");
    int n = 0;
    for (const Case &c : cases) {
        const std::string path = folder + "/hard" + std::to_string(n++);
        if (!c.write(path)) {
            std::perror(path.c_str());
            return 1;
        }
        struct stat st
        { };
        // The writers don't tell whether they made a file or a folder, so the disk is asked; the
        // answer picks the path to check and, below, the way to remove it.
        const bool isFile = ::stat((path + ".html").c_str(), &st) == 0;
        const std::string target = isFile ? path + ".html" : path;
        // Kept beside the case and not inside it, so that a folder being checked doesn't contain
        // the program's own output.
        const std::string output = folder + "/output";
        int status = 0;
        long peak = 0;
        const Timing t = runProgram(target, status, &peak, c.format, output);
        struct stat out
        { };
        ::stat(output.c_str(), &out);
        // The exit code is shown and not judged: a program that crashed appears as -1 in its row
        // and the next case still runs. ru_maxrss is in KiB on Linux, hence the 1024.
        std::printf("| %s | %.2f s | %.2f s | %.1f MB | %.1f MB | %d |\n", c.what, t.wallMs / 1000, t.cpuMs / 1000,
                    peak / 1024.0, out.st_size / 1e6, status);
        // A case can take seconds, so each row is pushed out as soon as it is known, also when the
        // output goes to a pipe.
        std::fflush(stdout);
        ::unlink(output.c_str());
        // Removed before the next case is made, so the disk holds one case at a time and the
        // temporary folder is empty again at the end, as rmdir needs.
        if (isFile)
            ::unlink(target.c_str());
        else
            std::system(("rm -rf '" + target + "'").c_str());
    }
    return 0;
}

// rmdir removes only empty folders, hence the order: files, then folders from last made to first,
// then the root. The order of `files` doesn't matter, so a sorted list will do.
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
    const bool hardOnly = argc > 1 && std::strcmp(argv[1], "hard") == 0;
    // Text that isn't a number reads as 0 and is raised to 1, so at least one page is made and one
    // round measured.
    const int pages = argc > 1 && !hardOnly ? std::max(1, std::atoi(argv[1])) : 10000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    // mkdtemp overwrites the six X in place, so it needs the string's own writable buffer, and
    // `folder` then holds the real name.
    std::string folder = (std::getenv("TMPDIR") ? std::string(std::getenv("TMPDIR")) : std::string("/tmp"))
                         + "/velloran-sitecheck-XXXXXX";
    if (!::mkdtemp(&folder[0])) {
        std::perror("mkdtemp");
        return 1;
    }
    // First, while this process is small.
    if (hardOnly || argc <= 1) {
        const int hard = hardPages(folder);
        if (hard != 0 || hardOnly) {
            ::rmdir(folder.c_str());
            return hard;
        }
        // An empty line keeps the two tables apart.
        std::printf("\n");
    }
    std::vector<std::string> files, dirs;
    std::size_t bytes = 0;
    for (int i = 0; i < pages; ++i) {
        // A hundred pages to a folder: page 250 is s2/p250.html. The numbers only go up, so the
        // last folder in `dirs` is the right one for the page being written.
        if (i % 100 == 0) {
            dirs.push_back(folder + "/s" + std::to_string(i / 100));
            ::mkdir(dirs.back().c_str(), 0700);
        }
        const std::string page = generatedPage(i);
        bytes += page.size();
        files.push_back(dirs.back() + "/p" + std::to_string(i) + ".html");
        if (!writeFile(files.back(), page)) {
            std::perror(files.back().c_str());
            // Takes away what was made so far, including the file that failed, whose name is
            // already in the list.
            removeTree(folder, files, dirs);
            return 1;
        }
    }
    std::sort(files.begin(), files.end());

    // Gives the parse a result that is used: it grows with each file and round, and a total of 0
    // makes the program fail at the end.
    std::size_t nodes = 0;
    const auto gumboAlone = [&] {
        const auto start = std::chrono::steady_clock::now();
        const double cpu = ownCpuMs();
        for (const std::string &file : files) {
            const std::string text = readFile(file);
            // As the reader parses: no error list.
            GumboOptions options = kGumboDefaultOptions;
            options.max_errors = 0;
            // Gumbo's tree points into the source text, so `text` has to outlive `output`; both
            // are gone before the next file is read.
            GumboOutput *output = gumbo_parse_with_options(&options, text.data(), text.size());
            nodes += output->root->v.element.children.length;
            gumbo_destroy_output(&options, output);
        }
        return Timing{msSince(start), ownCpuMs() - cpu};
    };
    std::size_t findings = 0, checked = 0;
    const auto core = [&] {
        const auto start = std::chrono::steady_clock::now();
        const double cpu = ownCpuMs();
        // The whole check in this process, without start-up and printing. Both counts are assigned
        // and not added, so after several rounds they still describe one pass over the site.
        const velloran::TSiteCheck site = velloran::CheckSite({folder}, {});
        checked = site.pages.size();
        findings = site.count(velloran::AdviceLevel::Warning) + site.count(velloran::AdviceLevel::Note);
        return Timing{msSince(start), ownCpuMs() - cpu};
    };
    // Overwritten by each run; after the rounds it holds the status of the last one.
    int status = 0;

    // One round unmeasured: the files in the page cache, the program's pages mapped.
    gumboAlone();
    core();
    runProgram(folder, status);
    // In order: reading with gumbo alone, which is the reference of every row, the check in this
    // process, and the program.
    std::vector<Timing> a, b, c;
    for (int round = 0; round < rounds; ++round) {
        a.push_back(gumboAlone());
        b.push_back(core());
        c.push_back(runProgram(folder, status));
    }
    // Before the test below, so that its early return leaves no pages behind.
    removeTree(folder, files, dirs);
    // A ratio means something only if both sides handled the same files. 0 and 1 are accepted as
    // endings of a finished check; 127 from a failed start and -1 from a signal are not.
    if (checked != files.size() || (status != 0 && status != 1)) {
        std::fprintf(stderr, "the check read %zu of %zu pages; velloran-check ended with %d\n", checked, files.size(),
                     status);
        return 1;
    }

    // The member pointer lets one function serve wall and processor time, over a copy of just that
    // field.
    const auto medianOf = [](const std::vector<Timing> &timings, double Timing::*field) {
        std::vector<double> values;
        for (const Timing &t : timings)
            values.push_back(t.*field);
        return median(values);
    };
    std::printf("%d pages, %.1f MB, %zu findings, %d rounds\n", pages, bytes / 1e6, findings, rounds);
    std::printf("| figure | Velloran | reference | ratio | goal | met |\n");
    std::printf("| --- | --- | --- | --- | --- | --- |\n");
    // Compares one series with the reference over the same field. With a reference of 100 ms, 140
    // ms prints 1.40 and "yes", 160 ms prints 1.60 and "no". An unjudged row prints its ratio with
    // a dash in place of the verdict.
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
    // A missed goal doesn't change the exit code; only a reference that parsed nothing does.
    return nodes > 0 ? 0 : 1;
}
