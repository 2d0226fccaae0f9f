/*
 * Tests a simulated MainDll.dll lock-system library: sessions opened with Init, keys written with
 * NewKey and DupKey, and cards read, erased or marked lost. Each test installs a fresh copy into a
 * lock/adel-v7.1 folder of a new temporary root through LockSystem. LockSystem loads the copy,
 * opens a SimDevice on the folder, resets it and resolves the exports. Tests check result codes
 * and read the card back through read, or inspect the keys the device records as issued. cleanup
 * releases the library before the root folder is removed.
 */
#include "maindllcodes.h"
#include "simdevice.h"
#include "winapi.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using InitFunction = int(WINAPI *)(int, const char *, const char *, int, int, int);
using ReadCardFunction = int(WINAPI *)(char *, char *, char *, char *, char *, char *, char *, int *, int *);
using KeyFunction = int(WINAPI *)(const char *, const char *, const char *, const char *, const char *, int,
                                  int *, const char *, const char *);
using EraseCardFunction = int(WINAPI *)(int, int, int);
using LostCardFunction = int(WINAPI *)(const char *, int);

// 24 characters: a 12-digit begin time followed by a 12-digit end. The "ends before it begins" row
// swaps the two halves, and the "short time" row keeps only the first.
const char *const keyTime = "202412121600202412131200";

// One plug-in folder with its own copy of the simulated library.
struct LockSystem
{
    HMODULE module = nullptr;
    std::unique_ptr<SimDevice> device;
    InitFunction init = nullptr;
    ReadCardFunction readCard = nullptr;
    KeyFunction newKey = nullptr;
    KeyFunction dupKey = nullptr;
    EraseCardFunction eraseCard = nullptr;
    LostCardFunction lostCard = nullptr;

    // False if the folder or copy cannot be made, or if any of the seven exports is missing.
    // EndSession is checked for but not kept; the one test that calls it resolves it itself.
    bool install(const QString &root)
    {
        const QString folder = root + "/lock/adel-v7.1";
        if (!QDir().mkpath(folder) || !QFile::copy(MAINDLL_DLL, folder + "/MainDll.dll"))
            return false;
        module = LoadLibraryA(QString(folder + "/MainDll.dll").toLocal8Bit().constData());
        device = std::make_unique<SimDevice>(folder, "adel-v7.1");
        // A device just plugged in: no port an earlier test left open is held.
        device->reset();
        init = reinterpret_cast<InitFunction>(GetProcAddress(module, "Init"));
        readCard = reinterpret_cast<ReadCardFunction>(GetProcAddress(module, "ReadCard"));
        newKey = reinterpret_cast<KeyFunction>(GetProcAddress(module, "NewKey"));
        dupKey = reinterpret_cast<KeyFunction>(GetProcAddress(module, "DupKey"));
        eraseCard = reinterpret_cast<EraseCardFunction>(GetProcAddress(module, "EraseCard"));
        lostCard = reinterpret_cast<LostCardFunction>(GetProcAddress(module, "LostCard"));
        return init && readCard && newKey && dupKey && eraseCard && lostCard &&
               GetProcAddress(module, "EndSession");
    }

    ~LockSystem()
    {
        if (module)
            FreeLibrary(module);
    }

    // Uses parameters that the "complete" session row shows are accepted, with port 3.
    int open() { return init(18, "db", "sa", 3, 0, 1); }

    // Only room, gate and time vary. The other string arguments are null and the int before the
    // card number is fixed at 1. The issued card number goes to cardNo when one is given,
    // otherwise to a local that is discarded.
    int key(KeyFunction function, const char *room, const char *gate = "00", const char *time = keyTime,
            int *cardNo = nullptr)
    {
        int issued = 0;
        return function(room, gate, time, nullptr, nullptr, 1, cardNo ? cardNo : &issued, nullptr, nullptr);
    }

    int read(QByteArray *room = nullptr, int *cardNo = nullptr, int *status = nullptr)
    {
        char roomBuffer[20] = {};
        char startTime[64] = {};
        int number = 0;
        int cardStatus = 0;
        // The outputs this wrapper does not report are passed as null. The room and start-time
        // buffers start zeroed, so a read that fills nothing yields an empty room.
        const int result = readCard(roomBuffer, nullptr, startTime, nullptr, nullptr, nullptr, nullptr,
                                    &number, &cardStatus);
        // Each output is written only when the caller asks for it, so a bare read() just returns
        // the result code.
        if (room)
            *room = roomBuffer;
        if (cardNo)
            *cardNo = number;
        if (status)
            *status = cardStatus;
        return result;
    }
};

} // namespace

class TestMainDll : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> root;
    std::unique_ptr<LockSystem> lockSystem;

