/*
 * Drives the adel-v7.1 lock driver against a simulator library that init() installs fresh into the
 * plugin folder before every test, and checks what reaches the library (calls and arguments in the
 * device journal), what the log and the operator's message boxes say, and the failure key each
 * failed operation gives. adelCard() builds the card every test starts from; data-driven tests
 * change its connection members, lock number or flags, or make one export return a chosen code
 * through device.setFault(). Other tests replace the library file to reach the load failures, or
 * check that the library is unmapped once the driver handle is gone and that PATH is left as it
 * was.
 */
#include "driverfactory.h"
#include "drivertest.h"
#include "logfile.h"
#include "pluginlibrary.h"

#include <QDir>
#include <QJsonArray>
#include <QtTest>

#include <dlfcn.h>

namespace {

// Names the plugin folder "lock/adel-v7.1" and is handed to LockBench.
const QString model = QStringLiteral("adel-v7.1");
// A value distinct enough that a plain contains() on the log or the journal finds it only if it
// leaked.
const QString password = QStringLiteral("s3cret-pw");
// Start then end time, twelve digits each, as the pinned desk time zone renders checkin and
// expire; they are one day apart just as expire is 86400 seconds after checkin.
const QString keyTime = QStringLiteral("202412121600202412131600");

QString pluginDir()
{
    return PluginLibrary::path("lock/" + model);
}

// Relative to the plugin root, the same form pluginDir() hands to PluginLibrary::path(), which
// turns it into the file's path.
const QString libraryPlace = "lock/" + model + "/MainDll.dll";

// Whether the process still has the library mapped.
bool isMapped(const QString &path)
{
    // RTLD_NOLOAD returns a handle only when the library is already loaded and never loads it; the
    // dlclose drops the reference this dlopen added, so the check itself keeps nothing mapped.
    void *handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

// A guest card with the connection members the page sends for this lock system.
LockCard adelCard(const QString &lockNo = "1203")
{
    LockCard card;
    card.lockNo = lockNo;
    card.checkin = 1733990400; // 2024-12-12 08:00 UTC
    // One day after checkin.
    card.expire = 1734076800;
    // True makes a write issue NewKey; false makes it issue DupKey, which needs a guest already
    // checked in.
    card.replaceCard = true;
    // Init receives these as software, server, username, port, encoder, tmencoder, e.g. [18,
    // "db.hotel.local", "admin", 3, 0, 1]; the password is set but never among Init's arguments.
    card.extra = {{"software", "18"},    {"server", "db.hotel.local"},
                  {"username", "admin"}, {"password", password},
                  {"port", "3"},         {"encoder", "0"},
                  {"tmencoder", "1"}};
    return card;
}

// Joins title and text, so the expected strings carry the box title in front, as in "错误: ...".
QStringList shown(const OperatorMessage::Recorder &boxes)
{
    QStringList result;
    for (const OperatorMessage::Message &message : boxes.messages())
        result << message.title + ": " + message.text;
    return result;
}

} // namespace

class TestAdelV71 : public LockBench
{
    Q_OBJECT

public:
    TestAdelV71() : LockBench(model) {}

private slots:
    // Pinned once for the whole run so times such as keyTime do not depend on the machine's zone.
    void initTestCase() { DriverTest::pinDeskTimeZone(); }

    void init()
    {
        // Removed and rebuilt before every test because loadFailures deletes the library or puts
        // another file in its place.
        QDir(pluginDir()).removeRecursively();
        QVERIFY(QDir().mkpath(pluginDir()));
        QVERIFY(PluginLibrary::install(MAINDLL_SIMULATOR, libraryPlace));
        resetBench();
    }

