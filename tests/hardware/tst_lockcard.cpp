/*
 * Checks the lock-card helpers against fixed inputs. parseLockCard turns a JSON object into a
 * LockCard and logs it, lockCardToJson and lockCardSummary render that card back as text,
 * parseHotelId turns text into an int, and toEpochSeconds turns a QDateTime into Unix seconds.
 * Every test starts from an empty LogFile, so the lines each call writes can be compared exactly.
 * The table-driven parse test runs each input through parseLockCard once. It then checks the
 * summary and the single log line, and, when the card is accepted, the full JSON form, which must
 * equal the logged record.
 */
#include "lockcard.h"
#include "logfile.h"

#include <QJsonDocument>
#include <QtTest>

class TestLockCard : public QObject
{
    Q_OBJECT

    static QJsonObject json(const char *text) { return QJsonDocument::fromJson(text).object(); }

private slots:
    // Clearing here is what lets parsesTheCardsJson demand exactly one log line per row.
    void init() { LogFile::clear(); }

    void parsesTheCardsJson_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("fullForm"); // the record as logged; empty: the warning instead
        // In these rows lockCardSummary lists the three flags even when false and leaves out
        // dynamicParams and empty strings. In the last row it keeps the positive checkin but drops
        // the negative expire.
        QTest::addColumn<QString>("summary");