private slots:
    void initTestCase() { qunsetenv("HOSTARA_SIM_DIR"); }

    // A fresh copy per test: a blank card and no session.
    void init()
    {
        root = std::make_unique<QTemporaryDir>();
        lockSystem = std::make_unique<LockSystem>();
        QVERIFY(lockSystem->install(root->path()));
    }

    void cleanup()
    {
        lockSystem.reset();
        root.reset();
    }

    void cardCallsNeedASession()
    {
        LockSystem &system = *lockSystem;
        // Without Init every card call answers MainDllNoSession; once a session is open, the same
        // key is accepted.
        QCOMPARE(system.read(), int(MainDllNoSession));
        QCOMPARE(system.key(system.newKey, "120300"), int(MainDllNoSession));
        QCOMPARE(system.eraseCard(0, 0, 0), int(MainDllNoSession));
        QCOMPARE(system.lostCard("120300", 100001), int(MainDllNoSession));
        QCOMPARE(system.open(), int(MainDllOk));
        QCOMPARE(system.key(system.newKey, "120300"), int(MainDllOk));
    }

    // The encoder's serial port is the process's: a copy released without EndSession leaves it
    // held, and the next session cannot open it.
    void aSessionLeftOpenHoldsItsPort()
    {
        LockSystem &system = *lockSystem;
        QCOMPARE(system.open(), int(MainDllOk));
        // A second Init in the same session cannot open the port the first one holds.
        QCOMPARE(system.open(), int(MainDllPortError));
        const QString path = root->path() + "/lock/adel-v7.1/MainDll.dll";
        // Releases and reloads the same file without EndSession. init is rebound because the old
        // pointer belonged to the released module.
        FreeLibrary(system.module);
        system.module = LoadLibraryA(path.toLocal8Bit().constData());
        QVERIFY(system.module);
        system.init = reinterpret_cast<InitFunction>(GetProcAddress(system.module, "Init"));
        const auto endSession =
            reinterpret_cast<int(WINAPI *)()>(GetProcAddress(system.module, "EndSession"));
        // The reloaded copy still cannot open the port, and EndSession on it does not free the
        // port either.
        QCOMPARE(system.open(), int(MainDllPortError));
        QCOMPARE(endSession(), int(MainDllOk));
        QCOMPARE(system.open(), int(MainDllPortError));

        // Only resetting the device frees the port. After that a session opens, ends and opens
        // again.
        system.device->reset();
        QCOMPARE(system.open(), int(MainDllOk));
        QCOMPARE(endSession(), int(MainDllOk));
        QCOMPARE(system.open(), int(MainDllOk));
    }

    void theSessionChecksItsParameters_data()
    {
        QTest::addColumn<int>("software");
        QTest::addColumn<QByteArray>("server");
        QTest::addColumn<QByteArray>("user");
        QTest::addColumn<int>("port");
        QTest::addColumn<int>("result");
        QTest::newRow("complete") << 18 << QByteArray("db") << QByteArray("sa") << 3 << int(MainDllOk);
        // Each row spoils one parameter: software 0 answers MainDllUnsupported, an empty server or
        // user MainDllConnection, and port 0 MainDllPortError.
        QTest::newRow("no software type")
            << 0 << QByteArray("db") << QByteArray("sa") << 3 << int(MainDllUnsupported);
        QTest::newRow("empty server")
            << 18 << QByteArray() << QByteArray("sa") << 3 << int(MainDllConnection);
        QTest::newRow("empty user") << 18 << QByteArray("db") << QByteArray() << 3 << int(MainDllConnection);
        QTest::newRow("no port") << 18 << QByteArray("db") << QByteArray("sa") << 0 << int(MainDllPortError);
    }

    void theSessionChecksItsParameters()
    {
        QFETCH(int, software);
        QFETCH(QByteArray, server);
        QFETCH(QByteArray, user);
        QFETCH(int, port);
        QFETCH(int, result);
        QCOMPARE(lockSystem->init(software, server.constData(), user.constData(), port, 0, 1), result);
        // After a refused Init there is no session, so read answers MainDllNoSession. After a good
        // one the fresh card reads as blank.
        QCOMPARE(lockSystem->read(), result == MainDllOk ? int(MainDllBlankCard) : int(MainDllNoSession));
    }

    void keysAreCheckedBeforeTheyAreWritten_data()
    {
        QTest::addColumn<QByteArray>("room");
        QTest::addColumn<QByteArray>("gate");
        QTest::addColumn<QByteArray>("time");
        QTest::addColumn<int>("result");
        QTest::newRow("good") << QByteArray("120300") << QByteArray("99") << QByteArray(keyTime)
                              << int(MainDllOk);
        QTest::newRow("empty room") << QByteArray() << QByteArray("00") << QByteArray(keyTime)
                                    << int(MainDllBadRoom);
        // Gate "12" is refused, while "00" and "99" are accepted.
        QTest::newRow("gate") << QByteArray("120300") << QByteArray("12") << QByteArray(keyTime)
                              << int(MainDllBadArgument);
        QTest::newRow("short time") << QByteArray("120300") << QByteArray("00") << QByteArray("202412121600")
                                    << int(MainDllBadArgument);
        QTest::newRow("ends before it begins")
            << QByteArray("120300") << QByteArray("00") << QByteArray("202412131200202412121600")
            << int(MainDllBadTimeRange);
    }

    void keysAreCheckedBeforeTheyAreWritten()
    {
        QFETCH(QByteArray, room);
        QFETCH(QByteArray, gate);
        QFETCH(QByteArray, time);
        QFETCH(int, result);
        QCOMPARE(lockSystem->open(), int(MainDllOk));
        QCOMPARE(lockSystem->key(lockSystem->newKey, room.constData(), gate.constData(), time.constData()),
                 result);
        // A refused key leaves the card blank, and an accepted one makes it readable.
        QCOMPARE(lockSystem->read(), result == MainDllOk ? int(MainDllOk) : int(MainDllBlankCard));
    }

    // A duplicate is one more key for a guest already checked in: a room without one has none.
    void aDuplicateKeyNeedsAGuestCheckedIn()
    {
        LockSystem &system = *lockSystem;
        QCOMPARE(system.open(), int(MainDllOk));
        int cardNo = 0;
        QCOMPARE(system.key(system.dupKey, "120300", "00", keyTime, &cardNo), int(MainDllNoGuest));
        // The refused duplicate wrote nothing; the card is still blank.
        QCOMPARE(system.read(), int(MainDllBlankCard));
        QCOMPARE(system.key(system.newKey, "120400", "00", keyTime, &cardNo), int(MainDllOk));
        // A new key for 120400 does not check in 120300, so its duplicate is still refused.
        QCOMPARE(system.key(system.dupKey, "120300", "00", keyTime, &cardNo), int(MainDllNoGuest));
        QCOMPARE(system.key(system.dupKey, "120400", "00", keyTime, &cardNo), int(MainDllOk));
    }

    void aNewKeyReplacesTheRoomsEarlierKeys()
    {
        LockSystem &system = *lockSystem;
        QCOMPARE(system.open(), int(MainDllOk));
        int first = 0, duplicate = 0, second = 0, otherRoom = 0;
        QCOMPARE(system.key(system.newKey, "120300", "00", keyTime, &first), int(MainDllOk));
        QCOMPARE(system.key(system.newKey, "120400", "00", keyTime, &otherRoom), int(MainDllOk));
        QCOMPARE(system.key(system.dupKey, "120300", "00", keyTime, &duplicate), int(MainDllOk));
        QCOMPARE(system.key(system.newKey, "120300", "00", keyTime, &second), int(MainDllOk));
        // Every key issued gets a distinct card number, the duplicate included.
        QCOMPARE(QSet<int>({first, otherRoom, duplicate, second}).size(), 4);

        QByteArray room;
        int cardNo = 0, status = 0;
        // The card holds the last key written, the second new key for 120300.
        QCOMPARE(system.read(&room, &cardNo, &status), int(MainDllOk));
        QCOMPARE(room, QByteArray("120300"));
        QCOMPARE(cardNo, second);
        QCOMPARE(status, int(MainDllCardValid));

        QMap<int, int> statusOf;
        // The device's issued list records each key's card number and status. The new and
        // duplicate keys issued earlier for 120300 become replaced, while the other room's key
        // stays valid.
        for (const QJsonValue key : system.device->state()["issued"].toArray())
            statusOf[key["cardNo"].toInt()] = key["status"].toInt();
        QCOMPARE(statusOf[first], int(MainDllCardReplaced));
        QCOMPARE(statusOf[duplicate], int(MainDllCardReplaced));
        QCOMPARE(statusOf[otherRoom], int(MainDllCardValid));
    }

    void lostCardNeedsAKeyIssuedForTheRoom()
    {
        LockSystem &system = *lockSystem;
        QCOMPARE(system.open(), int(MainDllOk));
        int cardNo = 0;
        QCOMPARE(system.key(system.newKey, "120300", "00", keyTime, &cardNo), int(MainDllOk));
        // LostCard needs both the room and a card number issued for it. One number off, or the
        // right number with another room, answers MainDllNoSuchCard.
        QCOMPARE(system.lostCard("120300", cardNo + 1), int(MainDllNoSuchCard));
        QCOMPARE(system.lostCard("120400", cardNo), int(MainDllNoSuchCard));
        QCOMPARE(system.lostCard("120300", cardNo), int(MainDllOk));
        int status = 0;
        // The card on the encoder, the key just issued, now reads back with the lost status.
        QCOMPARE(system.read(nullptr, nullptr, &status), int(MainDllOk));
        QCOMPARE(status, int(MainDllCardLost));
    }

    void withoutACardNothingIsReadOrWritten()
    {
        LockSystem &system = *lockSystem;
        // Set before open: Init still succeeds without a card, while every card call then answers
        // MainDllNoCard.
        system.device->setState({{"present", false}});
        QCOMPARE(system.open(), int(MainDllOk));
        QCOMPARE(system.read(), int(MainDllNoCard));
        QCOMPARE(system.key(system.newKey, "120300"), int(MainDllNoCard));
        QCOMPARE(system.eraseCard(0, 0, 0), int(MainDllNoCard));
    }
};

QTEST_MAIN(TestMainDll)
#include "tst_maindll.moc"