    void connectionParameters_data()
    {
        QTest::addColumn<QVariantMap>("changes"); // an invalid value removes the member
        QTest::addColumn<bool>("written");
        QTest::addColumn<QJsonArray>("initArgs");
        QTest::addColumn<QStringList>("parameterLog");
        QTest::addColumn<QStringList>("shownBoxes");
        // Start of the box that names each bad parameter on its own line.
        const QString listed = "错误: 以下门锁参数没有设置或者设置错误:\n";
        QTest::newRow("complete") << QVariantMap{} << true
                                  << QJsonArray{18, "db.hotel.local", "admin", 3, 0, 1} << QStringList{}
                                  << QStringList{};
        // A missing username still lets the write succeed with "sa", but it is logged and shown;
        // an empty one (next row) becomes "sa" with no log line and no box.
        QTest::newRow("username missing")
            << QVariantMap{{"username", QVariant()}} << true
            << QJsonArray{18, "db.hotel.local", "sa", 3, 0, 1}
            << QStringList{"[ERROR] setConnectionParams: Invalid or missing parameter: username, Value: sa",
                           "[INFO] setConnectionParams: Username was empty, initialized to 'sa'",
                           "[ERROR] setConnectionParams: Invalid parameters: username"}
            << QStringList{listed + "username"};
        QTest::newRow("username empty")
            << QVariantMap{{"username", ""}} << true << QJsonArray{18, "db.hotel.local", "sa", 3, 0, 1}
            << QStringList{} << QStringList{};
        // The logged value is empty, so reporting the bad password leaks nothing.
        QTest::newRow("password empty")
            << QVariantMap{{"password", ""}} << true << QJsonArray{18, "db.hotel.local", "admin", 3, 0, 1}
            << QStringList{"[ERROR] setConnectionParams: Invalid or missing parameter: password, Value: ",
                           "[INFO] setConnectionParams: Password was empty, initialized to ''",
                           "[ERROR] setConnectionParams: Invalid parameters: password"}
            << QStringList{listed + "password"};
        // Both members fall to 0; after the parameter box, Init refuses software 0 with code 21
        // and a second box follows.
        QTest::newRow("software and port missing")
            << QVariantMap{{"software", QVariant()}, {"port", QVariant()}} << false
            << QJsonArray{0, "db.hotel.local", "admin", 0, 0, 1}
            << QStringList{"[ERROR] setConnectionParams: Invalid or missing parameter: software, Value: 0",
                           "[ERROR] setConnectionParams: Invalid or missing parameter: port, Value: 0",
                           "[ERROR] setConnectionParams: Invalid parameters: software, port"}
            << QStringList{listed + "software\nport",
                           "错误: 门锁初始化失败 (代码:21) - 不支持该版本的门锁软件"};
        // A port that is not a number becomes 0 with no parameter log, and the library answers
        // code 4.
        QTest::newRow("port not a number")
            << QVariantMap{{"port", "COM3"}} << false << QJsonArray{18, "db.hotel.local", "admin", 0, 0, 1}
            << QStringList{} << QStringList{"错误: 门锁初始化失败 (代码:4) - 串口错误"};
        // An empty server is passed on unchanged and only the library refuses it, with code 22.
        QTest::newRow("empty server")
            << QVariantMap{{"server", ""}} << false << QJsonArray{18, "", "admin", 3, 0, 1} << QStringList{}
            << QStringList{"错误: 门锁初始化失败 (代码:22) - 连接(门锁系统数据库)错误"};
    }

    void connectionParameters()
    {
        QFETCH(QVariantMap, changes);
        QFETCH(bool, written);
        QFETCH(QJsonArray, initArgs);
        QFETCH(QStringList, parameterLog);
        QFETCH(QStringList, shownBoxes);
        LockCard card = adelCard();
        for (auto change = changes.cbegin(); change != changes.cend(); ++change) {
            // An invalid QVariant in the row removes the member instead of setting it.
            if (change.value().isValid())
                card.extra[change.key()] = change.value();
            else
                card.extra.remove(change.key());
        }

        QCOMPARE(write(card), written);
        QCOMPARE(argsOf("Init"), initArgs);
        QCOMPARE(LogFile::messages().filter("setConnectionParams"), parameterLog);
        QCOMPARE(shown(boxes), shownBoxes);
        // The password is set in every row, so this proves it is dropped from the log whatever
        // else goes wrong.
        QVERIFY2(!LogFile::text().contains(password), "the password is never logged");
        QFile journal(device.journalPath());
        QVERIFY(journal.open(QIODevice::ReadOnly));
        // The journal records what the simulated library received, so this covers the path past
        // the log.
        QVERIFY2(!journal.readAll().contains(password.toUtf8()), "the password never reaches the library");
    }

