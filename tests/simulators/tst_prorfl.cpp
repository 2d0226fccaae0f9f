/*
 * Tests a simulated proRFL card-encoder driver by copying the simulator DLL into a plug-in folder
 * per model under a temporary root, loading it with LoadLibraryA, and calling its exports through
 * ProRflApi. Qt Test runs init before each test and cleanup after it, so each test gets a fresh
 * root and an installed v2025 copy that has not been opened. A SimDevice opened on the same folder
 * and model lets a test seed card state, inject fault codes and inspect the journal of calls the
 * DLL recorded. The checks cover guest-card round trips, argument and hotel validation, erasing,
 * buffer bounds, sharing across processes and folders, the HOSTARA_SIM_DIR override and damaged
 * files.
 */
#include "prorflapi.h"
#include "prorflcodes.h"
#include "simdevice.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <memory>

namespace {

// Model names that name each plug-in folder and the SimDevice opened on it; a folder's state file
// is named after its model, as eachPluginFolderIsADeviceOfItsOwn checks.
const QString v2025 = "pld-v2025-prousb-20211115";
const QString v1057 = "pld-proRFL-V10-57";
const QString ylw = "ylw-lock0918GaoJiV12";
// What ReadCard returns from a device holding no written card and what a successful CardErase
// leaves behind; the tests compare against it as a whole.
const QByteArray blankCard = "A5C3000000000000000000";

// A lock number as the drivers pass it: zero-filled, with room for a terminating zero.
struct LockNo
{
    // Nine bytes, so a full eight-character number still ends in a zero: strncpy copies at most
    // eight and never touches the ninth. "0101" gives four digits followed by five zeros.
    char bytes[9] = {};
    explicit LockNo(const QByteArray &text) { std::strncpy(bytes, text.constData(), 8); }
};

// One plug-in folder with its own copy of the simulator, loaded through the Windows loader calls.
struct Encoder
{
    // Set by install to root/lock/model; the same path goes to SimDevice, so the driver copy and
    // the test side share one set of files.
    QString folder;
    // Null until install loads the copy; the destructor frees it only when it is set.
    HMODULE module = nullptr;
    ProRflApi api;
    // Test-side view of the device the copy simulates, used to seed state, inject faults and read
    // the journal.
    std::unique_ptr<SimDevice> device;

    // Fails if the folder cannot be made or the copy fails; QFile::copy does not overwrite, so
    // installing twice into one root and model fails. Slashes become backslashes to give
    // LoadLibraryA a native path. A failed load is not checked here, so the result then rests on
    // bind.
    bool install(const QString &root, const QString &model)
    {
        folder = root + "/lock/" + model;
        if (!QDir().mkpath(folder) || !QFile::copy(PRORFL_DLL, folder + "/proRFL.dll"))
            return false;
        module = LoadLibraryA(QString(folder + "/proRFL.dll").replace('/', '\\').toLocal8Bit().constData());
        // Built after the load and reset before bind, so each install starts from a device that no
        // earlier open holds.
        device = std::make_unique<SimDevice>(folder, model);
        // A device just plugged in: nothing an earlier test left open holds it.
        device->reset();
        return api.bind(module);
    }

    // Frees the loaded copy, so a test-local Encoder is released at the end of its slot, before
    // cleanup removes the root.
    ~Encoder()
    {
        if (module)
            FreeLibrary(module);
    }

    // Writes a one-day guest card on port 1 with the third argument 0, replace '1' and both flags
    // 0. It returns the driver code and discards the output buffer, so callers read the card back
    // with read().
    int write(int hotel, const QByteArray &lockNo, const char *begin = "2412121400",
              const char *end = "2412131200")
    {
        LockNo lock(lockNo);
        char output[256] = {};
        return api.GuestCard(1, hotel, 0, '1', 0, 0, begin, end, lock.bytes, output);
    }

    // Returns the card text up to its first zero byte; the code is stored only when a pointer is
    // given.
    QByteArray read(int *result = nullptr)
    {
        char data[1024] = {};
        const int r = api.ReadCard(1, data);
        if (result)
            *result = r;
        return QByteArray(data);
    }

