#include "pageencoding.h"

#include <QtTest>

using namespace velloran;

Q_DECLARE_METATYPE(PageEncoding)
Q_DECLARE_METATYPE(EncodingRule)

namespace {

QByteArray bytesOf(const std::string &s)
{
    return QByteArray(s.data(), int(s.size()));
}

std::string stringOf(const QByteArray &b)
{
    return std::string(b.constData(), std::size_t(b.size()));
}

} // namespace

class TestPageEncoding : public QObject
{
    Q_OBJECT

private slots:
    void decidesAsBrowsersDo_data();
    void decidesAsBrowsersDo();
    void decodesWithFileOffsets_data();
    void decodesWithFileOffsets();
    void encodesWhatTheFileCanHold_data();
    void encodesWhatTheFileCanHold();
};

void TestPageEncoding::decidesAsBrowsersDo_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<PageEncoding>("encoding");
    QTest::addColumn<EncodingRule>("rule");
    QTest::addColumn<QString>("problem");
    QTest::addColumn<bool>("refused");

    const QString none;
    QTest::newRow("utf-8 bom") << QByteArray("\xEF\xBB\xBF<p>caf\xC3\xA9") << PageEncoding::Utf8
                               << EncodingRule::ByteOrderMark << none << false;
    QTest::newRow("utf-16le bom") << QByteArray("\xFF\xFE<\0p\0", 6) << PageEncoding::Utf16Le
                                  << EncodingRule::ByteOrderMark << none << false;
    QTest::newRow("utf-16be bom") << QByteArray("\xFE\xFF\0<\0p", 6) << PageEncoding::Utf16Be
                                  << EncodingRule::ByteOrderMark << none << false;
    QTest::newRow("bom beats declaration") << QByteArray("\xEF\xBB\xBF<meta charset=windows-1252>\xC3\xA9")
                                           << PageEncoding::Utf8 << EncodingRule::ByteOrderMark << none << false;
    QTest::newRow("meta charset") << QByteArray("<meta charset=\"windows-1252\">caf\xE9") << PageEncoding::Windows1252
                                  << EncodingRule::Declaration << none << false;
    QTest::newRow("iso-8859-1 is windows-1252")
        << QByteArray("<META CHARSET=' ISO-8859-1 '>\x80") << PageEncoding::Windows1252 << EncodingRule::Declaration
        << none << false;
    QTest::newRow("http-equiv content type")
        << QByteArray("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
                      "charset=ISO-8859-1\"><title>caf\xE9</title>")
        << PageEncoding::Windows1252 << EncodingRule::Declaration << none << false;
    QTest::newRow("content after http-equiv order")
        << QByteArray("<meta content=\"text/html;charset=utf-8\" http-equiv=content-type>\xC3\xA9")
        << PageEncoding::Utf8 << EncodingRule::Declaration << none << false;
    QTest::newRow("content without the pragma")
        << QByteArray("<meta content=\"text/html; charset=utf-8\">caf\xE9") << PageEncoding::Windows1252
        << EncodingRule::Fallback << none << false;
    QTest::newRow("declaration in a comment") << QByteArray("<!-- <meta charset=\"windows-1252\"> --><p>caf\xC3\xA9")
                                              << PageEncoding::Utf8 << EncodingRule::ValidUtf8 << none << false;
    QTest::newRow("declaration inside another tag's attribute")
        << QByteArray("<div title='<meta charset=windows-1252>'>caf\xC3\xA9") << PageEncoding::Utf8
        << EncodingRule::ValidUtf8 << none << false;
    QTest::newRow("declaration past 1024 bytes")
        << (QByteArray("<p>") + QByteArray(1100, ' ') + "<meta charset=windows-1252>caf\xC3\xA9")
        << PageEncoding::Utf8 << EncodingRule::ValidUtf8 << none << false;
    QTest::newRow("declaration late in the head within 1024 bytes")
        << QByteArray("<head><title>x</title><link rel=icon href=a.png><meta charset=windows-1252>\xE9")
        << PageEncoding::Windows1252 << EncodingRule::Declaration << none << false;
    QTest::newRow("utf-16 label is read as utf-8")
        << QByteArray("<meta charset=\"utf-16\">\xC3\xA9") << PageEncoding::Utf8 << EncodingRule::Declaration << none
        << false;
    QTest::newRow("unsupported label on utf-8")
        << QByteArray("<meta charset=\"Shift_JIS\">abc") << PageEncoding::Utf8 << EncodingRule::ValidUtf8
        << QString("unsupported encoding shift_jis") << false;
    QTest::newRow("unsupported label on other bytes")
        << QByteArray("<meta charset=\"koi8-r\">\xC1\xC2") << PageEncoding::Utf8 << EncodingRule::ValidUtf8
        << QString("unsupported encoding koi8-r") << true;
    QTest::newRow("invalid utf-8 falls back")
        << QByteArray("caf\xE9") << PageEncoding::Windows1252 << EncodingRule::Fallback << none << false;
    QTest::newRow("overlong utf-8 is not utf-8")
        << QByteArray("a\xC0\xAF") << PageEncoding::Windows1252 << EncodingRule::Fallback << none << false;
    QTest::newRow("nothing declared") << QByteArray("<p>plain") << PageEncoding::Utf8 << EncodingRule::ValidUtf8
                                      << none << false;
    QTest::newRow("unterminated meta at the end") << QByteArray("<meta charset=\"windows-1252") << PageEncoding::Utf8
                                                  << EncodingRule::ValidUtf8 << none << false;
}

