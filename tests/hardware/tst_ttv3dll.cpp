/*
 * Exercises the tt-e3 lock driver against a simulated card encoder library and a local LockCloud
 * HTTPS server that hands out the hotel configuration. A request first checks the record's
 * clientId and clientSecret. It then uses the configuration cached in StaticData::settingsMap if
 * that is fresh. Otherwise it connects to the first answering serial port, posts the credentials
 * to the cloud, configures the encoder with the returned hotelInfo and caches it. Card calls then
 * pass hotelInfo to the encoder, and a write clears the card first. init points the driver at the
 * server through environment variables and empties the cache, device, requests, log and boxes.
 */
#include "driverfactory.h"
#include "drivertest.h"
#include "lockcloud.h"
#include "logfile.h"
#include "pluginlibrary.h"
#include "staticdata.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString model = QStringLiteral("tt-e3");
// The driver logs this closing line after each failed attempt to obtain a configuration: a cloud
// refusal, a missing library, a refused set-up or no answering port.
const QString hotelInfoFailure = "[ERROR] 获取hotelInfo失败";
// Shown in a box, and logged, when no serial port answers, including when a reconnection attempt
// fails.
const QString connectionFailure =
    "抱歉，连接设备失败。请检查电脑是否已正确连接发卡器，或尝试关闭“通通酒店”软件后重新操作。";
// The four settings that make up the cached configuration. init blanks them, and after a refused
// set-up all must still be empty.
const QStringList cacheKeys{"clientId", "clientSecret", "hotelInfo", "lastUpdated"};
constexpr qint32 expiry = 1893456000; // 2030-01-01

// init does not reinstall this library. The test that removes it therefore puts the simulator back
// at its end, and later tests depend on that.
const QString pluginLibrary = QStringLiteral("lock/ttv3/CardEncoder.dll");

} // namespace

class TestTTV3DLL : public LockBench
{
    Q_OBJECT

public:
    // The bench drives the tt-e3 model with its device named "ttv3".
    TestTTV3DLL() : LockBench(model, "ttv3") {}

private:
    // Working folder for the server, living as long as the test object.
    QTemporaryDir cloudDir;
    // Created once in initTestCase. Tests that restart it with options restart it with defaults
    // afterwards.
    std::unique_ptr<LockCloud> cloud;

    // A null clientId or clientSecret leaves the key out of extra, while an empty string stores an
    // empty value. The credential rows use both, and each is reported as empty.
    LockCard card(const QString &clientId, const QString &clientSecret)
    {
        LockCard record;
        record.mac = "A1B2C3D4E5F6";
        record.buildNo = "1";
        record.floorNo = "2";
        record.expire = expiry;
        if (!clientId.isNull())
            record.extra["clientId"] = clientId;
        if (!clientSecret.isNull())
            record.extra["clientSecret"] = clientSecret;
        return record;
    }
    // The server's own credentials, which the cloud accepts.
    LockCard card() { return card(cloud->clientId, cloud->clientSecret); }

    // The record is taken by value, so whatever the driver writes into it stays out of the
    // caller's copy.
    bool clear(LockCard record) { return driver()->ClearCard(&record); }

    QJsonObject read(LockCard record) { return readCard(&record); }

    // Only boxes titled 提示 are counted, and other boxes are ignored.
    QStringList boxTexts() const
    {
        QStringList texts;
        for (const OperatorMessage::Message &message : boxes.messages()) {
            if (message.title == "提示")
                texts << message.text;
        }
        return texts;
    }

    // A configuration fetched this many seconds ago, with the encoder still set up for it.
    void cacheFetchedSecondsAgo(qint64 seconds)
    {
        // Writes all four cache keys, with lastUpdated in the driver's local text form and a
        // negative count placing it in the future. It also marks the device connected and holding
        // the same hotelInfo, so the driver can skip connecting and set-up.
        const QString hotelInfo = R"({"hotelId": "H20001"})";
        StaticData::settingsMap.insert("clientId", cloud->clientId);
        StaticData::settingsMap.insert("clientSecret", cloud->clientSecret);
        StaticData::settingsMap.insert("hotelInfo", hotelInfo);
        StaticData::settingsMap.insert(
            "lastUpdated", QDateTime::currentDateTime().addSecs(-seconds).toString("yyyy-MM-dd HH:mm:ss"));
        device.setState({{"connected", true}, {"hotelInfo", hotelInfo}});
    }

private slots:
    void initTestCase()
    {
        // One server serves the whole run; start must succeed before any test.
        cloud = std::make_unique<LockCloud>(cloudDir.path());
        QVERIFY(cloud->start());
    }

