/*
 * Drives the two TP lock builds, tas and ygs, through LockFactory against simulated LockSDK
 * libraries installed under each model's folder. The tests check which exports each operation
 * calls, the arguments the simulator journal records, the card form read back, the operator boxes
 * and the log lines. init resets both simulated encoders and reinstalls both libraries, so a test
 * that removes or swaps a library leaves nothing behind for the next. Most rows run the same check
 * for both models, since the builds differ only in export names, one trailing argument and message
 * texts.
 */
#include "driverfactory.h"
#include "drivertest.h"
#include "lock/ygsdll.h"
#include "logfile.h"
#include "pluginlibrary.h"

#include <QJsonArray>
#include <QtTest>

namespace {

// The model names serve both as factory keys and as the names of the simulated devices in the
// bench's folder.
const QString tas = QStringLiteral("tas-rf50-v5.1");
const QString ygs = QStringLiteral("ygs-rf50-v4.82");

QString libraryPlace(const QString &model)
{
    // Both builds load a file named LockSDK.dll, each from its own model folder, so installing one
    // model's library never touches the other's.
    return "lock/" + model + "/LockSDK.dll";
}

const char *simulatorOf(const QString &model)
{
    // Any model other than tas gets the ygs simulator.
    return model == tas ? TAS_SIMULATOR : YGS_SIMULATOR;
}

// The default lock number "1.2.301" reads back as building 1, floor 2, room 301. The checkin and
// expire texts and flags 145 in the write journal come from these fields.
LockCard guestCard(const QString &lockNo = "1.2.301")
{
    LockCard card;
    card.hotelId = "2001";
    card.roomNo = "301";
    card.lockNo = lockNo;
    card.cardNo = "77";
    card.checkin = 1733990400; // 2024-12-12 16:00 in Shanghai
    card.expire = 1734062400;  // 2024-12-13 12:00
    card.allowLockOut = true;
    card.replaceCard = true;
    card.checkTime = true;
    return card;
}

// The read and cancel exports of each build, and what they take beyond the buffers.
QString readExport(const QString &model)
{
    return model == tas ? "TP_ReadGuestCardEx2" : "TP_ReadGuestCardEx";
}

QString cancelExport(const QString &model)
{
    return model == tas ? "TP_CancelCardEx2" : "TP_CancelCard";
}

QJsonArray extraArguments(const QString &model)
{
    // Only the tas exports take a trailing 500 after the buffers; the ygs ones take nothing more.
    return model == tas ? QJsonArray{500} : QJsonArray{};
}

// left is taken by value, so the arrays the tests build stay unchanged.
QJsonArray operator+(QJsonArray left, const QJsonArray &right)
{
    for (const QJsonValue &value : right)
        left.append(value);
    return left;
}

} // namespace

// Both builds keep their devices in the bench's folder.
class TestTpLock : public DriverBench
{
    Q_OBJECT

public:
    // The bench's own device is the tas build's, and the ygs device is handled alongside it.
    TestTpLock() : DriverBench(tas) {}

private:
    // Tests read the journal through separate SimDevice objects for one model, relying on the
    // shared folder to carry what the driver recorded.
    SimDevice encoder(const QString &model) const { return SimDevice(simDir.path(), model); }
    // Tests that check failure() keep the returned driver and ask that same object, instead of
    // calling driver() again.
    static std::shared_ptr<AbstractLock> driver(const QString &model)
    {
        return LockFactory::instance()->create(model);
    }

    QJsonArray argsOf(const QString &model, const QString &call) const
    {
        return DriverTest::argsOf(encoder(model), call);
    }

    // The card as the page gets it; empty when the read fails.
    static QJsonObject read(const QString &model)
    {
        return DriverTest::takeJson(driver(model)->ReadCard(nullptr));
    }

    // Each box adds its text. A box not titled 提示 or not of Information kind also adds an
    // "unexpected box:" entry with its title first, so a comparison fails and names it.
    QStringList boxTexts() const
    {
        QStringList texts;
        for (const OperatorMessage::Message &message : boxes.messages()) {
            if (message.title != "提示" || message.kind != OperatorMessage::Kind::Information)
                texts << "unexpected box: " + message.title;
            texts << message.text;
        }
        return texts;
    }

