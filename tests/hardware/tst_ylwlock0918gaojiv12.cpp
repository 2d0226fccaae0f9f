/*
 * Checks the driver for one lock encoder model against a simulated device that LockBench supplies.
 * Each test calls the driver's WriteCard, ReadCard, ClearCard or CancelCard. It then checks the
 * device's journal of library calls and their arguments, the failure name reported, and what the
 * log and message boxes received. The model name picks the driver and also places the plugin
 * library that the missing-library test moves away. Every test function and data row starts from
 * resetBench in init, with the desk time zone pinned once for the whole run.
 */
#include "driverfactory.h"
#include "drivertest.h"
#include "logfile.h"
#include "pluginlibrary.h"

#include <QJsonArray>
#include <QtTest>

namespace {

// Passed to LockBench to pick the driver, and also part of the plugin library's relative place.
const QString model = QStringLiteral("ylw-lock0918GaoJiV12");

// Resolved through PluginLibrary::path; aMissingLibraryIsShown renames the file at that path for
// the length of one write.
const QString libraryPlace = "lock/" + model + "/proRFL.dll";

// The baseline card each test starts from before overriding fields; checkin and expire are 86400
// seconds apart, one day.
LockCard guestCard()
{
    LockCard card;
    card.hotelId = "1234";
    card.cardNo = "7";
    card.lockNo = "0305";
    card.checkin = 1733990400; // 2024-12-12 08:00 UTC
    card.expire = 1734076800;
    return card;
}

} // namespace

class TestYLWLock0918GaoJiV12 : public LockBench
{
    Q_OBJECT

public:
    TestYLWLock0918GaoJiV12() : LockBench(model) {}

private:
    // The text a read hands back, or a null string when it failed.
    QString read()
    {
        LockCard card;
        // Only the returned text matters here; the card filled by ReadCard is discarded.
        return DriverTest::takeText(driver()->ReadCard(&card));
    }

private slots:
    // Pinned once before all tests so the time strings expected in GuestCard's arguments do not
    // depend on the machine's zone.
    void initTestCase() { DriverTest::pinDeskTimeZone(); }

    // Runs before every test function and data row, so each one starts from resetBench's state
    // rather than what the previous row left.
    void init() { resetBench(); }

    // The expected GuestCard arguments trace the card fields. Hotel "1234" becomes 1234 and card
    // "7" becomes 7. replaceCard and allowLockOut become the characters '1' or '0'. The third row
    // gives 1234, 0, '0', '1'. The times are text formed from checkin and expire in the pinned
    // zone, and the lock number stays text.
    void writeSendsTheRecordAsTheEncoderTakesIt_data()
    {
        QTest::addColumn<QString>("hotelId");
        QTest::addColumn<QString>("cardNo");
        QTest::addColumn<bool>("replaceCard");
        QTest::addColumn<bool>("allowLockOut");
        QTest::addColumn<QJsonArray>("args");
        QTest::newRow("numbers") << "1234"
                                 << "7" << true << false
                                 << QJsonArray{1,      1234,   7, '1', '0', 1, "2412121600", "2412131600",
                                               "0305", "<out>"};
        QTest::newRow("hotel not a number is 0")
            << "abc"
            << "7" << false << false
            << QJsonArray{1, 0, 7, '0', '0', 1, "2412121600", "2412131600", "0305", "<out>"};
        QTest::newRow("empty card number is 0")
            << "1234"
            << "" << false << true
            << QJsonArray{1, 1234, 0, '0', '1', 1, "2412121600", "2412131600", "0305", "<out>"};
    }

    void writeSendsTheRecordAsTheEncoderTakesIt()
    {
        QFETCH(QString, hotelId);
        QFETCH(QString, cardNo);
        QFETCH(bool, replaceCard);
        QFETCH(bool, allowLockOut);
        QFETCH(QJsonArray, args);
        LockCard card = guestCard();
        card.hotelId = hotelId;
        card.cardNo = cardNo;
        card.replaceCard = replaceCard;
        card.allowLockOut = allowLockOut;

        // A write is one open, one GuestCard and one close, with nothing logged on success.
        QVERIFY(driver()->WriteCard(&card));
        QCOMPARE(device.calls(), (QStringList{"initializeUSB", "GuestCard", "CloseUSB"}));
        QCOMPARE(argsOf("GuestCard"), args);
        QVERIFY2(LogFile::messages().isEmpty(), "the card operations log nothing");
    }

    void aReadHandsBackTheRawCardData()
    {
        // The first read sees the card data the simulated device starts with.
        QCOMPARE(read(), QString("A5C3000000000000000000")); // the blank card lying there at first
        LockCard card = guestCard();
        QVERIFY(driver()->WriteCard(&card));
        // Forgets the write's calls so only the read's calls are compared below.
        device.clearJournal();

        const QString text = read();
        QVERIFY(text.startsWith("A5C301"));
        // The read hands back the device's stored data unchanged, not a parsed card.
        QCOMPARE(text, device.state()["data"].toString());
        QCOMPARE(device.calls(), (QStringList{"initializeUSB", "ReadCard", "CloseUSB"}));
        QCOMPARE(argsOf("ReadCard"), (QJsonArray{1, "<out>"}));
    }