    void init()
    {
        // The driver takes the cloud host, its CA and the serial port list from these variables.
        // Tests that change them get them back here.
        qputenv("HOSTARA_LOCK_CLOUD_HOST", cloud->host().toUtf8());
        qputenv("HOSTARA_LOCK_CLOUD_CA", cloud->certificate().toLocal8Bit());
        qputenv("HOSTARA_SERIAL_PORTS", "COM3");
        // The keys are blanked rather than removed, since tests check them with isEmpty.
        for (const QString &key : cacheKeys)
            StaticData::settingsMap.insert(key, QString());
        device.reset();
        cloud->clearRequests();
        LogFile::clear();
        boxes.clear();
    }

    // An encoder that lost its connection or configuration while the configuration was still
    // cached is connected and configured again once, and the card call repeated.
    void aLostConnectionIsMadeAgainOnce_data()
    {
        QTest::addColumn<QJsonObject>("state");
        QTest::addColumn<QString>("loss");
        QTest::addColumn<bool>("succeeds");
        QTest::addColumn<QStringList>("calls");
        // A successful reconnection makes a second cloud request. The row that fails stops at
        // CE_ConnectComm and makes none.
        const QStringList again{"CE_ConnectComm", "CE_InitCardEncoder"};
        QTest::newRow("library that drops its port, read")
            << QJsonObject{{"keepsConnection", false}} << "read" << true
            << QStringList{"CE_ReadCard"} + again + QStringList{"CE_ReadCard", "CE_Beep"};
        QTest::newRow("library that drops its port, write")
            << QJsonObject{{"keepsConnection", false}} << "write" << true
            << QStringList{"CE_ClearCard"} + again + QStringList{"CE_ClearCard", "CE_WriteCard", "CE_Beep"};
        QTest::newRow("configuration lost, clear")
            << QJsonObject() << "clear" << true
            << QStringList{"CE_ClearCard"} + again + QStringList{"CE_ClearCard", "CE_Beep"};
        QTest::newRow("encoder moved to another port")
            << QJsonObject{{"keepsConnection", false}} << "read" << false
            << QStringList{"CE_ReadCard", "CE_ConnectComm"};
    }

    void aLostConnectionIsMadeAgainOnce()
    {
        QFETCH(QJsonObject, state);
        QFETCH(QString, loss);
        QFETCH(bool, succeeds);
        QFETCH(QStringList, calls);
        // The row's state applies before the first write, so a library that drops its port has
        // done so by the time the card call runs.
        device.setState(state);
        QVERIFY(write(card()));
        // The first write fetched and cached the configuration once.
        QCOMPARE(cloud->requests().size(), 1);
        // The state after the write is edited to stage each loss. hotelInfo is removed to stand
        // for a replugged encoder, and the port is moved to COM7 so connecting on COM3 fails.
        QJsonObject encoder = device.state();
        if (state.isEmpty())
            encoder.remove("hotelInfo"); // replugged: connected, but not set up
        if (!succeeds)
            encoder.insert("port", "COM7");
        device.setState(encoder);
        // Clearing the journal leaves only the second operation's calls.
        device.clearJournal();

        LockCard record = card();
        bool done = false;
        if (loss == "read")
            done = !read(record).isEmpty();
        else if (loss == "write")
            done = write(record);
        else
            done = clear(record);
        QCOMPARE(done, succeeds);
        QCOMPARE(device.calls(), calls);
        QCOMPARE(cloud->requests().size(), succeeds ? 2 : 1);
        QCOMPARE(boxTexts(), succeeds ? QStringList() : QStringList{connectionFailure});
    }

