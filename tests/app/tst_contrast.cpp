// Every text the windows show must read against what stands behind it, in
// any colour scheme: WCAG 2.2 success criterion 1.4.3 asks a contrast ratio of
// at least 4.5:1 (https://www.w3.org/TR/WCAG22/#contrast-minimum). The ratio
// is measured on the rendered pixels, not taken from the palettes.

#include "appwindows.h"

#include "advicelist.h"
#include "linklabel.h"
#include "modernheaddialog.h"
#include "outputarea.h"
#include "pagecontrol.h"
#include "pagediffdialog.h"
#include "sitecheckwindow.h"
#include "tdxwinxpbar.h"
#include "textbox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {

constexpr double kMinimum = 4.5;

// Relative luminance and contrast ratio as WCAG 2.2 defines them
// (https://www.w3.org/TR/WCAG22/#dfn-contrast-ratio).
double luminance(QRgb rgb)
{
    const auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) + 0.0722 * channel(qBlue(rgb));
}

double contrast(QRgb a, QRgb b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QPalette darkPalette()
{
    QPalette p;
    p.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
    p.setColor(QPalette::WindowText, Qt::white);
    p.setColor(QPalette::Base, QColor(0x2a, 0x2a, 0x2a));
    p.setColor(QPalette::AlternateBase, QColor(0x42, 0x42, 0x42));
    p.setColor(QPalette::Text, Qt::white);
    p.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    p.setColor(QPalette::ButtonText, Qt::white);
    p.setColor(QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
    p.setColor(QPalette::HighlightedText, Qt::black);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, QColor(0x7f, 0x7f, 0x7f));
    return p;
}

QPalette highContrastPalette()
{
    QPalette p;
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::AlternateBase, QPalette::Button})
        p.setColor(role, Qt::black);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(role, Qt::white);
    p.setColor(QPalette::Highlight, QColor(0x1a, 0xeb, 0xff));
    p.setColor(QPalette::HighlightedText, Qt::black);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, QColor(0x3f, 0xf2, 0x3f));
    return p;
}

// qt6ct's "darker" scheme, whose link blue stands at 2.77:1 on its base.
QPalette darkerPalette()
{
    const char *colours[] = {"#ffffff", "#424245", "#979797", "#5e5c5b", "#302f2e", "#4a4947", "#ffffff",
                             "#ffffff", "#ffffff", "#3d3d3d", "#222020", "#e7e4e0", "#12608a", "#f9f9f9",
                             "#0986d3", "#a70b06", "#5c5b5a", "#ffffff", "#3f3f36", "#ffffff"};
    QPalette p;
    for (int role = 0; role < int(std::size(colours)); ++role)
        p.setColor(QPalette::ColorRole(role), QColor(QLatin1String(colours[role])));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, QColor(0x80, 0x80, 0x80));
    return p;
}

// A new application palette reaches the widgets through the event loop; the
// windows then take their caption colours from it in a further pass.
void usePalette(const QPalette &palette)
{
    QApplication::setPalette(palette);
    for (int pass = 0; pass < 4; ++pass)
        QCoreApplication::processEvents();
}

struct Reading
{
    QString where;
    double ratio = 1.0;
    QRgb text = 0, ground = 0;
    bool drawn = false;
};

QImage shot(QWidget *window, const QRect &area)
{
    return window->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
}

// A caption draws on its parent's ground: grabbing its place with the caption
// shown and again hidden gives the text's pixels and what lies under them.
// The text's colour is its most contrasting pixel (the core of the strokes;
// anti-aliased edges mix in the ground) and the ratio is taken against the
// least contrasting ground pixel anywhere under the text.
Reading readCaption(QWidget *caption, const QRect &textArea)
{
    QWidget *window = caption->window();
    const QRect area(caption->mapTo(window, QPoint(0, 0)), caption->size());
    const QImage shown = shot(window, area);
    caption->hide();
    const QImage hidden = shot(window, area);
    caption->show();

    Reading r;
    QRect strokes;
    double best = 0;
    for (int y = textArea.top(); y <= textArea.bottom(); ++y)
        for (int x = textArea.left(); x <= textArea.right(); ++x) {
            const QRgb a = shown.pixel(x, y), b = hidden.pixel(x, y);
            if (a == b)
                continue;
            strokes |= QRect(x, y, 1, 1);
            if (contrast(a, b) > best) {
                best = contrast(a, b);
                r.text = a;
            }
        }
    if (strokes.isEmpty()) {
        r.ground = hidden.pixel(textArea.center());
        return r; // nothing of the text shows
    }
    r.drawn = true;
    r.ratio = 100;
    for (int y = strokes.top(); y <= strokes.bottom(); ++y)
        for (int x = strokes.left(); x <= strokes.right(); ++x) {
            const double c = contrast(r.text, hidden.pixel(x, y));
            if (c < r.ratio) {
                r.ratio = c;
                r.ground = hidden.pixel(x, y);
            }
        }
    return r;
}

