/*
 * Types into CompletingComboBox lists as a user would, by keys and by composed text, and checks
 * the text, the selection, the cursor and the popup. init builds a new active window with four
 * lists before each test and cleanup destroys it, so no typing carries over. Most tests select the
 * whole text first, so that the first key replaces it, and then expect the completed part to be
 * selected, ready to be replaced by the next key.
 */
#include "completingcombobox.h"

#include "metatags.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace {

// The tests lean on the order and content: Finnish stands before French, so F gives Finnish, and
// no entry begins with W or a Greek letter.
const QStringList kLanguages = {"Bulgarian",  "Catalan",  "Chinese",   "Croatian",   "Czech",      "Danish",
                                "Dutch",      "English",  "Estonian",  "Finnish",    "French",     "German",
                                "Greek",      "Hebrew",   "Hungarian", "Icelandic",  "Indonesian", "Italian",
                                "Japanese",   "Korean",   "Latvian",   "Lithuanian", "Norwegian",  "Polish",
                                "Portuguese", "Romanian", "Russian",   "Serbian",    "Slovenian",  "Spanish",
                                "Swedish",    "Turkish"};
const QStringList kRatings = {"General", "Safe for kids", "Mature", "Restricted"};

} // namespace

// Lists alone in a window: a short one, a long one, and two of long entries,
// one of which drops down while typing.
class TestCompletingComboBox : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init before and cleanup after each test, and for tests with a table around
    // each row.
    void init();
    void cleanup();

    void completionKeepsTheTypedCase_data();
    void completionKeepsTheTypedCase();
    void theListHoldsTheFocusItself();
    void composedTextCompletes();
    void longEntriesShowTheirStart();
    void textThatBeginsNoEntryStaysAsTyped();
    void enterAddsNoEntry();
    void typingGoesOnWhileTheListIsOpen();

private:
    // Needs the window and its layout in place. The window owns the list, so the pointer returned
    // is good only until cleanup.
    CompletingComboBox *addList(const QStringList &entries)
    {
        auto *list = new CompletingComboBox(m_window.get());
        list->addItems(entries);
        m_window->layout()->addWidget(list);
        return list;
    }

    // Owns the four lists below; their pointers dangle after cleanup until init sets them again.
    std::unique_ptr<QWidget> m_window;
    CompletingComboBox *m_language = nullptr;
    CompletingComboBox *m_rating = nullptr;
    CompletingComboBox *m_entrance = nullptr;
    CompletingComboBox *m_exit = nullptr;
};

void TestCompletingComboBox::init()
{
    m_window = std::make_unique<QWidget>();
    new QVBoxLayout(m_window.get());
    m_language = addList(kLanguages);
    // Index 7 is English, which begins with none of the letters typed later, so a completion can't
    // be mistaken for the old text.
    m_language->setCurrentIndex(7);
    m_rating = addList(kRatings);
    m_rating->setCurrentIndex(1);
    QStringList transitions;
    for (const std::string &entry : velloran::TransitionEntries())
        transitions << QString::fromStdString(entry);
    m_entrance = addList(transitions);
    // Only this list opens while typing; m_exit has the same entries and keeps the default, for
    // comparison.
    m_entrance->setDropDownOnTyping(true);
    m_exit = addList(transitions);
    m_window->show();
    m_window->activateWindow();
    // Focus is given only within an active window, so the tests can't start before this.
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
}

void TestCompletingComboBox::cleanup()
{
    m_window.reset();
}

void TestCompletingComboBox::completionKeepsTheTypedCase_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("afterFirst");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("afterSecond");
    QTest::newRow("capital") << "F" << "Finnish" << "r" << "French";
    // Only the missing tail comes from the entry: the typed f stays small and "innish" is added.
    QTest::newRow("small") << "f" << "finnish" << "r" << "french";
}

void TestCompletingComboBox::completionKeepsTheTypedCase()
{
    QFETCH(QString, first);
    QFETCH(QString, afterFirst);
    QFETCH(QString, second);
    QFETCH(QString, afterSecond);
    CompletingComboBox *language = m_language;
    QSignalSpy changes(language, &CompletingComboBox::changed);
    language->setFocus();
    language->lineEdit()->selectAll();
    QTest::keyClicks(language, first);
    QCOMPARE(language->currentText(), afterFirst);
    // The added part is selected, so the next key replaces it: F with "innish" selected, then r,
    // gives "Fr", which completes to French with "ench" selected.
    QCOMPARE(language->lineEdit()->selectedText(), afterFirst.mid(1));
    QTest::keyClicks(language, second);
    QCOMPARE(language->currentText(), afterSecond);
    QCOMPARE(language->lineEdit()->selectedText(), afterSecond.mid(2));
    QVERIFY(changes.count() > 0);
}

void TestCompletingComboBox::theListHoldsTheFocusItself()
{
    // The keyboard's keys reach the widget that holds the focus; that is the
    // list, never its edit part.
    for (CompletingComboBox *list : {m_language, m_rating, m_entrance, m_exit}) {
        list->setFocus();
        // Retries for a while, since the focus may arrive only after events have been handled.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(list));
        list->lineEdit()->selectAll();
        // The first letter of the last entry, such as T for Turkish, is sure to begin some entry
        // of the list.
        const QString first = list->itemText(list->count() - 1).left(1);
        QTest::keyClicks(QApplication::focusWidget(), first);
        QCOMPARE(list->currentText().left(1), first);
        QVERIFY2(list->lineEdit()->hasSelectedText() || list->currentText() == first, qPrintable(first));
        // Typing may have opened the popup of m_entrance, which would keep the keyboard from the
        // next list.
        if (list->view()->isVisible())
            list->hidePopup();
    }
}

