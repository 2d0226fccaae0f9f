/*
 * Runs the lock driver for this model against a simulated vendor library, which is copied in
 * before each test, and checks what the simulator journaled: the calls, their arguments, the card
 * record echoed back, the log lines and the operator boxes. A write that succeeds runs the three
 * opening calls, then the write, a read-back and ClosePort. A read or a clear puts its own call in
 * place of the middle steps. Data rows trace how hours become a unit and a length, how long lock
 * and card numbers are cut, and which failure key, log and box each failing step produces.
 */
#include "driverfactory.h"
#include "drivertest.h"
#include "logfile.h"
#include "pluginlibrary.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

namespace {

const QString model = QStringLiteral("hx-e521");
constexpr qint32 checkin = 1733990400; // 2024-12-12 16:00 in Shanghai
constexpr qint32 hour = 3600;
// Used for the echoed expiry of cards that count in days.
constexpr qint32 day = 24 * hour;

// Path under the plugin directory. init installs the simulator here, and some tests remove it or
// replace it with another build.
const QString libraryPlace = "lock/" + model + "/HXLOCKSDK_E1.dll";

// The stay begins half an hour after checkin and ends `hours` whole hours after checkin. With the
// default of 24 the real stay is 23.5 hours, yet the card still goes out as length 24 because the
// start keeps only the hour.
LockCard guestCard(const QString &lockNo = "0305", const QString &cardNo = "17", qint32 hours = 24)
{
    LockCard card;
    card.roomNo = "305";
    card.lockNo = lockNo;
    card.cardNo = cardNo;
    card.checkin = checkin + 30 * 60; // the card keeps whole hours only
    card.expire = checkin + hours * hour;
    card.replaceCard = true;
    return card;
}

// The three calls, in this order, that every operation reaching the encoder makes before its own
// step.
const QStringList opened{"HXSDK_GetReaderPort", "HXSDK_OpenPort", "HXSDK_ConnectReader"};
// The first log line of every operation whose library loads. Expectations below prepend it, so its
// spelling must match the driver's exactly.
const QString loaded = QStringLiteral("[INFO] loadDLL: Load DLL functions seccessful.");

} // namespace

class TestHXE521Lock : public LockBench
{
    Q_OBJECT

public:
    TestHXE521Lock() : LockBench(model) {}

private:
    // The request carries "stale" lock and card numbers, so any value in the result came from the
    // card and not from the request.
    QJsonObject read()
    {
        LockCard request = guestCard("stale", "stale");
        return readCard(&request);
    }

private slots:
    // Pins the desk time zone so that checkin, a fixed epoch second, turns into the same start
    // string on every machine.
    void initTestCase() { DriverTest::pinDeskTimeZone(); }

    // The simulator is copied in before the bench is reset, so a test that removes or swaps the
    // library cannot affect the next one.
    void init()
    {
        QVERIFY(PluginLibrary::install(HXLOCKSDK_SIMULATOR, libraryPlace));
        resetBench();
    }

    // The reply shows the card: whole hours, the days the card counts and the number it carries.
    void aWriteEchoesWhatTheCardHolds()
    {
        // This is 40 days given as 960 hours, with an empty card number. The write goes out as
        // unit 1 and length 40. The empty number goes out as ten nines, and the echo then gives
        // that back as the card's number.
        LockCard card = guestCard("0305", "", 40 * 24);
        QVERIFY(driver()->WriteCard(&card));
        QCOMPARE(device.calls(),
                 (opened + QStringList{"HXSDK_WriteGuestCard", "HXSDK_ReadGuestCard", "HXSDK_ClosePort"}));
        QCOMPARE(argsOf("HXSDK_GetReaderPort")[1].toInt(), 0);
        QCOMPARE(argsOf("HXSDK_OpenPort"), QJsonArray{4});
        // The start string holds checkin only to the hour, so the half hour that guestCard adds is
        // lost. That is why the echoed checkin below equals checkin itself.
        QCOMPARE(argsOf("HXSDK_WriteGuestCard"),
                 (QJsonArray{"0305", "24121216", 1, 40, 1, "9999999999", 1, -1}));
        // The read-back after a write passes 0 as its last argument; a plain read passes 1, as
        // aReadBuildsTheRecordFromTheCard shows.
        QCOMPARE(argsOf("HXSDK_ReadGuestCard").last().toInt(), 0);
        QCOMPARE(card.lockNo, QString("0305"));
        QCOMPARE(card.cardNo, QString("9999999999"));
        QCOMPARE(card.checkin, checkin);
        // Expiry is rebuilt from the echo as the start hour plus 40 days of the day unit.
        QCOMPARE(card.expire, checkin + 40 * day);
        QVERIFY(card.replaceCard);
        // A write that succeeds adds nothing to the log beyond the loading line and shows no box.
        QCOMPARE(LogFile::messages(), QStringList{loaded});
        QVERIFY(boxes.messages().isEmpty());
    }

