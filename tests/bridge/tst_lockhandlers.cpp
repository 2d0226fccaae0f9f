#include "driverfactory.h"
#include "hostara.h"
#include "logfile.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

#include <cstring>
#include <stdexcept>

namespace {

// What the scripted encoder does on its next operation, and what it was given.
struct Script
{
    QByteArray readText; // returned by ReadCard; null means failure
    bool throwOnRead = false;
    bool result = true;
    QString cardNoAfterWrite;
    QList<LockCard> cardsSeen;
    QStringList operations;
};
Script script;

class ScriptedLock : public AbstractLock
{
public:
    bool Init() override { return true; }
    char *ReadCard(LockCard *card) override
    {
        seen("read", card);
        if (script.throwOnRead)
            throw std::runtime_error("encoder unplugged");
        return script.readText.isNull() ? nullptr : strdup(script.readText.constData());
    }
    bool WriteCard(LockCard *card) override
    {
        seen("write", card);
        if (!script.cardNoAfterWrite.isEmpty())
            card->cardNo = script.cardNoAfterWrite;
        return script.result;
    }
    bool ClearCard(LockCard *card) override { return seen("clear", card), script.result; }
    bool CancelCard(LockCard *card) override { return seen("cancel", card), script.result; }

private:
    void seen(const char *operation, LockCard *card)
    {
        script.operations << operation;
        script.cardsSeen << *card;
    }
};

// A scripted driver loads nothing; its library is a name only.
const DriverLibrary noLibrary{"/lock/test", "/none.dll", {}};
const LockDriverRegistrar<ScriptedLock> registrar("test-lock", noLibrary);

} // namespace

class TestLockHandlers : public QObject
{
    Q_OBJECT

    std::unique_ptr<Hostara> host;
    std::unique_ptr<QSignalSpy> replies;

    QList<QJsonObject> send(const QByteArray &request)
    {
        replies->clear();
        host->receiveMessage(QString::fromUtf8(request));
        QList<QJsonObject> result;
        for (const QList<QVariant> &reply : *replies)
            result << QJsonDocument::fromJson(reply.first().toString().toUtf8()).object();
        return result;
    }

    // Error replies carry the time they were sent; the rest is compared exactly.
    static QJsonObject withoutTimestamp(QJsonObject reply)
    {
        const QJsonValue timestamp = reply.take("timestamp");
        if (!timestamp.isString())
            reply.insert("timestamp missing", timestamp);
        return reply;
    }

private slots:
    void init()
    {
        script = Script();
        LogFile::clear();
        host = std::make_unique<Hostara>(nullptr, 0);
        replies = std::make_unique<QSignalSpy>(host.get(), &Hostara::sendMessage);
    }

    void readReplies_data()
    {
        QTest::addColumn<QByteArray>("driverText");
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("card as JSON object")
            << QByteArray(R"({"lockNo":"0101","roomNo":"101"})")
            << QJsonObject{{"succeed", true},
                           {"method", "readLockCard"},
                           {"cardInfo", QJsonObject{{"lockNo", "0101"}, {"roomNo", "101"}}}}
            << "";
        QTest::newRow("text that is not JSON")
            << QByteArray("abc")
            << QJsonObject{{"succeed", true}, {"method", "readLockCard"}, {"cardInfo", "abc"}}
            << "[WARNING] handleReadLockCard: cardInfo is not a valid JSON string.";
        QTest::newRow("JSON array") << QByteArray("[1,2]")
                                    << QJsonObject{{"succeed", true},
                                                   {"method", "readLockCard"},
                                                   {"cardInfo", "[1,2]"}}
                                    << "[WARNING] handleReadLockCard: cardInfo is not a valid JSON string.";
        QTest::newRow("no card") << QByteArray()
                                 << QJsonObject{{"succeed", false}, {"method", "readLockCard"}}
                                 << "[ERROR] handleReadLockCard: Failed to read card.";
    }

