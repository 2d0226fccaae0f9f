/*
 * Drives a copy of the simulated card-encoder library through its CardEncoderApi table, checking
 * its result codes and what the simulated device records. initTestCase copies the library into a
 * lock/ttv3 folder of a temporary root, opens a SimDevice on that folder and binds once. init
 * resets the device before each test, so port, card and fault state set by one test does not reach
 * the next. load and unload let a test release and reload the same copy mid-test to see what
 * survives. cardsOnEncoder reads back the cards the device reports, so a test can compare what was
 * written.
 */
#include "cardencodercodes.h"
#include "lock/ttv3dll.h"
#include "simdevice.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The configuration most tests pass. Card operations are refused when their configuration names
// another hotelId, as the "another hotel" row shows.
const char hotelInfo[] = R"({"hotelId": "H1"})";

} // namespace

class TestCardEncoder : public QObject
{
    Q_OBJECT

    QTemporaryDir root;
    // Built with forward slashes inside the temporary root; load turns them into backslashes
    // before handing the path to LoadLibraryA.
    QString library;
    HMODULE module = nullptr;
    // Rebound on every load. Between unload and the next successful load its pointers refer to a
    // released module, so it must not be called then.
    CardEncoderApi api;
    // Opened on the very folder the library copy sits in.
    std::unique_ptr<SimDevice> device;

    bool load()
    {
        module = LoadLibraryA(QString(library).replace('/', '\\').toLocal8Bit().constData());
        return api.bind(module);
    }

    void unload()
    {
        // Setting module back to null makes a later unload do nothing, as when cleanupTestCase
        // follows a test that already reloaded.
        if (module)
            FreeLibrary(module);
        module = nullptr;
    }

