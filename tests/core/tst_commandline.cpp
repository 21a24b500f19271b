/*
 * Checks how command-line arguments are read, first in process and then through the built program.
 * Table rows hold argument lists, which Argv turns into an argc/argv pair for ReadCommandLine and
 * PathOnCommandLine. The last test starts the binary in an environment without a display and
 * compares its exit code, output and error text, so that a row expecting Run in process has a
 * visible counterpart there: a failed attempt to open a window.
 */
#include "commandline.h"
#include "version.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <vector>

// Lets the enum travel in a QVariant, which addColumn and QFETCH need for the "request" column.
Q_DECLARE_METATYPE(velloran::CommandLineRequest)

// The program's name and the arguments, as main() receives them.
class Argv
{
public:
    // The pointers refer to bytes owned by m_storage, so they are collected once all strings are
    // stored and hold only while this object lives. Arguments go through the local 8-bit encoding,
    // which pathToOpen() reverses.
    explicit Argv(const QStringList &arguments)
    {
        m_storage.push_back(QByteArrayLiteral("velloran"));
        for (const QString &argument : arguments)
            m_storage.push_back(argument.toLocal8Bit());
        for (const QByteArray &argument : m_storage)
            m_pointers.push_back(argument.constData());
        // Ends the array with a null pointer, as argv[argc] is in main(). count() leaves it out:
        // for {"--version"} it returns 2 while m_pointers holds 3 entries.
        m_pointers.push_back(nullptr);
    }
    int count() const { return int(m_storage.size()); }
    const char *const *data() const { return m_pointers.data(); }

private:
    std::vector<QByteArray> m_storage;
    std::vector<const char *> m_pointers;
};

// Qt Test calls each slot ending in _data first, then runs the slot of the same name once for
// every row.
class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void decision_data();
    void decision();
    void answersWithoutDisplay_data();
    void answersWithoutDisplay();
    void pathToOpen_data();
    void pathToOpen();
};

void TestCommandLine::decision_data()
{
    using R = velloran::CommandLineRequest;
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<R>("request");

    QTest::newRow("none") << QStringList{} << R::Run;
    QTest::newRow("version") << QStringList{"--version"} << R::Version;
    QTest::newRow("help") << QStringList{"--help"} << R::Help;
    QTest::newRow("help first") << QStringList{"--help", "--version"} << R::Help;
    QTest::newRow("version first") << QStringList{"--version", "--help"} << R::Version;
    QTest::newRow("after other arguments") << QStringList{"page.html", "--version"} << R::Version;

    // Qt's options and their values pass through untouched.
    QTest::newRow("after -platform name") << QStringList{"-platform", "offscreen", "--help"} << R::Help;
    // -qwindowtitle consumes the argument after it, so --help is a window title here and not a
    // request.
    QTest::newRow("value of -qwindowtitle") << QStringList{"-qwindowtitle", "--help"} << R::Run;
    QTest::newRow("value of --style") << QStringList{"--style", "--version"} << R::Run;
    QTest::newRow("-style=name takes no next argument") << QStringList{"-style=fusion", "--version"} << R::Version;
    QTest::newRow("after the flag -reverse") << QStringList{"-reverse", "--version"} << R::Version;
    // An option that wants a value has only the terminating null pointer after it, so the reader
    // has to stop at the count.
    QTest::newRow("-platform last") << QStringList{"-platform"} << R::Run;

    QTest::newRow("after --") << QStringList{"--", "--version"} << R::Run;
    QTest::newRow("single dash") << QStringList{"-version", "-help"} << R::Run;
    QTest::newRow("short forms") << QStringList{"-h", "-v"} << R::Run;
    QTest::newRow("with a value") << QStringList{"--help=all", "--version=1"} << R::Run;
    QTest::newRow("longer name") << QStringList{"--versions", "--helpful"} << R::Run;
    QTest::newRow("empty argument") << QStringList{""} << R::Run;
}

void TestCommandLine::decision()
{
    QFETCH(QStringList, arguments);
    QFETCH(velloran::CommandLineRequest, request);
    const Argv argv(arguments);
    QCOMPARE(velloran::ReadCommandLine(argv.count(), argv.data()), request);
}

