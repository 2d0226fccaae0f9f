/*
 * Runs a second lock driver against a simulated encoder library. Each driver object logs its
 * construction, loads the library and opens the port, and its destruction logs the library's
 * release. Tests that compare a log before that release keep the driver alive in a scope. The
 * checks cover write arguments (lock numbers cut to 10 bytes, the hour-to-unit rule), round trips,
 * refusals before the encoder, library codes shown with the step's name, and missing, unloadable
 * or incomplete libraries.
 */
#include "driverfactory.h"
#include "drivertest.h"
#include "logfile.h"
#include "pluginlibrary.h"

#include <QJsonArray>
#include <QtTest>

namespace {

const QString model = QStringLiteral("lingbao-v4.2d");
constexpr qint32 checkin = 1733990400; // 2024-12-12 16:00 in Shanghai
constexpr qint32 hour = 3600;

const QString libraryPlace = "lock/" + model + "/LCRFRW_SDK.dll";

// Unlike the other lock's helper, the start is checkin itself and the record has no card number.
LockCard guestCard(const QString &lockNo = "0305", qint32 hours = 24)
{
    LockCard card;
    card.roomNo = "305";
    card.lockNo = lockNo;
    card.checkin = checkin;
    card.expire = checkin + hours * hour;
    card.replaceCard = true;
    return card;
}

// The driver's lines while it lives: its release at the end logs a handle that differs per run.
const QStringList opened{"[INFO] LingBaoV42d: Constructor called.", "[INFO] loadDLL: Loading DLL.",
                         "[INFO] loadDLL: DLL loaded successfully.",
                         "[INFO] checkError: MifSelecom succeeded.",
                         "[INFO] Init: Initialization successful."};

} // namespace

class TestLingBaoV42d : public LockBench
{
    Q_OBJECT

public:
    TestLingBaoV42d() : LockBench(model) {}

private slots:
    // Pins the desk time zone so checkin turns into the same start string everywhere.
    void initTestCase() { DriverTest::pinDeskTimeZone(); }

    void init()
    {
        QVERIFY(PluginLibrary::install(LCRFRW_SIMULATOR, libraryPlace));
        resetBench();
    }

    void writeReadAndClearRoundTrip()
    {
        // allowLockOut true reaches the card as lockOut, and replaceCard true goes out as 1 at
        // position 5.
        LockCard card = guestCard("0305", 24);
        card.allowLockOut = true;
        QVERIFY(write(card));
        QCOMPARE(device.calls(), (QStringList{"mif_selecom", "tem_writedoorcard13_sdk", "mif_closecom"}));
        QCOMPARE(argsOf("mif_selecom"), (QJsonArray{3, 9600}));
        QCOMPARE(argsOf("tem_writedoorcard13_sdk"), (QJsonArray{"0305", "24121216", 0, 0, 24, 1, 12, 1, 0}));
        QCOMPARE(device.state()["guest"].toObject(), (QJsonObject{{"lockNo", "0305"},
                                                                  {"start", "24121216"},
                                                                  {"unit", 0},
                                                                  {"length", 24},
                                                                  {"replace", true},
                                                                  {"lockOut", true}}));
        const QStringList log = LogFile::messages();
        // Log layout: the constructor line, then the operation's own line, then the four lines of
        // loading and opening.
        QCOMPARE(log.mid(0, 6),
                 opened.mid(0, 1) + QStringList{"[INFO] WriteCard: Writing card."} + opened.mid(1));
        QCOMPARE(log.mid(6, 4), (QStringList{"[INFO] calculateHourDifference: Calculated hour difference: 24",
                                             "[INFO] checkError: TemWriteDoorCard succeeded.",
                                             "[INFO] WriteCard: Card written successfully.",
                                             "[INFO] LingBaoV42d: Destructor called."}));
        // The eleventh entry carries a handle that changes from run to run, so only its prefix is
        // compared.
        QVERIFY(log[10].startsWith("[DEBUG] FreeDLL called: hDll_="));
        QCOMPARE(log.mid(11), QStringList{"[INFO] FreeDLL: DLL released."});

        device.clearJournal();
        LockCard request;
        request.roomNo = "305";
        request.lockNo = "stale";
        // The request has roomNo set and a stale lock number. roomNo passes straight through,
        // lockNo and cardNo are replaced from the card, and the record has no checkin or expire.
        const QJsonObject json = readCard(&request);
        QCOMPARE(json, (QJsonObject{{"roomNo", "305"},
                                    {"lockNo", "0305"},
                                    {"cardNo", "3107250001"},
                                    {"allowLockOut", false},
                                    {"replaceCard", false},
                                    {"checkTime", false}}));
        QCOMPARE(request.lockNo, QString("0305"));
        QCOMPARE(request.cardNo, QString("3107250001"));
        QCOMPARE(device.calls(), (QStringList{"mif_selecom", "tem_readdoorcard_sdk", "mif_closecom"}));
        // The read passes 0 at position 2.
        QCOMPARE(argsOf("tem_readdoorcard_sdk")[2].toInt(), 0);

        device.clearJournal();
        LockCard clear;
        QVERIFY(driver()->ClearCard(&clear));
        // Clear writes an empty lock number with an all-zero start, length 1 and replace 0, and
        // the guest is erased.
        QCOMPARE(argsOf("tem_writedoorcard13_sdk"), (QJsonArray{"", "00000000", 0, 0, 1, 0, 12, 0, 0}));
        QVERIFY(!device.state().contains("guest"));
        QVERIFY(boxes.messages().isEmpty());
    }