    // Lock numbers keep 12 characters and card numbers keep 10. Up to 62 hours go out as unit 0
    // with the hours as the length. Each row also gives the expiry the echo must produce.
    void writeArguments_data()
    {
        QTest::addColumn<QString>("lockNo");
        QTest::addColumn<QString>("cardNo");
        QTest::addColumn<int>("hours");
        QTest::addColumn<QString>("sentLockNo");
        QTest::addColumn<QString>("sentCardNo");
        QTest::addColumn<int>("unit");
        QTest::addColumn<int>("length");
        QTest::addColumn<qint32>("echoedExpire");
        QTest::newRow("12-character lock number") << "010203040506"
                                                  << "17" << 24 << "010203040506"
                                                  << "17" << 0 << 24 << checkin + 24 * hour;
        // The 13th character is dropped, and the record then holds the 12-character number.
        QTest::newRow("13-character lock number") << "0102030405067"
                                                  << "17" << 24 << "010203040506"
                                                  << "17" << 0 << 24 << checkin + 24 * hour;
        // Only the first 10 characters of an 11-character card number are sent and kept.
        QTest::newRow("11-character card number") << "0305"
                                                  << "12345678901" << 24 << "0305"
                                                  << "1234567890" << 0 << 24 << checkin + 24 * hour;
        QTest::newRow("62 hours") << "0305"
                                  << "17" << 62 << "0305"
                                  << "17" << 0 << 62 << checkin + 62 * hour;
        // At 63 hours the card switches to unit 1 and rounds up to whole days: 63 / 24 = 2.625
        // gives length 3, so the echoed expiry becomes checkin + 3 days. 1512 hours are exactly 63
        // days and go out as unit 2 with length 3.
        QTest::newRow("63 hours") << "0305"
                                  << "17" << 63 << "0305"
                                  << "17" << 1 << 3 << checkin + 3 * day;
        // A month card's end is not reckoned back: the request's expiry stays.
        QTest::newRow("1512 hours, unit 2") << "0305"
                                            << "17" << 1512 << "0305"
                                            << "17" << 2 << 3 << checkin + 1512 * hour;
    }

    // Each row writes once, then checks both what went to the library and what the record holds
    // afterwards. Checkin always comes back as the whole hour, whatever the unit.
    void writeArguments()
    {
        QFETCH(QString, lockNo);
        QFETCH(QString, cardNo);
        QFETCH(int, hours);
        LockCard card = guestCard(lockNo, cardNo, hours);
        QVERIFY(driver()->WriteCard(&card));
        const QJsonArray args = argsOf("HXSDK_WriteGuestCard");
        // In this test, positions 0, 5, 2 and 3 of the write are read as the lock number, card
        // number, unit and length.
        QTEST(args[0].toString(), "sentLockNo");
        QTEST(args[5].toString(), "sentCardNo");
        QTEST(args[2].toInt(), "unit");
        QTEST(args[3].toInt(), "length");
        // The record is updated in place to the cut numbers; it is not left as requested.
        QTEST(card.lockNo, "sentLockNo");
        QTEST(card.cardNo, "sentCardNo");
        QCOMPARE(card.checkin, checkin);
        QTEST(card.expire, "echoedExpire");
    }

    // Lock numbers reach the library in GBK, cut where a character ends, and come back the same way
    // both in the write's echo and in a read.
    void lockNumbersTravelInGbk_data()
    {
        QTest::addColumn<QString>("lockNo");
        QTest::addColumn<QString>("onCard");
        // In GBK, "8楼0101" is 7 bytes and travels whole. "123号楼3层5" is 11 bytes, and the next 号
        // would make 13, so the cut falls at 11.
        QTest::newRow("Chinese") << QStringLiteral("8楼0101") << QStringLiteral("8楼0101");
        // Twelve bytes would end in the middle of the eighth character.
        QTest::newRow("cut at a character")
            << QStringLiteral("123号楼3层5号房") << QStringLiteral("123号楼3层5");
    }

    // Checks the cut in three places: the record after the write, the guest the simulator stored,
    // and a fresh read.
    void lockNumbersTravelInGbk()
    {
        QFETCH(QString, lockNo);
        QFETCH(QString, onCard);
        LockCard card = guestCard(lockNo);
        QVERIFY(driver()->WriteCard(&card));
        QCOMPARE(card.lockNo, onCard);
        QCOMPARE(device.state()["guest"].toObject()["lockNo"].toString(), onCard);
        QCOMPARE(read()["lockNo"].toString(), onCard);
    }

