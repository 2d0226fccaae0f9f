/*
 * Table-driven checks of DownloadTexts' three formatters: byte counts to size text, seconds to a
 * remaining-time phrase, and received, total and elapsed values to the full label. Qt Test runs
 * each row of a _data slot through the matching slot, which expects the exact text.
 */
#include "downloadtexts.h"

#include <QtTest>

class TestDownloadTexts : public QObject
{
    Q_OBJECT
private slots:
    void size_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");

        QTest::newRow("zero") << qint64(0) << "0 bytes";
        QTest::newRow("below a kilobyte") << qint64(900) << "900 bytes";
        QTest::newRow("last byte count") << qint64(1023) << "1023 bytes";
        // 1023 and 1024 set the switch to KB at 1024, not 1000. 2000 / 1024 is about 1.95 and is
        // expected as 1 KB, so sizes are cut down, not rounded.
        QTest::newRow("first kilobyte") << qint64(1024) << "1 KB";
        QTest::newRow("kilobytes round down") << qint64(2000) << "1 KB";
        QTest::newRow("last kilobyte count") << qint64(1048575) << "1023 KB";
        QTest::newRow("first megabyte") << qint64(1048576) << "1 MB";
        QTest::newRow("megabytes round down") << qint64(3500000) << "3 MB";
        // 5 × 1024³ = 5368709120 does not fit in 32 bits, and it is expected as 5120 MB, so MB is
        // the largest unit.
        QTest::newRow("beyond 32 bits") << qint64(5) * 1024 * 1024 * 1024 << "5120 MB";
    }

    void size()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(DownloadTexts::size(bytes), text);
    }

    void timeRemaining_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");

        QTest::newRow("nothing left") << 0.0 << "1 second";
        QTest::newRow("one second") << 1.0 << "1 second";
        QTest::newRow("seconds") << 42.0 << "42 seconds";
        QTest::newRow("a minute is still seconds") << 60.0 << "60 seconds";
        QTest::newRow("just over a minute rounds to one") << 61.0 << "1 minute";
        // 150 s is 2.5 minutes and shows as 3. 7200 s still shows in minutes, and hours round the
        // same way (9000 s gives 3, 8000 s gives 2).
        QTest::newRow("minutes round to nearest") << 150.0 << "3 minutes";
        QTest::newRow("two hours are still minutes") << 7200.0 << "120 minutes";
        QTest::newRow("hours") << 10800.0 << "about 3 hours";
        QTest::newRow("hours round to nearest") << 9000.0 << "about 3 hours";
        QTest::newRow("hours round down") << 8000.0 << "about 2 hours";
    }

    void timeRemaining()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(DownloadTexts::timeRemaining(seconds), text);
    }

    void timeRemainingLabel_data()
    {
        QTest::addColumn<qint64>("received");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<quint32>("elapsed");
        QTest::addColumn<QString>("text");

        // 1000 bytes in 10 s is 100 bytes per second, so the 30000 bytes left take 300 s, which is
        // 5 minutes.
        QTest::newRow("speed divides the rest")
            << qint64(1000) << qint64(31000) << quint32(10) << "Time remaining: 5 minutes";
        // 3 bytes over 10 s is less than one byte per second, and this row expects unknown, as the
        // nothing-received row does.
        QTest::newRow("fewer bytes than seconds")
            << qint64(3) << qint64(1000) << quint32(10) << "Time remaining: unknown";
        QTest::newRow("nothing received yet")
            << qint64(0) << qint64(1000) << quint32(1) << "Time remaining: unknown";
        QTest::newRow("more received than announced")
            << qint64(2000) << qint64(1000) << quint32(1) << "Time remaining: 1 second";
    }

    void timeRemainingLabel()
    {
        QFETCH(qint64, received);
        QFETCH(qint64, total);
        QFETCH(quint32, elapsed);
        QFETCH(QString, text);
        QCOMPARE(DownloadTexts::timeRemainingLabel(received, total, elapsed), text);
    }
};

QTEST_GUILESS_MAIN(TestDownloadTexts)
#include "tst_downloadtexts.moc"
