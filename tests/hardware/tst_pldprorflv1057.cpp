/*
 * Drives the lock driver for the model named below through LockBench. The bench hands out drivers
 * and exposes device, whose journal lists the library calls made, and boxes, the operator messages
 * shown. Each test begins with resetBench, and the desk time zone is pinned once so time texts are
 * fixed. The tests cover a missing library, a library lacking an export, the
 * six-to-eight-character lock-number rule, lock numbers Latin-1 cannot hold, and the close call
 * that follows every operation.
 */
#include "driverfactory.h"
#include "drivertest.h"
#include "logfile.h"
#include "pluginlibrary.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLibrary>
#include <QtTest>

#include <cstdlib>

namespace {

const QString model = QStringLiteral("pld-proRFL-V10-57");

// The path is relative to PluginLibrary's folder; tests remove or replace the library there.
const QString libraryPlace = "lock/" + model + "/proRFL.dll";

// The default lock number has eight characters, the top of the accepted range.
LockCard guestCard(const QString &lockNo = "00030501")
{
    LockCard card;
    card.hotelId = "1234";
    card.roomNo = "305";
    card.lockNo = lockNo;
    card.checkin = 1733990400; // 2024-12-12 08:00 UTC
    card.expire = 1734076800;
    // replaceCard true reaches GuestCard as the character '1' at argument 3.
    card.replaceCard = true;
    return card;
}

} // namespace

// The operations are the PLD V2025 model's (tested there); this model loads through QLibrary,
// wants a lock number of six to eight characters and closes the encoder after each operation.
class TestPldProRFLV1057 : public LockBench
{
    Q_OBJECT

public:
    TestPldProRFLV1057() : LockBench(model) {}

private slots:
    // Pinned once for the run so the time texts passed to GuestCard do not depend on the machine's
    // zone.
    void initTestCase() { DriverTest::pinDeskTimeZone(); }

    void init() { resetBench(); }

    // First, while no copy of the library is loaded in the process: QLibrary keeps a loaded
    // library mapped, so a later load of the same path would find it whatever lies on disk.
    void aMissingLibraryShowsTheLoadersText()
    {
        PluginLibrary::remove(libraryPlace);
        QCOMPARE(failureOf("write", guestCard()), QString("library-missing"));

        // The loader's error text varies by platform, so the test loads the same path itself to
        // get the exact text the driver must log and show.
        QLibrary probe(PluginLibrary::path(libraryPlace));
        QVERIFY(!probe.load());
        const QString loaderText = probe.errorString();
        QVERIFY2(loaderText.contains(PluginLibrary::path(libraryPlace)), qPrintable(loaderText));
        // One failure yields three lines, from the loader up to the operation that asked for it.
        QCOMPARE(LogFile::messages(), (QStringList{"[ERROR] LoadDLL: Failed to load DLL: " + loaderText,
                                                   "[ERROR] Init: Failed to load DLL.",
                                                   "[ERROR] WriteCard: Initialization failed."}));
        QCOMPARE(boxes.messages().size(), 1);
        QCOMPARE(boxes.messages()[0].kind, OperatorMessage::Kind::Critical);
        QCOMPARE(boxes.messages()[0].title, QString("错误"));
        // The box carries the loader text unchanged after a fixed prefix.
        QCOMPARE(boxes.messages()[0].text, "加载DLL失败: " + loaderText);
    }

    void aLibraryMissingAnExportIsUnloaded()
    {
        QVERIFY(PluginLibrary::install(PRORFL_INCOMPLETE, libraryPlace));
        QCOMPARE(failureOf("write", guestCard()), QString("library-incompatible"));
        QCOMPARE(LogFile::messages().first(), QString("[ERROR] LoadDLL: Failed to get function addresses."));

        QVERIFY(PluginLibrary::install(PRORFL_SIMULATOR, libraryPlace));
        QVERIFY2(write(guestCard()), "the incomplete library was released, so the real one loads");
    }