    // A blank card reads with an empty lock number; a card may also report no number of its own.
    void emptyCardDataFailsWithoutABox_data()
    {
        QTest::addColumn<QJsonObject>("state");
        QTest::newRow("blank card") << QJsonObject();
        // This card has a guest, but the simulator reports an empty card number for it.
        QTest::newRow("no card number")
            << QJsonObject{{"cardNo", ""}, {"guest", QJsonObject{{"lockNo", "0305"}, {"start", "24121216"}}}};
    }

    void emptyCardDataFailsWithoutABox()
    {
        QFETCH(QJsonObject, state);
        device.setState(state);
        // Both rows fail as wrong-card after the library call itself succeeded. The empty data is
        // logged, no box appears, and the port is still closed.
        QCOMPARE(failureOf("read", LockCard()), QString("wrong-card"));
        QCOMPARE(LogFile::messages().mid(0, 9),
                 opened.mid(0, 1) + QStringList{"[INFO] ReadCard: Reading card."} + opened.mid(1) +
                     (QStringList{"[DEBUG] Calling pTemReadDoorCard...",
                                  "[INFO] checkError: TemReadDoorCard succeeded.",
                                  "[ERROR] Empty card data received"}));
        QVERIFY(boxes.messages().isEmpty());
        QCOMPARE(device.calls(), (QStringList{"mif_selecom", "tem_readdoorcard_sdk", "mif_closecom"}));
    }

    void writeArguments_data()
    {
        QTest::addColumn<QString>("lockNo");
        QTest::addColumn<int>("hours");
        QTest::addColumn<QString>("sentLockNo");
        QTest::addColumn<int>("unit");
        QTest::addColumn<int>("length");
        // The lock number keeps 10 bytes. Up to 62 hours go out as unit 0. From 63 the card uses
        // unit 1, rounded up to days, so 1511 / 24 = 62.96 gives 63. 1512 hours, exactly 63 days,
        // go out as unit 2 with length 3.
        QTest::newRow("12-character lock number") << "010203040506" << 24 << "0102030405" << 0 << 24;
        QTest::newRow("62 hours") << "0305" << 62 << "0305" << 0 << 62;
        QTest::newRow("63 hours") << "0305" << 63 << "0305" << 1 << 3;
        QTest::newRow("1511 hours") << "0305" << 1511 << "0305" << 1 << 63;
        QTest::newRow("1512 hours") << "0305" << 1512 << "0305" << 2 << 3;
    }