    QJsonArray cardsOnEncoder(const char *configuration = hotelInfo)
    {
        char *data = nullptr;
        // A failure code or a null data pointer both yield a one-element array holding "read
        // failed". That array never equals any expected card list, so the caller's QCOMPARE fails
        // visibly.
        if (api.ReadCard(configuration, &data) != CeOk || !data)
            return {{"read failed"}};
        // A missing or non-array hotelArray gives an empty array, the same answer as an encoder
        // with no card.
        return QJsonDocument::fromJson(data)["hotelArray"].toArray();
    }

private slots:
    void initTestCase()
    {
        const QString folder = root.path() + "/lock/ttv3";
        library = folder + "/CardEncoder.dll";
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::copy(CARDENCODER_DLL, library));
        device = std::make_unique<SimDevice>(folder, "ttv3");
        QVERIFY(load());
    }

    void cleanupTestCase() { unload(); }

    void init() { device->reset(); }

    void itAnswersOnItsOwnPortOnly()
    {
        // By default only COM3 answers. Once the state names COM7, the device answers there and
        // COM3 goes quiet.
        QCOMPARE(api.ConnectComm("COM1"), int(CeNoAnswer));
        QCOMPARE(api.ConnectComm("COM3"), int(CeOk));
        device->setState({{"port", "COM7"}});
        QCOMPARE(api.ConnectComm("COM3"), int(CeNoAnswer));
        QCOMPARE(api.ConnectComm("COM7"), int(CeOk));
        // The journal counts every attempt, failed ones included, hence four.
        QCOMPARE(device->calls().count("CE_ConnectComm"), 4);
    }

    void aConfigurationNeedsAHotelId_data()
    {
        QTest::addColumn<QByteArray>("configuration");
        QTest::addColumn<int>("result");
        QTest::newRow("hotel") << QByteArray(hotelInfo) << int(CeOk);
        // Together the rows show that anything other than a JSON object with a non-empty string
        // hotelId is refused with CeBadHotelInfo.
        QTest::newRow("no hotelId") << QByteArray(R"({"hotelName": "x"})") << int(CeBadHotelInfo);
        QTest::newRow("empty hotelId") << QByteArray(R"({"hotelId": ""})") << int(CeBadHotelInfo);
        QTest::newRow("number") << QByteArray(R"({"hotelId": 7})") << int(CeBadHotelInfo);
        QTest::newRow("array") << QByteArray(R"(["H1"])") << int(CeBadHotelInfo);
        QTest::newRow("not JSON") << QByteArray("H1") << int(CeBadHotelInfo);
    }

    void aConfigurationNeedsAHotelId()
    {
        QFETCH(QByteArray, configuration);
        QFETCH(int, result);
        // Before any ConnectComm even a good configuration answers CeNotConnected. This also shows
        // init's reset dropped any connection left by an earlier test.
        QCOMPARE(api.InitCardEncoder(hotelInfo), int(CeNotConnected));
        QCOMPARE(api.ConnectComm("COM3"), int(CeOk));
        QCOMPARE(api.InitCardEncoder(configuration.constData()), result);
        // A refused configuration leaves the encoder unconfigured, so ClearCard then answers
        // CeNotConfigured rather than repeating the configuration error.
        QCOMPARE(api.ClearCard(hotelInfo), result == CeOk ? int(CeOk) : int(CeNotConfigured));
    }

    // An encoder keeps its connection and configuration across a reload of the library, unless the
    // library drops its port when it is released: then both are gone and must be made again.
    void connectionAndConfigurationOutlastAReload_data()
    {
        QTest::addColumn<QJsonObject>("state");
        QTest::addColumn<int>("afterReload");
        // An empty state object changes nothing, so the device keeps its default of holding the
        // connection.
        QTest::newRow("kept") << QJsonObject() << int(CeOk);
        QTest::newRow("dropped with the library")
            << QJsonObject{{"keepsConnection", false}} << int(CeNotConnected);
    }

    void connectionAndConfigurationOutlastAReload()
    {
        QFETCH(QJsonObject, state);
        QFETCH(int, afterReload);
        device->setState(state);
        QCOMPARE(api.ConnectComm("COM3"), int(CeOk));
        QCOMPARE(api.InitCardEncoder(hotelInfo), int(CeOk));
        QCOMPARE(api.ClearCard(hotelInfo), int(CeOk));
        // Releases and reloads the same file; load rebinds api, so no pointer into the released
        // module is used afterwards.
        unload();
        QVERIFY(load());
        QCOMPARE(api.ClearCard(hotelInfo), afterReload);
        // In the dropped case reconnecting is not enough. The configuration went too, so ClearCard
        // answers CeNotConfigured until InitCardEncoder runs again.
        if (afterReload != CeOk) {
            QCOMPARE(api.ConnectComm("COM3"), int(CeOk));
            QCOMPARE(api.ClearCard(hotelInfo), int(CeNotConfigured));
            QCOMPARE(api.InitCardEncoder(hotelInfo), int(CeOk));
        }
        // The MAC is given in lowercase and reads back uppercase, and the flag 1 reads back as
        // allowLockOut true. Building 254 and floor 255 are accepted here.
        QCOMPARE(api.WriteCard(hotelInfo, 254, 255, "a1b2c3d4e5f6", 1893456000, 1), int(CeOk));
        QCOMPARE(cardsOnEncoder(), (QJsonArray{QJsonObject{{"hotelId", "H1"},
                                                           {"mac", "A1B2C3D4E5F6"},
                                                           {"buildNo", 254},
                                                           {"floorNo", 255},
                                                           {"expire", 1893456000},
                                                           {"allowLockOut", true}}}));
        // ClearCard removes the written card, so the encoder then reports an empty array.
        QCOMPARE(api.ClearCard(hotelInfo), int(CeOk));
        QCOMPARE(cardsOnEncoder(), QJsonArray());
    }

    void cardOperationsCheckTheirArguments_data()
    {
        QTest::addColumn<QByteArray>("configuration");
        QTest::addColumn<int>("building");
        QTest::addColumn<int>("floor");
        QTest::addColumn<QByteArray>("mac");
        QTest::addColumn<int>("expire");
        QTest::addColumn<int>("lockOut");
        QTest::addColumn<int>("result");
        QTest::newRow("another hotel") << QByteArray(R"({"hotelId": "H2"})") << 1 << 1
                                       << QByteArray("A1B2C3D4E5F6") << 1 << 0 << int(CeOtherHotel);
        // The same hotel, its configuration not as the encoder took it: a name re-encoded on the way.
        QTest::newRow("configuration altered")
            << QByteArray("{\"hotelId\": \"H1\", \"hotelName\": \"\xc3\xa6\xc2\xbc\xc2\x94\"}") << 1 << 1
            << QByteArray("A1B2C3D4E5F6") << 1 << 0 << int(CeBadHotelInfo);
        // Each row spoils one argument and keeps the rest valid. Building 255 is refused even
        // though building 254 and floor 255 pass in the reload test.
        QTest::newRow("building 255") << QByteArray(hotelInfo) << 255 << 1 << QByteArray("A1B2C3D4E5F6") << 1
                                      << 0 << int(CeBadArgument);
        QTest::newRow("MAC with colons") << QByteArray(hotelInfo) << 1 << 1 << QByteArray("A1:B2:C3:D4:E5:F6")
                                         << 1 << 0 << int(CeBadArgument);
        QTest::newRow("no expiry") << QByteArray(hotelInfo) << 1 << 1 << QByteArray("A1B2C3D4E5F6") << 0 << 0
                                   << int(CeBadArgument);
        QTest::newRow("flag 2") << QByteArray(hotelInfo) << 1 << 1 << QByteArray("A1B2C3D4E5F6") << 1 << 2
                                << int(CeBadArgument);
    }

    void cardOperationsCheckTheirArguments()
    {
        QFETCH(QByteArray, configuration);
        QFETCH(int, building);
        QFETCH(int, floor);
        QFETCH(QByteArray, mac);
        QFETCH(int, expire);
        QFETCH(int, lockOut);
        QFETCH(int, result);
        QCOMPARE(api.ConnectComm("COM3"), int(CeOk));
        QCOMPARE(api.InitCardEncoder(hotelInfo), int(CeOk));
        // Narrowed to unsigned char; the row values 0 and 2 both fit unchanged.
        QCOMPARE(api.WriteCard(configuration.constData(), building, floor, mac.constData(), expire,
                               static_cast<unsigned char>(lockOut)),
                 result);
        // A refused write leaves no card on the encoder, whatever the reason for refusing.
        QCOMPARE(cardsOnEncoder(), QJsonArray());
    }

    void withoutACardTheEncoderTimesOut()
    {
        QCOMPARE(api.ConnectComm("COM3"), int(CeOk));
        QCOMPARE(api.InitCardEncoder(hotelInfo), int(CeOk));
        // Starts from the device's current state, so only presence and the card change. The card
        // is given contents so the final comparison can see whether anything rewrote them.
        QJsonObject state = device->state();
        state["present"] = false;
        state["card"] = QJsonObject{{"hotelId", "H1"}, {"mac", "A1B2C3D4E5F6"}};
        device->setState(state);
        // With no card present, both ClearCard and WriteCard answer CeTimedOut instead of
        // succeeding.
        QCOMPARE(api.ClearCard(hotelInfo), int(CeTimedOut));
        QCOMPARE(api.WriteCard(hotelInfo, 1, 2, "A1B2C3D4E5F6", 1893456000, 0), int(CeTimedOut));
        QCOMPARE(device->state(), state); // the card's state is not touched
    }

    void anyExportAnswersItsFault()
    {
        // A fault set on an export name makes that export answer the given code, here 32. The
        // journal still records the call with its arguments and the faulted result.
        device->setFault("CE_Beep", 32);
        QCOMPARE(api.Beep(500, 1, 1), 32);
        QCOMPARE(device->journal().last()["result"].toInt(), 32);
        QCOMPARE(device->journal().last()["args"].toArray(), (QJsonArray{500, 1, 1}));
    }
};

QTEST_MAIN(TestCardEncoder)
#include "tst_cardencoder.moc"
