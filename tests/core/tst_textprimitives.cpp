/*
 * Checks the shared text functions against results worked out by hand, mostly as tables in which a
 * _data slot supplies the rows for the slot of the same name. The exception is the sweep over all
 * scalar values, which needs no table because AppendUtf8 supplies the input and DecodeUtf8 has to
 * undo it. That sweep covers valid input only; the malformed sequences are in the decoding table.
 */
#include "asciitext.h"
#include "markuptext.h"
#include "urlpath.h"

#include <QtTest>

using velloran::MarkupPlace;

// Lets the enum be stored in a test data column and fetched back by QFETCH. The macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(MarkupPlace)

// The text primitives every part shares: one decoder of UTF-8, one escaper
// of values as markup text, one resolver of a URL path's dot segments.
class TestTextPrimitives : public QObject
{
    Q_OBJECT

private slots:
    void decodesWellFormedUtf8Only_data();
    void decodesWellFormedUtf8Only();
    void decodesEveryScalarValueAsItIsEncoded();
    void escapesForThePlace_data();
    void escapesForThePlace();
    void resolvesDotSegments_data();
    void resolvesDotSegments();
};

// A length of 0 means that the bytes at the start form no valid sequence; the code point in such a
// row is a filler and is not compared.
void TestTextPrimitives::decodesWellFormedUtf8Only_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("length");
    QTest::addColumn<uint>("codePoint");

    // Unicode table 3-7, its edges on both sides.
    QTest::newRow("ASCII") << QByteArray("A") << 1 << 0x41u;
    // Built by count, since a QByteArray made from the literal "\0" would end at the NUL and be
    // empty.
    QTest::newRow("NUL") << QByteArray(1, '\0') << 1 << 0u;
    QTest::newRow("two bytes") << QByteArray("\xC3\xA9") << 2 << 0xE9u;
    // Its bits would give U+007F, which fits in one byte; a longer form than needed is refused.
    QTest::newRow("overlong two") << QByteArray("\xC1\xBF") << 0 << 0u;
    QTest::newRow("three bytes") << QByteArray("\xE2\x80\xA6") << 3 << 0x2026u;
    // Would give U+07FF, which fits in two bytes.
    QTest::newRow("overlong three") << QByteArray("\xE0\x9F\xBF") << 0 << 0u;
    QTest::newRow("last before surrogates") << QByteArray("\xED\x9F\xBF") << 3 << 0xD7FFu;
    // Would give U+D800, one past the row before, where the surrogates begin.
    QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80") << 0 << 0u;
    QTest::newRow("four bytes") << QByteArray("\xF0\x9F\x91\x8D") << 4 << 0x1F44Du;
    // Would give U+FFFF, which fits in three bytes.
    QTest::newRow("overlong four") << QByteArray("\xF0\x8F\xBF\xBF") << 0 << 0u;
    QTest::newRow("last scalar value") << QByteArray("\xF4\x8F\xBF\xBF") << 4 << 0x10FFFFu;
    // Would give U+110000, one past the last scalar value.
    QTest::newRow("past U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << 0 << 0u;
    QTest::newRow("lead byte F5") << QByteArray("\xF5\x80\x80\x80") << 0 << 0u;
    QTest::newRow("lone continuation") << QByteArray("\x80") << 0 << 0u;
    // The lead byte asks for three bytes and the text ends after two, so the decoder has to check
    // the length before it reads on.
    QTest::newRow("cut short") << QByteArray("\xE2\x80") << 0 << 0u;
    // The literal is split because "A" is a hex digit and would otherwise be read as part of the
    // escape.
    QTest::newRow("continuation missing") << QByteArray("\xE2" "A\xA6") << 0 << 0u;
}

void TestTextPrimitives::decodesWellFormedUtf8Only()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, length);
    QFETCH(uint, codePoint);
    char32_t cp = 0;
    QCOMPARE(int(velloran::DecodeUtf8(std::string_view(bytes.constData(), std::size_t(bytes.size())), 0, cp)),
             length);
    if (length > 0)
        QCOMPARE(uint(cp), codePoint);
}

