/*
 * Table-driven check of UpdateVersion::compare(x, y), which is true only when x is strictly newer
 * than y. The rows show dot-separated parts compared as numbers from the left. A non-numeric or
 * empty part counts as 0, and when the shared parts are equal the version with more parts is
 * newer. Equal texts and an empty x are never newer.
 */
#include "versioncompare.h"

#include <QtTest>

class TestVersionCompare : public QObject
{
    Q_OBJECT
private slots:
    void compare_data()
    {
        QTest::addColumn<QString>("x");
        QTest::addColumn<QString>("y");
        QTest::addColumn<bool>("newer");

        // 10 beats 9 as numbers, although "1.10" sorts before "1.9" as text.
        QTest::newRow("parts compare as numbers") << "1.10"
                                                  << "1.9" << true;
        QTest::newRow("not as text") << "1.9"
                                     << "1.10" << false;
        // The shared parts 1 and 2 are equal, so the extra part wins even though it is 0. This is
        // why the feed's 1.0.6 is not newer than the module's 1.0.6.0.
        QTest::newRow("extra part is newer") << "1.2.0"
                                             << "1.2" << true;
        QTest::newRow("missing part is older") << "1.2"
                                               << "1.2.0" << false;
        QTest::newRow("equal texts") << "1.0.6.0"
                                     << "1.0.6.0" << false;
        QTest::newRow("feed 1.0.6 against 1.0.6.0") << "1.0.6"
                                                    << "1.0.6.0" << false;
        QTest::newRow("feed 1.0.6.1 against 1.0.6.0") << "1.0.6.1"
                                                      << "1.0.6.0" << true;
        QTest::newRow("feed 1.1 against 1.0.6.0") << "1.1"
                                                  << "1.0.6.0" << true;
        QTest::newRow("non-numeric part counts as 0") << "1.beta"
                                                      << "1.0" << false;
        QTest::newRow("numeric beats non-numeric") << "1.1"
                                                   << "1.beta" << true;
        // Read as 1, 0, 2 against 1, 0, 1, the third part decides.
        QTest::newRow("empty part counts as 0") << "1..2"
                                                << "1.0.1" << true;
        QTest::newRow("empty feed version") << ""
                                            << "1.0.6.0" << false;
        QTest::newRow("major decides first") << "2.0"
                                             << "1.99.99" << true;
    }

    void compare()
    {
        QFETCH(QString, x);
        QFETCH(QString, y);
        QFETCH(bool, newer);
        QCOMPARE(UpdateVersion::compare(x, y), newer);
    }
};

QTEST_GUILESS_MAIN(TestVersionCompare)
#include "tst_versioncompare.moc"