    // A card without its lock number or start, or with a lock number GBK cannot carry, never
    // reaches the encoder.
    void incompleteCardsAreRefusedBeforeTheEncoder_data()
    {
        QTest::addColumn<QString>("lockNo");
        QTest::addColumn<qint32>("start");
        QTest::addColumn<QString>("line");
        // A lock number made of a single space counts as missing, just like an empty one.
        QTest::newRow("no lock number") << " " << checkin << "[ERROR] WriteCard: lock number missing";
        // A checkin of 0 counts as missing.
        QTest::newRow("no checkin") << "0305" << 0 << "[ERROR] WriteCard: checkin missing";
        // The log line quotes the whole lock number that failed to encode.
        QTest::newRow("not GBK") << QStringLiteral("101호") << checkin
                                 << QStringLiteral("[ERROR] WriteCard: lock number cannot be encoded: 101호");
    }

    // failureOf runs the named operation and returns its failure key. The empty journal shows that
    // no export was called, not even the port search, and input errors show no box.
    void incompleteCardsAreRefusedBeforeTheEncoder()
    {
        QFETCH(QString, lockNo);
        QFETCH(qint32, start);
        LockCard card = guestCard(lockNo);
        card.checkin = start;
        QCOMPARE(failureOf("write", card), QString("invalid-input"));
        QVERIFY(device.calls().isEmpty());
        QVERIFY(boxes.messages().isEmpty());
        QTEST(LogFile::messages().filter("[ERROR]").join('\n'), "line");
    }

    void aReadBuildsTheRecordFromTheCard()
    {
        // This is 63 hours with replaceCard false. The card holds unit 1 and length 3, so the read
        // gives expire as the start hour plus 3 days, not the 63 hours that were written.
        LockCard card = guestCard("0305", "", 63);
        card.replaceCard = false;
        QVERIFY(driver()->WriteCard(&card));
        // The journal and log are cleared after the write, so the checks below see only the read.
        device.clearJournal();
        LogFile::clear();

        const QJsonObject json = read();
        const QJsonObject expected{{"lockNo", "0305"},      {"cardNo", "9999999999"},
                                   {"checkin", checkin},    {"expire", checkin + 3 * day},
                                   {"allowLockOut", false}, {"replaceCard", false},
                                   {"checkTime", false}};
        QCOMPARE(json, expected);
        QCOMPARE(device.calls(), (opened + QStringList{"HXSDK_ReadGuestCard", "HXSDK_ClosePort"}));
        // A plain read passes 1 as its last argument.
        QCOMPARE(argsOf("HXSDK_ReadGuestCard").last().toInt(), 1);
        // A read logs the raw start string and then the record as compact JSON. The expected line
        // is built from `expected` so that the key order matches what QJsonDocument writes.
        QCOMPARE(LogFile::messages(),
                 (QStringList{loaded, "[INFO] StartTime: 24121216",
                              "[INFO] CardInfo: " + QJsonDocument(expected).toJson(QJsonDocument::Compact)}));
    }

    void aMonthCardReadsWithoutExpiry()
    {
        // The simulator is seeded directly with a unit-2 guest. The read takes checkin from the
        // start string and leaves out expire altogether, while replace still becomes replaceCard.
        device.setState({{"guest", QJsonObject{{"lockNo", "0305"},
                                               {"start", "24121216"},
                                               {"unit", 2},
                                               {"length", 3},
                                               {"replace", true},
                                               {"cardNo", "17"}}}});
        const QJsonObject json = read();
        QCOMPARE(json["checkin"].toInt(), checkin);
        QVERIFY(!json.contains("expire"));
        QCOMPARE(json["replaceCard"].toBool(), true);
    }

