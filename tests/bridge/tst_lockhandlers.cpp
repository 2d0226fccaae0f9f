/*
 * Tests Hostara's lock-card request handlers by passing JSON requests to receiveMessage and
 * reading the replies from a QSignalSpy on sendMessage. Requests whose lockVer is "test-lock"
 * reach ScriptedLock, which follows the global Script. On each operation it records the
 * operation's name, the override cursor and the card it was given. It then replays scripted log
 * lines and operator boxes, sets a failure reason and returns the scripted result. init resets the
 * script, the log, the message recorder and the host before every test, so no row sees another's
 * state. The tests check replies, log lines, the wait cursor, the audit trail and credential
 * masking.
 */
#include "applog.h"
#include "cardaudittrail.h"
#include "driverfactory.h"
#include "hostara.h"
#include "logfile.h"
#include "operatormessage.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

#include <cstring>
#include <stdexcept>

namespace {

// What the scripted encoder does on its next operation, and what it was given.
struct Script
{
    // A fresh Script holds a null QByteArray, so reads fail unless a test sets a text; "{}" is not
    // null and makes the read succeed.
    QByteArray readText; // returned by ReadCard; null means failure
    // Makes ReadCard throw after recording the call, so the handler has to turn an exception into
    // a failed reply.
    bool throwOnRead = false;
    // Returned by WriteCard, ClearCard and CancelCard; ReadCard ignores it and succeeds or fails
    // on readText alone.
    bool result = true;
    // When set, WriteCard overwrites the card number in the record it was handed, so a test can
    // tell whether the reply echoes the record as it was before or after the driver ran.
    QString cardNoAfterWrite;
    // What the driver tells the operator and the log, and why it says it failed.
    QStringList boxes;
    // Each line goes through AppLog during every operation, so a handler that looks for the
    // driver's last error line finds these.
    QStringList logLines;
    // Passed to setFailure on every operation, successful ones included.
    LockFailure failure = LockFailure::Unknown;
    // Copies of each record handed to the driver, in call order, so tests can check what the
    // handler parsed from cardInfo.
    QList<LockCard> cardsSeen;
    // One entry per driver call; an empty list proves that the handler refused the request before
    // it reached the encoder.
    QStringList operations;
    // The override cursor at each operation; Qt::BlankCursor stands for none.
    QList<Qt::CursorShape> cursorsSeen;
};
// One global instance because the registrar creates the driver, so the test cannot hand it a
// script directly; init replaces it before each test.
Script script;

// Encoder driver with no hardware: every call runs seen() and then does what the Script says.
class ScriptedLock : public AbstractLock
{
public:
    // Always succeeds, so each test reaches the scripted operation.
    bool Init() override { return true; }
    char *ReadCard(LockCard *card) override
    {
        // Recorded before the throw, so a throwing read still shows up in operations and
        // cursorsSeen.
        seen("read", card);
        if (script.throwOnRead)
            throw std::runtime_error("encoder unplugged");
        // strdup returns a heap copy, so the text does not depend on script.readText staying alive
        // after the call.
        return script.readText.isNull() ? nullptr : strdup(script.readText.constData());
    }
    bool WriteCard(LockCard *card) override
    {
        seen("write", card);
        // Changes the caller's record in place; the reply is expected to carry this value instead
        // of the request's cardNo.
        if (!script.cardNoAfterWrite.isEmpty())
            card->cardNo = script.cardNoAfterWrite;
        return script.result;
    }
    // Comma operator: records the call first, then yields the scripted result.
    bool ClearCard(LockCard *card) override { return seen("clear", card), script.result; }
    bool CancelCard(LockCard *card) override { return seen("cancel", card), script.result; }

private:
    // Records first and then speaks, so the log lines and boxes land in the log before the handler
    // decides what to reply.
    void seen(const char *operation, LockCard *card)
    {
        script.operations << operation;
        // overrideCursor returns null when no override is set; BlankCursor marks that case in the
        // list.
        const QCursor *cursor = QGuiApplication::overrideCursor();
        script.cursorsSeen << (cursor ? cursor->shape() : Qt::BlankCursor);
        // Copies the record as it is on entry, before WriteCard may change its card number.
        script.cardsSeen << *card;
        for (const QString &line : script.logLines)
            AppLog(line);
        for (const QString &box : script.boxes)
            OperatorMessage::critical(QStringLiteral("错误"), box);
        // Called even when the failure is Unknown and the operation succeeds, so a success reply
        // must ignore whatever reason was set.
        setFailure(script.failure);
    }
};

// A scripted driver loads nothing; its library is a name only.
const DriverLibrary noLibrary{"/lock/test", "/none.dll", {}};
// Registers ScriptedLock under "test-lock"; the tests show that the lookup is case-sensitive,
// because "Test-Lock" is an unknown model.
const LockDriverRegistrar<ScriptedLock> registrar("test-lock", noLibrary);

// Returns the last line of the audit trail as a JSON object, or an empty object when the file
// cannot be opened or that line is not a JSON object.
QJsonObject lastAuditEntry()
{
    QFile file(CardAuditTrail::defaultPath());
    if (!file.open(QIODevice::ReadOnly))
        return QJsonObject();
    // trimmed drops the final newline, so last() is the last entry and not an empty string.
    const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
    return QJsonDocument::fromJson(lines.last()).object();
}

// Requests to the scripted model whose driver steps the tables below follow.
const QByteArray readRequest = R"({"method":"readLockCard","lockVer":"test-lock"})";
// checkin 1 and expire 2 are the smallest validity that passes the handler's check that expire
// comes after checkin.
const QByteArray writeRequest =
    R"({"method":"writeLockCard","lockVer":"test-lock","cardInfo":{"checkin":1,"expire":2}})";
// Has no cardInfo; the handler still calls the driver, with an empty record.
const QByteArray cancelRequest = R"({"method":"cancelLockCard","lockVer":"test-lock"})";

} // namespace

