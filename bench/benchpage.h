/*
 * Builds a page in memory from a fixed head and one repeated paragraph until it reaches the size
 * asked for, then writes it to the path in one go and tells the caller whether every byte was
 * accepted.
 */
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// A page as the benchmarks open it: a head as the wizard and the companion
// write it, then paragraphs of ordinary markup to about `bytes`.
inline bool WriteGolfPage(const QString &path, qsizetype bytes)
{
    QByteArray page = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                      "<title>Golf balls and tees</title>\n"
                      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                      "<link rel=\"canonical\" href=\"https://example.org/golf\">\n"
                      "<META name=\"keywords\" content=\"sports, football, golf, tennis\">\n"
                      "<META name=\"description\" content=\"We sell the highest quality sporting goods\">\n"
                      "<META name=\"language\" content=\"English\">\n"
                      "<META name=\"robots\" content=\"INDEX, FOLLOW\">\n"
                      "<META name=\"revisit-after\" content=\"14 days\">\n"
                      "<META name=\"author\" content=\"Ann Author\">\n"
                      "<meta property=\"og:type\" content=\"website\">\n"
                      "<meta property=\"og:title\" content=\"Golf balls and tees\">\n"
                      "<meta name=\"twitter:card\" content=\"summary_large_image\">\n"
                      "<link rel=\"stylesheet\" href=\"site.css\">\n<script src=\"site.js\"></script>\n"
                      "</head>\n<body>\n";
    const QByteArray paragraph = "<p class=\"item\">Golf balls, <a href=\"/tees\">tees</a> and <em>gloves</em> "
                                 "&amp; bags for every player.</p>\n";
    // The loop passes `bytes` by less than one paragraph and the closing tags follow, so the spare
    // 4096 cover the end and the page grows without being moved.
    page.reserve(bytes + 4096);
    // The head counts towards the size: a `bytes` smaller than the head gives an empty body.
    while (page.size() < bytes)
        page += paragraph;
    page += "</body>\n</html>\n";
    QFile file(path);
    // A failed write returns -1 and a short one a smaller count, so both compare unequal.
    return file.open(QIODevice::WriteOnly) && file.write(page) == page.size();
}