void TestTextPrimitives::decodesEveryScalarValueAsItIsEncoded()
{
    // What the core writes it reads back, across every scalar value.
    std::string text;
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        // Surrogates are no scalar values and have no valid UTF-8 form to read back.
        if (cp >= 0xD800 && cp <= 0xDFFF)
            continue;
        text.clear();
        velloran::AppendUtf8(text, cp);
        char32_t back = 0;
        // The length must match as well, so that no byte written is left unread. A macro runs only
        // on failure, which keeps a loop of over a million values short.
        if (velloran::DecodeUtf8(text, 0, back) != text.size() || back != cp)
            QFAIL(qPrintable(QStringLiteral("U+%1").arg(uint(cp), 4, 16, QLatin1Char('0'))));
    }
}

void TestTextPrimitives::escapesForThePlace_data()
{
    QTest::addColumn<MarkupPlace>("place");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("written");

    // One value holds every character that some place escapes, and an accented letter that none
    // does. The quote is escaped in attributes, "<" in text, and ">" only for Anywhere; "&" and
    // line breaks are escaped in all three.
    const QByteArray all("a&b\"c<d>e\r\nf\xC3\xA9");
    QTest::newRow("attribute") << MarkupPlace::Attribute << all << QByteArray("a&amp;b&quot;c<d>e&#13;&#10;f\xC3\xA9");
    QTest::newRow("text") << MarkupPlace::Text << all << QByteArray("a&amp;b\"c&lt;d>e&#13;&#10;f\xC3\xA9");
    QTest::newRow("anywhere") << MarkupPlace::Anywhere << all
                              << QByteArray("a&amp;b&quot;c&lt;d&gt;e&#13;&#10;f\xC3\xA9");
    // A reference already in the value is text: its "&" is escaped too.
    QTest::newRow("a reference typed") << MarkupPlace::Attribute << QByteArray("&amp;") << QByteArray("&amp;amp;");
    QTest::newRow("nothing to escape") << MarkupPlace::Anywhere << QByteArray("plain") << QByteArray("plain");
    QTest::newRow("empty") << MarkupPlace::Text << QByteArray() << QByteArray();
}

void TestTextPrimitives::escapesForThePlace()
{
    QFETCH(MarkupPlace, place);
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, written);
    // Starts with a "<" to show that the function appends and leaves what is already there
    // unescaped.
    std::string out = "<";
    velloran::AppendMarkupText(out, std::string_view(value.constData(), std::size_t(value.size())), place);
    QCOMPARE(QByteArray::fromStdString(out), "<" + written);
}

void TestTextPrimitives::resolvesDotSegments_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("segments");

    // RFC 3986 section 5.4's normal examples, as paths.
    QTest::newRow("plain") << "/a/b/c/g" << QStringList{"a", "b", "c", "g"};
    QTest::newRow("dot") << "/a/b/c/./g" << QStringList{"a", "b", "c", "g"};
    // A dot at the end leaves an empty last segment, as in "/a/b/c/", so the path still names a
    // folder.
    QTest::newRow("final dot") << "/a/b/c/." << QStringList{"a", "b", "c", ""};
    QTest::newRow("dot dot") << "/a/b/c/../g" << QStringList{"a", "b", "g"};
    QTest::newRow("final dot dot") << "/a/b/c/.." << QStringList{"a", "b", ""};
    // The second ".." finds nothing left to remove and is dropped.
    QTest::newRow("above the root") << "/a/../../g" << QStringList{"g"};
    QTest::newRow("folder") << "/a/b/" << QStringList{"a", "b", ""};
    QTest::newRow("root") << "/" << QStringList{""};
    QTest::newRow("empty") << "" << QStringList{""};
    QTest::newRow("only dot dot") << "/.." << QStringList{""};
    QTest::newRow("empty segments kept") << "/a//b" << QStringList{"a", "", "b"};
    // The ".." removes the empty segment, not "a"; the empty one in the result stands for the
    // folder ending.
    QTest::newRow("dot dot after an empty segment") << "/a//.." << QStringList{"a", ""};
    QTest::newRow("relative") << "a/./b/../c" << QStringList{"a", "c"};
    // Only segments that are exactly "." or ".." are special.
    QTest::newRow("dots in names") << "/a/.b/..c/..." << QStringList{"a", ".b", "..c", "..."};
}

void TestTextPrimitives::resolvesDotSegments()
{
    QFETCH(QString, path);
    QFETCH(QStringList, segments);
    QStringList got;
    for (const std::string &segment : velloran::ResolvedPathSegments(path.toStdString()))
        got << QString::fromStdString(segment);
    QCOMPARE(got, segments);
}

QTEST_GUILESS_MAIN(TestTextPrimitives)
#include "tst_textprimitives.moc"