    void keysCarryRoomGateAndTime_data()
    {
        QTest::addColumn<QString>("lockNo");
        QTest::addColumn<bool>("allowLockOut");
        QTest::addColumn<bool>("replaceCard");
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("room");
        QTest::addColumn<QString>("gate");
        // The room is the lock number made six characters long: cut from the right ("12345678" to
        // "123456") or padded with '0' ("12" to "120000"); the gate is "99" when lock-out is
        // allowed and "00" otherwise.
        QTest::newRow("eight characters cut to six") << "12345678" << false << true << "NewKey"
                                                     << "123456"
                                                     << "00";
        QTest::newRow("two padded with 0") << "12" << true << true << "NewKey"
                                           << "120000"
                                           << "99";
        QTest::newRow("duplicate key") << "1203" << false << false << "DupKey"
                                       << "120300"
                                       << "00";
        // Padding counts characters, not GBK bytes: "房1203" has five characters (six GBK bytes)
        // and still gains one '0'.
        QTest::newRow("room text in GBK") << "房1203" << true << false << "DupKey"
                                          << "房12030"
                                          << "99";
    }

    void keysCarryRoomGateAndTime()
    {
        QFETCH(QString, lockNo);
        QFETCH(bool, allowLockOut);
        QFETCH(bool, replaceCard);
        QFETCH(QString, call);
        QFETCH(QString, room);
        QFETCH(QString, gate);
        LockCard card = adelCard(lockNo);
        card.allowLockOut = allowLockOut;
        card.replaceCard = replaceCard;
        // A duplicate key is for the guest already checked in.
        if (call == "DupKey")
            device.setState(
                {{"issued", QJsonArray{QJsonObject{{"cardNo", 100001}, {"room", room}, {"status", 1}}}}});

        QVERIFY(write(card));
        // Every key is written inside its own session, closed by EndSession after the key call.
        QCOMPARE(device.calls(), (QStringList{"Init", call, "EndSession"}));
        // Room, gate and keyTime come first; "<out>" marks an argument the library fills in.
        QCOMPARE(argsOf(call), (QJsonArray{room, gate, keyTime, QJsonValue(), QJsonValue(), 1, "<out>",
                                           QJsonValue(), QJsonValue()}));
        // The simulated card holds the padded room, not the lock number as given.
        QCOMPARE(device.state()["card"].toObject()["room"].toString(), room);
    }

    // The lock system issues a duplicate only for a guest it has checked in.
    void aDuplicateKeyForARoomWithoutAGuestIsRefused()
    {
        LockCard card = adelCard("1203");
        card.replaceCard = false;
        // No issued card for this room was put into the device state, unlike the DupKey rows
        // above.
        QCOMPARE(failureOf("write", card), QString("refused"));
        QCOMPARE(LogFile::messages().filter("[ERROR]"),
                 QStringList{"[ERROR] WriteCard: 没有客人在住/指定客人不存在"});
        QVERIFY(!device.state().contains("card"));
    }