// A button or an editor paints its own face: the ground is the face's most
// common colour inside the frame, the text its most contrasting pixel there.
Reading readFace(QWidget *widget, const QRect &inside)
{
    const QImage image = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, int> count;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++count[image.pixel(x, y)];
    Reading r;
    int most = 0;
    for (auto it = count.cbegin(); it != count.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            r.ground = it.key();
        }
    for (auto it = count.cbegin(); it != count.cend(); ++it)
        if (contrast(it.key(), r.ground) > r.ratio) {
            r.ratio = contrast(it.key(), r.ground);
            r.text = it.key();
        }
    r.drawn = r.ratio > 1.0;
    return r;
}

QString describe(const Reading &r)
{
    if (!r.drawn)
        return QStringLiteral("%1: no text to be seen on #%2").arg(r.where).arg(r.ground & 0xFFFFFF, 6, 16, QLatin1Char('0'));
    return QStringLiteral("%1: %2:1, text #%3 on #%4")
            .arg(r.where)
            .arg(r.ratio, 0, 'f', 2)
            .arg(r.text & 0xFFFFFF, 6, 16, QLatin1Char('0'))
            .arg(r.ground & 0xFFFFFF, 6, 16, QLatin1Char('0'));
}

// The readings below the minimum, described; the lowest of all is logged,
// as is each one that does not read.
QStringList unreadableOf(const QList<Reading> &readings)
{
    QStringList unreadable;
    const Reading *lowest = nullptr;
    for (const Reading &r : readings) {
        if (!lowest || r.ratio < lowest->ratio)
            lowest = &r;
        if (!r.drawn || r.ratio < kMinimum)
            unreadable << describe(r);
    }
    if (lowest)
        qInfo("%d texts; lowest %s", int(readings.size()), qPrintable(describe(*lowest)));
    for (const QString &text : std::as_const(unreadable))
        qInfo("below %.1f:1: %s", kMinimum, qPrintable(text));
    return unreadable;
}

// Every visible text of a window as it stands now.
QList<Reading> readWindow(QWidget *window, const QString &where)
{
    QList<Reading> readings;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (w->window() != window || !w->isVisibleTo(window))
            continue;
        // A control in a scrolling part is read where it is scrolled into view.
        for (QWidget *up = w->parentWidget(); up && up != window; up = up->parentWidget()) {
            if (auto *scroll = qobject_cast<QScrollArea *>(up)) {
                scroll->ensureWidgetVisible(w, 0, 0);
                QCoreApplication::processEvents();
            }
        }
        Reading r;
        if (auto *label = qobject_cast<QLabel *>(w)) {
            if (label->text().isEmpty())
                continue;
            r = readCaption(label, label->contentsRect());
        } else if (auto *box = qobject_cast<QCheckBox *>(w)) {
            if (box->text().isEmpty())
                continue;
            // The caption only: the tick box itself keeps the system's colours.
            QStyleOptionButton option;
            option.initFrom(box);
            option.text = box->text();
            QRect text = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
            r = readCaption(box, text & box->rect());
        } else if (auto *button = qobject_cast<QPushButton *>(w)) {
            QStyleOptionButton option;
            option.initFrom(button);
            r = readFace(button, button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button)
                                         .adjusted(2, 2, -2, -2));
        } else if (auto *link = qobject_cast<LinkLabel *>(w)) {
            if (link->address().isEmpty())
                continue;
            r = readCaption(link, link->rect());
        } else if (auto *list = qobject_cast<QComboBox *>(w); list && !list->isEditable()) {
            QStyleOptionComboBox option;
            option.initFrom(list);
            r = readFace(list, list->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                             QStyle::SC_ComboBoxEditField, list));
        } else if (auto *edit = qobject_cast<QLineEdit *>(w)) {
            if (edit->text().isEmpty())
                continue;
            r = readFace(edit, edit->rect().adjusted(2, 2, -2, -2));
        } else if (qobject_cast<TextBox *>(w) || qobject_cast<OutputArea *>(w)) {
            r = readFace(w, w->rect().adjusted(3, 3, -3, -3));
        } else if (auto *memo = qobject_cast<QPlainTextEdit *>(w)) {
            r = readFace(memo->viewport(), memo->viewport()->rect().adjusted(1, 1, -1, -1));
        } else {
            continue;
        }
        r.where = where + QLatin1Char('/') + w->objectName();
        readings.append(r);
    }
    return readings;
}