void TestPageEncoding::decidesAsBrowsersDo()
{
    QFETCH(QByteArray, bytes);
    QFETCH(PageEncoding, encoding);
    QFETCH(EncodingRule, rule);
    QFETCH(QString, problem);
    QFETCH(bool, refused);

    const TPageEncoding sniffed = SniffEncoding(stringOf(bytes));
    QCOMPARE(sniffed.refused, refused);
    QCOMPARE(QString::fromStdString(sniffed.problem), problem);
    if (refused)
        return;
    QCOMPARE(sniffed.encoding, encoding);
    QCOMPARE(sniffed.rule, rule);
}

void TestPageEncoding::decodesWithFileOffsets_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("markerOffset"); // where the X is in the file

    QTest::newRow("windows-1252") << QByteArray("caf\xE9 \x80X") << QByteArray("caf\xC3\xA9 \xE2\x82\xACX") << 6;
    QTest::newRow("windows-1252 hole") << QByteArray("\x81X") << QByteArray("\xC2\x81X") << 1;
    QTest::newRow("utf-8 bom") << QByteArray("\xEF\xBB\xBF\xC3\xA9X") << QByteArray("\xC3\xA9X") << 5;
    QTest::newRow("utf-16le") << QByteArray("\xFF\xFE\xE9\0X\0", 6) << QByteArray("\xC3\xA9X") << 4;
    QTest::newRow("utf-16be surrogate pair")
        << QByteArray("\xFE\xFF\xD8\x3D\xDE\x00\0X", 8) << QByteArray("\xF0\x9F\x98\x80X") << 6;
    QTest::newRow("utf-16le lone surrogate")
        << QByteArray("\xFF\xFE\x00\xD8X\0", 6) << QByteArray("\xEF\xBF\xBDX") << 4;
    QTest::newRow("malformed declared utf-8")
        << QByteArray("<meta charset=utf-8>\xFFX") << QByteArray("<meta charset=utf-8>\xEF\xBF\xBDX") << 21;
}

void TestPageEncoding::decodesWithFileOffsets()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, text);
    QFETCH(int, markerOffset);

    const std::string file = stringOf(bytes);
    const TDecodedPage page = DecodePage(file, SniffEncoding(file));
    QCOMPARE(bytesOf(page.text), text);
    QCOMPARE(page.fileOffset.size(), page.text.size() + 1);
    QCOMPARE(page.fileOffset[page.text.find('X')], std::size_t(markerOffset));
    QCOMPARE(page.fileOffset.back(), file.size());
    QVERIFY(std::is_sorted(page.fileOffset.begin(), page.fileOffset.end()));
}

void TestPageEncoding::encodesWhatTheFileCanHold_data()
{
    QTest::addColumn<PageEncoding>("encoding");
    QTest::addColumn<QByteArray>("utf8");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("windows-1252") << PageEncoding::Windows1252 << QByteArray("caf\xC3\xA9 \xE2\x82\xAC")
                                  << QByteArray("caf\xE9 \x80");
    QTest::newRow("windows-1252 reference")
        << PageEncoding::Windows1252 << QByteArray("\xD0\xB6\xF0\x9F\x98\x80") << QByteArray("&#1078;&#128512;");
    QTest::newRow("utf-16le") << PageEncoding::Utf16Le << QByteArray("\xC3\xA9\xF0\x9F\x98\x80")
                              << QByteArray("\xE9\0\x3D\xD8\x00\xDE", 6);
    QTest::newRow("utf-16be") << PageEncoding::Utf16Be << QByteArray("a") << QByteArray("\0a", 2);
    QTest::newRow("utf-8") << PageEncoding::Utf8 << QByteArray("\xD0\xB6") << QByteArray("\xD0\xB6");
}

void TestPageEncoding::encodesWhatTheFileCanHold()
{
    QFETCH(PageEncoding, encoding);
    QFETCH(QByteArray, utf8);
    QFETCH(QByteArray, bytes);
    QCOMPARE(bytesOf(EncodeForPage(stringOf(utf8), encoding)), bytes);
}

QTEST_APPLESS_MAIN(TestPageEncoding)
#include "tst_pageencoding.moc"
