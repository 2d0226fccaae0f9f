/*
 * Tests a simulated LockSDK library in its two builds. One exports TP_ReadGuestCardEx and
 * TP_CancelCard, the other their Ex2 forms, which take one more argument. Each test gets a fresh
 * temporary root and a fresh LockSdk, which copies YGS_BUILD into a plug-in folder, loads it and
 * resolves four exports. device() opens a SimDevice on that folder, so tests can read the journal
 * of calls or set card presence. cleanup releases the library before deleting the root, because
 * Windows keeps a loaded DLL file from being removed.
 */
#include "locksdkcodes.h"
#include "simdevice.h"
#include "winapi.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// The YGS build's calls; the TAS build differs only in its read and cancel exports.
struct LockSdk
{
    HMODULE module = nullptr;
    int(WINAPI *configure)(int) = nullptr;
    int(WINAPI *make)(char *, const char *, const char *, const char *, int) = nullptr;
    int(WINAPI *read)(char *, char *, char *, char *, int *) = nullptr;
    int(WINAPI *cancel)(char *) = nullptr;

    // A copy of its own in a plug-in folder, so every test meets an encoder not yet configured.
    bool load(const QString &folder, const char *library)
    {
        // QFile::copy fails when the target exists, which is why the reload test removes the old
        // copy before loading again.
        if (!QDir().mkpath(folder) || !QFile::copy(library, folder + "/LockSDK.dll"))
            return false;
        // LOAD_WITH_ALTERED_SEARCH_PATH makes the loader search the library's own folder first for
        // its dependencies.
        module = LoadLibraryExA(QString(folder + "/LockSDK.dll").toLocal8Bit().constData(), nullptr,
                                LOAD_WITH_ALTERED_SEARCH_PATH);
        configure = reinterpret_cast<decltype(configure)>(GetProcAddress(module, "TP_Configuration"));
        make = reinterpret_cast<decltype(make)>(GetProcAddress(module, "TP_MakeGuestCardEx"));
        read = reinterpret_cast<decltype(read)>(GetProcAddress(module, "TP_ReadGuestCardEx"));
        cancel = reinterpret_cast<decltype(cancel)>(GetProcAddress(module, "TP_CancelCard"));
        // False if any of the four exports is missing; a TAS build would fail on read and cancel.
        // The module stays loaded even then, and the destructor releases it.
        return configure && make && read && cancel;
    }

    ~LockSdk()
    {
        if (module)
            FreeLibrary(module);
    }

    // The defaults make a valid card: a check-in, an expiry the next day, and flags 145. The card
    // number written into cardNo is discarded.
    int write(const char *lockNo, const char *checkin = "2024-12-12 16:00:00",
              const char *expire = "2024-12-13 12:00:00", int flags = 145)
    {
        char cardNo[20] = {};
        return make(cardNo, lockNo, checkin, expire, flags);
    }
};

struct Card
{
    int result = 0;
    QByteArray cardNo, lockNo, checkin, expire;
    int flags = 0;
};

// The buffers start zeroed, so a read that writes nothing yields empty fields. Each QByteArray
// takes its bytes up to the first NUL, which is why a 19-byte lock number fits the 20-byte buffer.
Card readCard(LockSdk &sdk)
{
    char cardNo[20] = {}, lockNo[20] = {}, checkin[30] = {}, expire[30] = {};
    Card card;
    card.result = sdk.read(cardNo, lockNo, checkin, expire, &card.flags);
    card.cardNo = cardNo;
    card.lockNo = lockNo;
    card.checkin = checkin;
    card.expire = expire;
    return card;
}

} // namespace

class TestLockSdk : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> root;
    // Reset before root in cleanup, so the library is released before its folder goes.
    std::unique_ptr<LockSdk> sdk;

    QString folder() const { return root->path() + "/lock/ygs-rf50-v4.82"; }
    // A new SimDevice on the plug-in folder at each use, which tests consult after the library
    // calls to inspect what they recorded.
    SimDevice device() const { return SimDevice(folder(), "ygs-rf50-v4.82"); }