// Needed so that LockFailure can be a QTest data column and go through QFETCH.
Q_DECLARE_METATYPE(LockFailure)

class TestLockHandlers : public QObject
{
    Q_OBJECT

    std::unique_ptr<Hostara> host;
    // Each sendMessage emission is one reply; its first argument is the JSON text.
    std::unique_ptr<QSignalSpy> replies;
    // Holds the OperatorMessage boxes raised during a test.
    std::unique_ptr<OperatorMessage::Recorder> boxes;

    // Only replies emitted before receiveMessage returns are counted, because the spy is read
    // straight afterwards without waiting on the event loop.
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
        // take removes the varying timestamp; when it is absent or not a string, it goes back
        // under a key the expected object lacks, so the comparison fails and shows the reason.
        const QJsonValue timestamp = reply.take("timestamp");
        if (!timestamp.isString())
            reply.insert("timestamp missing", timestamp);
        return reply;
    }

private slots:
    // Runs before every test function and every data row.
    void init()
    {
        script = Script();
        LogFile::clear();
        // Recorders nest: the last one must go before the next one comes.
        boxes.reset();
        boxes = std::make_unique<OperatorMessage::Recorder>();
        // A new host per test, so no handler state from one test reaches the next.
        host = std::make_unique<Hostara>(nullptr, 0);
        // Built after the host it watches; init creates it anew for every host.
        replies = std::make_unique<QSignalSpy>(host.get(), &Hostara::sendMessage);
    }

    // Covers the ways a driver's text can become the reply's cardInfo: a parsed object, raw text,
    // an array and no text at all.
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
        // Text that does not parse as a JSON object is still a successful read, returned as a
        // string and logged as a warning.
        QTest::newRow("text that is not JSON")
            << QByteArray("abc")
            << QJsonObject{{"succeed", true}, {"method", "readLockCard"}, {"cardInfo", "abc"}}
            << "[WARNING] handleReadLockCard: cardInfo is not a valid JSON string.";
        // A JSON array parses but is not an object, so it is treated like invalid text and
        // returned verbatim.
        QTest::newRow("JSON array") << QByteArray("[1,2]")
                                    << QJsonObject{{"succeed", true},
                                                   {"method", "readLockCard"},
                                                   {"cardInfo", "[1,2]"}}
                                    << "[WARNING] handleReadLockCard: cardInfo is not a valid JSON string.";
        // A null text makes ReadCard return nullptr; the script's default failure Unknown yields
        // errorCode "unknown".
        QTest::newRow("no card") << QByteArray()
                                 << QJsonObject{{"succeed", false},
                                                {"method", "readLockCard"},
                                                {"error", "Failed to read card."},
                                                {"errorCode", "unknown"},
                                                {"hint", "操作未成功，请重试；如果仍然失败，请联系管理员。"}}
                                 << "[ERROR] handleReadLockCard: Failed to read card.";
    }

    void readReplies()
    {
        QFETCH(QByteArray, driverText);
        QFETCH(QJsonObject, reply);
        QFETCH(QString, logLine);
        script.readText = driverText;

        // The request's cardInfo object must reach the driver as the record, so its hotelId "7"
        // must appear in the card the driver saw.
        QCOMPARE(send(R"({"method":"readLockCard","lockVer":"test-lock","cardInfo":{"hotelId":"7"}})"),
                 QList<QJsonObject>{reply});
        QCOMPARE(script.cardsSeen.size(), 1);
        QCOMPARE(script.cardsSeen.first().hotelId, QString("7"));
        // An empty logLine means that row makes no log check.
        if (!logLine.isEmpty())
            QCOMPARE(LogFile::messages().last(), logLine);
    }

    // The exception text becomes the reply's error, and the generic failure line is still logged
    // after it.
    void aThrowingReadIsAFailedRead()
    {
        script.throwOnRead = true;
        QCOMPARE(send(R"({"method":"readLockCard","lockVer":"test-lock"})"),
                 (QList<QJsonObject>{{{"succeed", false},
                                      {"method", "readLockCard"},
                                      {"error", "handleReadLockCard: ReadCard exception: encoder unplugged"},
                                      {"errorCode", "unknown"},
                                      {"hint", "操作未成功，请重试；如果仍然失败，请联系管理员。"}}}));
        const QStringList log = LogFile::messages();
        QVERIFY(log.contains("[ERROR] handleReadLockCard: ReadCard exception: encoder unplugged"));
        QCOMPARE(log.last(), QString("[ERROR] handleReadLockCard: Failed to read card."));
    }

    // cardInfo is a string, not an object, so the driver gets a default LockCard; the comparison
    // goes through lockCardToJson.
    void readWithoutUsableCardInfoReadsTheEmptyRecord()
    {
        script.readText = "{}";
        send(R"({"method":"readLockCard","lockVer":"test-lock","cardInfo":"room 101"})");
        QCOMPARE(script.cardsSeen.size(), 1);
        QCOMPARE(script.cardsSeen.first().lockCardToJson(), LockCard().lockCardToJson());
    }

    // The reply echoes the request's fields except hotelId, with cardNo "88" as the driver left it
    // rather than the "1" that was sent.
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

    // The reason is what the operator saw first, else the driver's last error line.
    void failedOperationsSayWhy_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QStringList>("logLines");
        QTest::addColumn<LockFailure>("failure");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("errorCode");
        QTest::addColumn<QString>("hint");
        const QByteArray clear = R"({"method":"clearLockCard","lockVer":"test-lock","cardInfo":{"a":"1"}})";
        // Two boxes and an error line: the reason is the first box, "请放卡", not the second box or
        // the log line.
        QTest::newRow("read: the first box, not a later one or the log")
            << readRequest << QStringList{"请放卡", "读卡失败"} << QStringList{"[ERROR] ReadCard: no card (-5)."}
            << LockFailure::NoCard << "请放卡"
            << "no-card" << "发卡器上没有卡，请把房卡放在发卡器上后重试。";
        // Lines tagged ERROR and CRITICAL both count; the CRITICAL line is chosen because the
        // WARNING and INFO lines after it are skipped, and its tag and the space after it are
        // removed.
        QTest::newRow("write: the last error line without its tag")
            << writeRequest << QStringList()
            << QStringList{"[ERROR] WriteCard: first.", "[CRITICAL] WriteCard: encoder gone (-2).",
                           "[WARNING] WriteCard: retrying.", "[INFO] WriteCard: done."}
            << LockFailure::EncoderNotFound << "WriteCard: encoder gone (-2)."
            << "encoder-not-found" << "未找到发卡器，请检查发卡器的 USB 线和电源后重试。";
        // "[ERROR]: hotelId is empty." becomes "hotelId is empty."; the colon after the tag is
        // removed as well.
        QTest::newRow("clear: a tag followed by a colon")
            << clear << QStringList() << QStringList{"[ERROR]: hotelId is empty."}
            << LockFailure::InvalidInput << "hotelId is empty."
            << "invalid-input" << "房卡信息不完整或有误，请在酒店系统中核对房间和入住信息后重试。";
        // The lines after the first hold details for the log, such as what a request's credentials were.
        QTest::newRow("read: the first line of a line with details")
            << readRequest << QStringList()
            << QStringList{"[ERROR] clientId 或 clientSecret 为空\nclientId: (empty)\nclientSecret: ***"}
            << LockFailure::InvalidInput << "clientId 或 clientSecret 为空"
            << "invalid-input" << "房卡信息不完整或有误，请在酒店系统中核对房间和入住信息后重试。";
        // An INFO line is not a reason, so the error falls back to the handler's "Failed to cancel
        // card." while errorCode still comes from the failure.
        QTest::newRow("cancel: nothing said")
            << cancelRequest << QStringList() << QStringList{"[INFO] CancelCard: busy."} << LockFailure::Unknown
            << "Failed to cancel card."
            << "unknown" << "操作未成功，请重试；如果仍然失败，请联系管理员。";
        QTest::newRow("write: nothing said")
            << writeRequest << QStringList() << QStringList() << LockFailure::Refused << "Failed to write card."
            << "refused" << "发卡器拒绝了这次操作，请核对房卡和房间信息后重试。";
        // The error text comes from the handler and the key from the failure, so the operator
        // still gets a hint specific to the model.
        QTest::newRow("clear: the model cannot clear")
            << clear << QStringList() << QStringList() << LockFailure::NotSupported << "Failed to clear card."
            << "not-supported" << "此型号的发卡器不支持该操作。";
        QTest::newRow("write: the library is missing")
            << writeRequest << QStringList() << QStringList() << LockFailure::LibraryMissing
            << "Failed to write card."
            << "library-missing" << "发卡器驱动未安装，请重新安装本软件或联系管理员。";
    }

    // Every row makes the driver fail, so each checks the error, key and hint taken from the
    // scripted boxes, log lines and failure.
    void failedOperationsSayWhy()
    {
        QFETCH(QByteArray, request);
        QFETCH(QStringList, boxes);
        QFETCH(QStringList, logLines);
        QFETCH(LockFailure, failure);
        QFETCH(QString, error);
        QFETCH(QString, errorCode);
        QFETCH(QString, hint);
        script.result = false;
        script.boxes = boxes;
        script.logLines = logLines;
        script.failure = failure;

        const QList<QJsonObject> answer = send(request);

        QCOMPARE(answer.size(), 1);
        QCOMPARE(answer.first().value("succeed"), QJsonValue(false));
        QCOMPARE(answer.first().value("error").toString(), error);
        QCOMPARE(answer.first().value("errorCode").toString(), errorCode);
        QCOMPARE(answer.first().value("hint").toString(), hint);
        // Exactly one driver call: a failed operation is not retried.
        QCOMPARE(script.operations.size(), 1);
    }

    // operations is the number of driver calls expected; rows with 0 stop before the encoder and
    // so must never show the wait cursor.
    void theWaitCursorShowsWhileTheEncoderWorksAndGoesAfterwards_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<bool>("result");
        QTest::addColumn<bool>("throwOnRead");
        QTest::addColumn<int>("operations");
        const QByteArray clear = R"({"method":"clearLockCard","lockVer":"test-lock"})";
        QTest::newRow("read") << readRequest << true << false << 1;
        QTest::newRow("read that throws") << readRequest << true << true << 1;
        QTest::newRow("write") << writeRequest << true << false << 1;
        QTest::newRow("write that fails") << writeRequest << false << false << 1;
        QTest::newRow("clear that fails") << clear << false << false << 1;
        QTest::newRow("cancel") << cancelRequest << true << false << 1;
        QTest::newRow("unknown model") << QByteArray(R"({"method":"readLockCard","lockVer":"nope"})") << true
                                       << false << 0;
        // An empty cardInfo has no validity, so the write is refused before the driver is created.
        QTest::newRow("write refused before the encoder")
            << QByteArray(R"({"method":"writeLockCard","lockVer":"test-lock","cardInfo":{}})") << true
            << false << 0;
    }

    void theWaitCursorShowsWhileTheEncoderWorksAndGoesAfterwards()
    {
        QFETCH(QByteArray, request);
        QFETCH(bool, result);
        QFETCH(bool, throwOnRead);
        QFETCH(int, operations);
        script.result = result;
        script.throwOnRead = throwOnRead;
        // Lets reads succeed, so only the throwing row reaches the exception path.
        script.readText = "{}";

        QCOMPARE(send(request).size(), 1);

        // Every driver call ran under WaitCursor, and no override cursor is left behind, even
        // after a throw or a failure.
        QCOMPARE(script.cursorsSeen.size(), operations);
        QCOMPARE(script.cursorsSeen.count(Qt::WaitCursor), operations);
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    void noWaitCursorForRequestsWithoutAnEncoder()
    {
        QStringList cursors;
        // Capturing by reference is valid because the reply is emitted while send runs, inside
        // this function.
        connect(host.get(), &Hostara::sendMessage, this, [&cursors] {
            // Records whether a wait cursor was still set at the moment the reply went out.
            cursors << (QGuiApplication::overrideCursor() ? "wait" : "none");
        });
        send(R"({"method":"openDoor"})");
        send(R"({"method":"cardAuditTrail"})");
        QCOMPARE(cursors, (QStringList{"none", "none"}));
    }

    // The clerk reads the hint instead of the key: no two keys may leave the clerk with the same words.
    void everyFailureKeyHasItsOwnHint()
    {
        QMap<QString, QString> keyOfHint;
        // Walks each integer from Unknown to CloudFailed and takes it as a failure value.
        for (int value = int(LockFailure::Unknown); value <= int(LockFailure::CloudFailed); ++value) {
            const auto failure = LockFailure(value);
            const QString hint = lockFailureHint(failure);
            QVERIFY2(hint.endsWith(QChar(0x3002)), qPrintable(hint));
            // Fails with the key that repeats the hint and the key that had it first.
            QVERIFY2(!keyOfHint.contains(hint), qPrintable(lockFailureKey(failure) + " repeats " + keyOfHint.value(hint)));
            keyOfHint.insert(hint, lockFailureKey(failure));
        }
        // The map holds one key per hint, so this size shows that every value in the range
        // produced a distinct hint.
        QCOMPARE(keyOfHint.size(), int(LockFailure::CloudFailed) + 1);
    }

    // Replies of a request that ran before do not inherit its reason.
    void aSucceededOperationCarriesNoReason()
    {
        // The driver logs an error and sets NoCard but returns true; the reply must carry neither
        // error, errorCode nor hint.
        script.logLines = QStringList{"[ERROR] ClearCard: first try failed."};
        script.failure = LockFailure::NoCard;
        QCOMPARE(send(R"({"method":"clearLockCard","lockVer":"test-lock","cardInfo":{"a":"1"}})"),
                 (QList<QJsonObject>{{{"succeed", true}, {"method", "clearLockCard"}}}));
    }

    // A missing cardInfo is not refused: the driver still clears an empty record, and
    // parseLockCard logs a warning.
    void clearWithoutCardInfoWarnsAndClearsTheEmptyRecord()
    {
        QCOMPARE(send(R"({"method":"clearLockCard","lockVer":"test-lock"})"),
                 (QList<QJsonObject>{{{"succeed", true}, {"method", "clearLockCard"}}}));
        QCOMPARE(script.operations, QStringList{"clear"});
        QVERIFY(LogFile::messages().contains("[WARNING] parseLockCard: Empty key or null value detected."));
    }

    // Each row is refused before any driver call; the error text alone decides the expected key
    // and hint.
    void requestsThatCannotBeServedAreAnsweredWithAnError_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("logLine");
        const QString unsupported = "Unsupported lock version";
        // With no lockVer the handler rejects the input without naming itself in the log.
        QTest::newRow("read without lockVer")
            << QByteArray(R"({"method":"readLockCard","cardInfo":{}})") << "readLockCard"
            << "Invalid parameters"
            << "[ERROR] Invalid input parameters";
        // The registered name is "test-lock"; a different letter case does not match.
        QTest::newRow("read, unknown model")
            << QByteArray(R"({"method":"readLockCard","lockVer":"Test-Lock"})") << "readLockCard"
            << unsupported << "[ERROR] handleReadLockCard: Failed to create lock instance.";
        // A number is not a model name, so no driver is created.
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
        // The log line every write with bad or missing validity produces.
        const QString noValidity = "[ERROR] handleWriteLockCard: expire missing or not after checkin";
        const QByteArray writeCard = R"({"method":"writeLockCard","lockVer":"test-lock","cardInfo":%1})";
        // Copies the template before replace, since QByteArray::replace changes the array in place
        // and writeCard is const.
        const auto write = [&writeCard](const char *cardInfo) {
            return QByteArray(writeCard).replace("%1", cardInfo);
        };
        QTest::newRow("write without expire")
            << write(R"({"roomNo":"101","checkin":1700000000})") << "writeLockCard"
            << "Invalid parameters" << noValidity;
        // Zero for both fails the rule that expire comes after checkin.
        QTest::newRow("write with expire 0") << write(R"({"checkin":0,"expire":0})") << "writeLockCard"
                                             << "Invalid parameters" << noValidity;
        // 4102444800 is after checkin but above 2147483647, the largest signed 32-bit value, and
        // is refused.
        QTest::newRow("write, expire in 2100 (beyond 32 bits)")
            << write(R"({"checkin":1700000000,"expire":4102444800})") << "writeLockCard"
            << "Invalid parameters" << noValidity;
        // A numeric string is not accepted as a time.
        QTest::newRow("write, expire as text")
            << write(R"({"checkin":1700000000,"expire":"1700086400"})") << "writeLockCard"
            << "Invalid parameters" << noValidity;
        QTest::newRow("write, expire equal to checkin")
            << write(R"({"checkin":1700000000,"expire":1700000000})") << "writeLockCard"
            << "Invalid parameters" << noValidity;
        QTest::newRow("write, expire before checkin")
            << write(R"({"checkin":1700086400,"expire":1700000000})") << "writeLockCard"
            << "Invalid parameters" << noValidity;
        // A null cardInfo gets the validity log line, not the generic "Invalid input parameters"
        // line.
        QTest::newRow("write, cardInfo null") << write("null") << "writeLockCard"
                                              << "Invalid parameters" << noValidity;
        // Validity is checked before the model lookup: an unknown model with no expire gets
        // invalid-input, not no-driver.
        QTest::newRow("write without validity, unknown model")
            << QByteArray(R"({"method":"writeLockCard","lockVer":"nope","cardInfo":{"roomNo":"1"}})")
            << "writeLockCard"
            << "Invalid parameters" << noValidity;
        // Unlike read, a clear with no lockVer at all is answered as an unknown model.
        QTest::newRow("clear, unknown model")
            << QByteArray(R"({"method":"clearLockCard"})") << "clearLockCard" << unsupported
            << "[ERROR] handleClearLockCard: Failed to create lock instance.";
        // An empty lockVer is an unknown model too.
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
        // The two texts are the handlers' own and each has one key.
        const bool invalid = error == "Invalid parameters";
        // "Invalid parameters" maps to invalid-input, anything else to no-driver.
        const QString errorCode = invalid ? "invalid-input" : "no-driver";
        const QString hint = invalid ? "房卡信息不完整或有误，请在酒店系统中核对房间和入住信息后重试。"
                                     : "本软件不支持此门锁型号，请在酒店系统中检查门锁型号设置或联系管理员。";
        QCOMPARE(withoutTimestamp(answer.first()),
                 (QJsonObject{{"succeed", false},
                              {"method", method},
                              {"error", error},
                              {"errorCode", errorCode},
                              {"hint", hint}}));
        // The handler's own failure line is the last thing logged.
        QCOMPARE(LogFile::messages().last(), logLine);
        // No driver operation ran for any refused request.
        QVERIFY(script.operations.isEmpty());
    }

    // Whatever became of a card request, one line says so, with the request's id and without the
    // credentials the request carried.
    void everyCardRequestLeavesOneAuditLine_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<bool>("driverSucceeds");
        QTest::addColumn<QJsonObject>("entry");
        // Carries password and clientSecret, which must never reach the audit line.
        const QByteArray card =
            R"("cardInfo":{"roomNo":"0101","lockNo":"01010101","cardNo":"7",)"
            R"("checkin":1700000000,"expire":1700086400,"password":"pw-1","clientSecret":"cs-2"})";
        QTest::newRow("written")
            << QByteArray(R"({"method":"writeLockCard","lockVer":"test-lock",)" + card +
                          R"(,"requestId":"w-1"})")
            << true
            << QJsonObject{{"method", "writeLockCard"}, {"lockVer", "test-lock"}, {"roomNo", "0101"},
                           {"lockNo", "01010101"},      {"cardNo", "7"},          {"checkin", 1700000000},
                           {"expire", 1700086400},      {"outcome", "succeeded"}, {"errorCode", QJsonValue()},
                           {"requestId", "w-1"}};
        // A numeric requestId, even a fractional one, is copied as a number; the failure key comes
        // from the script's default failure.
        QTest::newRow("write failed")
            << QByteArray(R"({"method":"writeLockCard","lockVer":"test-lock",)" + card +
                          R"(,"requestId":2.5})")
            << false
            << QJsonObject{{"method", "writeLockCard"}, {"lockVer", "test-lock"}, {"roomNo", "0101"},
                           {"lockNo", "01010101"},      {"cardNo", "7"},          {"checkin", 1700000000},
                           {"expire", 1700086400},      {"outcome", "failed"},    {"errorCode", "unknown"},
                           {"requestId", 2.5}};
        // A read records the numbers on the card the driver returned, not those in the request;
        // guestName is left out, and the missing requestId becomes null.
        QTest::newRow("read: the card's own numbers")
            << QByteArray(R"({"method":"readLockCard","lockVer":"test-lock","cardInfo":{"hotelId":"1"}})")
            << true
            << QJsonObject{{"method", "readLockCard"}, {"lockVer", "test-lock"}, {"roomNo", "0202"},
                           {"lockNo", "02020202"},     {"cardNo", "3"},          {"checkin", 1700000000},
                           {"expire", 1700086400},     {"outcome", "succeeded"}, {"errorCode", QJsonValue()},
                           {"requestId", QJsonValue()}};
        // With no driver, the card fields are empty and zero although the request carried a card.
        QTest::newRow("refused: no driver")
            << QByteArray(R"({"method":"cancelLockCard","lockVer":"nope",)" + card + R"(,"requestId":5})")
            << true
            << QJsonObject{{"method", "cancelLockCard"},
                           {"lockVer", "nope"},
                           {"roomNo", ""},
                           {"lockNo", ""},
                           {"cardNo", ""},
                           {"checkin", 0},
                           {"expire", 0},
                           {"outcome", "refused"},
                           {"errorCode", "no-driver"},
                           {"requestId", 5}};
        // The request's roomNo is kept, but checkin and expire are 0 because the write was refused
        // for its validity.
        QTest::newRow("refused: no validity")
            << QByteArray(R"({"method":"writeLockCard","lockVer":"test-lock","cardInfo":{"roomNo":"9"}})")
            << true
            << QJsonObject{{"method", "writeLockCard"},
                           {"lockVer", "test-lock"},
                           {"roomNo", "9"},
                           {"lockNo", ""},
                           {"cardNo", ""},
                           {"checkin", 0},
                           {"expire", 0},
                           {"outcome", "refused"},
                           {"errorCode", "invalid-input"},
                           {"requestId", QJsonValue()}};
    }

    void everyCardRequestLeavesOneAuditLine()
    {
        QFETCH(QByteArray, request);
        QFETCH(bool, driverSucceeds);
        QFETCH(QJsonObject, entry);
        // Starts from no file, so exactly one line proves that the request wrote one entry.
        QFile::remove(CardAuditTrail::defaultPath());
        // Only the write rows use this; the refused rows never reach the driver, and the read row
        // does not use it.
        script.result = driverSucceeds;
        script.readText = R"({"roomNo":"0202","lockNo":"02020202","cardNo":"3","checkin":1700000000,)"
                          R"("expire":1700086400,"guestName":"张三"})";

        send(request);

        QFile file(CardAuditTrail::defaultPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        // One newline means one entry.
        QCOMPARE(text.count('\n'), 1);
        // Neither the request's credentials nor the guest's name from the card may appear anywhere
        // in the file.
        QVERIFY(!text.contains("pw-1") && !text.contains("cs-2") && !text.contains("张三"));
        QJsonObject line = lastAuditEntry();
        // time and durationMs vary from run to run, so they are taken out and checked loosely:
        // time within 60 seconds of now, durationMs a number.
        const QDateTime time = QDateTime::fromString(line.take("time").toString(), Qt::ISODateWithMs);
        QVERIFY(time.isValid() && qAbs(time.secsTo(QDateTime::currentDateTime())) < 60);
        QVERIFY(line.take("durationMs").isDouble());
        QCOMPARE(line, entry);
    }

    void theRawRequestLineHidesCredentials()
    {
        send(
            R"({"method":"writeLockCard","lockVer":"test-lock","cardInfo":{"roomNo":"1","clientSecret":"s-1",)"
            R"("password":"p-2","expire":9}, "token" : "t-3"})");
        // The raw request is the first line logged; the values of clientSecret, password and token
        // become "***" while the spacing around "token" is kept.
        const QString raw = LogFile::messages().first();
        QCOMPARE(raw, QString(R"({"method":"writeLockCard","lockVer":"test-lock","cardInfo":{"roomNo":"1",)"
                              R"("clientSecret":"***","password":"***","expire":9}, "token" : "***"})"));
        // Masking touches only the log: the driver still gets the real password in the record's
        // extra map.
        QCOMPARE(script.cardsSeen.first().extra.value("password").toString(), QString("p-2"));
    }
};

QTEST_MAIN(TestLockHandlers)
#include "tst_lockhandlers.moc"
