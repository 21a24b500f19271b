#include "resultfaces.h"

#include <QTextLayout>
#include <QThread>
#include <QtTest>

#include <vector>

// The result list's faces and the run measure the search preview and the
// folder check share.
class TestResultFaces : public QObject
{
    Q_OBJECT

private slots:
    void measuresWholeRunsOnAnyThread_data();
    void measuresWholeRunsOnAnyThread();
    void controlsAreShownAsSpaces();
};

namespace {

// A run laid out on one line by the layout engine, shaped as a whole.
double layoutWidth(const QString &text, int pixels)
{
    QTextLayout layout(text, velloran::ResultFace(pixels));
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1e7);
    layout.endLayout();
    return line.horizontalAdvance();
}

} // namespace

void TestResultFaces::measuresWholeRunsOnAnyThread_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pixels");
    // Kerned pairs: a run of them measures less than its characters added up.
    QTest::newRow("kerned title") << QStringLiteral("AVAWAY To Yo").repeated(4) << velloran::kResultTitlePx;
    QTest::newRow("description") << QStringLiteral("Balls and tees for golf, office affluent flow") << velloran::kResultTextPx;
    QTest::newRow("accents") << QStringLiteral("Cafe\u0301 cre\u0300me bru\u0302le\u0301e") << velloran::kResultTitlePx;
}

void TestResultFaces::measuresWholeRunsOnAnyThread()
{
    QFETCH(QString, text);
    QFETCH(int, pixels);
    const std::string run = text.toStdString();
    const double here = velloran::MeasureInResultFace(pixels)(run);
    QVERIFY2(qAbs(here - layoutWidth(text, pixels)) < 0.01, qPrintable(QString::number(here)));

    // Made and used on a worker, as the folder check does, several times over
    // while this thread measures too: the same widths.
    std::vector<double> there(4, -1);
    QThread *worker = QThread::create([&] {
        const velloran::MeasureRun measure = velloran::MeasureInResultFace(pixels);
        for (double &width : there)
            width = measure(run);
    });
    worker->start();
    const velloran::MeasureRun measure = velloran::MeasureInResultFace(pixels);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(measure(run), here);
    QVERIFY(worker->wait(30000));
    delete worker;
    for (double width : there)
        QCOMPARE(width, here);
}

void TestResultFaces::controlsAreShownAsSpaces()
{
    QCOMPARE(velloran::ResultShownText("a\nb\tc\r\nd\x7f" "e"), QStringLiteral("a b c  d e"));
    // A control measures as the space it is shown as.
    const velloran::MeasureRun measure = velloran::MeasureInResultFace(velloran::kResultTextPx);
    QCOMPARE(measure("golf\ntees"), measure("golf tees"));
}

QTEST_MAIN(TestResultFaces)
#include "tst_resultfaces.moc"
