/*
 * Checks the lock's guest validity arithmetic. encoderHourText turns a time into a text of local
 * clock hours. guestValidity turns a check-in and an expiry time into a count of hours, a unit and
 * a length. The time zone is fixed in initTestCase, before any test, so local hours do not depend
 * on the machine running the tests.
 */
#include "lock/guestvalidity.h"

#include <QtTest>

#include <ctime>

namespace {

constexpr qint32 checkin = 1733990400; // 2024-12-12 16:00 in Shanghai
constexpr qint32 hour = 3600;
constexpr qint32 leapDay2000Noon = 951796800; // 2000-02-29 12:00 in Shanghai

} // namespace

class TestGuestValidity : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Setting TZ and then calling tzset makes the C library's local time functions use this
        // zone.
        qputenv("TZ", "Asia/Shanghai");
        tzset();
    }

    void encoderTimesAreLocalHours()
    {
        QCOMPARE(encoderHourText(checkin), QString("24121216"));
        // The text has no minutes, so check-in and 59 minutes later give the same text.
        QCOMPARE(encoderHourText(checkin + 59 * 60), QString("24121216"));
    }

    void unitAndLength_data()
    {
        QTest::addColumn<qint32>("from");
        QTest::addColumn<qint32>("to");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("hours");
        QTest::addColumn<int>("unit");
        QTest::addColumn<int>("length");
        // Up to 62 hours the unit is 0 and the length is the hours. From 63 hours the unit is 1
        // and the length is the hours divided by 24, rounded up: 63 gives 3, 960 gives 40, 1511
        // gives 63. From 1512 hours the unit is 2, with length 3 for both 1512 and 1513.
        QTest::newRow("62 hours") << checkin << checkin + 62 * hour << true << 62 << 0 << 62;
        QTest::newRow("63 hours") << checkin << checkin + 63 * hour << true << 63 << 1 << 3;
        QTest::newRow("40 days") << checkin << checkin + 960 * hour << true << 960 << 1 << 40;
        QTest::newRow("1511 hours") << checkin << checkin + 1511 * hour << true << 1511 << 1 << 63;
        QTest::newRow("1512 hours") << checkin << checkin + 1512 * hour << true << 1512 << 2 << 3;
        QTest::newRow("1513 hours") << checkin << checkin + 1513 * hour << true << 1513 << 2 << 3;
        // An expiry before check-in is not rejected: valid stays true, with a negative count of
        // hours as the length.
        QTest::newRow("expiry first") << checkin << checkin - 5 * hour << true << -5 << 0 << -5;
        // A stay inside one clock hour is still a stay: one hour, never a card of length 0.
        QTest::newRow("inside one hour") << checkin + 10 * 60 << checkin + 50 * 60 << true << 1 << 0 << 1;
        // Equal times give 0 hours and length 0, unlike a stay inside one hour.
        QTest::newRow("same second") << checkin << checkin << true << 0 << 0 << 0;
        // The texts carry no minutes: 16:59 to 18:00 counts from 16 to 18.
        QTest::newRow("minutes dropped") << checkin + 59 * 60 << checkin + 2 * hour << true << 2 << 0 << 2;
        // "00" is the year 2000, whose 29 February exists; read as 1900 the day would not.
        QTest::newRow("two-digit year of this century")
            << leapDay2000Noon << leapDay2000Noon + 24 * hour << true << 24 << 0 << 24;
    }

    void unitAndLength()
    {
        QFETCH(qint32, from);
        QFETCH(qint32, to);
        const GuestValidity validity = guestValidity(from, to);
        QTEST(validity.valid, "valid");
        QTEST(validity.hours, "hours");
        QTEST(validity.unit, "unit");
        QTEST(validity.length, "length");
    }
};

QTEST_APPLESS_MAIN(TestGuestValidity)
#include "tst_guestvalidity.moc"
