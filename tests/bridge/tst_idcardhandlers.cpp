/*
 * Tests the window's identity-card handlers directly, without a browser, on three routes: the web
 * channel (receiveMessage answered through sendMessage), the query route (onIdCardRead) and the
 * continuous read (onContinuRead). A ScriptedReader driver is registered under "test-reader" and
 * steered and counted through the single global Script, which init resets before each test. The
 * tests check the reply fields, the wait cursor during a read and that drivers are destroyed after
 * each read. They also check that reads never overlap across routes and that the injected clock
 * limits the continuous read to one read per 2 s.
 */
#include "driverfactory.h"
#include "hostara.h"
#include "logfile.h"
#include "readerchoice.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

#include <functional>
#include <utility>

namespace {

// The card the scripted reader finds on its next read, and how often it was asked.
struct Script
{
    IdCardInfo card;
    int reads = 0;
    // Raised by each ScriptedReader constructor and lowered by its destructor. It reads 1 during a
    // read and 0 afterwards, so the driver lives only for that read.
    int driversAlive = 0;
    // Runs inside the next read, as a reader's box lets other requests in while its port is open.
    std::function<void()> duringRead;
    // One entry per read, true when the application's override cursor was the wait cursor at that
    // moment.
    QList<bool> waitCursorAtRead;
};
// Global because the driver factory constructs ScriptedReader with no arguments, so this is the
// only way to pass it a script.
Script script;

class ScriptedReader : public AbstractIdCard
{
public:
    ScriptedReader() { ++script.driversAlive; }
    ~ScriptedReader() override { --script.driversAlive; }
    void ReadCard(IdCardInfo *info) override
    {
        ++script.reads;
        // std::exchange clears the hook before running it, so a nested read started inside the
        // hook finds no hook and the hook runs once.
        if (const std::function<void()> during = std::exchange(script.duringRead, nullptr))
            during();
        const QCursor *cursor = QGuiApplication::overrideCursor();
        script.waitCursorAtRead << (cursor && cursor->shape() == Qt::WaitCursor);
        *info = script.card;
    }
};

// A scripted driver loads nothing; its library is a name only.
const DriverLibrary noLibrary{"/idcard/test", "/none.dll", {}};
// Registered during static initialization, before main, so chooseReader("test-reader") can select
// it in every test.
const IdCardDriverRegistrar<ScriptedReader> registrar("test-reader", noLibrary);

// A complete card, including the SAM id, issuing department and validity dates, which the replies
// must leave out.
IdCardInfo guest()
{
    IdCardInfo card;
    card.samId = "05.01-20201012-0001234567-1234567890";
    card.name = "林晓雯";
    card.sex = "女";
    card.nation = "汉";
    card.birthday = "1990-01-02";
    card.address = "浙江省杭州市西湖区示例路18号";
    card.idNumber = "330106199001020028";
    card.department = "杭州市公安局西湖分局";
    card.validFrom = "20200315";
    card.validTo = "20400315";
    return card;
}

} // namespace

class TestIdCardHandlers : public QObject
{
    Q_OBJECT

    QList<QJsonObject> send(Hostara &host, const QByteArray &request)
    {
        // The spy collects only the replies emitted during receiveMessage, in emission order, so
        // the handler answers synchronously. Each reply text is parsed as a JSON object.
        QSignalSpy replies(&host, &Hostara::sendMessage);
        host.receiveMessage(QString::fromUtf8(request));
        QList<QJsonObject> result;
        for (const QList<QVariant> &reply : replies)
            result << QJsonDocument::fromJson(reply.first().toString().toUtf8()).object();
        return result;
    }

private slots:
    void init()
    {
        script = Script();
        LogFile::clear();
    }

    void theMessageRouteAnswersTheSixFields_data()
    {
        QTest::addColumn<bool>("cardOnReader");
        QTest::newRow("a card") << true;
        QTest::newRow("no card read") << false;
    }