private slots:
    void initTestCase() { qunsetenv("HOSTARA_SIM_DIR"); }

    void init()
    {
        root = std::make_unique<QTemporaryDir>();
        sdk = std::make_unique<LockSdk>();
        // A failed load reports GetLastError's code as the failure message.
        QVERIFY2(sdk->load(folder(), YGS_BUILD), qPrintable(QString::number(GetLastError())));
    }

    void cleanup()
    {
        sdk.reset();
        root.reset();
    }

    void eachBuildExportsItsOwnCalls_data()
    {
        QTest::addColumn<QString>("library");
        QTest::addColumn<QStringList>("exported");
        QTest::addColumn<QStringList>("absent");
        QTest::newRow("tas") << TAS_BUILD
                             << QStringList{"TP_Configuration", "TP_MakeGuestCardEx", "TP_ReadGuestCardEx2",
                                            "TP_CancelCardEx2"}
                             << QStringList{"TP_ReadGuestCardEx", "TP_CancelCard"};
        QTest::newRow("ygs") << YGS_BUILD
                             << QStringList{"TP_Configuration", "TP_MakeGuestCardEx", "TP_ReadGuestCardEx",
                                            "TP_CancelCard"}
                             << QStringList{"TP_ReadGuestCardEx2", "TP_CancelCardEx2"};
    }

    void eachBuildExportsItsOwnCalls()
    {
        QFETCH(QString, library);
        QFETCH(QStringList, exported);
        QFETCH(QStringList, absent);
        // Loaded straight from the built path, with no plug-in copy, because only the export table
        // is examined.
        HMODULE module = LoadLibraryA(library.toLocal8Bit().constData());
        QVERIFY(module);
        for (const QString &name : exported)
            QVERIFY2(GetProcAddress(module, name.toLatin1().constData()), qPrintable(name));
        for (const QString &name : absent)
            QVERIFY2(!GetProcAddress(module, name.toLatin1().constData()), qPrintable(name));
        FreeLibrary(module);
    }

    void cardCallsWantTheConfigurationFirst()
    {
        char cardNo[20] = {};
        // Until a configuration is accepted, every card call answers LockSdkNotConfigured.
        // configure(4) is refused and leaves it unconfigured, while configure(5) is accepted and
        // the write then succeeds.
        QCOMPARE(sdk->write("1.2.301"), int(LockSdkNotConfigured));
        QCOMPARE(readCard(*sdk).result, int(LockSdkNotConfigured));
        QCOMPARE(sdk->cancel(cardNo), int(LockSdkNotConfigured));
        QCOMPARE(sdk->configure(4), int(LockSdkBadArgument));
        QCOMPARE(sdk->write("1.2.301"), int(LockSdkNotConfigured));
        QCOMPARE(sdk->configure(5), int(LockSdkOk));
        QCOMPARE(sdk->write("1.2.301"), int(LockSdkOk));
        // The journal holds every call in order, refused ones included, seven in all.
        QCOMPARE(device().calls(),
                 (QStringList{"TP_MakeGuestCardEx", "TP_ReadGuestCardEx", "TP_CancelCard", "TP_Configuration",
                              "TP_MakeGuestCardEx", "TP_Configuration", "TP_MakeGuestCardEx"}));
    }

    void aCardKeepsWhatWasWrittenUntilCancelled()
    {
        QCOMPARE(sdk->configure(5), int(LockSdkOk));
        const char longestLockNo[] = "1234567890.2345.789"; // 19 bytes: what the read buffer carries
        QCOMPARE(sdk->write(longestLockNo, "2024-12-12 16:00:00", "2024-12-13 12:00:00", 152),
                 int(LockSdkOk));

        // Another load of the library, as the next request makes, finds the card.
        sdk.reset();
        // A fresh LockSdk on the same folder; the card written before must survive the reload.
        sdk = std::make_unique<LockSdk>();
        // The old copy is removed first, since QFile::copy will not overwrite it.
        QFile::remove(folder() + "/LockSDK.dll");
        QVERIFY(sdk->load(folder(), YGS_BUILD));
        // The new copy starts unconfigured, so it is configured again before reading.
        QCOMPARE(sdk->configure(5), int(LockSdkOk));
        const Card card = readCard(*sdk);
        QCOMPARE(card.result, int(LockSdkOk));
        // The card number was never passed to write; the device supplies it, and cancel below
        // reports the same one.
        QCOMPARE(card.cardNo, QByteArray("3F8A21C7"));
        QCOMPARE(card.lockNo, QByteArray(longestLockNo));
        QCOMPARE(card.checkin, QByteArray("2024-12-12 16:00:00"));
        QCOMPARE(card.expire, QByteArray("2024-12-13 12:00:00"));
        QCOMPARE(card.flags, 152);

        char cardNo[20] = {};
        QCOMPARE(sdk->cancel(cardNo), int(LockSdkOk));
        QCOMPARE(QByteArray(cardNo), QByteArray("3F8A21C7")); // the card keeps its number
        QCOMPARE(readCard(*sdk).result, int(LockSdkNoCard));
        QCOMPARE(sdk->cancel(cardNo), int(LockSdkOk)); // a blank card cancels again
    }

    void malformedCardsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("lockNo");
        QTest::addColumn<QByteArray>("checkin");
        QTest::addColumn<QByteArray>("expire");
        const QByteArray time = "2024-12-12 16:00:00";
        QTest::newRow("empty lock number") << QByteArray() << time << time;
        // Twenty bytes is refused, one more than the 19-byte lock number the previous test stored
        // and read back.
        QTest::newRow("lock number of 20 bytes") << QByteArray("12345678901234567890") << time << time;
        QTest::newRow("date only") << QByteArray("8301") << QByteArray("2024-12-12") << time;
        QTest::newRow("no seconds") << QByteArray("8301") << time << QByteArray("2024-12-13 12:00");
        QTest::newRow("month 13") << QByteArray("8301") << QByteArray("2024-13-12 16:00:00") << time;
    }

    void malformedCardsAreRefused()
    {
        QFETCH(QByteArray, lockNo);
        QFETCH(QByteArray, checkin);
        QFETCH(QByteArray, expire);
        QCOMPARE(sdk->configure(5), int(LockSdkOk));
        QCOMPARE(sdk->write(lockNo.constData(), checkin.constData(), expire.constData()),
                 int(LockSdkBadArgument));
        QCOMPARE(readCard(*sdk).result, int(LockSdkNoCard)); // the card stays blank
        char cardNo[20] = {};
        // A null lock number is refused as well, here with flags 24.
        QCOMPARE(sdk->make(cardNo, nullptr, checkin.constData(), expire.constData(), 24),
                 int(LockSdkBadArgument));
    }

    // The extended build's read and cancel take one further argument, and only the value 500.
    void theExtendedCallsTakeOnly500_data()
    {
        QTest::addColumn<int>("extra");
        QTest::addColumn<int>("result");
        QTest::newRow("500") << 500 << int(LockSdkOk);
        QTest::newRow("0") << 0 << int(LockSdkBadArgument);
        QTest::newRow("501") << 501 << int(LockSdkBadArgument);
    }

    void theExtendedCallsTakeOnly500()
    {
        QFETCH(int, extra);
        QFETCH(int, result);
        // The extended build goes in a folder of its own, next to the copy init already loaded.
        const QString tasFolder = root->path() + "/lock/tas-rf50-v5.1";
        QVERIFY(QDir().mkpath(tasFolder));
        QVERIFY(QFile::copy(TAS_BUILD, tasFolder + "/LockSDK.dll"));
        const HMODULE tas = LoadLibraryExA(QString(tasFolder + "/LockSDK.dll").toLocal8Bit().constData(),
                                           nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        QVERIFY(tas);
        const auto configure = reinterpret_cast<int(WINAPI *)(int)>(GetProcAddress(tas, "TP_Configuration"));
        const auto make =
            reinterpret_cast<int(WINAPI *)(char *, const char *, const char *, const char *, int)>(
                GetProcAddress(tas, "TP_MakeGuestCardEx"));
        // These pointer types are declared locally because LockSdk holds only the signatures
        // without the trailing int.
        const auto read = reinterpret_cast<int(WINAPI *)(char *, char *, char *, char *, int *, int)>(
            GetProcAddress(tas, "TP_ReadGuestCardEx2"));
        const auto cancel =
            reinterpret_cast<int(WINAPI *)(char *, int)>(GetProcAddress(tas, "TP_CancelCardEx2"));
        QCOMPARE(configure(5), int(LockSdkOk));
        char cardNo[20] = {}, lockNo[20] = {}, checkin[30] = {}, expire[30] = {};
        int flags = 0;
        // A card is made first, so a refused read or cancel can be told apart from an encoder with
        // no card.
        QCOMPARE(make(cardNo, "8301", "2024-12-12 16:00:00", "2024-12-13 12:00:00", 24), int(LockSdkOk));
        // Any extra value other than 500 makes both calls answer LockSdkBadArgument.
        QCOMPARE(read(cardNo, lockNo, checkin, expire, &flags, extra), result);
        QCOMPARE(cancel(cardNo, extra), result);
        // A refused cancel leaves the guest card on the encoder.
        QCOMPARE(read(cardNo, lockNo, checkin, expire, &flags, 500),
                 result == LockSdkOk ? int(LockSdkNoCard) : int(LockSdkOk));
        FreeLibrary(tas);
    }

    void withoutACardOnTheEncoderEveryCardCallFails()
    {
        // Set before configure, with presence as the only key in the state.
        device().setState({{"present", false}});
        QCOMPARE(sdk->configure(5), int(LockSdkOk));
        char cardNo[20] = {};
        QCOMPARE(sdk->write("8301"), int(LockSdkNoCard));
        QCOMPARE(readCard(*sdk).result, int(LockSdkNoCard));
        QCOMPARE(sdk->cancel(cardNo), int(LockSdkNoCard));
        // The state still holds only presence, so none of the failed calls added a card.
        QCOMPARE(device().state(), (QJsonObject{{"present", false}})); // the card's state is not touched
    }
};

QTEST_GUILESS_MAIN(TestLockSdk)
#include "tst_locksdk.moc"