    void readReplies()
    {
        QFETCH(QByteArray, driverText);
        QFETCH(QJsonObject, reply);
        QFETCH(QString, logLine);
        script.readText = driverText;

        QCOMPARE(send(R"({"method":"readLockCard","lockVer":"test-lock","cardInfo":{"hotelId":"7"}})"),
                 QList<QJsonObject>{reply});
        QCOMPARE(script.cardsSeen.size(), 1);
        QCOMPARE(script.cardsSeen.first().hotelId, QString("7"));
        if (!logLine.isEmpty())
            QCOMPARE(LogFile::messages().last(), logLine);
    }

    void aThrowingReadIsAFailedRead()
    {
        script.throwOnRead = true;
        QCOMPARE(send(R"({"method":"readLockCard","lockVer":"test-lock"})"),
                 (QList<QJsonObject>{{{"succeed", false}, {"method", "readLockCard"}}}));
        const QStringList log = LogFile::messages();
        QVERIFY(log.contains("[ERROR] handleReadLockCard: ReadCard exception: encoder unplugged"));
        QCOMPARE(log.last(), QString("[ERROR] handleReadLockCard: Failed to read card."));
    }

    void readWithoutUsableCardInfoReadsTheEmptyRecord()
    {
        script.readText = "{}";
        send(R"({"method":"readLockCard","lockVer":"test-lock","cardInfo":"room 101"})");
        QCOMPARE(script.cardsSeen.size(), 1);
        QCOMPARE(script.cardsSeen.first().lockCardToJson(), LockCard().lockCardToJson());
    }

    void writeEchoesTheRecordAsTheDriverLeftIt()
    {
        script.cardNoAfterWrite = "88";
        const QList<QJsonObject> answer = send(
            R"({"method":"writeLockCard","lockVer":"test-lock","cardInfo":{"roomNo":"101","lockNo":"0101",)"
            R"("cardNo":"1","checkin":1700000000,"expire":1700086400,"replaceCard":true,"hotelId":"5"}})");

        const QJsonObject cardInfo{{"roomNo", "101"},       {"lockNo", "0101"},     {"cardNo", "88"},
                                   {"checkin", 1700000000}, {"expire", 1700086400}, {"replaceCard", true}};
        QCOMPARE(answer, (QList<QJsonObject>{
                             {{"succeed", true}, {"method", "writeLockCard"}, {"cardInfo", cardInfo}}}));
    }