    void clearAndCancelEraseTheCard_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("clear") << false;
        QTest::newRow("cancel") << true;
    }

    void clearAndCancelEraseTheCard()
    {
        QFETCH(bool, cancel);
        LockCard card = guestCard();
        QVERIFY(driver()->WriteCard(&card));
        device.clearJournal();
        // Cancel and clear make the same single CardErase call, with the hotel id from guestCard
        // as a number.
        QVERIFY(cancel ? driver()->CancelCard(&card) : driver()->ClearCard(&card));
        QCOMPARE(device.calls(), (QStringList{"initializeUSB", "CardErase", "CloseUSB"}));
        QCOMPARE(argsOf("CardErase"), (QJsonArray{1, 1234, "<out>"}));
        // After the erase the prefix differs from the "A5C301" the write produced.
        QVERIFY(read().startsWith("A5C300"));
        QVERIFY(LogFile::messages().isEmpty());
    }

    void withoutAnOpenEncoderNothingIsWritten()
    {
        // With the open failing, every operation stops right after it.
        device.setFault("initializeUSB", 1);
        LockCard card = guestCard();
        QVERIFY(!driver()->WriteCard(&card));
        QVERIFY(!driver()->ClearCard(&card));
        QVERIFY(read().isNull());
        // One initializeUSB per operation and no CloseUSB, since nothing was opened.
        QCOMPARE(device.calls(), (QStringList{"initializeUSB", "initializeUSB", "initializeUSB"}));
        // A null card is refused before the device is touched: the call count stays at three.
        QVERIFY(!driver()->WriteCard(nullptr));
        QCOMPARE(device.calls().size(), 3);
    }

    // Each row names the operation, the library call made to fail, its return code, and the
    // failure name expected; 42 is a code outside the driver's table and maps to "unknown".
    void failuresSayWhy_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("faultyExport");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("failure");
        QTest::newRow("read, no encoder") << "read"
                                          << "initializeUSB" << 1 << "encoder-not-found";
        QTest::newRow("read, no card") << "read"
                                       << "ReadCard" << 4 << "no-card";
        QTest::newRow("write refused") << "write"
                                       << "GuestCard" << 8 << "refused";
        QTest::newRow("write, argument out of form") << "write"
                                                     << "GuestCard" << 5 << "invalid-input";
        QTest::newRow("clear, another hotel's card") << "clear"
                                                     << "CardErase" << 6 << "wrong-card";
        QTest::newRow("cancel, a code the library does not list") << "cancel"
                                                                  << "CardErase" << 42 << "unknown";
    }

    void failuresSayWhy()
    {
        QFETCH(QString, operation);
        QFETCH(QString, faultyExport);
        QFETCH(int, code);
        QFETCH(QString, failure);
        device.setFault(faultyExport, code);
        QCOMPARE(failureOf(operation, guestCard()), failure);
        // An encoder that was opened is closed again, or the next request would find it busy.
        QCOMPARE(device.calls().count("CloseUSB"), faultyExport == "initializeUSB" ? 0 : 1);
        // The close, when made, is the last call, after the failed one.
        QCOMPARE(device.calls().constLast(), faultyExport == "initializeUSB" ? faultyExport : "CloseUSB");
        device.clearFaults();
        // With the fault cleared, a read works at once, showing no earlier failure left the
        // encoder unusable.
        QVERIFY(!read().isNull());
    }

    void aLockNumberLatin1CannotCarryIsRefused()
    {
        LockCard card = guestCard();
        // A character Latin-1 cannot represent, so the lock number cannot be turned into the bytes
        // the library takes.
        card.lockNo = "03房05";
        QCOMPARE(failureOf("write", card), QString("invalid-input"));
        // Refused before any library call, with exactly one error line naming the number.
        QVERIFY(device.journal().isEmpty());
        QCOMPARE(LogFile::messages(),
                 QStringList{"[ERROR] WriteCard: lock number cannot be encoded: 03房05"});
    }

    void aMissingLibraryIsShown()
    {
        // The library is renamed back before any check, because a failing QCOMPARE returns at once
        // and would leave it missing for later tests.
        const QString installed = PluginLibrary::path(libraryPlace) + ".away";
        QVERIFY(QFile::rename(PluginLibrary::path(libraryPlace), installed));
        const QString failure = failureOf("write", guestCard());
        QVERIFY(QFile::rename(installed, PluginLibrary::path(libraryPlace)));

        QCOMPARE(failure, QString("library-missing"));
        QCOMPARE(LogFile::messages(), QStringList{"[INFO] Init: Failed to load DLL."});
        // Exactly one message box, titled and worded as below, besides the one info log line.
        QCOMPARE(boxes.messages().size(), 1);
        QCOMPARE(boxes.messages()[0].title, QString("提示"));
        QCOMPARE(boxes.messages()[0].text, "加载DLL失败: " + PluginLibrary::boxPath(libraryPlace));
    }
};

QTEST_MAIN(TestYLWLock0918GaoJiV12)
#include "tst_ylwlock0918gaojiv12.moc"