    void writeReadCancelAndClear()
    {
        QVERIFY(write(adelCard("1203")));
        QStringList log = LogFile::messages();
        // Nine lines from the parameter listing: the password is not among them, and the
        // destructor line shows the session ended right after Init's success line.
        QCOMPARE(log.mid(log.indexOf("[DEBUG] Initializing lock system with parameters:"), 9),
                 (QStringList{"[DEBUG] Initializing lock system with parameters:", "  Software Type: 18",
                              "  Server: db.hotel.local", "  Username: admin", "  Port: 3", "  Encoder: 0",
                              "  TM Encoder: 1", "[INFO] Init: Initialization successful.",
                              "[INFO] adel_v71::~adel_v71"}));

        // Cleared so argsOf("ReadCard") sees only this read's call.
        device.clearJournal();
        // The stale lock number shows the read's lock number comes from the card, not from the
        // request.
        LockCard request = adelCard("stale");
        QJsonObject card = readCard(&request);
        QCOMPARE(card["roomNo"].toString(), QString("120300"));
        QCOMPARE(card["lockNo"].toString(), QString("120300"));
        QCOMPARE(card["cardNo"].toString(), QString("100001"));
        // The read also writes into the request's extra: stime is the first half of keyTime and
        // cardStatus 1 marks an issued card.
        QCOMPARE(request.extra["stime"].toString(), QString("202412121600"));
        QCOMPARE(request.extra["cardStatus"].toString(), QString("1"));
        QCOMPARE(argsOf("ReadCard"), (QJsonArray{"<out>", QJsonValue(), "<out>", QJsonValue(), QJsonValue(),
                                                 QJsonValue(), QJsonValue(), "<out>", "<out>"}));
        QVERIFY(LogFile::messages().contains("[DEBUG] ReadCard: Read card result: 0"));

        LockCard cancel = adelCard("1203");
        cancel.cardNo = "100001";
        QVERIFY(driver()->CancelCard(&cancel));
        // LostCard gets the padded room and the card number as an integer; the next read shows
        // cardStatus 2.
        QCOMPARE(argsOf("LostCard"), (QJsonArray{"120300", 100001}));
        readCard(&request);
        QCOMPARE(request.extra["cardStatus"].toString(), QString("2"));

        device.clearJournal();
        cancel.cardNo = "100002";
        QVERIFY2(!driver()->CancelCard(&cancel), "a card number never issued");
        cancel.cardNo = "abc";
        QVERIFY(!driver()->CancelCard(&cancel));
        // The journal was cleared after the successful cancel, so one LostCard means "100002"
        // reached the library (which refused it) while "abc" was refused before any call.
        QCOMPARE(device.calls().count("LostCard"), 1);

        LockCard clear = adelCard();
        QVERIFY(driver()->ClearCard(&clear));
        QCOMPARE(argsOf("EraseCard"), (QJsonArray{0, 0, 0}));
        // Cleared so the next check finds this read's result line, not the earlier read's.
        LogFile::clear();
        QVERIFY(readCard(&request).isEmpty());
        // Result 18 is the library's answer for the erased card.
        QVERIFY(LogFile::messages().contains("[DEBUG] ReadCard: Read card result: 18"));
    }

    void libraryResults_data()
    {
        QTest::addColumn<QString>("faultyExport");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("logLine");
        QTest::addColumn<QStringList>("shownBoxes");
        QTest::addColumn<QString>("failure");
        // Code 32 is the last with its own text, so 33 falls to the unknown text and key; an Init
        // failure is logged as CRITICAL and also shown in a box, a NewKey failure is only logged
        // as ERROR.
        QTest::newRow("session, unknown code")
            << "Init" << 33 << "[CRITICAL] 门锁初始化失败 (代码:33) - 未知错误 (代码: 33)"
            << QStringList{"错误: 门锁初始化失败 (代码:33) - 未知错误 (代码: 33)"} << "unknown";
        QTest::newRow("key, unknown code")
            << "NewKey" << 33 << "[ERROR] WriteCard: 未知错误 (代码: 33)" << QStringList{} << "unknown";
        QTest::newRow("key, last known code")
            << "NewKey" << 32 << "[ERROR] WriteCard: 不支持调用" << QStringList{} << "not-supported";
        QTest::newRow("key, card not new")
            << "NewKey" << 6 << "[ERROR] WriteCard: 不是新卡" << QStringList{} << "wrong-card";
    }

    void libraryResults()
    {
        QFETCH(QString, faultyExport);
        QFETCH(int, code);
        QFETCH(QString, logLine);
        QFETCH(QStringList, shownBoxes);
        QFETCH(QString, failure);
        // Makes that export answer with code instead of its normal result.
        device.setFault(faultyExport, code);
        QCOMPARE(failureOf("write", adelCard()), failure);
        QVERIFY2(LogFile::messages().contains(logLine), qPrintable(LogFile::text()));
        QCOMPARE(shown(boxes), shownBoxes);
    }