    void aCardIsWrittenReadAndCleared()
    {
        LockCard record = card();
        // The MAC is sent with its colons removed and its case kept. allowLockOut true becomes the
        // final 1 in the CE_WriteCard arguments after building, floor, MAC and expiry.
        record.mac = "a1:b2:c3:d4:e5:f6";
        record.allowLockOut = true;
        QVERIFY(write(record));
        QCOMPARE(device.calls(), (QStringList{"CE_ConnectComm", "CE_InitCardEncoder", "CE_ClearCard",
                                              "CE_WriteCard", "CE_Beep"}));
        QCOMPARE(argsOf("CE_ConnectComm"), QJsonArray{"COM3"});
        const QString hotelInfo = StaticData::settingsMap["hotelInfo"];
        QCOMPARE(QJsonDocument::fromJson(hotelInfo.toUtf8())["hotelId"].toString(), QString("H20001"));
        QCOMPARE(argsOf("CE_InitCardEncoder"), QJsonArray{hotelInfo});
        QCOMPARE(argsOf("CE_WriteCard"), (QJsonArray{hotelInfo, 1, 2, "a1b2c3d4e5f6", expiry, 1}));
        QCOMPARE(argsOf("CE_Beep"), (QJsonArray{500, 1, 1}));
        QCOMPARE(LogFile::messages(), QStringList{"[INFO] 配置发卡器成功"});
        QVERIFY(boxes.messages().isEmpty());

        QCOMPARE(cloud->requests().size(), 1);
        const QString body = cloud->requests()[0]["body"].toString();
        // The date field is ten digits followed by 000, seconds written in millisecond form.
        QVERIFY2(QRegularExpression("^clientId=hotel-2001&clientSecret=s3cret-2001&date=\\d{10}000$")
                     .match(body)
                     .hasMatch(),
                 qPrintable(body));
        QCOMPARE(StaticData::settingsMap["clientId"], cloud->clientId);
        QCOMPARE(StaticData::settingsMap["clientSecret"], cloud->clientSecret);
        const QDateTime updated =
            QDateTime::fromString(StaticData::settingsMap["lastUpdated"], "yyyy-MM-dd HH:mm:ss");
        // lastUpdated is written in the same text form and within five seconds of now.
        QVERIFY(qAbs(updated.secsTo(QDateTime::currentDateTime())) < 5);

        device.clearJournal();
        const QJsonObject readBack = read(card());
        // Building and floor come back as numbers, and lockNo repeats the MAC.
        QCOMPARE(readBack, (QJsonObject{{"hotelId", "H20001"},
                                        {"mac", "A1B2C3D4E5F6"},
                                        {"buildNo", 1},
                                        {"floorNo", 2},
                                        {"expire", expiry},
                                        {"allowLockOut", true},
                                        {"lockNo", "A1B2C3D4E5F6"}}));
        QCOMPARE(device.calls(), (QStringList{"CE_ReadCard", "CE_Beep"}));

        QVERIFY(clear(card()));
        // After the clear, the read finds no hotel entry on the card, returns an empty form and
        // logs that.
        QVERIFY(read(card()).isEmpty());
        QCOMPARE(LogFile::messages().last(), QString("[ERROR] hotelArray 为空"));
        LockCard cancel = card();
        QVERIFY(driver()->CancelCard(&cancel));
        QCOMPARE(device.calls().mid(device.calls().size() - 2), (QStringList{"CE_ClearCard", "CE_Beep"}));
        // The write, read, clear and cancel all share the one fetched configuration.
        QCOMPARE(cloud->requests().size(), 1);
    }

    // A cache up to 540 seconds old counts as fresh, while 541 seconds forces a fetch. A
    // lastUpdated in the future counts as fresh. A fresh cache is used even when the record
    // carries other credentials.
    void aFreshConfigurationServesWithoutNetworkOrSetUp_data()
    {
        QTest::addColumn<qint64>("fetchedSecondsAgo");
        QTest::addColumn<QString>("clientId");
        QTest::addColumn<bool>("fetches");
        QTest::newRow("just fetched") << qint64(0) << "hotel-2001" << false;
        QTest::newRow("other credentials") << qint64(10) << "another-hotel" << false;
        QTest::newRow("540 seconds old") << qint64(540) << "hotel-2001" << false;
        QTest::newRow("fetched in the future") << qint64(-3600) << "hotel-2001" << false;
        QTest::newRow("541 seconds old") << qint64(541) << "hotel-2001" << true;
    }

