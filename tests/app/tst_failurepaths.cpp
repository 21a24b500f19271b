/*
 * Runs the built program as a child process in surroundings where no window can open, one set per
 * data row, and checks how it ends. Each row chooses a Qt platform and the two display variables;
 * the test puts them into a copy of its own environment, starts the binary and reads exit status,
 * exit code and standard error. The test itself needs no display, as it creates no application
 * object.
 */
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TestFailurePaths : public QObject
{
    Q_OBJECT

private slots:
    void noDisplayEndsCleanly_data();
    void noDisplayEndsCleanly();
};

void TestFailurePaths::noDisplayEndsCleanly_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("waylandDisplay");
    QTest::newRow("no DISPLAY") << "xcb" << "" << "";
    QTest::newRow("display not running") << "xcb" << ":97" << "";
    QTest::newRow("unknown platform") << "no-such-platform" << "" << "";
    QTest::newRow("no compositor") << "wayland" << "" << "velloran-nowhere-0";
    QTest::newRow("no compositor, no X either") << "wayland;xcb" << "" << "velloran-nowhere-0";
}

void TestFailurePaths::noDisplayEndsCleanly()
{
    QFETCH(QString, platform);
    QFETCH(QString, display);
    QFETCH(QString, waylandDisplay);
    QTemporaryDir config;
    // Where a compositor's socket would be, so that the connection fails for
    // want of a compositor alone.
    QTemporaryDir runtime;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    if (!display.isEmpty())
        env.insert(QStringLiteral("DISPLAY"), display);
    if (!waylandDisplay.isEmpty())
        env.insert(QStringLiteral("WAYLAND_DISPLAY"), waylandDisplay);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(VELLORAN_BINARY), {});
    // False after 20 seconds, and also when the binary could not be started, so the checks below
    // speak of a process that really ended.
    QVERIFY(program.waitForFinished(20000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit); // no abort, no core dump
    QCOMPARE(program.exitCode(), 1);
    const QStringList lines = QString::fromLocal8Bit(program.readAllStandardError()).split('\n', Qt::SkipEmptyParts);
    QVERIFY2(lines.size() == 1, qPrintable(lines.join(QLatin1Char('\n'))));
    QVERIFY2(lines[0].startsWith(QStringLiteral("velloran: cannot open a window")), qPrintable(lines[0]));
    // The message must name the Wayland display that was asked for, also in the row where xcb is
    // tried after it.
    if (!waylandDisplay.isEmpty())
        QVERIFY2(lines[0].contains(waylandDisplay), qPrintable(lines[0]));
    QVERIFY(QDir(config.path()).isEmpty());
}

QTEST_APPLESS_MAIN(TestFailurePaths)
#include "tst_failurepaths.moc"
