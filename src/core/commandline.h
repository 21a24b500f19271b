#pragma once

// The program's own command-line options, decided before any Qt object
// exists so that they answer with no display at all. Kept free of Qt so the
// decision can be tested on its own.

#include <cstring>

namespace velloran {

enum class CommandLineRequest { Run, Help, Version };

namespace detail {

// Qt's options that take the next argument as their value: that value is
// Qt's, even when it reads like one of ours ("-qwindowtitle --help").
inline bool IsQtOptionWithValue(const char *arg)
{
    static const char *const names[] = {
        "platform", "platformpluginpath", "platformtheme", "plugin",
        "qwindowgeometry", "geometry", "qwindowtitle", "title",
        "qwindowicon", "icon", "display", "name", "session",
        "style", "stylesheet",
    };
    // Qt reads "--platform" as "-platform".
    if (arg[0] != '-')
        return false;
    const char *name = arg + (arg[1] == '-' ? 2 : 1);
    for (const char *known : names) {
        if (std::strcmp(name, known) == 0)
            return true;
    }
    return false;
}

} // namespace detail

// The first of --help and --version wins, as with most programs; everything
// after "--" and every other argument is left alone.
inline CommandLineRequest ReadCommandLine(int argc, const char *const argv[])
{
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (std::strcmp(arg, "--") == 0)
            break;
        if (std::strcmp(arg, "--help") == 0)
            return CommandLineRequest::Help;
        if (std::strcmp(arg, "--version") == 0)
            return CommandLineRequest::Version;
        if (detail::IsQtOptionWithValue(arg))
            ++i;
    }
    return CommandLineRequest::Run;
}

// The page or folder to open at start: the first argument that is no
// option and no Qt option's value, or the first after "--"; null when there
// is none. Later ones are left alone.
inline const char *PathOnCommandLine(int argc, const char *const argv[])
{
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (std::strcmp(arg, "--") == 0)
            return i + 1 < argc ? argv[i + 1] : nullptr;
        if (arg[0] != '-' && arg[0] != '\0')
            return arg;
        if (detail::IsQtOptionWithValue(arg))
            ++i;
    }
    return nullptr;
}

inline const char *UsageText()
{
    return "Usage: velloran [--help | --version] [Qt options] [PAGE | FOLDER]\n"
           "\n"
           "A wizard that writes the META tags of a web page, one tag at a time,\n"
           "with a ready-to-paste block of META lines that follows every keystroke.\n"
           "\n"
           "  PAGE       open this HTML file once the main window shows, as\n"
           "             \"Open page...\" does\n"
           "  FOLDER     check every page under this folder, as \"Check folder...\" does\n"
           "  --help     show this help and exit\n"
           "  --version  show the version and exit\n"
           "\n"
           "Qt's standard options (such as -platform, -style or -reverse) are\n"
           "accepted; a path that starts with - follows --. Any other argument\n"
           "is ignored.\n";
}

} // namespace velloran