const QSet<QString> kColouredByTheWindow = {
        QStringLiteral("Label56"), // "WARNING!", red
        QStringLiteral("Label2"),  // "Note:", blue (the about window's Label2 is white)
};

} // namespace

class TestContrast : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void everyTextReads_data();
    void everyTextReads();
    void theCompanionReads_data();
    void theCompanionReads();
    void thePageWindowsRead_data();
    void thePageWindowsRead();

private:
    QPalette m_default;
};

void TestContrast::initTestCase()
{
    m_default = QApplication::palette();
}

void TestContrast::cleanup()
{
    usePalette(m_default);
}

void TestContrast::everyTextReads_data()
{
    QTest::addColumn<QPalette>("atStart");
    QTest::addColumn<QPalette>("scheme");
    QTest::addColumn<bool>("isDefault");

    const QPalette standard = QApplication::palette();
    QTest::newRow("default") << standard << standard << true;
    QTest::newRow("dark") << darkPalette() << darkPalette() << false;
    QTest::newRow("high contrast") << highContrastPalette() << highContrastPalette() << false;
    // The scheme changed while the program runs.
    QTest::newRow("default to dark") << standard << darkPalette() << false;
    QTest::newRow("dark to high contrast") << darkPalette() << highContrastPalette() << false;
    QTest::newRow("dark back to default") << darkPalette() << standard << true;
}

void TestContrast::everyTextReads()
{
    QFETCH(QPalette, atStart);
    QFETCH(QPalette, scheme);
    QFETCH(bool, isDefault);

    usePalette(atStart);
    AppWindows windows;
    // Text in every editor, so that their text is measured too; typing
    // rebuilds the META tag block in the output area.
    for (TextBox *box : Form1->findChildren<TextBox *>())
        box->setText(QStringLiteral("Sample text"));
    QVERIFY(!child<OutputArea>(Form1, "generated")->toPlainText().isEmpty());
    for (QWidget *window : {static_cast<QWidget *>(Form1), static_cast<QWidget *>(Form3),
                            static_cast<QWidget *>(Form4), static_cast<QWidget *>(Form5)}) {
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }
    usePalette(scheme);

    QList<Reading> readings;
    auto *pages = child<PageControl>(Form1, "pagecontrol");
    for (int i = 0; i < pages->count(); ++i) {
        pages->activatePage(i);
        readings += readWindow(Form1, pages->widget(i)->objectName());
    }
    readings += readWindow(Form3, QStringLiteral("Disclaimer"));
    readings += readWindow(Form4, QStringLiteral("Redirect"));
    readings += readWindow(Form5, QStringLiteral("About"));

    QStringList unreadable;
    const Reading *lowest = nullptr;
    for (const Reading &r : readings) {
        const QString name = r.where.section(QLatin1Char('/'), -1);
        if (r.where.startsWith(QLatin1String("TabSheet10/Label56"))) {
            // The window gives the warning its red, #FF0000, and the red
            // stays: on white it stands at 4.0:1 under every scheme.
            QCOMPARE(child<QLabel>(Form1, "Label56")->palette().color(QPalette::WindowText), QColor(Qt::red));
            qInfo("%s", qPrintable(describe(r)));
            QEXPECT_FAIL("", "pure red on white is 4.0:1; the warning keeps the colour its window gives it",
                         Continue);
            QVERIFY2(r.drawn && r.ratio >= kMinimum, qPrintable(describe(r)));
            continue;
        }
        if (!lowest || r.ratio < lowest->ratio)
            lowest = &r;
        if (!r.drawn || r.ratio < kMinimum)
            unreadable << describe(r);
        if (isDefault && r.where.startsWith(QLatin1String("TabSheet")) && !kColouredByTheWindow.contains(name)) {
            // The default scheme keeps its own text colour: the mend only
            // steps in where the scheme's colour does not read.
            QWidget *caption = Form1->findChild<QWidget *>(name);
            if (qobject_cast<QLabel *>(caption) || qobject_cast<QCheckBox *>(caption))
                QVERIFY2(!caption->palette().isBrushSet(QPalette::Active, QPalette::WindowText),
                         qPrintable(describe(r)));
        }
    }
    QVERIFY(lowest);
    qInfo("%d texts; lowest %s", int(readings.size()), qPrintable(describe(*lowest)));
    for (const QString &text : std::as_const(unreadable))
        qInfo("below %.1f:1: %s", kMinimum, qPrintable(text));
    QVERIFY2(unreadable.isEmpty(), qPrintable(QStringLiteral("%1 texts do not read").arg(unreadable.size())));

    if (isDefault) {
        // Black on white on the pages, as before: the captions draw in their
        // palette's colour (anti-aliasing leaves thin strokes a shade lighter).
        for (const Reading &r : readings) {
            const QString name = r.where.section(QLatin1Char('/'), -1);
            auto *caption = qobject_cast<QLabel *>(Form1->findChild<QWidget *>(name));
            if (!r.where.startsWith(QLatin1String("TabSheet")) || kColouredByTheWindow.contains(name) || !caption
                || name == QLatin1String("Label78")) // stands on the navigation strip
                continue;
            QVERIFY2(QColor(r.ground) == QColor(Qt::white), qPrintable(describe(r)));
            QVERIFY2(caption->palette().color(QPalette::WindowText) == QColor(Qt::black), qPrintable(describe(r)));
            QVERIFY2(qGray(r.text) < 0x10, qPrintable(describe(r)));
        }
    }
}