    static void addModels()
    {
        QTest::addColumn<QString>("model");
        QTest::newRow("tas") << tas;
        QTest::newRow("ygs") << ygs;
    }

private slots:
    // The expected time texts such as "2024-12-12 16:00:00" depend on the desk's zone.
    void initTestCase() { DriverTest::pinDeskTimeZone(); }

    void init()
    {
        resetBench(); // the bench's own device is the tas build's
        // The ygs device is outside the bench's reset, so it is cleared here.
        encoder(ygs).reset();
        // Both libraries are reinstalled before each test because several tests remove one or
        // install the other model's build in its place.
        for (const QString &model : {tas, ygs})
            QVERIFY(PluginLibrary::install(simulatorOf(model), libraryPlace(model)));
    }

    void writeReadCancelRoundTrip_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("lockNo");
        QTest::newRow("tas") << tas << "1.2.301";
        QTest::newRow("ygs") << ygs << "1.2.301";
        QTest::newRow("ygs, building named in Chinese") << ygs << QString::fromUtf8("一号楼.2.301");
    }

    void writeReadCancelRoundTrip()
    {
        QFETCH(QString, model);
        QFETCH(QString, lockNo);
        LockCard card = guestCard(lockNo);
        QVERIFY(driver(model)->WriteCard(&card));
        // A write runs configuration, then the model's cancel export, then the make export. The
        // card is cancelled before it is made.
        QCOMPARE(encoder(model).calls(),
                 (QStringList{"TP_Configuration", cancelExport(model), "TP_MakeGuestCardEx"}));
        // Configuration takes the single value 5 in both builds.
        QCOMPARE(argsOf(model, "TP_Configuration"), QJsonArray{5});
        QCOMPARE(argsOf(model, cancelExport(model)), QJsonArray{"<out>"} + extraArguments(model));
        // The journal shows input texts byte for byte: the lock number goes as UTF-8.
        QCOMPARE(argsOf(model, "TP_MakeGuestCardEx"),
                 (QJsonArray{"<out>", QString::fromLatin1(lockNo.toUtf8()), "2024-12-12 16:00:00",
                             "2024-12-13 12:00:00", 145}));
        QCOMPARE(card.cardNo, QString("77")); // the library's card number is not the record's

        // Clearing the journal leaves only the read's calls for the argument check below.
        encoder(model).clearJournal();
        // Every row's lock number has three parts, so parts[0..2] exist.
        const QStringList parts = lockNo.split('.');
        // The card number comes from the library, not the written 77. Flags 145 carry all three
        // options back as true.
        QCOMPARE(read(model), (QJsonObject{{"cardNo", "3F8A21C7"},
                                           {"checkin", 1733990400},
                                           {"expire", 1734062400},
                                           {"allowLockOut", true},
                                           {"replaceCard", true},
                                           {"checkTime", true},
                                           {"flags", 145},
                                           {"lockNo", lockNo},
                                           {"buildNo", parts[0]},
                                           {"floorNo", parts[1]},
                                           {"roomNo", parts[2]}}));
        // The read takes four output buffers and 0, with the tas build's trailing 500 after them.
        QCOMPARE(argsOf(model, readExport(model)),
                 (QJsonArray{"<out>", "<out>", "<out>", "<out>", 0} + extraArguments(model)));

        // A cancel without a record still succeeds and raises no box.
        QVERIFY(driver(model)->CancelCard(nullptr));
        QVERIFY(boxTexts().isEmpty());
        // Once the card is cancelled, the read returns an empty form. The failure code -1 reaches
        // a box whose text differs by model, while the log line is the same for both.
        QVERIFY(read(model).isEmpty());
        QCOMPARE(boxTexts(),
                 QStringList{model == tas ? "读取房卡失败，错误码：-1" : "没检测到卡片 (错误码: -1)"});
        QCOMPARE(LogFile::messages().filter("[ERROR]"),
                 QStringList{"[ERROR] ReadCard: Failed to read card. Error code: -1"});
    }

    void aMissingLibraryShowsTheLoaderCodeAlone_data() { addModels(); }

    // With the library file removed, the write fails before any export is called. The box shows
    // only the loader's code 126, and the log names the path.
    void aMissingLibraryShowsTheLoaderCodeAlone()
    {
        QFETCH(QString, model);
        QVERIFY(PluginLibrary::remove(libraryPlace(model)));
        LockCard card = guestCard();
        const auto lock = driver(model);
        QVERIFY(!lock->WriteCard(&card));
        QCOMPARE(lockFailureKey(lock->failure()), QString("library-missing"));
        QCOMPARE(boxTexts(), QStringList{"126"});
        QVERIFY(encoder(model).journal().isEmpty());
        const QString shownPath = PluginLibrary::shownPath(libraryPlace(model));
        QCOMPARE(LogFile::messages(),
                 QStringList{"[ERROR] LoadDLL: Failed to load " + shownPath + ". Error code: 126"});

        // The next request finds the library copied in, without a restart.
        boxes.clear();
        // A driver made after the library is copied back loads it and writes without a box.
        QVERIFY(PluginLibrary::install(simulatorOf(model), libraryPlace(model)));
        QVERIFY(driver(model)->WriteCard(&card));
        QVERIFY(boxTexts().isEmpty());
    }

    void theOtherModelsBuildIsRefusedUncalled_data() { addModels(); }

    // The other model's simulator sits at this model's path. The driver refuses it with
    // library-incompatible because the model's read export is not found, and it makes no call and
    // shows no box.
    void theOtherModelsBuildIsRefusedUncalled()
    {
        QFETCH(QString, model);
        QVERIFY(PluginLibrary::install(simulatorOf(model == tas ? ygs : tas), libraryPlace(model)));
        const auto lock = driver(model);
        QVERIFY(!lock->CancelCard(nullptr));
        QCOMPARE(lockFailureKey(lock->failure()), QString("library-incompatible"));
        QVERIFY(encoder(model).journal().isEmpty());
        QVERIFY(boxTexts().isEmpty());
        QCOMPARE(LogFile::messages(),
                 QStringList{"[ERROR] LoadDLL: Function not found: " + readExport(model)});
    }

    void clearingIsUnsupported_data() { addModels(); }

    // Clearing is refused as not-supported before any library call.
    void clearingIsUnsupported()
    {
        QFETCH(QString, model);
        LockCard card = guestCard();
        const auto lock = driver(model);
        QVERIFY(!lock->ClearCard(&card));
        QCOMPARE(lockFailureKey(lock->failure()), QString("not-supported"));
        QVERIFY(encoder(model).journal().isEmpty());
        QVERIFY(boxTexts().isEmpty());
    }

    // Each row names an export to fail, the code it returns, the calls expected up to the failure,
    // the box text and the failure key. A configuration failure stops before the cancel export.
    // The same code can map to different texts per model, yet -2, -5 and -31 give the same keys in
    // both; ygs codes 0 and -13 fall to unknown.
    void failuresReachTheOperator_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("faultyExport");
        QTest::addColumn<int>("code");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("failure");
        const QStringList configuring{"TP_Configuration"};
        QTest::newRow("tas, configuration")
            << tas << "cancel"
            << "TP_Configuration" << -2 << configuring << "初始化失败，错误码：-2"
            << "encoder-not-found";
        QTest::newRow("tas, write after the cancel")
            << tas << "write"
            << "TP_MakeGuestCardEx" << -5
            << QStringList{"TP_Configuration", "TP_CancelCardEx2", "TP_MakeGuestCardEx"}
            << "制卡失败，错误码：-5"
            << "refused";
        QTest::newRow("tas, read") << tas << "read"
                                   << "TP_ReadGuestCardEx2" << 3
                                   << QStringList{"TP_Configuration", "TP_ReadGuestCardEx2"}
                                   << "读取房卡失败，错误码：3"
                                   << "unknown";
        QTest::newRow("tas, cancel") << tas << "cancel"
                                     << "TP_CancelCardEx2" << -31
                                     << QStringList{"TP_Configuration", "TP_CancelCardEx2"}
                                     << "销卡失败，错误码：-31"
                                     << "invalid-input";
        QTest::newRow("ygs, configuration")
            << ygs << "cancel"
            << "TP_Configuration" << -2 << configuring << "没检测到读卡器 (错误码: -2)"
            << "encoder-not-found";
        QTest::newRow("ygs, write after the cancel")
            << ygs << "write"
            << "TP_MakeGuestCardEx" << -5
            << QStringList{"TP_Configuration", "TP_CancelCard", "TP_MakeGuestCardEx"}
            << "读写错误 (错误码: -5)"
            << "refused";
        QTest::newRow("ygs, read, no card")
            << ygs << "read"
            << "TP_ReadGuestCardEx" << -1 << QStringList{"TP_Configuration", "TP_ReadGuestCardEx"}
            << "没检测到卡片 (错误码: -1)"
            << "no-card";
        const QStringList cancelling{"TP_Configuration", "TP_CancelCard"};
        QTest::newRow("ygs, cancel, -31")
            << ygs << "cancel"
            << "TP_CancelCard" << -31 << cancelling << "间数超出了可用扇区 (错误码: -31)"
            << "invalid-input";
        QTest::newRow("ygs, cancel, 0") << ygs << "cancel"
                                        << "TP_CancelCard" << 0 << cancelling << "未知错误 (错误码: 0)"
                                        << "unknown";
        QTest::newRow("ygs, cancel, -13") << ygs << "cancel"
                                          << "TP_CancelCard" << -13 << cancelling << "未知错误 (错误码: -13)"
                                          << "unknown";
    }

    void failuresReachTheOperator()
    {
        QFETCH(QString, model);
        QFETCH(QString, operation);
        QFETCH(QString, faultyExport);
        QFETCH(int, code);
        QFETCH(QStringList, calls);
        QFETCH(QString, text);
        QFETCH(QString, failure);
        LockCard written = guestCard();
        // Writing first leaves a guest card for the read and cancel rows to work on.
        QVERIFY(driver(model)->WriteCard(&written)); // a guest card lies on the encoder
        // The journal is cleared so calls() shows only the failing operation. The fault then makes
        // the named export return the row's code.
        encoder(model).clearJournal();
        encoder(model).setFault(faultyExport, code);

        const auto lock = driver(model);
        LockCard card = guestCard();
        bool succeeded = true;
        if (operation == "write")
            succeeded = lock->WriteCard(&card);
        else if (operation == "cancel")
            succeeded = lock->CancelCard(&card);
        else
            succeeded = !DriverTest::takeText(lock->ReadCard(nullptr)).isNull();

        QVERIFY(!succeeded);
        QCOMPARE(lockFailureKey(lock->failure()), failure);
        QCOMPARE(encoder(model).calls(), calls);
        QCOMPARE(boxTexts(), QStringList{text});
    }

    // A twenty-digit lock number is refused with invalid-input, and the refusal reaches the
    // operator with code -8 in the write-failure box.
    void aLockNumberTheCardCannotHoldIsRefused()
    {
        LockCard card = guestCard("12345678901234567890");
        const auto writer = driver(tas);
        QVERIFY(!writer->WriteCard(&card));
        QCOMPARE(lockFailureKey(writer->failure()), QString("invalid-input"));
        QCOMPARE(boxTexts(), QStringList{"制卡失败，错误码：-8"});
        const auto withoutCard = driver(tas);
        // A null record fails as invalid-input and is logged as an invalid pointer.
        QVERIFY(!withoutCard->WriteCard(nullptr));
        QCOMPARE(lockFailureKey(withoutCard->failure()), QString("invalid-input"));
        QCOMPARE(LogFile::messages().last(), QString("[ERROR] WriteCard: Invalid lockCard pointer."));
    }

    // Two separate ygs drivers must share the same error table, not a copy each. That table holds
    // 15 entries, and both drivers map the configuration fault -12 to the same text.
    void theErrorTableIsOneForTheProcess()
    {
        const QHash<int, QString> *table = &YGSDLL::errorTable();
        encoder(ygs).setFault("TP_Configuration", -12);
        QVERIFY(!driver(ygs)->CancelCard(nullptr));
        QVERIFY(!driver(ygs)->CancelCard(nullptr));
        QCOMPARE(&YGSDLL::errorTable(), table);
        QCOMPARE(table->size(), 15);
        QCOMPARE(boxTexts(), (QStringList{"通讯错误 (错误码: -12)", "通讯错误 (错误码: -12)"}));
    }
};

// Builds main with a Qt application object for the drivers and boxes.
QTEST_MAIN(TestTpLock)
#include "tst_tplock.moc"
