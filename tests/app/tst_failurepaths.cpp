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
    QTest::newRow("no DISPLAY") << "xcb" << "";
    QTest::newRow("display not running") << "xcb" << ":97";
    QTest::newRow("unknown platform") << "no-such-platform" << "";
}

void TestFailurePaths::noDisplayEndsCleanly()
{
    QFETCH(QString, platform);
    QFETCH(QString, display);
    QTemporaryDir config;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    if (!display.isEmpty())
        env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(VELLORAN_BINARY), {});
    QVERIFY(program.waitForFinished(20000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit); // no abort, no core dump
    QCOMPARE(program.exitCode(), 1);
    const QStringList lines = QString::fromLocal8Bit(program.readAllStandardError()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines[0].startsWith(QStringLiteral("velloran: cannot open a window")), qPrintable(lines[0]));
    QVERIFY(QDir(config.path()).isEmpty());
}

QTEST_APPLESS_MAIN(TestFailurePaths)
#include "tst_failurepaths.moc"