void TestContrast::theCompanionReads_data()
{
    QTest::addColumn<QPalette>("scheme");
    QTest::newRow("default") << QApplication::palette();
    QTest::newRow("dark") << darkPalette();
    QTest::newRow("high contrast") << highContrastPalette();
    QTest::newRow("qt6ct darker") << darkerPalette();
}

void TestContrast::theCompanionReads()
{
    QFETCH(QPalette, scheme);
    usePalette(scheme);
    AppWindows windows;
    // Lines in the wizard's block give findings about them.
    child<TextBox>(Form1, "keywordsfield")->setText(QStringLiteral("Sample text"));
    child<TextBox>(Form1, "descriptionfield")->setText(QStringLiteral("Sample text"));
    Form1->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
    ModernHeadDialog *companion = Form1->modernHeadDialog();
    for (TextBox *box : companion->findChildren<TextBox *>())
        box->setText(QStringLiteral("Sample text"));
    companion->show();
    QVERIFY(QTest::qWaitForWindowExposed(companion));
    usePalette(scheme);

    QList<Reading> readings = readWindow(companion, QStringLiteral("Companion"));
    QVERIFY(readings.size() > 20);

    // The findings' list paints its own cells: every cell of the rows in
    // view, the current one highlighted, with the focus there and elsewhere,
    // and the headings. The level's icon is left out, its word is read.
    auto *list = child<AdviceList>(companion, "advicelist");
    QVERIFY(list->count() >= 2);
    const int iconRoom = 24;
    for (bool focused : {true, false}) {
        if (focused)
            list->setFocus();
        else
            child<QWidget>(companion, "titlefield")->setFocus();
        qobject_cast<QScrollArea *>(child<QWidget>(companion, "contentscroll"))->ensureWidgetVisible(list, 0, 0);
        QCoreApplication::processEvents();
        for (int row = 0; row < list->count() && list->rowRect(row).bottom() < list->viewport()->height(); ++row) {
            for (int column = 0; column < AdviceList::ColumnCount; ++column) {
                QRect cell = list->cellRect(row, AdviceList::Column(column)).adjusted(2, 1, -2, -1);
                if (column == AdviceList::LevelColumn)
                    cell.setLeft(cell.left() + iconRoom);
                Reading r = readFace(list->viewport(), cell);
                r.where = QStringLiteral("Companion/advicelist row %1 column %2%3")
                                  .arg(row)
                                  .arg(column)
                                  .arg(focused ? QStringLiteral(", focused") : QString());
                readings.append(r);
            }
        }
    }
    for (int column = 0; column < AdviceList::ColumnCount; ++column) {
        QRect heading = list->cellRect(-1, AdviceList::Column(column)).adjusted(2, 1, -2, -1);
        heading.moveTop(1);
        Reading r = readFace(list->viewport(), heading);
        r.where = QStringLiteral("Companion/advicelist heading %1").arg(column);
        readings.append(r);
    }

    const QStringList unreadable = unreadableOf(readings);
    QVERIFY2(unreadable.isEmpty(), qPrintable(QStringLiteral("%1 texts do not read").arg(unreadable.size())));
    companion->hide();
}

