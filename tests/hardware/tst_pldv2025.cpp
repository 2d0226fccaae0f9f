/*
 * Exercises the lock driver for the model named below on LockBench. It writes, reads, clears and
 * cancels guest cards, then checks the device's call journal, the arguments of each library call,
 * the log lines and the operator boxes. Most tests first write a guest card so reads and erasures
 * have a card to act on. Some then make one export fail with setFault, or mark the encoder empty
 * with setState. The table tests map each failure to the key failureOf reports, such as
 * invalid-input, refused or wrong-card.
 */
#include "driverfactory.h"
#include "drivertest.h"
#include "logfile.h"
#include "pluginlibrary.h"

#include <QJsonArray>
#include <QtTest>

namespace {

const QString model = QStringLiteral("pld-v2025-prousb-20211115");

const QString libraryPlace = "lock/" + model + "/proRFL.dll";

// Both hotelId and lockNo can vary, since the tables feed bad values of each.
LockCard guestCard(const QString &hotelId = "1234", const QString &lockNo = "0305")
{
    LockCard card;
    card.hotelId = hotelId;
    card.roomNo = "305";
    card.lockNo = lockNo;
    card.checkin = 1733990400; // 2024-12-12 08:00 UTC
    card.expire = 1734076800;
    card.replaceCard = true;
    return card;
}

} // namespace

class TestPLDV2025 : public LockBench
{
    Q_OBJECT

public:
    TestPLDV2025() : LockBench(model) {}

private:
    // The request's lockNo is stale, so any lockNo returned must have come from the card; an empty
    // object means the read failed.
    QJsonObject read(const QString &hotelId = "1234")
    {
        LockCard card;
        card.hotelId = hotelId;
        card.roomNo = "305";
        card.lockNo = "stale";
        return readCard(&card);
    }

private slots:
    void initTestCase() { DriverTest::pinDeskTimeZone(); }

    void init() { resetBench(); }

    void aLibraryMissingAnExportIsRefused()
    {
        QVERIFY(PluginLibrary::install(PRORFL_INCOMPLETE, libraryPlace));
        QCOMPARE(failureOf("write", guestCard()), QString("library-incompatible"));
        QCOMPARE(LogFile::messages(), (QStringList{"[ERROR] LoadDLL: Failed to get function addresses.",
                                                   "[ERROR] Init: Failed to load DLL.",
                                                   "[ERROR] WriteCard: Initialization failed."}));
        // Unlike a missing file, a library lacking an export shows no operator box.
        QVERIFY(boxes.messages().isEmpty());
    }

    void aMissingLibraryIsShownAndACopiedInOneWorksAtOnce()
    {
        PluginLibrary::remove(libraryPlace);
        QCOMPARE(failureOf("write", guestCard()), QString("library-missing"));
        // The log and the box show the path in two forms, shownPath and boxPath.
        const QString shownPath = PluginLibrary::shownPath(libraryPlace);
        QCOMPARE(LogFile::messages().first(), "[ERROR] LoadDLL: DLL file does not exist: " + shownPath);
        QCOMPARE(boxes.messages().size(), 1);
        QCOMPARE(boxes.messages()[0].title, QString("错误"));
        QCOMPARE(boxes.messages()[0].kind, OperatorMessage::Kind::Critical);
        QCOMPARE(boxes.messages()[0].text, "DLL 文件不存在: " + PluginLibrary::boxPath(libraryPlace));

        // Installing the library after the failure lets the very next write succeed.
        QVERIFY(PluginLibrary::install(PRORFL_SIMULATOR, libraryPlace));
        QVERIFY(write(guestCard()));
    }

    void creatingAndDroppingADriverTouchesNothing()
    {
        const auto first = driver();
        const auto second = driver();
        // Each driver() call creates a separate driver.
        QVERIFY(first && second && first != second);
        // Model names match case-sensitively; the upper-case spelling and the empty name give no
        // driver.
        QVERIFY(!LockFactory::instance()->create("PLD-V2025-PROUSB-20211115"));
        QVERIFY(!LockFactory::instance()->create(""));
        // Creating drivers opens nothing and logs nothing.
        QVERIFY(device.journal().isEmpty());
        QVERIFY(LogFile::messages().isEmpty());
    }