    void aFreshConfigurationServesWithoutNetworkOrSetUp()
    {
        QFETCH(qint64, fetchedSecondsAgo);
        QFETCH(QString, clientId);
        QFETCH(bool, fetches);
        cacheFetchedSecondsAgo(fetchedSecondsAgo);
        // With a fresh cache the clear succeeds without a request. A stale cache fetches with the
        // secret "whatever", the cloud refuses it, and the clear fails; hence the comparison with
        // fetches.
        QVERIFY(clear(card(clientId, "whatever")) != fetches); // the cloud knows no "whatever"
        QCOMPARE(cloud->requests().size(), fetches ? 1 : 0);
        // The port is opened only when fetching. CE_InitCardEncoder is never reached: a fresh
        // cache uses the already configured device, and the stale row fails at the cloud before
        // set-up.
        QCOMPARE(device.calls().contains("CE_ConnectComm"), fetches);
        QVERIFY(!device.calls().contains("CE_InitCardEncoder"));
        // The cached clientId stays the server's in every row, including the failed fetch.
        QCOMPARE(StaticData::settingsMap["clientId"], cloud->clientId);
    }

    void theFirstSerialPortThatAnswersIsUsed_data()
    {
        QTest::addColumn<QByteArray>("ports");
        QTest::addColumn<bool>("connects");
        QTest::addColumn<QStringList>("log");
        const QString noAnswer = "通信错误（指令读取错误，请重新插拔） (错误码: 4)";
        // Ports are separated by commas, and spaces around a name are allowed. Each port that does
        // not answer logs the code 4 message before the next is tried.
        QTest::newRow("second of two")
            << QByteArray("COM1, COM3") << true << QStringList{noAnswer, "[INFO] 配置发卡器成功"};
        QTest::newRow("none of two") << QByteArray("COM1,COM2") << false
                                     << QStringList{
                                            noAnswer, noAnswer,
                                            "[ERROR] 无法连接设备，端口可能被占用，请关闭[通通酒店]再尝试",
                                            "[ERROR] " + connectionFailure, hotelInfoFailure};
    }

    void theFirstSerialPortThatAnswersIsUsed()
    {
        QFETCH(QByteArray, ports);
        QFETCH(bool, connects);
        QFETCH(QStringList, log);
        qputenv("HOSTARA_SERIAL_PORTS", ports);
        QCOMPARE(failureOf("clear", card()), QString(connects ? "succeeded" : "encoder-not-found"));
        QCOMPARE(LogFile::messages(), log);
        // The first CE_ConnectComm recorded is COM1 in both rows, since ports are tried in listed
        // order.
        QCOMPARE(argsOf("CE_ConnectComm"), QJsonArray{"COM1"});
        QCOMPARE(boxTexts(), connects ? QStringList() : QStringList{connectionFailure});
        // With no answering port the cloud is never asked, because connecting comes before
        // fetching.
        QCOMPARE(cloud->requests().size(), connects ? 1 : 0);
    }

    void writeChecksTheCardFirst_data()
    {
        QTest::addColumn<QString>("buildNo");
        QTest::addColumn<QString>("floorNo");
        QTest::addColumn<QString>("mac");
        QTest::addColumn<qint32>("expire");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("building");
        // Building must be 0 to 254 and floor 0 to 255. "A" is not a number and is taken as
        // building 0 and accepted. A missing building, floor or MAC, or an expiry of 0, gets its
        // own message. The building column is the building argument expected when the write goes
        // ahead.
        QTest::newRow("building 255")
            << "255"
            << "2"
            << "A1B2C3D4E5F6" << expiry << "楼栋号填写错误，取值范围[0, 254]整数" << 0;
        QTest::newRow("building -1") << "-1"
                                     << "2"
                                     << "A1B2C3D4E5F6" << expiry << "楼栋号填写错误，取值范围[0, 254]整数"
                                     << 0;
        QTest::newRow("building A is 0") << "A"
                                         << "2"
                                         << "A1B2C3D4E5F6" << expiry << "" << 0;
        QTest::newRow("building 254, floor 255") << "254"
                                                 << "255"
                                                 << "A1B2C3D4E5F6" << expiry << "" << 254;
        QTest::newRow("floor 256") << "1"
                                   << "256"
                                   << "A1B2C3D4E5F6" << expiry << "楼层号填写错误，取值范围[0, 255]整数" << 0;
        QTest::newRow("no building") << ""
                                     << "2"
                                     << "A1B2C3D4E5F6" << expiry << "请先填写楼栋号，取值范围[0, 254]整数"
                                     << 0;
        QTest::newRow("no floor") << "1"
                                  << ""
                                  << "A1B2C3D4E5F6" << expiry << "请先填写楼层号，取值范围[0, 255]整数" << 0;
        QTest::newRow("no MAC") << "1"
                                << "2"
                                << "" << expiry << "请先填写MAC地址，格式：AABBCCDDEEFF" << 0;
        QTest::newRow("no expiry") << "1"
                                   << "2"
                                   << "A1B2C3D4E5F6" << 0 << "请先填写有效期到期时间" << 0;
    }

