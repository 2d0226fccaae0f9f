/*
 * Checks TpCard's static helpers, which convert between LockCard fields and the card library's
 * values. They pack the three card options into a flags integer, turn "yyyy-MM-dd HH:mm:ss" texts
 * into seconds and back, and build with readForm the JSON object the page receives after a read.
 * readForm takes a card number, a lock number, two time texts and flags. It is expected to unpack
 * the flags, convert both times and split a dotted lock number into building, floor and room. The
 * tests run without an application object, with the time zone pinned once in initTestCase.
 */
#include "lock/tpcard.h"

#include <QtTest>

#include <ctime>

class TestTpCard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The library's times are local; pin the zone so the texts are known.
        qputenv("TZ", "Asia/Shanghai");
        // tzset makes the C library reread TZ after qputenv, so every row converts in Shanghai
        // time (UTC+8). For example, 1733990400 is 08:00 UTC and is shown as 16:00.
        tzset();
    }

    // The rows fix the packing. No option gives 0x18 (24), and checkTime alone adds 0x80 (152 =
    // 0x98). Lock-out with replace turns 0x18 into 0x11 (17), and all three give 0x11 | 0x80 =
    // 0x91 (145).
    void cardOptionsPackIntoFlagsAndBack_data()
    {
        QTest::addColumn<bool>("allowLockOut");
        QTest::addColumn<bool>("replaceCard");
        QTest::addColumn<bool>("checkTime");
        QTest::addColumn<int>("flags");
        QTest::newRow("all three, 0x91") << true << true << true << 145;
        QTest::newRow("none, 0x18") << false << false << false << 24;
        QTest::newRow("lock-out and replace") << true << true << false << 17;
        QTest::newRow("check time only") << false << false << true << 152;
    }

    void cardOptionsPackIntoFlagsAndBack()
    {
        QFETCH(bool, allowLockOut);
        QFETCH(bool, replaceCard);
        QFETCH(bool, checkTime);
        QFETCH(int, flags);
        LockCard card;
        card.allowLockOut = allowLockOut;
        card.replaceCard = replaceCard;
        card.checkTime = checkTime;
        QCOMPARE(TpCard::flagsFor(card), flags);

        // readForm must unpack the same number into each option and keep flags itself, so packing
        // and unpacking agree row by row.
        const QJsonObject form = TpCard::readForm("1", "8301", "", "", flags);
        QCOMPARE(form["allowLockOut"].toBool(), allowLockOut);
        QCOMPARE(form["replaceCard"].toBool(), replaceCard);
        QCOMPARE(form["checkTime"].toBool(), checkTime);
        QCOMPARE(form["flags"].toInt(), flags);
    }

    // Only a lock number that splits into exactly three dot-separated parts gets buildNo, floorNo
    // and roomNo. "1..2.3" has four parts and stays whole, while "1.2." still counts as three with
    // an empty room.
    void dottedLockNumbersNameTheRoom_data()
    {
        QTest::addColumn<QString>("lockNo");
        QTest::addColumn<QStringList>("parts"); // building, floor, room; empty when not split
        QTest::newRow("three parts") << "1.2.301" << QStringList{"1", "2", "301"};
        QTest::newRow("no dots") << "8301" << QStringList();
        QTest::newRow("four parts") << "1..2.3" << QStringList();
        QTest::newRow("last part empty") << "1.2." << QStringList{"1", "2", ""};
        QTest::newRow("empty") << "" << QStringList();
    }

    void dottedLockNumbersNameTheRoom()
    {
        QFETCH(QString, lockNo);
        QFETCH(QStringList, parts);
        const QJsonObject form = TpCard::readForm("1", lockNo, "", "", 24);
        QCOMPARE(form["lockNo"].toString(), lockNo);
        QCOMPARE(form.contains("buildNo"), !parts.isEmpty());
        QCOMPARE(form.contains("floorNo"), !parts.isEmpty());
        QCOMPARE(form.contains("roomNo"), !parts.isEmpty());
        if (!parts.isEmpty()) {
            QCOMPARE(form["buildNo"].toString(), parts[0]);
            QCOMPARE(form["floorNo"].toString(), parts[1]);
            QCOMPARE(form["roomNo"].toString(), parts[2]);
        }
    }

    // secondsFromTimeText accepts only the full "yyyy-MM-dd HH:mm:ss" form with valid fields. It
    // gives 0 for anything else, including an empty text, a date alone, hour 24 or month 13.
    void timeTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("seconds");
        QTest::newRow("local time") << "2024-12-12 16:00:00" << 1733990400;
        QTest::newRow("last second of a day") << "2024-12-31 23:59:59" << 1735660799;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("date only") << "2024-12-12" << 0;
        QTest::newRow("hour 24") << "2024-12-12 24:00:00" << 0;
        QTest::newRow("month 13") << "2024-13-01 00:00:00" << 0;
        QTest::newRow("other form") << "12/12/2024 16:00" << 0;
        QTest::newRow("not a time") << "yesterday" << 0;
    }

    void timeTexts()
    {
        QFETCH(QString, text);
        QFETCH(int, seconds);
        QCOMPARE(TpCard::secondsFromTimeText(text), seconds);
        // readForm puts the same conversion into checkin and expire, so a rejected text reaches
        // the page as 0.
        const QJsonObject form = TpCard::readForm("1", "1", text, text, 24);
        QCOMPARE(form["checkin"].toInt(), seconds);
        QCOMPARE(form["expire"].toInt(), seconds);
        // Only accepted texts are turned back, since 0 has no text to match; timeText returns
        // bytes, hence toLatin1.
        if (seconds != 0)
            QCOMPARE(TpCard::timeText(seconds), text.toLatin1());
    }

    // The card number passes through untouched, and flags 17 unpack to lock-out and replace
    // without the time check. The two times convert to seconds 72000 apart, which is 20 hours from
    // 16:00 to noon the next day.
    void readFormHoldsTheCardAsTheLibraryReportedIt()
    {
        QCOMPARE(TpCard::readForm("3F8A21C7", "1.2.301", "2024-12-12 16:00:00", "2024-12-13 12:00:00", 17),
                 (QJsonObject{{"cardNo", "3F8A21C7"},
                              {"checkin", 1733990400},
                              {"expire", 1734062400},
                              {"allowLockOut", true},
                              {"replaceCard", true},
                              {"checkTime", false},
                              {"flags", 17},
                              {"lockNo", "1.2.301"},
                              {"buildNo", "1"},
                              {"floorNo", "2"},
                              {"roomNo", "301"}}));
    }
};

// Builds main without a Qt application object, which these static helpers do not need.
QTEST_APPLESS_MAIN(TestTpCard)
#include "tst_tpcard.moc"