    void writeReadAndEraseRoundTrip()
    {
        QVERIFY(write(guestCard("1234", "0305")));
        QCOMPARE(device.calls(), (QStringList{"initializeUSB", "GuestCard", "CloseUSB"}));
        QCOMPARE(argsOf("GuestCard"),
                 (QJsonArray{1, 1234, 0, '1', 0, 0, "2412121600", "2412131600", "0305", "<out>"}));
        QCOMPARE(LogFile::messages().filter("WriteCard"),
                 QStringList{"[INFO] WriteCard: Card written successfully."});

        device.clearJournal();
        const QJsonObject card = read();
        QCOMPARE(card["lockNo"].toString(), QString("0305")); // from the card, not the request's "stale"
        QCOMPARE(card["hotelId"].toString(), QString("1234"));
        QCOMPARE(card["roomNo"].toString(), QString("305"));
        QCOMPARE(device.calls(), (QStringList{"initializeUSB", "ReadCard", "GetGuestLockNoByCardDataStr",
                                              "Buzzer", "CloseUSB"}));
        // After a successful read the driver calls Buzzer with 1 and 50.
        QCOMPARE(argsOf("Buzzer"), (QJsonArray{1, 50}));

        LockCard clear = guestCard();
        QVERIFY(driver()->ClearCard(&clear));
        // Clearing after the erase leaves only the read's calls for the checks below.
        device.clearJournal();
        QVERIFY(LogFile::messages().contains("[INFO] ClearCard: Card erased successfully."));
        QVERIFY(read().isEmpty());
        QVERIFY2(!device.calls().contains("GetGuestLockNoByCardDataStr"), "a blank card is not decoded");
        // An erased card fails at the data check, before decoding, and the encoder is still closed
        // last.
        QVERIFY(LogFile::messages().contains("[ERROR] ReadCard: Invalid card data."));
        QCOMPARE(device.calls().last(), QString("CloseUSB"));
    }

    void cancelErasesTheCardToo()
    {
        QVERIFY(write(guestCard()));
        LockCard cancel = guestCard();
        // CancelCard erases the card just as ClearCard does, so the next read finds nothing.
        QVERIFY(driver()->CancelCard(&cancel));
        QVERIFY(LogFile::messages().contains("[INFO] CancelCard: Card erased successfully."));
        QVERIFY(read().isEmpty());
    }

    void lockNumbersReachTheEncoderAsAtMostEightCharacters()
    {
        // A ten-character lock number is cut to its first eight, 0102030405 becoming 01020304, and
        // the card reads back the shortened form.
        QVERIFY(write(guestCard("1234", "0102030405")));
        QCOMPARE(argsOf("GuestCard")[8].toString(), QString("01020304"));
        QCOMPARE(read()["lockNo"].toString(), QString("01020304"));

        device.clearJournal();
        // No length check stops an empty lock number here; it reaches GuestCard, which refuses it.
        QVERIFY2(!write(guestCard("1234", "")), "the encoder refuses a card without lock number");
        QCOMPARE(argsOf("GuestCard")[8].toString(), QString());
    }

    void aLockNumberLatin1CannotCarryIsRefusedBeforeTheEncoder()
    {
        // Refused before the encoder is opened, so not even initializeUSB appears in the journal.
        QVERIFY(!write(guestCard("1234", "03房05")));
        QVERIFY(device.journal().isEmpty());
        QCOMPARE(LogFile::messages(),
                 QStringList{"[ERROR] WriteCard: lock number cannot be encoded: 03房05"});
    }

    void timesAreLocalTimeTexts()
    {
        LockCard card = guestCard();
        // Seven minutes later moves the last two digits of the start text from 00 to 07; the end
        // text is unchanged.
        card.checkin += 7 * 60;
        card.replaceCard = false;
        QVERIFY(write(card));
        QCOMPARE(argsOf("GuestCard")[6].toString(), QString("2412121607"));
        QCOMPARE(argsOf("GuestCard")[7].toString(), QString("2412131600"));
        // replaceCard false arrives at argument 3 as the character '0'.
        QCOMPARE(argsOf("GuestCard")[3].toInt(), int('0'));

        // A start of 0 would be written as 1970, read back by the card as 2070.
        device.clearJournal();
        card.checkin = 0;
        // A zero checkin is refused before initializeUSB, so the journal stays empty.
        QVERIFY(!write(card));
        QVERIFY(device.journal().isEmpty());
        QCOMPARE(LogFile::messages().filter("[ERROR]"), QStringList{"[ERROR] WriteCard: checkin missing"});
    }

