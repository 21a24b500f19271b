/*
 * Pins down how a number field treats its text: which characters may be typed, what the text
 * becomes when the field is left or stepped, and which int it stands for in between. Each test is
 * a pair of slots, where the _data slot fills a table and Qt Test runs the other once per row. The
 * same text can fare differently in each: "12345" is cut to 9999 on leaving, yet still reads as
 * 12345 while it is being typed.
 */
#include "spinrules.h"

#include <QtTest>

using namespace velloran;

class TestSpinRules : public QObject
{
    Q_OBJECT

private slots:
    void typedCharacters_data();
    void typedCharacters();
    void leavingClampsWholeNumbersOnly_data();
    void leavingClampsWholeNumbersOnly();
    void stepping_data();
    void stepping();
    void integerValue_data();
    void integerValue();
};

void TestSpinRules::typedCharacters_data()
{
    QTest::addColumn<uint>("character");
    QTest::addColumn<bool>("accepted");
    // The row is named after its digit, so a failure shows which one was refused.
    for (char c = '0'; c <= '9'; ++c)
        QTest::addRow("%c", c) << uint(c) << true;
    QTest::newRow("plus") << uint('+') << true;
    QTest::newRow("minus") << uint('-') << true;
    // Accepted because typedCharacters passes the comma as the separator; the point in the next
    // row is refused for the same reason.
    QTest::newRow("separator") << uint(',') << true;
    QTest::newRow("point is not this locale's separator") << uint('.') << false;
    QTest::newRow("letter") << uint('a') << false;
    QTest::newRow("space") << uint(' ') << false;
    QTest::newRow("return") << uint('\r') << false;
    // Unicode counts U+0663 as a digit, so a check by Unicode category would let it in. Only ASCII
    // digits pass.
    QTest::newRow("arabic-indic digit") << uint(0x0663) << false;
}

void TestSpinRules::typedCharacters()
{
    QFETCH(uint, character);
    QFETCH(bool, accepted);
    QCOMPARE(SpinAcceptsTyped(char32_t(character), U','), accepted);
}

void TestSpinRules::leavingClampsWholeNumbersOnly_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("after");
    QTest::newRow("inside") << "12" << "12";
    // A number inside the range keeps its spelling; it is not rewritten as "12".
    QTest::newRow("leading zeros inside stay") << "0012" << "0012";
    QTest::newRow("above") << "12345" << "9999";
    QTest::newRow("below") << "-5" << "0";
    QTest::newRow("plus sign inside stays") << "+7" << "+7";
    // Thirty digits overflow every built-in integer type, so the clamp has to work without a plain
    // conversion; the sign decides which end is taken.
    QTest::newRow("huge") << "123456789012345678901234567890" << "9999";
    QTest::newRow("huge negative") << "-123456789012345678901234567890" << "0";
    // From here on the text is no whole number, and leaving the field keeps it instead of putting
    // a number in its place.
    QTest::newRow("empty stays") << "" << "";
    QTest::newRow("sign alone stays") << "-" << "-";
    QTest::newRow("decimal stays") << "1,5" << "1,5";
    QTest::newRow("pasted letters stay") << "abc" << "abc";
}

void TestSpinRules::leavingClampsWholeNumbersOnly()
{
    QFETCH(QString, text);
    QFETCH(QString, after);
    QCOMPARE(QString::fromStdString(SpinTextOnLeave(text.toStdString(), {0, 9999})), after);
}

void TestSpinRules::stepping_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("delta");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<QString>("after");
    QTest::newRow("up") << "5" << 1 << 0 << "6";
    QTest::newRow("down") << "5" << -1 << 0 << "4";
    QTest::newRow("down at minimum") << "1" << -1 << 1 << "1";
    QTest::newRow("up at maximum") << "9999" << 1 << 0 << "9999";
    // The step comes before the clamp: 12345 + 1 is 12346, which becomes 9999.
    QTest::newRow("up from above maximum") << "12345" << 1 << 0 << "9999";
    QTest::newRow("down from below minimum") << "-5" << -1 << 0 << "0";
    // Text without a number counts as the minimum and is then stepped: 1 + 1 gives 2. In the next
    // row 1 - 1 gives 0, which is clamped back to 1.
    QTest::newRow("up from empty starts at minimum") << "" << 1 << 1 << "2";
    QTest::newRow("down from letters stays at minimum") << "x" << -1 << 1 << "1";
    // Stepping writes the number anew, so the zeros go, unlike on leaving.
    QTest::newRow("leading zeros") << "0012" << 1 << 0 << "13";
}

void TestSpinRules::stepping()
{
    QFETCH(QString, text);
    QFETCH(int, delta);
    QFETCH(int, minimum);
    QFETCH(QString, after);
    QCOMPARE(QString::fromStdString(SpinTextAfterStep(text.toStdString(), delta, {minimum, 9999})), after);
}

void TestSpinRules::integerValue_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    QTest::newRow("plain") << "42" << 42;
    QTest::newRow("leading zeros") << "0012" << 12;
    QTest::newRow("negative while typing") << "-5" << -5;
    QTest::newRow("above the maximum while typing") << "12345" << 12345;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("sign alone") << "+" << 0;
    QTest::newRow("decimal") << "1.5" << 0;
    // One more than the largest 32-bit int: it yields 0 and neither wraps nor clamps.
    QTest::newRow("beyond int") << "2147483648" << 0;
    // Written as a subtraction because 2147483648 does not fit an int before the minus is applied.
    QTest::newRow("int minimum") << "-2147483648" << int(-2147483647 - 1);
    QTest::newRow("space") << " 5" << 0;
}

void TestSpinRules::integerValue()
{
    QFETCH(QString, text);
    QFETCH(int, value);
    QCOMPARE(SpinIntegerValue(text.toStdString(), 0), value);
}

QTEST_APPLESS_MAIN(TestSpinRules)
#include "tst_spinrules.moc"
