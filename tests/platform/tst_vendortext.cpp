/*
 * Checks VendorText's conversions between QString and GBK or Latin-1 bytes. toGbk and toLatin1
 * return an empty optional when any character cannot be carried, and toGbk can cut to a byte limit
 * without splitting a character. fromGbk and fromLatin1 stop at a NUL or at the given length, and
 * give an empty string for a null pointer.
 */
#include "vendortext.h"

#include <QtTest>

class TestVendorText : public QObject
{
    Q_OBJECT

private slots:
    void gbkRoundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("gbk");
        // Each row must encode to exactly these bytes and decode back to the same text; an empty
        // QString gives an empty but present result.
        QTest::newRow("ascii") << "Room 0305" << QByteArray("Room 0305");
        QTest::newRow("name") << QStringLiteral("张三") << QByteArray("\xd5\xc5\xc8\xfd");
        QTest::newRow("address") << QStringLiteral("北京市") << QByteArray("\xb1\xb1\xbe\xa9\xca\xd0");
        QTest::newRow("empty") << QString() << QByteArray();
    }

    void gbkRoundTrip()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, gbk);
        const auto encoded = VendorText::toGbk(text);
        QVERIFY(encoded.has_value());
        QCOMPARE(*encoded, gbk);
        QCOMPARE(VendorText::fromGbk(gbk), text);
    }

    void refusesWhatGbkCannotCarry_data()
    {
        QTest::addColumn<QString>("text");
        // A character outside the basic plane and a Hangul syllable are both expected to have no
        // GBK form, so the whole text is refused.
        QTest::newRow("emoji") << QStringLiteral("A\U0001F600B");
        QTest::newRow("hangul") << QStringLiteral("101호");
    }

    void refusesWhatGbkCannotCarry()
    {
        QFETCH(QString, text);
        QVERIFY(!VendorText::toGbk(text).has_value());
    }

    void gbkCutAtCharacterBoundary_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("maxBytes");
        QTest::addColumn<QByteArray>("gbk");
        // "fits" is one ASCII byte, a two-byte character and two more ASCII bytes, 5 bytes under
        // the limit of 10, so nothing is cut. "ascii cut" keeps the first 10 of twelve one-byte
        // characters.
        QTest::newRow("fits") << QStringLiteral("8楼01") << 10
                              << QByteArray("8\xc2\xa5"
                                            "01");
        QTest::newRow("ascii cut") << "000808012345" << 10 << QByteArray("0008080123");
        // The tenth byte would be the first half of the seventh character: nine bytes go.
        QTest::newRow("half a character dropped") << QStringLiteral("1号楼3层5号房") << 10
                                                  << QByteArray("1\xba\xc5\xc2\xa5"
                                                                "3\xb2\xe3"
                                                                "5");
        // A two-byte character cannot fit in one byte, so the result is an empty array that is
        // present, not refused.
        QTest::newRow("nothing fits") << QStringLiteral("房") << 1 << QByteArray();
    }

    void gbkCutAtCharacterBoundary()
    {
        QFETCH(QString, text);
        QFETCH(int, maxBytes);
        QFETCH(QByteArray, gbk);
        const auto encoded = VendorText::toGbk(text, maxBytes);
        QVERIFY(encoded.has_value());
        QCOMPARE(*encoded, gbk);
        // Decoding what was kept must give a prefix of the input, which would fail if a character
        // had been split.
        QVERIFY(text.startsWith(VendorText::fromGbk(*encoded)));
    }

    void gbkCutRefusesTheWholeTextWhenAnyPartCannotBeCarried()
    {
        // The character GBK cannot carry lies beyond the cut, and still the text is refused.
        QVERIFY(!VendorText::toGbk(QStringLiteral("0808호"), 4).has_value());
    }

    void decodingStopsAtNulOrLength()
    {
        // sizeof buffer also counts the bytes after the embedded NUL, so the first call is stopped
        // by the NUL. A length of 2 keeps only the first two-byte character.
        const char buffer[] = "\xd5\xc5\xc8\xfd\0garbage";
        QCOMPARE(VendorText::fromGbk(buffer, sizeof buffer), QStringLiteral("张三"));
        QCOMPARE(VendorText::fromGbk(buffer, 2), QStringLiteral("张"));
        QCOMPARE(VendorText::fromGbk(nullptr), QString());
    }

    void latin1()
    {
        // é fits Latin-1 as one byte, but a Chinese character does not, so that text is refused.
        QCOMPARE(VendorText::toLatin1(QStringLiteral("0305é")).value(), QByteArray("0305\xe9"));
        QVERIFY(!VendorText::toLatin1(QStringLiteral("03房")).has_value());
        // filled has no NUL, so the length alone ends decoding; in the next call, the NUL after
        // four characters ends it within the nine bytes given.
        const char filled[4] = {'0', '3', '0', '\xe9'};
        QCOMPARE(VendorText::fromLatin1(filled, sizeof filled), QStringLiteral("030é"));
        QCOMPARE(VendorText::fromLatin1("0305\0garbage", 9), QStringLiteral("0305"));
        QCOMPARE(VendorText::fromLatin1(nullptr), QString());
    }
};

QTEST_APPLESS_MAIN(TestVendorText)
#include "tst_vendortext.moc"