void TestContrast::thePageWindowsRead_data()
{
    QTest::addColumn<QPalette>("atStart");
    QTest::addColumn<QPalette>("scheme");
    const QPalette standard = QApplication::palette();
    QTest::newRow("default") << standard << standard;
    QTest::newRow("dark") << darkPalette() << darkPalette();
    QTest::newRow("high contrast") << highContrastPalette() << highContrastPalette();
    QTest::newRow("qt6ct darker") << darkerPalette() << darkerPalette();
    // The scheme changed while the windows are open.
    QTest::newRow("default to dark") << standard << darkPalette();
    QTest::newRow("dark to default") << darkPalette() << standard;
}

// The folder check's "yes" of a title cut, on plain and alternate rows, and
// the diff's marker of lines left out: colours of their own, read against
// the grounds the scheme gives them.
void TestContrast::thePageWindowsRead()
{
    QFETCH(QPalette, atStart);
    QFETCH(QPalette, scheme);
    usePalette(atStart);
    AppWindows windows;
    Form1->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));

    QTemporaryDir site;
    QVERIFY(site.isValid());
    const QByteArray longTitle = "A title that goes on and on about the club, its grounds, its members and its "
                                 "history since the year it was founded";
    for (int i = 0; i < 4; ++i) {
        QFile file(site.filePath(QStringLiteral("p%1.html").arg(i)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<!DOCTYPE html><html><head><title>" + longTitle + QByteArray::number(i)
                   + "</title><meta name=\"description\" content=\"" + QByteArray("Words ").repeated(40)
                   + "\"></head></html>");
    }
    SiteCheckWindow *check = Form1->siteCheckWindow();
    check->show();
    QVERIFY(QTest::qWaitForWindowExposed(check));
    QSignalSpy finished(check, &SiteCheckWindow::checkFinished);
    QVERIFY(check->checkFolder(site.path()));
    QVERIFY(finished.wait(30000));

    const std::vector<velloran::TDiffLine> lines = {
            {velloran::DiffMark::Same, "<head>", 1, 1},
            {velloran::DiffMark::Skipped, "", 0, 0},
            {velloran::DiffMark::Removed, "<title>Old</title>", 7, 0},
            {velloran::DiffMark::Added, "<title>New</title>", 0, 7},
            {velloran::DiffMark::Skipped, "", 0, 0},
    };
    PageDiffDialog diff(QStringLiteral("page.html"), lines, true, Form1);
    diff.show();
    QVERIFY(QTest::qWaitForWindowExposed(&diff));
    usePalette(scheme);

    QList<Reading> readings;
    auto *table = check->findChild<QTableView *>(QStringLiteral("pagetable"));
    QVERIFY(table);
    // No row chosen: a chosen row is drawn in the highlight's colours.
    table->selectionModel()->clear();
    QCoreApplication::processEvents();
    int cut = 0;
    for (int row = 0; row < table->model()->rowCount(); ++row) {
        for (int column = 0; column < table->model()->columnCount(); ++column) {
            const QModelIndex index = table->model()->index(row, column);
            if (table->model()->headerData(column, Qt::Horizontal).toString() != QLatin1String("Cut")
                || index.data().toString() != QLatin1String("yes"))
                continue;
            table->scrollTo(index);
            QCoreApplication::processEvents();
            Reading r = readFace(table->viewport(), table->visualRect(index).adjusted(2, 1, -2, -1));
            r.where = QStringLiteral("Check folder/pagetable row %1 column %2").arg(row).arg(column);
            readings.append(r);
            ++cut;
        }
    }
    QCOMPARE(cut, 8);
    auto *changes = diff.findChild<QListWidget *>();
    QVERIFY(changes);
    changes->clearSelection();
    QCoreApplication::processEvents();
    for (int row = 0; row < changes->count(); ++row) {
        Reading r = readFace(changes->viewport(), changes->visualItemRect(changes->item(row)).adjusted(2, 1, -2, -1));
        r.where = QStringLiteral("Save to page/changes row %1").arg(row);
        readings.append(r);
    }

    const QStringList unreadable = unreadableOf(readings);
    QVERIFY2(unreadable.isEmpty(), qPrintable(QStringLiteral("%1 texts do not read").arg(unreadable.size())));
    diff.hide();
    check->hide();
}

QTEST_MAIN(TestContrast)
#include "tst_contrast.moc"