    void writeArguments()
    {
        QFETCH(QString, lockNo);
        QFETCH(int, hours);
        LockCard card = guestCard(lockNo, hours);
        // replaceCard false goes out as 0 at position 5.
        card.replaceCard = false;
        QVERIFY(write(card));
        const QJsonArray args = argsOf("tem_writedoorcard13_sdk");
        QTEST(args[0].toString(), "sentLockNo");
        QTEST(args[3].toInt(), "unit");
        QTEST(args[4].toInt(), "length");
        QCOMPARE(args[5].toInt(), 0);
        // The logged hour difference equals the requested hours, before any change of unit.
        QVERIFY(LogFile::messages().contains(
            QString("[INFO] calculateHourDifference: Calculated hour difference: %1").arg(hours)));
        QTEST(device.state()["guest"].toObject()["lockNo"].toString(), "sentLockNo");
    }

    // The library takes an empty lock number for the erase: such a card, or one without its start,
    // never reaches the encoder.
    void anIncompleteGuestCardIsRefusedBeforeTheEncoder_data()
    {
        QTest::addColumn<QString>("lockNo");
        QTest::addColumn<qint32>("start");
        QTest::addColumn<QString>("line");
        QTest::newRow("no lock number") << "" << checkin << "[ERROR] WriteCard: lock number missing";
        // A lock number of spaces only counts as missing.
        QTest::newRow("blank lock number") << "   " << checkin << "[ERROR] WriteCard: lock number missing";
        QTest::newRow("no checkin") << "0305" << 0 << "[ERROR] WriteCard: checkin missing";
    }

    void anIncompleteGuestCardIsRefusedBeforeTheEncoder()
    {
        QFETCH(QString, lockNo);
        QFETCH(qint32, start);
        // The simulator already holds a guest for lock 0101; the last check shows that it survives
        // the refused write.
        device.setState({{"guest", QJsonObject{{"lockNo", "0101"}, {"start", "24121216"}}}});
        LockCard card = guestCard(lockNo);
        card.checkin = start;
        QCOMPARE(failureOf("write", card), QString("invalid-input"));
        QVERIFY2(device.calls().isEmpty(), "the encoder is not touched");
        QVERIFY(boxes.messages().isEmpty());
        QTEST(LogFile::messages().filter("[ERROR]").join('\n'), "line");
        QCOMPARE(device.state()["guest"].toObject()["lockNo"].toString(), QString("0101"));
    }

    // Lock numbers reach the library in GBK, cut where a character ends, and read back the same way.
    void lockNumbersTravelInGbk_data()
    {
        QTest::addColumn<QString>("lockNo");
        QTest::addColumn<QString>("onCard");
        // "8楼0101" is 7 GBK bytes and fits in 10. "1号楼3层5" is 9 bytes, and the next 号 would make
        // 11.
        QTest::newRow("Chinese") << QStringLiteral("8楼0101") << QStringLiteral("8楼0101");
        // Ten bytes would end in the middle of the seventh character.
        QTest::newRow("cut at a character") << QStringLiteral("1号楼3层5号房") << QStringLiteral("1号楼3层5");
    }

    // Checks the stored guest, the read result, and the request that the read fills in place.
    void lockNumbersTravelInGbk()
    {
        QFETCH(QString, lockNo);
        QFETCH(QString, onCard);
        QVERIFY(write(guestCard(lockNo)));
        QCOMPARE(device.state()["guest"].toObject()["lockNo"].toString(), onCard);
        LockCard request;
        QCOMPARE(readCard(&request)["lockNo"].toString(), onCard);
        QCOMPARE(request.lockNo, onCard);
    }

    void aLockNumberGbkCannotCarryIsRefused()
    {
        // "호" has no GBK form, so the write fails as invalid-input with no call made and no box.
        QCOMPARE(failureOf("write", guestCard(QStringLiteral("101호"))), QString("invalid-input"));
        QVERIFY(device.calls().isEmpty());
        QVERIFY(boxes.messages().isEmpty());
    }

