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
        qputenv("TZ", "Asia/Shanghai");
        tzset();
    }

    void encoderTimesAreLocalHours()
    {
        QCOMPARE(encoderHourText(checkin), QString("24121216"));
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
        QTest::newRow("62 hours") << checkin << checkin + 62 * hour << true << 62 << 0 << 62;
        QTest::newRow("63 hours") << checkin << checkin + 63 * hour << true << 63 << 1 << 3;
        QTest::newRow("40 days") << checkin << checkin + 960 * hour << true << 960 << 1 << 40;
        QTest::newRow("1511 hours") << checkin << checkin + 1511 * hour << true << 1511 << 1 << 63;
        QTest::newRow("1512 hours") << checkin << checkin + 1512 * hour << true << 1512 << 2 << 3;
        QTest::newRow("1513 hours") << checkin << checkin + 1513 * hour << true << 1513 << 2 << 3;
        QTest::newRow("expiry first") << checkin << checkin - 5 * hour << true << -5 << 0 << -5;
        QTest::newRow("same hour") << checkin << checkin + 59 * 60 << true << 0 << 0 << 0;
        // The texts carry no minutes: 16:59 to 18:00 counts from 16 to 18.
        QTest::newRow("minutes dropped") << checkin + 59 * 60 << checkin + 2 * hour << true << 2 << 0 << 2;
        // The texts read back in the 1900s, which had no 29 February 1900.
        QTest::newRow("invalid time")
            << leapDay2000Noon << leapDay2000Noon + 24 * hour << false << 0 << 0 << -1;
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