    void failedOperationsSayFalse_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QString>("method");
        QTest::newRow("clear")
            << QByteArray(R"({"method":"clearLockCard","lockVer":"test-lock","cardInfo":{"a":"1"}})")
            << "clearLockCard";
        QTest::newRow("cancel") << QByteArray(R"({"method":"cancelLockCard","lockVer":"test-lock"})")
                                << "cancelLockCard";
    }

    void failedOperationsSayFalse()
    {
        QFETCH(QByteArray, request);
        QFETCH(QString, method);
        script.result = false;
        QCOMPARE(send(request), (QList<QJsonObject>{{{"succeed", false}, {"method", method}}}));
        QCOMPARE(script.operations.size(), 1);
    }

    void clearWithoutCardInfoWarnsAndClearsTheEmptyRecord()
    {
        QCOMPARE(send(R"({"method":"clearLockCard","lockVer":"test-lock"})"),
                 (QList<QJsonObject>{{{"succeed", true}, {"method", "clearLockCard"}}}));
        QCOMPARE(script.operations, QStringList{"clear"});
        QVERIFY(LogFile::messages().contains("[WARNING] parseLockCard: Empty key or null value detected."));
    }

    void requestsThatCannotBeServedAreAnsweredWithAnError_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("logLine");
        const QString unsupported = "Unsupported lock version";
        QTest::newRow("read without lockVer")
            << QByteArray(R"({"method":"readLockCard","cardInfo":{}})") << "readLockCard"
            << "Invalid parameters"
            << "[ERROR] Invalid input parameters";
        QTest::newRow("read, unknown model")
            << QByteArray(R"({"method":"readLockCard","lockVer":"Test-Lock"})") << "readLockCard"
            << unsupported << "[ERROR] handleReadLockCard: Failed to create lock instance.";
        QTest::newRow("read, lockVer not a string")
            << QByteArray(R"({"method":"readLockCard","lockVer":3})") << "readLockCard" << unsupported
            << "[ERROR] handleReadLockCard: Failed to create lock instance.";
        QTest::newRow("write, unknown model")
            << QByteArray(
                   R"({"method":"writeLockCard","lockVer":"nope","cardInfo":{"checkin":1,"expire":2}})")
            << "writeLockCard" << unsupported
            << "[ERROR] handleWriteLockCard: Failed to create lock instance.";
        QTest::newRow("write without cardInfo")
            << QByteArray(R"({"method":"writeLockCard","lockVer":"test-lock"})") << "writeLockCard"
            << "Invalid parameters"
            << "[ERROR] Invalid input parameters";
        const QString noValidity = "[ERROR] handleWriteLockCard: expire missing or not after checkin";
        const QByteArray writeCard = R"({"method":"writeLockCard","lockVer":"test-lock","cardInfo":%1})";
        const auto write = [&writeCard](const char *cardInfo) {
            return QByteArray(writeCard).replace("%1", cardInfo);
        };
        QTest::newRow("write without expire")
            << write(R"({"roomNo":"101","checkin":1700000000})") << "writeLockCard"
            << "Invalid parameters" << noValidity;
        QTest::newRow("write with expire 0") << write(R"({"checkin":0,"expire":0})") << "writeLockCard"
                                             << "Invalid parameters" << noValidity;
        QTest::newRow("write, expire in 2100 (beyond 32 bits)")
            << write(R"({"checkin":1700000000,"expire":4102444800})") << "writeLockCard"
            << "Invalid parameters" << noValidity;
        QTest::newRow("write, expire as text")
            << write(R"({"checkin":1700000000,"expire":"1700086400"})") << "writeLockCard"
            << "Invalid parameters" << noValidity;
        QTest::newRow("write, expire equal to checkin")
            << write(R"({"checkin":1700000000,"expire":1700000000})") << "writeLockCard"
            << "Invalid parameters" << noValidity;
        QTest::newRow("write, expire before checkin")
            << write(R"({"checkin":1700086400,"expire":1700000000})") << "writeLockCard"
            << "Invalid parameters" << noValidity;
        QTest::newRow("write, cardInfo null") << write("null") << "writeLockCard"
                                              << "Invalid parameters" << noValidity;
        QTest::newRow("write without validity, unknown model")
            << QByteArray(R"({"method":"writeLockCard","lockVer":"nope","cardInfo":{"roomNo":"1"}})")
            << "writeLockCard"
            << "Invalid parameters" << noValidity;
        QTest::newRow("clear, unknown model")
            << QByteArray(R"({"method":"clearLockCard"})") << "clearLockCard" << unsupported
            << "[ERROR] handleClearLockCard: Failed to create lock instance.";
        QTest::newRow("cancel, unknown model")
            << QByteArray(R"({"method":"cancelLockCard","lockVer":""})") << "cancelLockCard" << unsupported
            << "[ERROR] handleCancelLockCard: Failed to create lock instance.";
    }

    void requestsThatCannotBeServedAreAnsweredWithAnError()
    {
        QFETCH(QByteArray, request);
        QFETCH(QString, method);
        QFETCH(QString, error);
        QFETCH(QString, logLine);

        const QList<QJsonObject> answer = send(request);

        QCOMPARE(answer.size(), 1);
        QCOMPARE(withoutTimestamp(answer.first()),
                 (QJsonObject{{"succeed", false}, {"method", method}, {"error", error}}));
        QCOMPARE(LogFile::messages().last(), logLine);
        QVERIFY(script.operations.isEmpty());
    }

    void theRawRequestLineHidesCredentials()
    {
        send(
            R"({"method":"writeLockCard","lockVer":"test-lock","cardInfo":{"roomNo":"1","clientSecret":"s-1",)"
            R"("password":"p-2","expire":9}, "token" : "t-3"})");
        const QString raw = LogFile::messages().first();
        QCOMPARE(raw, QString(R"({"method":"writeLockCard","lockVer":"test-lock","cardInfo":{"roomNo":"1",)"
                              R"("clientSecret":"***","password":"***","expire":9}, "token" : "***"})"));
        QCOMPARE(script.cardsSeen.first().extra.value("password").toString(), QString("p-2"));
    }
};

QTEST_MAIN(TestLockHandlers)
#include "tst_lockhandlers.moc"