    void writeChecksTheCardFirst()
    {
        QFETCH(QString, buildNo);
        QFETCH(QString, floorNo);
        QFETCH(QString, mac);
        QFETCH(qint32, expire);
        QFETCH(QString, error);
        QFETCH(int, building);
        LockCard record = card();
        record.buildNo = buildNo;
        record.floorNo = floorNo;
        record.mac = mac;
        record.expire = expire;
        QCOMPARE(failureOf("write", record), QString(error.isEmpty() ? "succeeded" : "invalid-input"));
        if (error.isEmpty()) {
            QCOMPARE(argsOf("CE_WriteCard")[1].toInt(), building);
            QCOMPARE(argsOf("CE_WriteCard")[2].toInt(), floorNo.toInt());
        } else {
            // A refused record is logged with [ERROR], shows no box and never reaches
            // CE_ClearCard.
            QCOMPARE(LogFile::messages().last(), "[ERROR] " + error);
            QVERIFY(!device.calls().contains("CE_ClearCard"));
            QVERIFY(boxes.messages().isEmpty());
        }
    }

    void libraryFailuresAreShownWithTheirCode_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("faultyExport");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("failure");
        QTest::newRow("write, 13") << "write"
                                   << "CE_WriteCard" << 13 << "hotelInfo无效 (错误码: 13)"
                                   << "cloud-failed";
        QTest::newRow("write, 99") << "write"
                                   << "CE_WriteCard" << 99 << "未知错误 (错误码: 99)"
                                   << "unknown";
        QTest::newRow("read, 16") << "read"
                                  << "CE_ReadCard" << 16 << "设备未连接，无法操作 (错误码: 16)"
                                  << "encoder-not-found";
        QTest::newRow("read, not an IC card")
            << "read"
            << "CE_ReadCard" << 21 << "非IC卡（读取IC卡卡号时，放置卡片非IC卡） (错误码: 21)"
            << "wrong-card";
        QTest::newRow("clear, 102") << "clear"
                                    << "CE_ClearCard" << 102 << "操作超时 (错误码: 102)"
                                    << "no-card";
        QTest::newRow("clear, unsupported instruction")
            << "clear"
            << "CE_ClearCard" << 32 << "发卡器不支持该指令操作，请升级硬件版本 (错误码: 32)"
            << "not-supported";
    }

    void libraryFailuresAreShownWithTheirCode()
    {
        QFETCH(QString, operation);
        QFETCH(QString, faultyExport);
        QFETCH(int, code);
        QFETCH(QString, message);
        QFETCH(QString, failure);
        // The first write leaves the configuration cached and the encoder connected. Log and
        // journal are then cleared so only the failing operation shows.
        QVERIFY(write(card()));
        LogFile::clear();
        device.clearJournal();
        device.setFault(faultyExport, code);
        QCOMPARE(failureOf(operation, card()), failure);
        // "Not connected" is answered by connecting again once; it is shown when that does not help.
        const QStringList reconnection{
            QString("[WARNING] The encoder answered %1; connecting and configuring it again.").arg(code),
            "[INFO] 配置发卡器成功"};
        // Code 16 triggers one reconnection, logged as a warning and a fresh set-up. Because the
        // fault persists, the message is still logged and shown afterwards.
        QCOMPARE(LogFile::messages(), (code == 16 ? reconnection : QStringList()) + QStringList{message});
        QCOMPARE(boxTexts(), QStringList{message});
        // A failed card call ends without a beep.
        QVERIFY(!device.calls().contains("CE_Beep"));
    }

    void aClearRefusedBeforeWritingIsLoggedTwice()
    {
        device.setFault("CE_ClearCard", 14);
        // A refusal of the clear that precedes a write maps to refused. Its message is logged
        // twice, and CE_WriteCard is never called.
        QCOMPARE(failureOf("write", card()), QString("refused"));
        const QString message = "非本酒店读卡器 (错误码: 14)";
        QCOMPARE(LogFile::messages(), (QStringList{"[INFO] 配置发卡器成功", message, message}));
        QVERIFY(!device.calls().contains("CE_WriteCard"));
    }

    void theReadAnswerIsTheFirstCardWithItsMacAsLockNumber()
    {
        cacheFetchedSecondsAgo(0);
        QJsonObject state = device.state();
        // The read answer's lockNo "old" is replaced by the card's MAC.
        state["card"] = QJsonObject{{"mac", "0A0B0C0D0E0F"}, {"roomName", "808"}, {"lockNo", "old"}};
        device.setState(state);
        QCOMPARE(read(card()),
                 (QJsonObject{{"mac", "0A0B0C0D0E0F"}, {"roomName", "808"}, {"lockNo", "0A0B0C0D0E0F"}}));

        // A card entry without a MAC fails as wrong-card.
        state["card"] = QJsonObject{{"construction", true}};
        device.setState(state);
        QCOMPARE(failureOf("read", card()), QString("wrong-card"));
        QCOMPARE(LogFile::messages().last(), QString("[ERROR] mac 字段为空"));
    }

    void aRefusedConfigurationIsNotKept()
    {
        // A set-up the encoder refuses with 13 counts as cloud-failed. The fetched configuration
        // is not cached.
        device.setFault("CE_InitCardEncoder", 13);
        QCOMPARE(failureOf("clear", card()), QString("cloud-failed"));
        QCOMPARE(LogFile::messages(), (QStringList{"hotelInfo无效 (错误码: 13)", hotelInfoFailure}));
        QCOMPARE(boxTexts(), QStringList{"hotelInfo无效 (错误码: 13)"});
        for (const QString &key : cacheKeys)
            QVERIFY2(StaticData::settingsMap[key].isEmpty(), qPrintable(key));

        // With the fault cleared, the next clear fetches and configures again, giving two requests
        // and two set-ups.
        device.clearFaults();
        QVERIFY(clear(card()));
        QCOMPARE(cloud->requests().size(), 2);
        QCOMPARE(device.calls().count("CE_InitCardEncoder"), 2);
    }

    void cloudFailuresLeaveNothingBehind_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<QString>("clientSecret");
        QTest::addColumn<QStringList>("log");
        // Each row restarts the server with options: a wrong secret gives 401, a status of 503, a
        // body of 2001 bytes logged with code 200, or a body that is not JSON. A false trusted
        // flag unsets the CA so the connection is refused. Every case ends with the hotelInfo
        // failure line.
        QTest::newRow("wrong credentials")
            << QStringList{} << true << "wrong"
            << QStringList{"[ERROR] get hotelInfo failture, result:0, error code:401", hotelInfoFailure};
        QTest::newRow("refused certificate")
            << QStringList{} << false << "s3cret-2001"
            << QStringList{"[ERROR] get hotelInfo failture, result:12175, error code:0", hotelInfoFailure};
        QTest::newRow("service down")
            << QStringList{"--status", "503"} << true << "s3cret-2001"
            << QStringList{"[ERROR] get hotelInfo failture, result:0, error code:503", hotelInfoFailure};
        QTest::newRow("answer too long")
            << QStringList{"--body-size", "2001"} << true << "s3cret-2001"
            << QStringList{"[ERROR] get hotelInfo failture, result:0, error code:200", hotelInfoFailure};
        QTest::newRow("not JSON") << QStringList{"--not-json"} << true << "s3cret-2001"
                                  << QStringList{hotelInfoFailure};
    }

    void cloudFailuresLeaveNothingBehind()
    {
        QFETCH(QStringList, options);
        QFETCH(bool, trusted);
        QFETCH(QString, clientSecret);
        QFETCH(QStringList, log);
        QVERIFY(cloud->start(options));
        // The server's host is read again after each restart.
        qputenv("HOSTARA_LOCK_CLOUD_HOST", cloud->host().toUtf8());
        if (!trusted)
            qunsetenv("HOSTARA_LOCK_CLOUD_CA");
        const QString failure = failureOf("clear", card(cloud->clientId, clientSecret));
        // The default server is restored before any check, so a failing comparison cannot leave it
        // in the row's mode for later tests.
        QVERIFY(cloud->start());
        QCOMPARE(failure, QString("cloud-failed"));
        QCOMPARE(LogFile::messages(), log);
        QVERIFY(boxes.messages().isEmpty());
        // The port was opened before the fetch, but set-up never ran and nothing was cached.
        QCOMPARE(device.calls(), QStringList{"CE_ConnectComm"});
        QVERIFY(StaticData::settingsMap["hotelInfo"].isEmpty());
    }

    void anUnusableCloudHostIsNamed()
    {
        // A host with a port that is not a number is rejected before any request, and the log
        // names it.
        qputenv("HOSTARA_LOCK_CLOUD_HOST", "127.0.0.1:https");
        QCOMPARE(failureOf("clear", card()), QString("cloud-failed"));
        QCOMPARE(LogFile::messages(),
                 (QStringList{"[ERROR] fetchHotelInfo: The lock cloud host is not usable: 127.0.0.1:https",
                              hotelInfoFailure}));
        QVERIFY(cloud->requests().isEmpty());
    }

    void credentialsAreCheckedBeforeAnythingElse_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("clientId");
        QTest::addColumn<QString>("clientSecret");
        QTest::addColumn<QString>("logged");
        // An empty secret is logged as "(empty)" and a set one as "***". The write path logs only
        // the short line. Bodies of 200 characters are refused: 42 + 79 + 79 and 42 + 100 + 58
        // both make 200.
        QTest::newRow("read, no secret")
            << "read"
            << "hotel-2001" << QString()
            << "[ERROR] clientId 或 clientSecret 为空\nclientId: hotel-2001\nclientSecret: (empty)";
        QTest::newRow("read, no id")
            << "read"
            << ""
            << "top-secret"
            << "[ERROR] clientId 或 clientSecret 为空\nclientId: (empty)\nclientSecret: ***";
        QTest::newRow("write, no id") << "write" << QString() << "top-secret"
                                      << "[ERROR] clientId 或 clientSecret 为空";
        // The fixed part of the form is 42 characters long: 158 more make it 200.
        QTest::newRow("body of 200") << "clear" << QString(79, 'i') << QString(79, 's')
                                     << "[ERROR] clientId 或 clientSecret 过长";
        QTest::newRow("body of 200, read")
            << "read" << QString(100, 'i') << QString(58, 's') << "[ERROR] clientId 或 clientSecret 过长";
    }

    void credentialsAreCheckedBeforeAnythingElse()
    {
        QFETCH(QString, operation);
        QFETCH(QString, clientId);
        QFETCH(QString, clientSecret);
        QFETCH(QString, logged);
        QCOMPARE(failureOf(operation, card(clientId, clientSecret)), QString("invalid-input"));
        QCOMPARE(LogFile::messages(), QStringList{logged});
        // The secret text itself never reaches the log file.
        QVERIFY(!LogFile::text().contains("top-secret"));
        // Credential checks come before any device call or request.
        QVERIFY(device.journal().isEmpty());
        QVERIFY(cloud->requests().isEmpty());
    }

    // The form is read by a standard form parser: what a secret holds must reach it as it is.
    void credentialsReachTheCloudAsTheyAre_data()
    {
        QTest::addColumn<QString>("clientSecret");
        QTest::addColumn<QString>("sent");
        QTest::newRow("letters and digits") << "s3cret2001"
                                            << "s3cret2001";
        // The form characters + & = % and space go out as %2B %26 %3D %25 %20, so the server
        // decodes the same secret.
        QTest::newRow("form characters") << "a+b&c=d%e f"
                                         << "a%2Bb%26c%3Dd%25e%20f";
    }

    void credentialsReachTheCloudAsTheyAre()
    {
        QFETCH(QString, clientSecret);
        QFETCH(QString, sent);
        // The server expects this secret, so the clear succeeds only if it arrives intact.
        QVERIFY(cloud->start({"--client-secret", clientSecret}));
        qputenv("HOSTARA_LOCK_CLOUD_HOST", cloud->host().toUtf8());
        const bool cleared = clear(card(cloud->clientId, clientSecret));
        const QList<QJsonObject> requests = cloud->requests();
        QVERIFY(cloud->start());
        QVERIFY(cleared);
        QCOMPARE(requests.size(), 1);
        QVERIFY2(
            requests[0]["body"].toString().startsWith("clientId=hotel-2001&clientSecret=" + sent + "&date="),
            qPrintable(requests[0]["body"].toString()));
    }

    // The cloud writes its Chinese texts as they are; every call that takes the configuration gets
    // its bytes unchanged.
    void aConfigurationInChineseReachesEveryCallUnchanged()
    {
        // --raw-text makes the server send its Chinese text unescaped.
        QVERIFY(cloud->start({"--raw-text"}));
        qputenv("HOSTARA_LOCK_CLOUD_HOST", cloud->host().toUtf8());
        LockCard record = card();
        // Write and read both run before the default server is restored, and the checks follow.
        const bool written = write(record);
        const QJsonObject readBack = read(card());
        QVERIFY(cloud->start());
        QVERIFY(written);
        const QString hotelInfo = StaticData::settingsMap["hotelInfo"];
        QVERIFY2(hotelInfo.contains(QStringLiteral("演示酒店")), qPrintable(hotelInfo));
        // CE_InitCardEncoder's journal shows the text itself, while the card calls receive its
        // UTF-8 bytes.
        QCOMPARE(argsOf("CE_InitCardEncoder"), QJsonArray{hotelInfo});
        // The card calls' journal shows their bytes one character each.
        const QString bytes = QString::fromLatin1(hotelInfo.toUtf8());
        QCOMPARE(argsOf("CE_ClearCard")[0].toString(), bytes);
        QCOMPARE(argsOf("CE_WriteCard")[0].toString(), bytes);
        QCOMPARE(argsOf("CE_ReadCard")[0].toString(), bytes);
        QCOMPARE(readBack["hotelId"].toString(), QString("H20001"));
    }

    void aFormOf199CharactersIsSent()
    {
        // 42 + 79 + 78 = 199, one under the limit, so this form is sent. The clear still fails
        // because the cloud has no such hotel.
        QVERIFY(!clear(card(QString(79, 'i'), QString(78, 's')))); // the stand-in knows no such hotel
        QCOMPARE(cloud->requests().size(), 1);
        QCOMPARE(cloud->requests()[0]["body"].toString().size(), 199);
    }

    void aMissingOrIncompleteLibraryFailsTheRequest()
    {
        // With the file gone, loading fails as library-missing, and the box names the path the
        // operator sees.
        QFile::remove(PluginLibrary::path(pluginLibrary));
        QCOMPARE(failureOf("clear", card()), QString("library-missing"));
        QCOMPARE(boxTexts(), QStringList{"加载DLL失败: " + PluginLibrary::boxPath(pluginLibrary)});
        QCOMPARE(LogFile::messages(), (QStringList{"[ERROR] load dll failture.", hotelInfoFailure}));

        // A library lacking exports fails as library-incompatible. It is logged at info level,
        // followed by the load failure, and shows no box.
        QVERIFY(PluginLibrary::install(CARDENCODER_INCOMPLETE, pluginLibrary));
        LogFile::clear();
        boxes.clear();
        QCOMPARE(failureOf("clear", card()), QString("library-incompatible"));
        QCOMPARE(LogFile::messages(), (QStringList{"[INFO] loadDLL: Failed to load DLL functions.",
                                                   "[ERROR] load dll failture.", hotelInfoFailure}));
        QVERIFY(boxes.messages().isEmpty());

        // The full simulator goes back for the tests that follow.
        QVERIFY(PluginLibrary::install(CARDENCODER_SIMULATOR, pluginLibrary));
        QVERIFY(clear(card()));
    }

    // Without a record, write and read both fail as invalid-input and each logs the null pointer.
    // The device is never touched.
    void nothingHappensWithoutARecord()
    {
        const auto writer = driver();
        QVERIFY(!writer->WriteCard(nullptr));
        QCOMPARE(lockFailureKey(writer->failure()), QString("invalid-input"));
        const auto reader = driver();
        QVERIFY(!reader->ReadCard(nullptr));
        QCOMPARE(lockFailureKey(reader->failure()), QString("invalid-input"));
        QCOMPARE(LogFile::messages(),
                 (QStringList{"[ERROR] LockCard 指针为空", "[ERROR] LockCard 指针为空"}));
        QVERIFY(device.journal().isEmpty());
    }
};

// Builds main with a Qt application object for the driver, the boxes and the server.
QTEST_MAIN(TestTTV3DLL)
#include "tst_ttv3dll.moc"