    void failuresAfterOpeningCloseTheEncoder_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("hotelId");
        // An empty value means the hotelId alone causes the failure.
        QTest::addColumn<QString>("faultyExport");
        // The expected lines between the two opening lines and the destructor line.
        QTest::addColumn<QStringList>("logTail");
        // The hotelId is parsed only after the encoder is open, so this failure too must be
        // followed by a close.
        QTest::newRow("write, hotel not a number")
            << "write"
            << "abc"
            << ""
            << QStringList{"[ERROR]: hotelId is not a valid number.", "[ERROR] WriteCard: Invalid hotelId.",
                           "[INFO] CloseUSB: USB closed."};
        QTest::newRow("write refused")
            << "write"
            << "1234"
            << "GuestCard"
            << QStringList{"[ERROR] WriteCard: Failed to write card. Error code: 8",
                           "[INFO] CloseUSB: USB closed."};
        QTest::newRow("clear, empty hotel")
            << "clear"
            << ""
            << ""
            << QStringList{"[ERROR]: hotelId is empty.", "[ERROR] ClearCard: Invalid hotelId.",
                           "[INFO] CloseUSB: USB closed."};
        QTest::newRow("cancel refused")
            << "cancel"
            << "1234"
            << "CardErase"
            << QStringList{"[ERROR] CancelCard: Failed to erase card. Error code: 8",
                           "[INFO] CloseUSB: USB closed."};
        QTest::newRow("read, no card") << "read"
                                       << "1234"
                                       << "ReadCard"
                                       << QStringList{"[ERROR] ReadCard: Failed to read card. Error code: 4",
                                                      "[INFO] CloseUSB: USB closed."};
        QTest::newRow("read, hotel not a number")
            << "read"
            << "abc"
            << ""
            << QStringList{"[ERROR]: hotelId is not a valid number.", "[ERROR] ReadCard: Invalid hotelId.",
                           "[INFO] CloseUSB: USB closed."};
    }

    void failuresAfterOpeningCloseTheEncoder()
    {
        QFETCH(QString, operation);
        QFETCH(QString, hotelId);
        QFETCH(QString, faultyExport);
        QFETCH(QStringList, logTail);
        QVERIFY(write(guestCard())); // a guest card lies on the encoder
        device.clearJournal();
        // Clearing after the setup write leaves only this operation in the comparison.
        LogFile::clear();
        if (!faultyExport.isEmpty())
            device.setFault(faultyExport, faultyExport == "ReadCard" ? 4 : 8);

        LockCard card = guestCard(hotelId);
        bool succeeded;
        if (operation == "write")
            succeeded = driver()->WriteCard(&card);
        else if (operation == "clear")
            succeeded = driver()->ClearCard(&card);
        else if (operation == "cancel")
            succeeded = driver()->CancelCard(&card);
        else
            succeeded = !read(hotelId).isEmpty();

        QVERIFY(!succeeded);
        QCOMPARE(device.calls().first(), QString("initializeUSB"));
        // Exactly one close, as the last call, whichever step failed.
        QCOMPARE(device.calls().count("CloseUSB"), 1);
        QCOMPARE(device.calls().last(), QString("CloseUSB"));
        const QStringList opened = {"[INFO] LoadDLL: DLL loaded successfully.",
                                    "[INFO] Init: Initialization successful."};
        // The expected log ends with the driver's destructor line, so the driver used for the
        // operation is already destroyed when this compares.
        QCOMPARE(LogFile::messages(),
                 opened + logTail + QStringList{"[DEBUG] Destructor called: m_initialized is true."});
        // These failures are logged only; no box is shown.
        QVERIFY(boxes.messages().isEmpty());
    }

    void readingWithAnotherHotelsNumberFails()
    {
        QVERIFY(write(guestCard("1234")));
        // The card was written for hotel 1234; reading with 4321 fails once the lock number is
        // decoded, logging that error once.
        QVERIFY(read("4321").isEmpty());
        QVERIFY(
            LogFile::messages().filter("[ERROR] ReadCard: Failed to get lock number. Error code: ").size() ==
            1);
    }

    void withoutEncoderNothingIsClosed()
    {
        // With initializeUSB failing the encoder never opens, so no CloseUSB follows.
        device.setFault("initializeUSB", 1);
        LockCard card = guestCard();
        QVERIFY(!driver()->WriteCard(&card));
        QCOMPARE(device.calls(), QStringList{"initializeUSB"});
        QCOMPARE(LogFile::messages().mid(LogFile::messages().size() - 2),
                 (QStringList{"[ERROR] Init: Failed to initialize USB. Error code: 1",
                              "[ERROR] WriteCard: Initialization failed."}));
        // The clerk learns why the card was not written, and what to check.
        QCOMPARE(boxes.messages().size(), 1);
        QCOMPARE(boxes.messages()[0].kind, OperatorMessage::Kind::Critical);
        QCOMPARE(boxes.messages()[0].title, QString("错误"));
        QCOMPARE(boxes.messages()[0].text,
                 QString("发卡器打开失败（initializeUSB 错误代码：1），请检查发卡器的 USB 线和电源后重试。"));
        const auto lock = driver();
        // A null card pointer is refused and reported through failure() as invalid-input.
        QVERIFY(!lock->WriteCard(nullptr));
        QCOMPARE(LogFile::messages().last(), QString("[ERROR] WriteCard: Invalid lockCard pointer."));
        QCOMPARE(lockFailureKey(lock->failure()), QString("invalid-input"));
    }

    void failuresSayWhy_data()
    {
        QTest::addColumn<QString>("onEncoder");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("hotelId");
        QTest::addColumn<QString>("lockNo");
        QTest::addColumn<QString>("faultyExport");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("failure");
        // row wraps QTest::newRow so each case fits one call with its seven columns.
        const auto row = [](const char *name, const char *onEncoder, const char *operation,
                            const char *hotelId, const QString &lockNo, const char *faultyExport, int code,
                            const char *failure) {
            QTest::newRow(name) << QString(onEncoder) << QString(operation) << QString(hotelId) << lockNo
                                << QString(faultyExport) << code << QString(failure);
        };
        row("no encoder on the bus", "guest card", "write", "1234", "0305", "initializeUSB", 1,
            "encoder-not-found");
        // A ReadCard failure with code 2 maps to encoder-not-found, the same key as a failed
        // initializeUSB.
        row("encoder not open", "guest card", "read", "1234", "0305", "ReadCard", 2, "encoder-not-found");
        // No card present gives no-card, while an erased card or another hotel's card gives
        // wrong-card.
        row("read, nothing on the encoder", "nothing", "read", "1234", "0305", "", 0, "no-card");
        row("read, an erased card", "erased card", "read", "1234", "0305", "", 0, "wrong-card");
        row("read, another hotel's card", "guest card", "read", "4321", "0305", "", 0, "wrong-card");
        row("read, hotel not a number", "guest card", "read", "abc", "0305", "", 0, "invalid-input");
        row("write refused", "guest card", "write", "1234", "0305", "GuestCard", 8, "refused");
        row("write, no lock number", "guest card", "write", "1234", "", "", 0, "invalid-input");
        row("write, lock number beyond Latin-1", "guest card", "write", "1234", "03房05", "", 0,
            "invalid-input");
        // A code outside those the driver knows maps to unknown.
        row("write, a code the library does not list", "guest card", "write", "1234", "0305", "GuestCard", 99,
            "unknown");
        row("clear refused", "guest card", "clear", "1234", "0305", "CardErase", 8, "refused");
        row("cancel, empty hotel", "guest card", "cancel", "", "0305", "", 0, "invalid-input");
    }

    void failuresSayWhy()
    {
        QFETCH(QString, onEncoder);
        QFETCH(QString, operation);
        QFETCH(QString, hotelId);
        QFETCH(QString, lockNo);
        QFETCH(QString, faultyExport);
        QFETCH(int, code);
        QFETCH(QString, failure);
        // Only the nothing setup marks the encoder as holding no card; every other setup writes a
        // guest card first.
        if (onEncoder == "nothing")
            device.setState({{"present", false}});
        else
            QVERIFY(write(guestCard()));
        if (onEncoder == "erased card") {
            LockCard card = guestCard();
            QVERIFY(driver()->ClearCard(&card));
        }
        // The fault is set after the setup, so the setup write and erase are not hit by it.
        if (!faultyExport.isEmpty())
            device.setFault(faultyExport, code);
        QCOMPARE(failureOf(operation, guestCard(hotelId, lockNo)), failure);
    }
};

QTEST_MAIN(TestPLDV2025)
#include "tst_pldv2025.moc"