        // An object with no fields takes the warning path, like the empty-key row, not the info
        // path.
        QTest::newRow("empty object") << "{}"
                                      << ""
                                      << R"({"allowLockOut":false,"checkTime":false,"replaceCard":false})";
        // One empty key rejects the whole object, even though roomNo and checkin are valid.
        QTest::newRow("empty key beside valid fields")
            << R"({"":"x","roomNo":"101","checkin":5})"
            << ""
            << R"({"allowLockOut":false,"checkTime":false,"replaceCard":false})";
        // Every string-valued entry is also copied into dynamicParams, so the full form repeats
        // hotelId, lockNo and the rest there, while numbers and flags appear only as typed fields.
        QTest::newRow("all fields")
            << R"({"hotelId":"12","buildNo":"1","floorNo":"2","roomNo":"201","mac":"AA","checkin":1700000000,)"
               R"("expire":1700086400,"allowLockOut":true,"replaceCard":true,"checkTime":true,"cardNo":"7","lockNo":"0201"})"
            << R"({"allowLockOut":true,"buildNo":"1","cardNo":"7","checkTime":true,"checkin":1700000000,)"
               R"("dynamicParams":{"buildNo":"1","cardNo":"7","floorNo":"2","hotelId":"12","lockNo":"0201","mac":"AA",)"
               R"("roomNo":"201"},"expire":1700086400,"floorNo":"2","hotelId":"12","lockNo":"0201","mac":"AA",)"
               R"("replaceCard":true,"roomNo":"201"})"
            << R"({"allowLockOut":true,"buildNo":"1","cardNo":"7","checkTime":true,"checkin":1700000000,)"
               R"("expire":1700086400,"floorNo":"2","hotelId":"12","lockNo":"0201","mac":"AA","replaceCard":true,)"
               R"("roomNo":"201"})";
        // A typed field given the wrong JSON type keeps its default. String values (checkin,
        // replaceCard and the unknown clientId) still land in dynamicParams, while the number
        // roomNo and allowLockOut vanish entirely.
        QTest::newRow("texts of the wrong type")
            << R"({"checkin":"1700000000","replaceCard":"true","allowLockOut":1,"roomNo":101,"clientId":"c-9"})"
            << R"({"allowLockOut":false,"buildNo":"","cardNo":"","checkTime":false,"checkin":0,)"
               R"("dynamicParams":{"checkin":"1700000000","clientId":"c-9","replaceCard":"true"},"expire":0,)"
               R"("floorNo":"","hotelId":"","lockNo":"","mac":"","replaceCard":false,"roomNo":""})"
            << R"({"allowLockOut":false,"checkTime":false,"replaceCard":false})";
        // 2147483648 is one past the int maximum and -2147483649 one below the minimum, so both
        // fall back to 0. With no string value left, dynamicParams is empty, and the null hotelId
        // still yields the info line rather than the warning.
        QTest::newRow("nulls and out-of-range numbers")
            << R"({"hotelId":null,"checkin":2147483648,"expire":-2147483649,"cardNo":1.5,"lockNo":[]})"
            << R"({"allowLockOut":false,"buildNo":"","cardNo":"","checkTime":false,"checkin":0,"dynamicParams":{},)"
               R"("expire":0,"floorNo":"","hotelId":"","lockNo":"","mac":"","replaceCard":false,"roomNo":""})"
            << R"({"allowLockOut":false,"checkTime":false,"replaceCard":false})";
        // Doubles far outside int range also become 0 rather than a clamped or wrapped value.
        QTest::newRow("numbers beyond every integer")
            << R"({"checkin":1e308,"expire":-1e300})"
            << R"({"allowLockOut":false,"buildNo":"","cardNo":"","checkTime":false,"checkin":0,"dynamicParams":{},)"
               R"("expire":0,"floorNo":"","hotelId":"","lockNo":"","mac":"","replaceCard":false,"roomNo":""})"
            << R"({"allowLockOut":false,"checkTime":false,"replaceCard":false})";
        // The exact int limits survive unchanged, marking the edge the previous rows step past.
        QTest::newRow("whole numbers at the range ends")
            << R"({"checkin":2147483647,"expire":-2147483648})"
            << R"({"allowLockOut":false,"buildNo":"","cardNo":"","checkTime":false,"checkin":2147483647,)"
               R"("dynamicParams":{},"expire":-2147483648,"floorNo":"","hotelId":"","lockNo":"","mac":"",)"
               R"("replaceCard":false,"roomNo":""})"
            << R"({"allowLockOut":false,"checkTime":false,"checkin":2147483647,"replaceCard":false})";
    }

    void parsesTheCardsJson()
    {
        QFETCH(QString, input);
        QFETCH(QString, fullForm);
        QFETCH(QString, summary);

        const LockCard card = parseLockCard(QJsonDocument::fromJson(input.toUtf8()).object());

        QCOMPARE(lockCardSummary(card), summary);
        const QStringList log = LogFile::messages();
        // Each parse writes one line: either the info record or the warning.
        QCOMPARE(log.size(), 1);
        if (fullForm.isEmpty()) {
            QCOMPARE(log.first(), QString("[WARNING] parseLockCard: Empty key or null value detected."));
            QVERIFY(card.extra.isEmpty());
        } else {
            QCOMPARE(card.lockCardToJson(), fullForm);
            // The logged record is the same text lockCardToJson returns, with keys in the
            // alphabetical order QJsonObject keeps.
            QCOMPARE(log.first(), "[INFO] Received lock card: " + fullForm);
        }
    }

    void credentialsInTheCardStayOutOfTheLog()
    {
        const LockCard card =
            parseLockCard(json(R"({"roomNo":"1","clientSecret":"cs","Password":"pw","token":"t"})"));

        QCOMPARE(card.extra.value("clientSecret").toString(), QString("cs")); // the driver still gets them
        const QString line = LogFile::messages().value(0);
        QVERIFY2(line.contains(R"("clientSecret":"***")") && line.contains(R"("Password":"***")") &&
                     line.contains(R"("token":"***")") && line.contains(R"("roomNo":"1")"),
                 qPrintable(line));
        // The values are searched together with their quotes, since a bare letter such as t also
        // occurs inside keys and the log prefix.
        QVERIFY(!line.contains("cs\"") && !line.contains("pw") && !line.contains("\"t\""));
    }

    void parseHotelId_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("digits") << "12" << true << 12 << "";
        QTest::newRow("negative") << "-3" << true << -3 << "";
        // A trailing non-digit fails the whole text, and the output becomes 0.
        QTest::newRow("trailing letter") << "12a" << false << 0 << "[ERROR]: hotelId is not a valid number.";
        // One past the int maximum fails rather than wrapping around.
        QTest::newRow("too large for int")
            << "2147483648" << false << 0 << "[ERROR]: hotelId is not a valid number.";
        // Only decimal digits count; a 0x prefix is not read as hexadecimal.
        QTest::newRow("hex is not decimal")
            << "0x1F" << false << 0 << "[ERROR]: hotelId is not a valid number.";
        // Empty text logs its own message and leaves the output untouched, so it keeps the -1 the
        // test starts with.
        QTest::newRow("empty") << "" << false << -1 << "[ERROR]: hotelId is empty.";
    }

    void parseHotelId()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(int, value);
        QFETCH(QString, logLine);

        // Starting from -1 shows which failures overwrite the output with 0 and which leave it
        // alone.
        int out = -1;
        QCOMPARE(::parseHotelId(text, &out), ok);
        QCOMPARE(out, value);
        QCOMPARE(LogFile::messages(), logLine.isEmpty() ? QStringList() : QStringList{logLine});
    }

    void toEpochSeconds()
    {
        QCOMPARE(::toEpochSeconds(QDateTime(QDate(2024, 5, 1), QTime(9, 30, 5), Qt::UTC)), 1714555805);
        // One and a half seconds before the epoch gives -1, not -2, so the fraction is cut toward
        // zero.
        QCOMPARE(::toEpochSeconds(QDateTime(QDate(1969, 12, 31), QTime(23, 59, 58, 500), Qt::UTC)), -1);
        // An invalid QDateTime converts to 0.
        QCOMPARE(::toEpochSeconds(QDateTime()), 0);
    }
};

QTEST_GUILESS_MAIN(TestLockCard)
#include "tst_lockcard.moc"