    void clearAndCancelBlankTheCard_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("clear") << false;
        QTest::newRow("cancel") << true;
    }

    void clearAndCancelBlankTheCard()
    {
        // Clear and cancel both come down to one ClearGuestCard call with argument 1. The empty
        // request shows that neither needs any card data.
        QFETCH(bool, cancel);
        LockCard card = guestCard();
        QVERIFY(driver()->WriteCard(&card));
        device.clearJournal();
        LockCard request;
        QVERIFY(cancel ? driver()->CancelCard(&request) : driver()->ClearCard(&request));
        QCOMPARE(device.calls(), (opened + QStringList{"HXSDK_ClearGuestCard", "HXSDK_ClosePort"}));
        QCOMPARE(argsOf("HXSDK_ClearGuestCard"), QJsonArray{1});
        // The guest written at the start of the test is gone from the simulator.
        QVERIFY(!device.state().contains("guest"));
    }

    void aRefusedWriteIsLoggedWithTheRecord()
    {
        // WriteGuestCard fails with code 25.
        device.setFault("HXSDK_WriteGuestCard", 25);
        LockCard card = guestCard("0305", "");
        const LockCard sent = card;
        QVERIFY(!driver()->WriteCard(&card));
        // The log carries the library's code and message, then the driver's line, then the record
        // as text with times in the pinned zone. The box shows the library's message.
        QCOMPARE(
            LogFile::messages(),
            (QStringList{loaded, "[ERROR] ERROR: WriteGuestCardfailed. Error code:25, Error message:写卡失败",
                         "[ERROR] WriteCard: WriteGuestCard function not loaded.",
                         "[ERROR] CardInfo: CardInfo: lockNo=0305, cardNo=, checkin=2024-12-12 16:30:00, "
                         "expire=2024-12-13 16:00:00, replaceCard=true"}));
        expectOneBox("写卡失败");
        // After a failed write there is no read-back, but the port is still closed.
        QCOMPARE(device.calls(), (opened + QStringList{"HXSDK_WriteGuestCard", "HXSDK_ClosePort"}));
        // The record keeps what was sent, because no echo reaches it on failure.
        QCOMPARE(card.cardNo, sent.cardNo);
        QCOMPARE(card.checkin, sent.checkin);
    }

    // Every failed step closes the port, tells the operator and fails the operation.
    void failedStepsCloseThePort_data()
    {
        // Columns: the operation, the simulator's state, an export to fail with a code (empty
        // means the state alone causes the failure), the box text, the log after the loading line,
        // the last call before ClosePort, and the failure key.
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QJsonObject>("state");
        QTest::addColumn<QString>("faultyExport");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QStringList>("log");
        QTest::addColumn<QString>("lastCall");
        QTest::addColumn<QString>("failure");
        QTest::newRow("no reader") << "write" << QJsonObject() << "HXSDK_GetReaderPort" << 20
                                   << "没有找到读卡机"
                                   << QStringList{"[ERROR] ERROR: GetReaderPortfailed. Error code:20, Error "
                                                  "message:没有找到读卡机"}
                                   << "HXSDK_GetReaderPort"
                                   << "encoder-not-found";
        QTest::newRow("wrong reader model")
            << "read" << QJsonObject() << "HXSDK_OpenPort" << 21 << "读卡机型号不对"
            << QStringList{"[ERROR] ERROR: OpenPortfailed. Error code:21, Error message:读卡机型号不对"}
            << "HXSDK_OpenPort"
            << "encoder-not-found";
        QTest::newRow("login refused")
            << "clear" << QJsonObject() << "HXSDK_ConnectReader" << 41 << "登录卡机失败"
            << QStringList{"[ERROR] ERROR: ConnectReaderfailed. Error code:41, Error message:登录卡机失败"}
            << "HXSDK_ConnectReader"
            << "refused";
        // No fault is set here: the simulator's blank state makes the read report code 31 by
        // itself.
        QTest::newRow("blank card read") << "read" << QJsonObject() << "" << 0 << "这张卡是新的用户卡"
                                         << QStringList{"[ERROR] ERROR: ReadGuestCardfailed. Error code:31, "
                                                        "Error message:这张卡是新的用户卡",
                                                        "[INFO] ReadCard: ReadGuestCard function not loaded."}
                                         << "HXSDK_ReadGuestCard"
                                         << "wrong-card";
        // The write succeeded but its read-back failed with 24, so the whole write fails with the
        // key "refused".
        QTest::newRow("read back fails")
            << "write" << QJsonObject() << "HXSDK_ReadGuestCard" << 24 << "读卡失败"
            << QStringList{"[ERROR] ERROR: ReadGuestCardfailed. Error code:24, Error message:读卡失败",
                           "[INFO] WriteCard: ReadGuestCard function failed."}
            << "HXSDK_ReadGuestCard"
            << "refused";
        // With present set to false there is no card on the reader, which is reported as code 22.
        QTest::newRow("clear, no card")
            << "clear" << QJsonObject{{"present", false}} << "" << 0 << "没有找到可用的卡片"
            << QStringList{"[ERROR] ERROR: ClearGuestCardfailed. Error code:22, Error "
                           "message:没有找到可用的卡片",
                           "[INFO] ClearCard: ClearGuestCard function not loaded."}
            << "HXSDK_ClearGuestCard"
            << "no-card";
        // Cancel calls ClearGuestCard but logs under CancelCard. Code 99 maps to the key
        // "unknown".
        QTest::newRow("cancel, unknown code")
            << "cancel" << QJsonObject() << "HXSDK_ClearGuestCard" << 99 << "未知错误"
            << QStringList{"[ERROR] ERROR: CancelCardfailed. Error code:99, Error message:未知错误",
                           "[INFO] CancelCard: CancelCard function not loaded."}
            << "HXSDK_ClearGuestCard"
            << "unknown";
    }

    void failedStepsCloseThePort()
    {
        QFETCH(QString, operation);
        QFETCH(QJsonObject, state);
        QFETCH(QString, faultyExport);
        QFETCH(int, code);
        QFETCH(QString, shown);
        QFETCH(QStringList, log);
        QFETCH(QString, lastCall);
        QFETCH(QString, failure);
        device.setState(state);
        if (!faultyExport.isEmpty())
            device.setFault(faultyExport, code);

        // Read rows pass stale numbers, as read() does; the other rows pass the default guest.
        QCOMPARE(failureOf(operation, operation == "read" ? guestCard("stale", "stale") : guestCard()),
                 failure);
        QCOMPARE(LogFile::messages(), QStringList{loaded} + log);
        expectOneBox(shown);
        const QStringList calls = device.calls();
        // The journal must end with the failing step and then ClosePort, and ClosePort must appear
        // exactly once, so no path closes twice or skips closing.
        QCOMPARE(calls.mid(calls.size() - 2), (QStringList{lastCall, "HXSDK_ClosePort"}));
        QCOMPARE(calls.count("HXSDK_ClosePort"), 1);
    }

    void aClosePortFailureAfterSuccessIsOnlyLogged()
    {
        // ClosePort fails with 26 after a clear that succeeded. The clear still returns true, and
        // the failure shows only as an info line with no box.
        device.setFault("HXSDK_ClosePort", 26);
        LockCard card;
        QVERIFY(driver()->ClearCard(&card));
        QCOMPARE(LogFile::messages(),
                 (QStringList{loaded, "[INFO] ClosePort: ClosePort function not loaded."}));
        QVERIFY(boxes.messages().isEmpty());
    }

    // The same driver refuses it again on the next operation, even one the exports bound before
    // the missing one would serve.
    void aLibraryMissingAnExportIsRefused()
    {
        // The incomplete library loads but lacks an export. Every operation, on the same driver
        // too, logs both refusal lines again and shows no box.
        QVERIFY(PluginLibrary::install(HXLOCKSDK_INCOMPLETE, libraryPlace));
        LockCard card = guestCard();
        const auto lock = driver();
        const QStringList refused{"[INFO] loadDLL: Failed to load DLL functions.",
                                  "[INFO] Init: Failed to load DLL."};
        QVERIFY(!lock->WriteCard(&card));
        QCOMPARE(lockFailureKey(lock->failure()), QString("library-incompatible"));
        QCOMPARE(LogFile::messages(), refused);

        QVERIFY(!lock->WriteCard(&card));
        QVERIFY(!lock->ClearCard(&card));
        QCOMPARE(lockFailureKey(lock->failure()), QString("library-incompatible"));
        QCOMPARE(LogFile::messages(), refused + refused + refused);
        QVERIFY(boxes.messages().isEmpty());
        // Refused writes leave the record untouched.
        QCOMPARE(card.lockNo, QString("0305"));
    }

    void aMissingLibraryIsShownWithoutALogLineOfItsOwn()
    {
        // With the file removed, only the Init line is logged, and the box carries the path in
        // boxPath's form.
        PluginLibrary::remove(libraryPlace);
        LockCard card = guestCard();
        QCOMPARE(failureOf("write", card), QString("library-missing"));
        QCOMPARE(LogFile::messages(), QStringList{"[INFO] Init: Failed to load DLL."});
        expectOneBox("加载DLL失败: " + PluginLibrary::boxPath(libraryPlace));

        // A copy installed afterwards is used at once by a new driver.
        QVERIFY(PluginLibrary::install(HXLOCKSDK_SIMULATOR, libraryPlace));
        QVERIFY(driver()->WriteCard(&card));
        const auto lock = driver();
        // A null record on a driver that otherwise works fails with invalid-input.
        QVERIFY(!lock->WriteCard(nullptr));
        QCOMPARE(lockFailureKey(lock->failure()), QString("invalid-input"));
    }
};

QTEST_MAIN(TestHXE521Lock)
#include "tst_hxe521lock.moc"