    // A refused decode leaves the zeroed buffer alone, so the returned text is empty and only
    // result tells the reason.
    QByteArray lockNoOf(int hotel, const QByteArray &data, int *result = nullptr)
    {
        char lockNo[64] = {};
        const int r = api.GetGuestLockNoByCardDataStr(hotel, data.constData(), lockNo);
        if (result)
            *result = r;
        return QByteArray(lockNo);
    }
};

} // namespace

// Each private slot is a test; the _data slots feed rows to the slot of the same name through
// QFETCH.
class TestProRfl : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> root;
    std::unique_ptr<Encoder> encoder;

private slots:
    // Cleared before the first test so a value in the test run's environment cannot redirect the
    // simulator's files; cleanup clears it again after simDirHoldsTheFilesWhenSet sets it.
    void initTestCase() { qunsetenv("HOSTARA_SIM_DIR"); }

    // A fresh copy per test: a clean device and an encoder that has not been opened.
    void init()
    {
        root = std::make_unique<QTemporaryDir>();
        encoder = std::make_unique<Encoder>();
        QVERIFY(root->isValid());
        // The Windows error code is the failure message, because install returns false for a
        // failed copy, load or bind alike.
        QVERIFY2(encoder->install(root->path(), v2025), qPrintable(QString::number(GetLastError())));
    }

    void cleanup()
    {
        // The encoder goes first: Windows does not delete a loaded module file, so the DLL must be
        // unloaded before QTemporaryDir removes the folder.
        encoder.reset();
        root.reset();
        qunsetenv("HOSTARA_SIM_DIR");
    }

    // The card is written, the encoder closed and reopened before reading, so the written data
    // must survive a close; ReadCard must return exactly the text GuestCard put in its output.
    void guestCardRoundTrip()
    {
        ProRflApi &api = encoder->api;
        QCOMPARE(api.initializeUSB(1), int(ProRflOk));
        LockNo lock("0101");
        char output[256] = {};
        QCOMPARE(api.GuestCard(1, 1234, 0, '1', 0, 0, "2412121400", "2412131200", lock.bytes, output),
                 int(ProRflOk));
        QCOMPARE(api.CloseUSB(1), int(ProRflOk));

        QCOMPARE(api.initializeUSB(1), int(ProRflOk));
        int result = -1;
        const QByteArray data = encoder->read(&result);
        QCOMPARE(result, int(ProRflOk));
        QCOMPARE(data, QByteArray(output));
        // Characters 4 and 5 must read "01", the same type GetCardTypeByCardDataStr reports below.
        QCOMPARE(data.mid(4, 2), QByteArray("01"));
        QVERIFY2(!data.contains("0101"), data.constData()); // the lock number is not in the clear

        QCOMPARE(encoder->lockNoOf(1234, data, &result), QByteArray("0101"));
        QCOMPARE(result, int(ProRflOk));
        // Ten digits of YYMMDDhhmm plus the terminating zero.
        char endTime[11] = {};
        QCOMPARE(api.GetGuestETimeByCardDataStr(1234, data.constData(), endTime), int(ProRflOk));
        QCOMPARE(QByteArray(endTime), QByteArray("2412131200"));
        char cardType[3] = {};
        QCOMPARE(api.GetCardTypeByCardDataStr(data.constData(), cardType), int(ProRflOk));
        QCOMPARE(QByteArray(cardType), QByteArray("01"));
        char version[32] = {};
        QCOMPARE(api.GetDLLVersion(version), int(ProRflOk));
        QVERIFY(std::strlen(version) > 0);
    }

    // Only the hotel that wrote the card decodes it; the neighbour 1235, 0 and -1234 must all give
    // ProRflWrongHotel and an empty lock number.
    void lockNumberNeedsTheRightHotel_data()
    {
        QTest::addColumn<int>("hotel");
        QTest::addColumn<int>("result");
        QTest::addColumn<QByteArray>("lockNo");
        QTest::newRow("right hotel") << 1234 << int(ProRflOk) << QByteArray("0101");
        QTest::newRow("neighbouring hotel") << 1235 << int(ProRflWrongHotel) << QByteArray();
        QTest::newRow("hotel 0") << 0 << int(ProRflWrongHotel) << QByteArray();
        QTest::newRow("negated hotel") << -1234 << int(ProRflWrongHotel) << QByteArray();
    }

    void lockNumberNeedsTheRightHotel()
    {
        QFETCH(int, hotel);
        QFETCH(int, result);
        QFETCH(QByteArray, lockNo);
        encoder->api.initializeUSB(1);
        QCOMPARE(encoder->write(1234, "0101"), int(ProRflOk));
        const QByteArray data = encoder->read();

        int got = -1;
        QCOMPARE(encoder->lockNoOf(hotel, data, &got), lockNo);
        QCOMPARE(got, result);
        char endTime[11] = {};
        // The end-time decoder must give the same code as the lock-number decoder for each hotel.
        QCOMPARE(encoder->api.GetGuestETimeByCardDataStr(hotel, data.constData(), endTime), result);
    }

    // Blank, empty, foreign and truncated text must all give ProRflNotGuestCard. The last row
    // starts with A5C301 like a written card (see cardWrittenInOneProcessIsReadInAnother) but is
    // cut short.
    void decodingRefusesWhatIsNoGuestCard_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("blank card") << blankCard;
        QTest::newRow("empty text") << QByteArray("");
        QTest::newRow("foreign card") << QByteArray("0000012345");
        QTest::newRow("guest card cut short") << QByteArray("A5C301ABCDEF0100000000");
    }

    void decodingRefusesWhatIsNoGuestCard()
    {
        QFETCH(QByteArray, data);
        char lockNo[64] = {};
        QCOMPARE(encoder->api.GetGuestLockNoByCardDataStr(1234, data.constData(), lockNo),
                 int(ProRflNotGuestCard));
        // The output must stay as zeroed when decoding is refused.
        QCOMPARE(lockNo[0], '\0');
    }

    // replace and lockOut are ints so the character code '1' (49) and the number 1 can be told
    // apart. The first row is well formed, and each row after the second changes a single
    // argument; the second changes replace to '0' and the third flag to 1.
    void guestCardRejectsMalformedArguments_data()
    {
        QTest::addColumn<int>("port");
        QTest::addColumn<int>("replace");
        QTest::addColumn<int>("lockOut");
        QTest::addColumn<int>("thirdFlag");
        QTest::addColumn<QByteArray>("begin");
        QTest::addColumn<QByteArray>("end");
        QTest::addColumn<QByteArray>("lockNo");
        QTest::addColumn<int>("result");
        // Ten-digit YYMMDDhhmm times; rows below vary the length, month, day, hour and digits.
        const QByteArray b = "2412121400";
        const QByteArray e = "2412131200";
        const int ok = ProRflOk;
        const int bad = ProRflBadArgument;
        QTest::newRow("well formed") << 1 << int('1') << 0 << 0 << b << e << QByteArray("0101") << ok;
        QTest::newRow("replace 0 as a character")
            << 1 << int('0') << 0 << 1 << b << e << QByteArray("0101") << ok;
        // A PLD build has no lock-out option: only the YLW build takes one, as a character.
        QTest::newRow("lock-out as a character")
            << 1 << int('1') << int('1') << 0 << b << e << QByteArray("0101") << bad;
        QTest::newRow("lock-out 1") << 1 << int('1') << 1 << 0 << b << e << QByteArray("0101") << bad;
        QTest::newRow("lock-out 2") << 1 << int('1') << 2 << 0 << b << e << QByteArray("0101") << bad;
        // A port other than 1 gets its own code, ProRflBadPort, not ProRflBadArgument.
        QTest::newRow("first argument 2")
            << 2 << int('1') << 0 << 0 << b << e << QByteArray("0101") << int(ProRflBadPort);
        QTest::newRow("replace as the number 1") << 1 << 1 << 0 << 0 << b << e << QByteArray("0101") << bad;
        QTest::newRow("replace as the number 0") << 1 << 0 << 0 << 0 << b << e << QByteArray("0101") << bad;
        QTest::newRow("replace '2'") << 1 << int('2') << 0 << 0 << b << e << QByteArray("0101") << bad;
        QTest::newRow("third flag 48") << 1 << int('1') << 0 << 48 << b << e << QByteArray("0101") << bad;
        QTest::newRow("begin too short")
            << 1 << int('1') << 0 << 0 << QByteArray("24121214") << e << QByteArray("0101") << bad;
        QTest::newRow("begin too long")
            << 1 << int('1') << 0 << 0 << QByteArray("24121214000") << e << QByteArray("0101") << bad;
        QTest::newRow("month 13") << 1 << int('1') << 0 << 0 << QByteArray("2413121400") << e
                                  << QByteArray("0101") << bad;
        // February never has a 30th day, so this row needs a calendar check, not just a day range
        // of 01 to 31.
        QTest::newRow("30 February") << 1 << int('1') << 0 << 0 << QByteArray("2402301200") << e
                                     << QByteArray("0101") << bad;
        QTest::newRow("hour 24") << 1 << int('1') << 0 << 0 << b << QByteArray("2412132400")
                                 << QByteArray("0101") << bad;
        QTest::newRow("letters in the end")
            << 1 << int('1') << 0 << 0 << b << QByteArray("24121312a0") << QByteArray("0101") << bad;
        QTest::newRow("empty end") << 1 << int('1') << 0 << 0 << b << QByteArray("") << QByteArray("0101")
                                   << bad;
        QTest::newRow("empty lock number") << 1 << int('1') << 0 << 0 << b << e << QByteArray() << bad;
    }

    // The YLW build takes the lock-out flag as the character code of "0" or "1", and only so.
    void theYlwBuildTakesTheLockOutFlagAsACharacter_data()
    {
        QTest::addColumn<int>("lockOut");
        QTest::addColumn<int>("result");
        QTest::newRow("'1'") << int('1') << int(ProRflOk);
        QTest::newRow("'0'") << int('0') << int(ProRflOk);
        QTest::newRow("the number 1") << 1 << int(ProRflBadArgument);
        QTest::newRow("the number 0") << 0 << int(ProRflBadArgument);
    }

    // Installs a YLW folder beside the fixture's in the same root. The fixture's v2025 copy stays
    // loaded but unused, and ylwEncoder is freed when the slot returns, before cleanup removes the
    // root.
    void theYlwBuildTakesTheLockOutFlagAsACharacter()
    {
        QFETCH(int, lockOut);
        QFETCH(int, result);
        Encoder ylwEncoder;
        QVERIFY(ylwEncoder.install(root->path(), ylw));
        ylwEncoder.api.initializeUSB(1);
        LockNo lock("0101");
        char output[256] = {};
        QCOMPARE(ylwEncoder.api.GuestCard(1, 77, 5, '1', lockOut, 1, "2412121400", "2412131200", lock.bytes,
                                          output),
                 result);
    }

    // A refused call must write nothing: the card still reads blank and the output keeps its zero.
    // An accepted call must give back the same lock number through hotel 77.
    void guestCardRejectsMalformedArguments()
    {
        QFETCH(int, port);
        QFETCH(int, replace);
        QFETCH(int, lockOut);
        QFETCH(int, thirdFlag);
        QFETCH(QByteArray, begin);
        QFETCH(QByteArray, end);
        QFETCH(QByteArray, lockNo);
        QFETCH(int, result);
        encoder->api.initializeUSB(1);
        LockNo lock(lockNo);
        char output[256] = {};

        QCOMPARE(encoder->api.GuestCard(port, 77, 5, replace, lockOut, thirdFlag, begin.constData(),
                                        end.constData(), lock.bytes, output),
                 result);

        // read() always uses port 1, so the port-2 row is checked against the card on the open
        // encoder.
        const QByteArray data = encoder->read();
        if (result == ProRflOk) {
            QCOMPARE(encoder->lockNoOf(77, data), lockNo);
        } else {
            QCOMPARE(data, blankCard); // nothing was written
            QCOMPARE(output[0], '\0');
        }
    }

    // The lock number fills all eight bytes with no zero after it, and the canary next to it holds
    // nines. A driver that read past the eighth byte would show extra nines in the decoded number
    // and in the journal.
    void lockNumberBufferIsNotReadPastItsEighthByte()
    {
        struct
        {
            char lockNo[8];
            char canary[8];
        } buffers;
        std::memcpy(buffers.lockNo, "12345678", 8); // full: no terminating zero inside the eight bytes
        std::memcpy(buffers.canary, "99999999", 8);
        encoder->api.initializeUSB(1);
        char output[256] = {};

        QCOMPARE(
            encoder->api.GuestCard(1, 1234, 0, '0', 0, 0, "2412121400", "2412131200", buffers.lockNo, output),
            int(ProRflOk));

        QCOMPARE(encoder->lockNoOf(1234, encoder->read()), QByteArray("12345678"));
        // Entry 0 is initializeUSB, so entry 1 is GuestCard; argument 8 is its lock number,
        // matching the layout journalRecordsEachCallWithItsArguments checks.
        const QJsonObject entry = encoder->device->journal().at(1);
        QCOMPARE(entry.value("call").toString(), QString("GuestCard"));
        QCOMPARE(entry.value("args").toArray().at(8).toString(), QString("12345678"));
    }

    // Seeds 600 characters of card data against a 256-byte buffer: ReadCard must stop at 255
    // characters and a terminating zero.
    void readCardNeverFillsMoreThanTheSmallestDriverBuffer()
    {
        encoder->device->setState({{"data", QString(600, '7')}});
        encoder->api.initializeUSB(1);
        struct
        {
            char data[256];
            char canary[16];
        } buffers;
        // The buffer itself is filled with 0x5A too, so strlen of 255 proves a zero was written at
        // index 255; without it strlen would run on into the canary.
        std::memset(&buffers, 0x5A, sizeof buffers);

        QCOMPARE(encoder->api.ReadCard(1, buffers.data), int(ProRflOk));

        QCOMPARE(std::strlen(buffers.data), std::size_t(255));
        QCOMPARE(QByteArray(buffers.canary, 16), QByteArray(16, 0x5A));
    }

    // "guest of 1234" is a marker, not card text: erase() writes a real guest card for it. Only
    // erasing another hotel's guest card is refused; blank and foreign cards are erased whatever
    // the hotel.
    void erase_data()
    {
        QTest::addColumn<QByteArray>("card");
        QTest::addColumn<int>("hotel");
        QTest::addColumn<int>("result");
        QTest::newRow("own guest card") << QByteArray("guest of 1234") << 1234 << int(ProRflOk);
        QTest::newRow("guest card of another hotel")
            << QByteArray("guest of 1234") << 99 << int(ProRflWrongHotel);
        QTest::newRow("blank card, any hotel") << blankCard << 99 << int(ProRflOk);
        QTest::newRow("foreign card") << QByteArray("0000012345") << 99 << int(ProRflOk);
    }

    void erase()
    {
        QFETCH(QByteArray, card);
        QFETCH(int, hotel);
        QFETCH(int, result);
        encoder->api.initializeUSB(1);
        if (card == "guest of 1234")
            QCOMPARE(encoder->write(1234, "0101"), int(ProRflOk));
        else
            encoder->device->setState({{"data", QString::fromLatin1(card)}});
        const QByteArray before = encoder->read();
        char output[256] = {};

        QCOMPARE(encoder->api.CardErase(1, hotel, output), result);

        const QByteArray after = encoder->read();
        // A successful erase leaves the blank card; a refused one leaves the card exactly as it
        // was.
        QCOMPARE(after, result == ProRflOk ? blankCard : before);
        QVERIFY(after.mid(4, 2) != "01" || result != ProRflOk);
        int lookUp = -1;
        // Hotel 1234 must still find a guest card only after a refused erase; after any accepted
        // erase the card is blank and not a guest card.
        encoder->lockNoOf(1234, after, &lookUp);
        QCOMPARE(lookUp, result == ProRflOk ? int(ProRflNotGuestCard) : int(ProRflOk));
    }

    // Every condition must give the same code from ReadCard, GuestCard and CardErase and leave
    // both buffers empty.
    void cardOperationsNeedAnOpenEncoderWithACard_data()
    {
        QTest::addColumn<QString>("condition");
        QTest::addColumn<int>("result");
        QTest::newRow("never opened") << "never opened" << int(ProRflNotOpened);
        QTest::newRow("closed again") << "closed again" << int(ProRflNotOpened);
        QTest::newRow("no card on the encoder") << "no card" << int(ProRflNoCard);
        QTest::newRow("wrong first argument") << "port 0" << int(ProRflBadPort);
    }

    void cardOperationsNeedAnOpenEncoderWithACard()
    {
        QFETCH(QString, condition);
        QFETCH(int, result);
        // "port 0" still opens port 1 and only the card calls use port 0, so the code comes from
        // the port, not from a closed encoder.
        if (condition != "never opened")
            QCOMPARE(encoder->api.initializeUSB(1), int(ProRflOk));
        if (condition == "closed again")
            encoder->api.CloseUSB(1);
        // The card is removed after opening, so opening itself still succeeds.
        if (condition == "no card")
            encoder->device->setState({{"present", false}});
        const int port = condition == "port 0" ? 0 : 1;
        char data[1024] = {};
        char output[256] = {};
        LockNo lock("0101");

        QCOMPARE(encoder->api.ReadCard(port, data), result);
        QCOMPARE(
            encoder->api.GuestCard(port, 1, 0, '1', 0, 0, "2412121400", "2412131200", lock.bytes, output),
            result);
        QCOMPARE(encoder->api.CardErase(port, 1, output), result);
        QCOMPARE(data[0], '\0');
        QCOMPARE(output[0], '\0');
    }

    // One row per export; the last shows any integer, even a negative one, is returned as given.
    void faultsHoldUntilCleared_data()
    {
        QTest::addColumn<QString>("exportName");
        QTest::addColumn<int>("code");
        QTest::newRow("no encoder") << "initializeUSB" << int(ProRflNoEncoder);
        QTest::newRow("no card") << "ReadCard" << int(ProRflNoCard);
        QTest::newRow("write refused") << "GuestCard" << int(ProRflWriteRefused);
        QTest::newRow("erase refused") << "CardErase" << int(ProRflWriteRefused);
        QTest::newRow("any code") << "GetGuestLockNoByCardDataStr" << -17;
    }

    // An injected fault must hold across two calls, write nothing to the buffer or card and be
    // journalled with its code; after clearFaults the same call must succeed.
    void faultsHoldUntilCleared()
    {
        QFETCH(QString, exportName);
        QFETCH(int, code);
        ProRflApi &api = encoder->api;
        QCOMPARE(api.initializeUSB(1), int(ProRflOk));
        QCOMPARE(encoder->write(1234, "0101"), int(ProRflOk));
        const QByteArray card = encoder->read();
        char buffer[1024] = {};
        // The buffer is zeroed before each call, so the check after the second call sees only what
        // that call wrote.
        const auto call = [&] {
            std::memset(buffer, 0, sizeof buffer);
            if (exportName == "initializeUSB")
                return api.initializeUSB(1);
            if (exportName == "ReadCard")
                return api.ReadCard(1, buffer);
            // A different lock number from the stored card, so a faulted write that still wrote
            // would change the stored data and fail the untouched check.
            if (exportName == "GuestCard")
                return encoder->write(1234, "0202");
            if (exportName == "CardErase")
                return api.CardErase(1, 1234, buffer);
            return api.GetGuestLockNoByCardDataStr(1234, card.constData(), buffer);
        };
        encoder->device->setFault(exportName, code);

        QCOMPARE(call(), code);
        QCOMPARE(call(), code);
        QCOMPARE(buffer[0], '\0');
        QCOMPARE(encoder->device->state().value("data").toString().toLatin1(), card); // untouched
        const QJsonObject entry = encoder->device->journal().constLast();
        QCOMPARE(entry.value("call").toString(), exportName);
        QCOMPARE(entry.value("result").toInt(), code);

        encoder->device->clearFaults();
        if (exportName == "initializeUSB")
            api.CloseUSB(1); // the encoder opened above, which a second open would find busy
        QCOMPARE(call(), int(ProRflOk));
    }

    // Calls are journalled in order: ints as numbers, the replace character '1' as 49, strings as
    // text and output buffers as "<out>".
    void journalRecordsEachCallWithItsArguments()
    {
        ProRflApi &api = encoder->api;
        api.initializeUSB(1);
        encoder->write(1234, "0101");
        const QByteArray data = encoder->read();
        encoder->lockNoOf(1234, data);
        api.Buzzer(1, 50);
        api.CloseUSB(1);

        SimDevice &device = *encoder->device;
        QCOMPARE(device.calls(), QStringList({"initializeUSB", "GuestCard", "ReadCard",
                                              "GetGuestLockNoByCardDataStr", "Buzzer", "CloseUSB"}));
        const QList<QJsonObject> journal = device.journal();
        QCOMPARE(journal.at(1), (QJsonObject{{"call", "GuestCard"},
                                             {"args", QJsonArray{1, 1234, 0, 49, 0, 0, "2412121400",
                                                                 "2412131200", "0101", "<out>"}},
                                             {"result", 0}}));
        // The card text given to the decoder is recorded in full.
        QCOMPARE(journal.at(3).value("args").toArray(),
                 (QJsonArray{1234, QString::fromLatin1(data), "<out>"}));
        QCOMPARE(journal.at(4).value("args").toArray(), (QJsonArray{1, 50}));
        QCOMPARE(journal.at(5).value("args").toArray(), (QJsonArray{1}));
    }

    // A separate program writes a card through the same DLL file, with hotel 4321, lock number
    // 8808 and the two times, and must exit with 0.
    void cardWrittenInOneProcessIsReadInAnother()
    {
        QProcess writer;
        writer.start(PRORFL_WRITER,
                     {encoder->folder + "/proRFL.dll", "4321", "8808", "2501011200", "2501021200"});
        QVERIFY(writer.waitForFinished(30000));
        QCOMPARE(writer.exitStatus(), QProcess::NormalExit);
        QVERIFY2(writer.exitCode() == 0, writer.readAllStandardError().constData());

        // A second SimDevice on the folder sees the writer's state and journal, so both processes
        // share the files on disk. The writer's open, write and close come before this process's
        // three calls.
        SimDevice sameDevice(encoder->folder, v2025);
        QVERIFY(sameDevice.state().value("data").toString().startsWith("A5C301"));
        encoder->api.initializeUSB(1);
        QCOMPARE(encoder->lockNoOf(4321, encoder->read()), QByteArray("8808"));
        QCOMPARE(sameDevice.calls(), QStringList({"initializeUSB", "GuestCard", "CloseUSB", "initializeUSB",
                                                  "ReadCard", "GetGuestLockNoByCardDataStr"}));
    }

    // The USB handle is the process's: a copy released with the encoder open leaves it busy for
    // every later copy in the process, and for no other process.
    void anEncoderLeftOpenStaysHeldByTheProcess()
    {
        QCOMPARE(encoder->api.initializeUSB(1), int(ProRflOk));
        QCOMPARE(encoder->api.initializeUSB(1), int(ProRflBusy));
        // Unloading and reloading the same file does not release the encoder: the new copy still
        // finds it busy, and even a successful CloseUSB through it does not free it.
        FreeLibrary(encoder->module);
        encoder->module = LoadLibraryA(
            QString(encoder->folder + "/proRFL.dll").replace('/', '\\').toLocal8Bit().constData());
        QVERIFY(encoder->api.bind(encoder->module));
        QCOMPARE(encoder->api.initializeUSB(1), int(ProRflBusy));
        QCOMPARE(encoder->api.CloseUSB(1), int(ProRflOk));
        QCOMPARE(encoder->api.initializeUSB(1), int(ProRflBusy));

        // Another process can still open and write, so the hold belongs to this process only.
        QProcess writer;
        writer.start(PRORFL_WRITER,
                     {encoder->folder + "/proRFL.dll", "4321", "8808", "2501011200", "2501021200"});
        QVERIFY(writer.waitForFinished(30000));
        QCOMPARE(writer.exitCode(), int(ProRflOk));

        // Resetting the device frees the hold, after which opening and closing work normally
        // again.
        encoder->device->reset();
        QCOMPARE(encoder->api.initializeUSB(1), int(ProRflOk));
        QCOMPARE(encoder->api.CloseUSB(1), int(ProRflOk));
        QCOMPARE(encoder->api.initializeUSB(1), int(ProRflOk));
    }

    // A second model folder gets its own module and device. A card written through the v2025 copy
    // leaves the v1057 card blank, the v1057 journal holds only its own two calls, and reading
    // alone leaves no state file there.
    void eachPluginFolderIsADeviceOfItsOwn()
    {
        Encoder other;
        QVERIFY(other.install(root->path(), v1057));
        QVERIFY(other.module != encoder->module);
        encoder->api.initializeUSB(1);
        other.api.initializeUSB(1);

        QCOMPARE(encoder->write(1234, "0101"), int(ProRflOk));

        QCOMPARE(other.read(), blankCard);
        QVERIFY(QFile::exists(encoder->folder + "/" + v2025 + ".state.json"));
        QVERIFY(!QFile::exists(other.folder + "/" + v1057 + ".state.json"));
        QCOMPARE(other.device->calls(), QStringList({"initializeUSB", "ReadCard"}));
    }

    // Set after install, so the DLL keeps its files under the sim directory while the fixture's
    // SimDevice still looks at the folder. It therefore sees an empty journal and no state file.
    void simDirHoldsTheFilesWhenSet()
    {
        const QString simDir = root->path() + "/sim";
        qputenv("HOSTARA_SIM_DIR", simDir.toLocal8Bit());
        encoder->api.initializeUSB(1);
        QCOMPARE(encoder->write(1234, "0101"), int(ProRflOk));

        SimDevice device(simDir, v2025);
        QCOMPARE(device.calls(), QStringList({"initializeUSB", "GuestCard"}));
        QVERIFY(device.state().value("data").toString().startsWith("A5C301"));
        QVERIFY(encoder->device->journal().isEmpty());
        QVERIFY(!QFile::exists(encoder->folder + "/" + v2025 + ".state.json"));
    }

    // The fault rows show a fault code must be a whole JSON number; text or a fraction counts as
    // damaged.
    void damagedFilesReadAsABlankDevice_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("state not JSON") << "state" << QByteArray("{\"data\": \"A5C301");
        QTest::newRow("state a JSON array") << "state" << QByteArray("[1, 2]");
        QTest::newRow("state data a number") << "state" << QByteArray("{\"data\": 5}");
        QTest::newRow("state binary") << "state" << QByteArray("\x00\xff\xfe", 3);
        QTest::newRow("faults not JSON") << "faults" << QByteArray("initializeUSB=1");
        QTest::newRow("fault code a text") << "faults" << QByteArray("{\"initializeUSB\": \"1\"}");
        QTest::newRow("fault code a fraction") << "faults" << QByteArray("{\"initializeUSB\": 1.5}");
    }

    // A damaged state or fault file, written before the first call, must read as a blank device
    // with no faults: open, read and write all succeed.
    void damagedFilesReadAsABlankDevice()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QFile damaged(file == "state" ? encoder->device->statePath() : encoder->device->faultsPath());
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write(content);
        damaged.close();

        QCOMPARE(encoder->api.initializeUSB(1), int(ProRflOk));
        int result = -1;
        QCOMPARE(encoder->read(&result), blankCard);
        QCOMPARE(result, int(ProRflOk));
        QCOMPARE(encoder->write(1234, "0101"), int(ProRflOk));
    }
};

// Runs without a GUI application object; the moc include supplies the Q_OBJECT code for a class
// defined in a .cpp file.
QTEST_GUILESS_MAIN(TestProRfl)
#include "tst_prorfl.moc"