    // A stay that ends inside the clock hour it starts in is one hour long, not a card of length 0.
    void aStayInsideOneClockHourLastsOneHour()
    {
        // The card starts 10 minutes and ends 50 minutes past the same hour, so the difference of
        // their whole hours is 0. Unit 0 with length 1 is sent instead.
        LockCard card = guestCard("0305");
        card.checkin = checkin + 10 * 60;
        card.expire = checkin + 50 * 60;
        QVERIFY(write(card));
        const QJsonArray args = argsOf("tem_writedoorcard13_sdk");
        QCOMPARE(args[3].toInt(), 0);
        QCOMPARE(args[4].toInt(), 1);
    }

    void cancelLogsItsLineAndThenThoseOfClear()
    {
        LockCard card;
        // Both drivers stay alive to the end, so neither one's release lines enter the logs being
        // compared.
        const auto clearing = driver();
        QVERIFY(clearing->ClearCard(&card));
        const QStringList clearLines = LogFile::messages();

        LogFile::clear();
        const auto cancelling = driver();
        QVERIFY(cancelling->CancelCard(&card));
        // Cancel's log is clear's log with its own line inserted after the constructor line.
        QCOMPARE(LogFile::messages(), QStringList{clearLines[0]} +
                                          QStringList{"[INFO] CancelCard: Canceling card."} +
                                          clearLines.mid(1));
        QCOMPARE(clearLines[1], QString("[INFO] ClearCard: Clearing card."));
        QCOMPARE(clearLines.last(), QString("[INFO] checkError: TemWriteDoorCard succeeded."));
    }