    // With no card on the reader, a default IdCardInfo still yields one reply with empty fields.
    // Either way the reply adds "method", the wait cursor is set during the read and removed
    // afterwards, and no driver outlives the read.
    void theMessageRouteAnswersTheSixFields()
    {
        QFETCH(bool, cardOnReader);
        chooseReader("test-reader");
        if (cardOnReader)
            script.card = guest();
        Hostara host(nullptr, 0);

        const IdCardInfo &card = script.card;
        const QJsonObject expected{{"peopleIDCode", card.idNumber}, {"peopleName", card.name},
                                   {"peopleAddress", card.address}, {"peopleNation", card.nation},
                                   {"peopleSex", card.sex},         {"peopleBirthday", card.birthday},
                                   {"method", "readIdCard"}};
        QCOMPARE(send(host, R"({"method": "readIdCard", "ignored": true})"), QList<QJsonObject>{expected});
        QCOMPARE(script.reads, 1);
        QCOMPARE(script.waitCursorAtRead, QList<bool>{true});
        QVERIFY(!QGuiApplication::overrideCursor());
        QCOMPARE(script.driversAlive, 0);
        QVERIFY2(!LogFile::text().contains("330106199001020028"), "identity data stays out of the log");
    }

    void withoutAReaderThePageIsToldSo_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::newRow("none chosen") << QByteArray();
        QTest::newRow("unknown model") << QByteArray("F300");
        QTest::newRow("other letter case") << QByteArray("CVR100");
    }

    // Lookup of the driver key is case-sensitive: "CVR100" finds nothing, while the browser test
    // selects "cvr100". Every miss gets empty fields plus an error, and the log names the key.
    void withoutAReaderThePageIsToldSo()
    {
        QFETCH(QByteArray, key);
        chooseReader(key);
        Hostara host(nullptr, 0);
        const QJsonObject expected{{"peopleIDCode", ""},
                                   {"peopleName", ""},
                                   {"peopleAddress", ""},
                                   {"peopleNation", ""},
                                   {"peopleSex", ""},
                                   {"peopleBirthday", ""},
                                   {"error", "no identity-card reader chosen"},
                                   {"method", "readIdCard"}};
        QCOMPARE(send(host, R"({"method": "readIdCard"})"), QList<QJsonObject>{expected});
        QCOMPARE(LogFile::messages().last(),
                 QString("[ERROR] handleReadIdCard: No identity-card reader for the "
                         "key \"%1\".")
                     .arg(QString::fromUtf8(key)));
    }

    // While one read is under way, on any route, a read on any route is answered at once as failed
    // and never reaches a reader.
    void readsGoOneAtATime_data()
    {
        QTest::addColumn<QString>("route");
        QTest::newRow("web channel") << "message";
        QTest::newRow("query route") << "query";
        QTest::newRow("continuous read") << "continuous";
    }

    // The hook starts a nested read on each route while the outer read is in progress, and each
    // must be refused as busy. The clock is advanced by 5000 ms so the nested continuous read is
    // refused for being busy, not skipped for its interval.
    void readsGoOneAtATime()
    {
        QFETCH(QString, route);
        chooseReader("test-reader");
        script.card = guest();
        qint64 nowMs = 0;
        Hostara host(nullptr, 0, [&nowMs] { return nowMs; });
        QList<QJsonObject> nestedReplies;
        script.duringRead = [&] {
            nowMs += 5000; // long enough for the continuous read's interval
            nestedReplies = send(host, R"({"method": "readIdCard"})");
            host.onContinuRead();
            // Query id 7 differs from the outer query's 6, so the nested query is a separate
            // request.
            host.onIdCardRead(0, 0, QCefQuery(7, R"({"method": "readIdCard"})"));
            // Still one driver inside the hook, so the nested reads built no driver of their own.
            QCOMPARE(script.driversAlive, 1);
        };

        if (route == "message") // the nested read's reply goes out first
            QCOMPARE(send(host, R"({"method": "readIdCard"})").constLast()["peopleIDCode"].toString(),
                     guest().idNumber);
        else if (route == "query")
            host.onIdCardRead(0, 0, QCefQuery(6, R"({"method": "readIdCard"})"));
        else
            host.onContinuRead();

        QCOMPARE(script.reads, 1);
        const QJsonObject busy{{"peopleIDCode", ""},
                               {"peopleName", ""},
                               {"peopleAddress", ""},
                               {"peopleNation", ""},
                               {"peopleSex", ""},
                               {"peopleBirthday", ""},
                               {"error", "identity-card read already in progress"},
                               {"method", "readIdCard"}};
        // Only the nested web-channel read answers through sendMessage into nestedReplies. The
        // other two nested reads leave their trace in the warning log checked below.
        QCOMPARE(nestedReplies, QList<QJsonObject>{busy});
        const QStringList log = LogFile::messages();
        for (const QString &handler : QStringList{"handleReadIdCard", "onContinuRead", "onIdCardRead"})
            QVERIFY2(log.contains("[WARNING] " + handler + ": identity-card read already in progress"),
                     qPrintable(log.join('\n')));

        // Once the read is over, the next one goes ahead.
        QCOMPARE(send(host, R"({"method": "readIdCard"})").constFirst()["peopleIDCode"].toString(),
                 guest().idNumber);
        // The second read shows the busy state was cleared once the first read ended.
        QCOMPARE(script.reads, 2);
        QCOMPARE(script.driversAlive, 0);
    }

    // The page calls the continuous read as often as it likes; the reader is asked at most once
    // every 2 s, whatever the time of day.
    void theContinuousReadReadsAtMostEveryTwoSeconds_data()
    {
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QList<qint64>>("callsAfterMs");
        QTest::addColumn<QList<int>>("readsAfterEachCall");
        const QDateTime afternoon(QDate(2026, 12, 12), QTime(15, 0));
        const QDateTime beforeMidnight(QDate(2026, 12, 12), QTime(23, 59, 59));
        QTest::newRow("first call at once, then every 2 s")
            << afternoon << QList<qint64>{0, 1999, 2000, 2500, 4000} << QList<int>{1, 1, 2, 2, 3};
        QTest::newRow("across midnight")
            << beforeMidnight << QList<qint64>{500, 1500, 2600, 3000, 5000} << QList<int>{1, 1, 2, 2, 3};
        QTest::newRow("long after midnight")
            << beforeMidnight << QList<qint64>{3600000, 3600001, 7200000} << QList<int>{1, 1, 2};
    }

    // In the first row, calls at 0, 1999, 2000, 2500 and 4000 ms read at 0, skip 1999 (under 2 s),
    // read at exactly 2000, skip 2500 and read at 4000. Across midnight, 500 reads, 1500 is
    // skipped, 2600 reads, 3000 is skipped and 5000 reads. So the interval is counted from the
    // last read on the epoch clock, whatever the time of day.
    void theContinuousReadReadsAtMostEveryTwoSeconds()
    {
        QFETCH(QDateTime, start);
        QFETCH(QList<qint64>, callsAfterMs);
        QFETCH(QList<int>, readsAfterEachCall);
        chooseReader("test-reader");
        script.card = guest();
        QDateTime now = start;
        Hostara host(nullptr, 0, [&now] { return now.toMSecsSinceEpoch(); });
        for (int i = 0; i < callsAfterMs.size(); ++i) {
            now = start.addMSecs(callsAfterMs[i]);
            host.onContinuRead();
            QCOMPARE(script.reads, readsAfterEachCall[i]);
        }
        QCOMPARE(script.driversAlive, 0);
    }
};

QTEST_MAIN(TestIdCardHandlers)
#include "tst_idcardhandlers.moc"