    void loadFailures_data()
    {
        QTest::addColumn<QString>("setup");
        // The box is checked only by its start and end, so the system's text between them may
        // vary.
        QTest::addColumn<QString>("shownStart");
        QTest::addColumn<QString>("shownEnd");
        QTest::addColumn<QString>("failure");
        // Native separators, as the box prints the path.
        const QString path = QDir::toNativeSeparators(PluginLibrary::path(libraryPlace));
        QTest::newRow("directory missing") << "remove directory"
                                           << "致命错误: 插件目录不存在: " + pluginDir() << ""
                                           << "library-missing";
        QTest::newRow("file missing") << "remove file"
                                      << "致命错误: DLL文件不存在: " + path << ""
                                      << "library-missing";
        QTest::newRow("not a library")
            << "write text"
            << "致命错误: 无法加载门锁驱动:\n加载DLL失败 (错误代码: 193)\n路径: " + path +
                   "\n系统错误: The file is not a valid application image for this platform."
            << "\n\n可能原因:\n1. 缺少依赖的DLL\n2. 32位/64位不匹配\n3. DLL文件损坏"
            << "library-incompatible";
        QTest::newRow("export missing") << "incomplete library"
                                        << "致命错误: 驱动不兼容: 缺失关键函数 NewKey"
                                        << ""
                                        << "library-incompatible";
    }

    void loadFailures()
    {
        QFETCH(QString, setup);
        QFETCH(QString, shownStart);
        QFETCH(QString, shownEnd);
        QFETCH(QString, failure);
        if (setup == "remove directory") {
            QVERIFY(QDir(pluginDir()).removeRecursively());
        } else if (setup == "remove file") {
            QVERIFY(PluginLibrary::remove(libraryPlace));
        } else {
            QVERIFY(PluginLibrary::remove(libraryPlace));
            if (setup == "write text") {
                QFile file(PluginLibrary::path(libraryPlace));
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.write("not a library\n");
            } else {
                QVERIFY(QFile::copy(MAINDLL_INCOMPLETE, PluginLibrary::path(libraryPlace)));
            }
        }
        // Loading must leave PATH as it found it, checked after the write.
        const QByteArray path = qgetenv("PATH");

        QCOMPARE(failureOf("write", adelCard()), failure);
        QCOMPARE(qgetenv("PATH"), path);
        // Each load failure gives exactly one box, and it is critical.
        QCOMPARE(boxes.messages().size(), 1);
        QCOMPARE(boxes.messages()[0].kind, OperatorMessage::Kind::Critical);
        const QString box = shown(boxes).first();
        QVERIFY2(box.startsWith(shownStart) && box.endsWith(shownEnd), qPrintable(box));
        // The log carries the box's text (the load failure's own account for an unloadable file).
        const QString logged = "[CRITICAL] " + boxes.messages()[0].text;
        const QStringList log = LogFile::messages();
        if (setup == "incomplete library") {
            // The incomplete library loads, then resolving NewKey fails; no later line follows.
            QCOMPARE(log, (QStringList{"[INFO] LoadDLL: DLL loaded successfully from " +
                                           QDir::toNativeSeparators(PluginLibrary::path(libraryPlace)),
                                       "[CRITICAL] 函数解析失败: NewKey"}));
            QVERIFY2(!isMapped(PluginLibrary::path(libraryPlace)),
                     "the incomplete library is released at once");
        } else {
            // An unloadable file's first log line is the load failure's own account, not the box
            // text, so only the other setups compare it.
            QVERIFY2(setup == "write text" || log.first() == logged, qPrintable(log.first()));
            QCOMPARE(log.last(), QString("[ERROR] Init: Failed to load DLL."));
        }
        // No library call of any kind happens when loading fails.
        QVERIFY(device.journal().isEmpty());
    }

    void cardOperationsSayWhyTheyFailed_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("cardNo");
        QTest::addColumn<QString>("faultyExport");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("failure");
        QTest::newRow("session, serial port") << "write"
                                              << ""
                                              << "Init" << 4 << "encoder-not-found";
        QTest::newRow("session, lock software not served") << "read"
                                                           << ""
                                                           << "Init" << 21 << "not-supported";
        QTest::newRow("read, no card") << "read"
                                       << ""
                                       << "ReadCard" << 3 << "no-card";
        // Nothing was written in this test, so the simulated card reads as blank.
        QTest::newRow("read, a blank card") << "read"
                                            << ""
                                            << "" << 0 << "wrong-card";
        QTest::newRow("write, wrong time range") << "write"
                                                 << ""
                                                 << "NewKey" << 30 << "invalid-input";
        QTest::newRow("clear, no card") << "clear"
                                        << ""
                                        << "EraseCard" << 3 << "no-card";
        // No fault: "100002" reaches the library and is refused there, while "abc" fails before
        // any call.
        QTest::newRow("cancel, a card never issued") << "cancel"
                                                     << "100002"
                                                     << "" << 0 << "refused";
        QTest::newRow("cancel, card number not a number") << "cancel"
                                                          << "abc"
                                                          << "" << 0 << "invalid-input";
    }