void TestCommandLine::pathToOpen_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("path"); // null for none
    QTest::newRow("none") << QStringList{} << QString();
    QTest::newRow("a page") << QStringList{"site/index.html"} << QStringLiteral("site/index.html");
    QTest::newRow("the first of two") << QStringList{"a.html", "b.html"} << QStringLiteral("a.html");
    QTest::newRow("after a Qt option's value") << QStringList{"-platform", "offscreen", "site"}
                                                << QStringLiteral("site");
    QTest::newRow("a Qt option's value is none") << QStringList{"-style", "fusion"} << QString();
    QTest::newRow("after a flag") << QStringList{"-reverse", "site"} << QStringLiteral("site");
    QTest::newRow("options are none") << QStringList{"--help=all", "-x"} << QString();
    QTest::newRow("a dash name after --") << QStringList{"--", "-page.html"} << QStringLiteral("-page.html");
    QTest::newRow("-- last") << QStringList{"--"} << QString();
    // An empty argument cannot name a page, so the search goes on to "site".
    QTest::newRow("empty argument") << QStringList{"", "site"} << QStringLiteral("site");
}

void TestCommandLine::pathToOpen()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, path);
    const Argv argv(arguments);
    const char *found = velloran::PathOnCommandLine(argv.count(), argv.data());
    // A null pointer means that no path was given and becomes the null QString used in the table.
    QCOMPARE(found ? QString::fromLocal8Bit(found) : QString(), path);
}

// The real program, with no display to open: an answer must come before any
// attempt at one, and an argument that is not ours must not be answered.
void TestCommandLine::answersWithoutDisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("errorStart");

    const QString version = QStringLiteral("Velloran %1\n").arg(QLatin1String(velloran::kVersion));
    const QString usage = QString::fromLatin1(velloran::UsageText());
    const QString noWindow = QStringLiteral("velloran: cannot open a window");
    QTest::newRow("version") << QStringList{"--version"} << 0 << version << QString();
    QTest::newRow("help") << QStringList{"--help"} << 0 << usage << QString();
    QTest::newRow("after a Qt option") << QStringList{"-platform", "offscreen", "--version"} << 0 << version << QString();
    QTest::newRow("first of the two") << QStringList{"--help", "--version"} << 0 << usage << QString();
    // The same arguments give Run in decision_data(), so the program goes on to its window and
    // must exit with 1.
    QTest::newRow("after --") << QStringList{"--", "--version"} << 1 << QString() << noWindow;
    QTest::newRow("a Qt option's value") << QStringList{"-qwindowtitle", "--help"} << 1 << QString() << noWindow;
}

void TestCommandLine::answersWithoutDisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    QFETCH(QString, errorStart);
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Both variables go, or a display inherited from the developer's session could let the window
    // open.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // Replaces any inherited platform choice with one that needs an X display. The "-platform
    // offscreen" row overrides it on the command line.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("HOME"), home.path());
    // An inherited XDG_CONFIG_HOME would send settings outside the temporary home. This directory
    // is not created here, so its appearance would show that the program wrote something.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(VELLORAN_BINARY), arguments);
    // Returns false on a timeout of 20 seconds and also when the program could not be started.
    QVERIFY(program.waitForFinished(20000));
    // Comes before the exit code, which means nothing after a crash.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    const QString error = QString::fromLocal8Bit(program.readAllStandardError());
    QCOMPARE(program.exitCode(), exitCode);
    QCOMPARE(QString::fromLocal8Bit(program.readAllStandardOutput()), output);
    // An empty errorStart demands silence. It needs its own branch because every string starts
    // with the empty string.
    if (errorStart.isEmpty())
        QCOMPARE(error, QString());
    else
        QVERIFY2(error.startsWith(errorStart), qPrintable(error));
    QVERIFY(QDir(home.path()).isEmpty());
}

// No application object is created. waitForFinished() blocks without an event loop, so the process
// test does not need one.
QTEST_APPLESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