void TestCompletingComboBox::composedTextCompletes()
{
    // A dead key or an input method hands the letter over as composed text.
    CompletingComboBox *language = m_language;
    language->setFocus();
    language->lineEdit()->selectAll();
    // The accent is only being composed and is not yet text; the commit event that follows ends
    // the composition with the letter F.
    QInputMethodEvent preedit(QStringLiteral("´"), {});
    QApplication::sendEvent(language, &preedit);
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("F"));
    QApplication::sendEvent(language, &commit);
    QCOMPARE(language->currentText(), QStringLiteral("Finnish"));
    QCOMPARE(language->lineEdit()->selectedText(), QStringLiteral("innish"));
    // Text that begins no entry stays whole.
    language->lineEdit()->selectAll();
    // The same event object is sent again with a new commit string.
    commit.setCommitString(QStringLiteral("Ελληνικά"));
    QApplication::sendEvent(language, &commit);
    QCOMPARE(language->currentText(), QStringLiteral("Ελληνικά"));
}

void TestCompletingComboBox::longEntriesShowTheirStart()
{
    CompletingComboBox *entrance = m_entrance;
    CompletingComboBox *exit = m_exit;
    entrance->setCurrentIndex(22);
    // With the cursor at 0 a text wider than the field shows its beginning, not its end.
    QCOMPARE(entrance->lineEdit()->cursorPosition(), 0);
    // Typed into, then left: the text shows from its start again.
    exit->setFocus();
    exit->lineEdit()->selectAll();
    QTest::keyClicks(exit, QStringLiteral("21"));
    QCOMPARE(exit->currentText(), QStringLiteral("21 - Random bars horizontal"));
    entrance->setFocus();
    // The cursor goes back only when the focus leaves, so that has to have happened before the
    // position is read.
    QTRY_VERIFY(!exit->hasFocus());
    QCOMPARE(exit->lineEdit()->cursorPosition(), 0);
}

void TestCompletingComboBox::textThatBeginsNoEntryStaysAsTyped()
{
    CompletingComboBox *language = m_language;
    language->setFocus();
    language->lineEdit()->selectAll();
    QTest::keyClicks(language, QStringLiteral("Welsh"));
    QCOMPARE(language->currentText(), QStringLiteral("Welsh"));
    QVERIFY(!language->lineEdit()->hasSelectedText());
    // Backspace removes the selected completion and completes nothing.
    language->lineEdit()->selectAll();
    QTest::keyClicks(language, QStringLiteral("Sw"));
    // S alone completes to another language; the w replaces that selected part and leaves Swedish
    // as the one entry beginning with Sw.
    QCOMPARE(language->currentText(), QStringLiteral("Swedish"));
    QTest::keyClick(language, Qt::Key_Backspace);
    QCOMPARE(language->currentText(), QStringLiteral("Sw"));
}

void TestCompletingComboBox::enterAddsNoEntry()
{
    CompletingComboBox *rating = m_rating;
    rating->setFocus();
    rating->lineEdit()->selectAll();
    QTest::keyClicks(rating, QStringLiteral("PG-13"));
    QTest::keyClick(rating, Qt::Key_Return);
    // An editable QComboBox by default adds the typed text as an entry on Return, so the count
    // must stay at the four of kRatings.
    QCOMPARE(rating->count(), 4);
    QCOMPARE(rating->currentText(), QStringLiteral("PG-13"));
    // Nor does it swap typed text for an entry in another case.
    rating->lineEdit()->selectAll();
    QTest::keyClicks(rating, QStringLiteral("general"));
    // The Enter of the number pad, a key of its own beside Return.
    QTest::keyClick(rating, Qt::Key_Enter);
    QCOMPARE(rating->currentText(), QStringLiteral("general"));
    QCOMPARE(rating->maxVisibleItems(), 8);
}

void TestCompletingComboBox::typingGoesOnWhileTheListIsOpen()
{
    // Without being asked to, the list stays closed.
    m_exit->setFocus();
    m_exit->lineEdit()->selectAll();
    QTest::keyClicks(m_exit, QStringLiteral("2"));
    QVERIFY(!m_exit->view()->isVisible());

    CompletingComboBox *entrance = m_entrance;
    entrance->setFocus();
    entrance->lineEdit()->selectAll();
    QTest::keyClicks(entrance, QStringLiteral("1"));
    // The popup may open a moment after the key, hence the retry.
    QTRY_VERIFY(entrance->view()->isVisible());
    // Typing goes on into the text while the list is open, and so does
    // Backspace, which takes the completed part away.
    QTest::keyClicks(entrance->view(), QStringLiteral("2"));
    QCOMPARE(entrance->currentText(), QStringLiteral("12 - Random dissolve"));
    // "12 - Random dissolve" has all behind the 12 selected, so one Backspace removes that part
    // and leaves both digits.
    QTest::keyClick(entrance->view(), Qt::Key_Backspace);
    QCOMPARE(entrance->currentText(), QStringLiteral("12"));
    entrance->hidePopup();
}

// Creates the QApplication that widgets and focus need.
QTEST_MAIN(TestCompletingComboBox)
#include "tst_completingcombobox.moc"