    // Every library code reaches the operator with the step's name before the operation fails.
    void libraryCodesAreShown_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QJsonObject>("state");
        QTest::addColumn<QString>("faultyExport");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QStringList>("logTail");
        QTest::addColumn<QString>("failure");
        // Port 4 in the state puts the encoder where the driver does not open, so opening fails
        // and logs the checkError, Init and WriteCard lines. In the other rows the library reports
        // code 16 (from the absent card), 19, 7 and 256, mapped to the keys listed.
        QTest::newRow("encoder on another port")
            << "write" << QJsonObject{{"port", 4}} << "" << 0
            << "MifSelecom failed: 通讯错误:通讯口不正确,检查通讯串口号或通讯线"
            << QStringList{"[ERROR] checkError: MifSelecom failed: "
                           "通讯错误:通讯口不正确,检查通讯串口号或通讯线",
                           "[ERROR] Init: Failed to open com port.",
                           "[ERROR] WriteCard: Invalid lockCard or initialization failed."}
            << "encoder-not-found";
        QTest::newRow("no card")
            << "read" << QJsonObject{{"present", false}} << "" << 0
            << "TemReadDoorCard failed: 无卡:重新放置感应卡至读写器上"
            << QStringList{"[ERROR] checkError: TemReadDoorCard failed: 无卡:重新放置感应卡至读写器上",
                           "[ERROR] ReadCard failed with code: 16"}
            << "no-card";
        QTest::newRow("bad card")
            << "write" << QJsonObject() << "tem_writedoorcard13_sdk" << 19
            << "TemWriteDoorCard failed: 坏卡:换一张新的感应卡重试"
            << QStringList{"[ERROR] checkError: TemWriteDoorCard failed: 坏卡:换一张新的感应卡重试",
                           "[ERROR] WriteCard: Failed to write card."}
            << "wrong-card";
        QTest::newRow("unknown code")
            << "clear" << QJsonObject() << "tem_writedoorcard13_sdk" << 7
            << "TemWriteDoorCard failed: 未知错误:请联系PMS厂商"
            << QStringList{"[ERROR] checkError: TemWriteDoorCard failed: 未知错误:请联系PMS厂商",
                           "[ERROR] ClearCard: Failed to clear card."}
            << "unknown";
        QTest::newRow("cancel, system error")
            << "cancel" << QJsonObject() << "tem_writedoorcard13_sdk" << 256
            << "TemWriteDoorCard failed: 系统错误:检查硬件及接口函数版本号"
            << QStringList{"[ERROR] checkError: TemWriteDoorCard failed: 系统错误:检查硬件及接口函数版本号",
                           "[ERROR] ClearCard: Failed to clear card."}
            << "unknown";
    }

    void libraryCodesAreShown()
    {
        QFETCH(QString, operation);
        QFETCH(QJsonObject, state);
        QFETCH(QString, faultyExport);
        QFETCH(int, code);
        QFETCH(QString, shown);
        QFETCH(QStringList, logTail);
        QFETCH(QString, failure);
        device.setState(state);
        if (!faultyExport.isEmpty())
            device.setFault(faultyExport, code);

        LockCard card = guestCard();
        bool succeeded;
        {
            // The block ends the driver's life before the box and close checks, so its release
            // lines are in the log by then.
            const auto lock = driver();
            if (operation == "write")
                succeeded = lock->WriteCard(&card);
            else if (operation == "clear")
                succeeded = lock->ClearCard(&card);
            else if (operation == "cancel")
                succeeded = lock->CancelCard(&card);
            else
                succeeded = lock->ReadCard(&card) != nullptr;
            QVERIFY(!succeeded);
            QCOMPARE(lockFailureKey(lock->failure()), failure);
            const QStringList log = LogFile::messages();
            // Only the tail is compared, because the earlier lines depend on how far the operation
            // got.
            QCOMPARE(log.mid(log.size() - logTail.size()), logTail);
        }
        expectOneBox(shown);
        // A port the library opened is closed before the library goes, or the next request finds it busy.
        const bool portOpened = !state.contains("port");
        // When opening failed there is no mif_closecom; otherwise there is exactly one.
        QCOMPARE(device.calls().count("mif_closecom"), portOpened ? 1 : 0);
        QCOMPARE(LogFile::messages().last(), QString("[INFO] FreeDLL: DLL released."));

        // After clearing the state and the faults, a new write must succeed, so the failure left
        // nothing behind.
        device.setState({});
        device.clearFaults();
        QVERIFY(write(guestCard()));
    }

    // The library itself refuses a card that expires before it starts.
    void expiryBeforeCheckinIsSentAsNegativeHours()
    {
        // -5 hours are passed on unchanged as unit 0 with length -5, and the failure shows one
        // box.
        QVERIFY(!write(guestCard("0305", -5)));
        const QJsonArray args = argsOf("tem_writedoorcard13_sdk");
        QCOMPARE(args[3].toInt(), 0);
        QCOMPARE(args[4].toInt(), -5);
        QVERIFY(
            LogFile::messages().contains("[INFO] calculateHourDifference: Calculated hour difference: -5"));
        QCOMPARE(boxes.messages().size(), 1);
    }

    void aLibraryMissingAnExportIsRefusedAndReleased()
    {
        // loadDLL finds an export missing, releases the library at once, and Init and WriteCard
        // log their failures. This key shows no box.
        QVERIFY(PluginLibrary::install(LCRFRW_INCOMPLETE, libraryPlace));
        QCOMPARE(failureOf("write", guestCard()), QString("library-incompatible"));
        const QStringList log = LogFile::messages();
        QCOMPARE(log.mid(0, 4),
                 (QStringList{"[INFO] LingBaoV42d: Constructor called.", "[INFO] WriteCard: Writing card.",
                              "[INFO] loadDLL: Loading DLL.",
                              "[ERROR] loadDLL: Failed to resolve DLL functions."}));
        QVERIFY(log.at(4).startsWith("[DEBUG] FreeDLL called: hDll_="));
        QCOMPARE(log.mid(5, 3),
                 (QStringList{"[INFO] FreeDLL: DLL released.", "[ERROR] Init: Failed to load DLL.",
                              "[ERROR] WriteCard: Invalid lockCard or initialization failed."}));
        QVERIFY(boxes.messages().isEmpty());

        // The same driver asked again loads the library again and is refused again.
        const auto lock = driver();
        LockCard card = guestCard();
        QVERIFY(!lock->WriteCard(&card));
        QVERIFY(!lock->ReadCard(&card));
        QCOMPARE(lockFailureKey(lock->failure()), QString("library-incompatible"));
        // There are three resolve failures: one from failureOf and one for each call on `lock`.
        QCOMPARE(LogFile::messages().count("[ERROR] loadDLL: Failed to resolve DLL functions."), 3);
    }

    void aMissingLibraryIsShownAndACopiedInOneWorksAtOnce()
    {
        // The missing file is logged after the first three lines with shownPath. The box uses
        // boxPath, a critical kind and its own title, and the release at the end warns because
        // nothing was loaded.
        PluginLibrary::remove(libraryPlace);
        QCOMPARE(failureOf("write", guestCard()), QString("library-missing"));
        QCOMPARE(LogFile::messages().mid(3, 3),
                 (QStringList{"[ERROR] LoadDLL: DLL file does not exist: " +
                                  PluginLibrary::shownPath(libraryPlace),
                              "[ERROR] Init: Failed to load DLL.",
                              "[ERROR] WriteCard: Invalid lockCard or initialization failed."}));
        QCOMPARE(LogFile::messages().last(),
                 QString("[WARNING] FreeDLL: Attempt to release DLL when hDll_ is null."));
        QCOMPARE(boxes.messages().size(), 1);
        QCOMPARE(boxes.messages()[0].title, QString("错误"));
        QCOMPARE(boxes.messages()[0].kind, OperatorMessage::Kind::Critical);
        QCOMPARE(boxes.messages()[0].text, "DLL 文件不存在: " + PluginLibrary::boxPath(libraryPlace));

        // A copy installed later works at once.
        QVERIFY(PluginLibrary::install(LCRFRW_SIMULATOR, libraryPlace));
        QVERIFY(write(guestCard()));
    }

    void aLibraryThatDoesNotLoadIsShown()
    {
        // A text file under the library's name exists but does not load. The result is
        // library-incompatible, with a box titled differently from the missing-file case.
        PluginLibrary::remove(libraryPlace);
        QFile notALibrary(PluginLibrary::path(libraryPlace));
        QVERIFY(notALibrary.open(QIODevice::WriteOnly));
        notALibrary.write("not a library");
        notALibrary.close();
        QCOMPARE(failureOf("write", guestCard()), QString("library-incompatible"));
        QVERIFY(LogFile::messages().contains("[ERROR] loadDLL: Failed to load DLL: " +
                                             PluginLibrary::shownPath(libraryPlace)));
        QCOMPARE(boxes.messages().size(), 1);
        QCOMPARE(boxes.messages()[0].title, QString("提示"));
        QCOMPARE(boxes.messages()[0].text, "加载DLL失败: " + PluginLibrary::boxPath(libraryPlace));
    }

    void aNullRecordIsRefused()
    {
        // A null record fails as invalid-input for both write and read. Each logs its own line,
        // and the empty journal shows that nothing reached the library.
        const auto writer = driver();
        QVERIFY(!writer->WriteCard(nullptr));
        QCOMPARE(lockFailureKey(writer->failure()), QString("invalid-input"));
        const auto reader = driver();
        QVERIFY(!reader->ReadCard(nullptr));
        QCOMPARE(lockFailureKey(reader->failure()), QString("invalid-input"));
        QVERIFY(
            LogFile::messages().contains("[ERROR] WriteCard: Invalid lockCard or initialization failed."));
        QVERIFY(LogFile::messages().contains("[ERROR] ReadCard: Initialization failed"));
        QVERIFY(device.journal().isEmpty());
    }
};

QTEST_MAIN(TestLingBaoV42d)
#include "tst_lingbaov42d.moc"