    void lockNumbersOfSixToEightCharacters_data()
    {
        QTest::addColumn<QString>("lockNo");
        QTest::addColumn<bool>("accepted");
        // Lengths 5 and 9 bracket the accepted 6 to 8.
        QTest::newRow("5") << "00305" << false;
        QTest::newRow("6") << "000305" << true;
        QTest::newRow("7") << "0000305" << true;
        QTest::newRow("8 fill the buffer") << "00000305" << true;
        QTest::newRow("9") << "000000305" << false;
    }

    void lockNumbersOfSixToEightCharacters()
    {
        QFETCH(QString, lockNo);
        QFETCH(bool, accepted);
        QCOMPARE(failureOf("write", guestCard(lockNo)), QString(accepted ? "succeeded" : "invalid-input"));
        if (accepted) {
            // Argument 8 of GuestCard is the lock number, passed unchanged.
            QCOMPARE(argsOf("GuestCard")[8].toString(), lockNo);
            QVERIFY(boxes.messages().isEmpty());
            return;
        }
        // The length check comes before any encoder call, so the journal stays empty.
        QVERIFY2(device.journal().isEmpty(), "the encoder is not touched");
        QCOMPARE(LogFile::messages(),
                 QStringList{QString("[ERROR] WriteCard: Invalid lockNo length (%1), must be 6-8 characters")
                                 .arg(lockNo.size())});
        QCOMPARE(boxes.messages().size(), 1);
        QCOMPARE(boxes.messages()[0].title, QString("错误"));
        QCOMPARE(boxes.messages()[0].text, QString("当前房间的锁号配置不正确，长度应该是6-8位的数字"));
    }

    void aLockNumberLatin1CannotCarryIsRefused()
    {
        // The text is refused whole rather than passed on with a replacement character.
        QCOMPARE(failureOf("write", guestCard("0003房01")), QString("invalid-input"));
        QVERIFY(device.journal().isEmpty());
        QCOMPARE(LogFile::messages(),
                 QStringList{"[ERROR] WriteCard: lock number cannot be encoded: 0003房01"});
    }

    void everyOperationClosesTheEncoder()
    {
        QVERIFY(write(guestCard()));
        QCOMPARE(device.calls(), (QStringList{"initializeUSB", "GuestCard", "CloseUSB"}));
        // Argument 1 is hotelId parsed to the int 1234, 3 the replaceCard character, 6 and 7 the
        // local start and end texts, 9 a placeholder for the output buffer.
        QCOMPARE(argsOf("GuestCard"),
                 (QJsonArray{1, 1234, 0, '1', 0, 0, "2412121600", "2412131600", "00030501", "<out>"}));

        device.clearJournal();
        // The stale lock number shows that the returned lockNo comes from the card, not the
        // request.
        LockCard request = guestCard("stale");
        char *text = driver()->ReadCard(&request);
        QVERIFY(text);
        QCOMPARE(QJsonDocument::fromJson(text).object()["lockNo"].toString(), QString("00030501"));
        // ReadCard hands back C memory that the caller frees with std::free.
        std::free(text);
        QCOMPARE(device.calls(), (QStringList{"initializeUSB", "ReadCard", "GetGuestLockNoByCardDataStr",
                                              "Buzzer", "CloseUSB"}));

        LockCard card = guestCard();
        QVERIFY(driver()->CancelCard(&card));
        QVERIFY(driver()->ClearCard(&card));
        // The journal was cleared after the write, so there are three closes: read, cancel and
        // clear.
        QCOMPARE(device.calls().count("CloseUSB"), 3);
        // The log was never cleared, so it also holds the write's close line, making four.
        QCOMPARE(LogFile::messages().count("[INFO] CloseUSB: USB closed."), 4);
        QVERIFY(LogFile::messages().contains("[INFO] CancelCard: Card erased successfully."));
    }
};

QTEST_MAIN(TestPldProRFLV1057)
#include "tst_pldprorflv1057.moc"