    void cardOperationsSayWhyTheyFailed()
    {
        QFETCH(QString, operation);
        QFETCH(QString, cardNo);
        QFETCH(QString, faultyExport);
        QFETCH(int, code);
        QFETCH(QString, failure);
        // An empty export name leaves the simulator answering normally.
        if (!faultyExport.isEmpty())
            device.setFault(faultyExport, code);
        LockCard card = adelCard();
        card.cardNo = cardNo;
        QCOMPARE(failureOf(operation, card), failure);
    }

    void theLibraryIsReleasedWhateverTheSession_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("session opened") << "db.hotel.local" << QStringList{"Init", "NewKey", "EndSession"};
        QTest::newRow("session refused") << "" << QStringList{"Init"};
    }

    void theLibraryIsReleasedWhateverTheSession()
    {
        QFETCH(QString, server);
        QFETCH(QStringList, calls);
        const QByteArray path = qgetenv("PATH");
        LockCard card = adelCard();
        card.extra["server"] = server;
        {
            // The driver handle; leaving this block destroys it, and with it the loaded library.
            const auto lock = driver();
            lock->WriteCard(&card);
            QCOMPARE(qgetenv("PATH"), path);
            // Still mapped while the handle lives, whether or not the session opened.
            QVERIFY(isMapped(PluginLibrary::path(libraryPlace)));
        }
        QVERIFY(!isMapped(PluginLibrary::path(libraryPlace)));
        QCOMPARE(device.calls(), calls);
        // The destructor's log line appears only when the session was opened and ended with
        // EndSession.
        QCOMPARE(LogFile::messages().contains("[INFO] adel_v71::~adel_v71"), calls.contains("EndSession"));
    }

    void aLockNumberGbkCannotCarryIsRefused()
    {
        // "호" has no GBK encoding, so both operations are refused before any session starts.
        LockCard card = adelCard("101호");
        card.cardNo = "100001";
        QCOMPARE(failureOf("write", card), QString("invalid-input"));
        QCOMPARE(failureOf("cancel", card), QString("invalid-input"));
        QVERIFY2(device.journal().isEmpty(), "no session is opened for it");
        // Only these two lines: nothing is logged for a library load or Init.
        QCOMPARE(LogFile::messages(),
                 (QStringList{"[ERROR] WriteCard: lock number cannot be encoded: 101호",
                              "[ERROR] CancelCard: lock number cannot be encoded: 101호"}));
    }

    void withoutACardTheSessionKeepsItsDefaults()
    {
        const auto lock = driver();
        // A null card still opens a session, with default parameters: software 18, empty server
        // and username, port 6.
        QVERIFY(!lock->ClearCard(nullptr));
        // The empty server makes Init answer 22, which maps to no more specific key.
        QCOMPARE(lockFailureKey(lock->failure()), QString("unknown")); // the session's code 22
        QCOMPARE(argsOf("Init"), (QJsonArray{18, "", "", 6, 0, 1}));
        // The null pointer box comes first, then the failed session's box.
        QCOMPARE(shown(boxes), (QStringList{"错误: LockCard 指针为空",
                                            "错误: 门锁初始化失败 (代码:22) - 连接(门锁系统数据库)错误"}));
        QVERIFY(LogFile::messages().contains("[ERROR] setConnectionParams: LockCard pointer is null"));
        QCOMPARE(LogFile::messages().last(), QString("[ERROR] ClearCard: 未初始化或参数错误"));
    }
};

// Creates the application and runs the slots in declaration order, with init() before each test
// function.
QTEST_MAIN(TestAdelV71)
#include "tst_adelv71.moc"
