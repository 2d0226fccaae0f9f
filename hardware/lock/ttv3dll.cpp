/*
 * Drives a serial card encoder through CardEncoder.dll, configured with hotel data that a lock
 * cloud returns for a clientId and clientSecret. Each card operation starts with prepare, which
 * checks the credentials carried in the card's extra entries, makes sure through fetchHotelInfo
 * that the encoder is connected and configured, and hands back the cached hotelInfo. callEncoder
 * then runs the library call. When the encoder answers that it lost its connection or
 * configuration, callEncoder drops the cache, prepares again and repeats the call once. The cache
 * lives in StaticData::settingsMap, shared by every driver object, and failures keep the
 * operator's text in lastError.
 */
#include "ttv3dll.h"

#include "applog.h"
#include "deployment.h"
#include "driverfactory.h"
#include "operatormessage.h"
#include "serialports.h"
#include "staticdata.h"
#include "vendorlibrary.h"
#include "vendortext.h"
#include "winhttpclient.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QUrl>

namespace {

// bind hands over its eighteen pointers in the same order as these names.
constexpr ExportNames<18> cardEncoderExports{"CE_ConfigServer",
                                             "CE_ConnectComm",
                                             "CE_DisconnectComm",
                                             "CE_InitCardEncoder",
                                             "CE_InitCard",
                                             "CE_StopInitCard",
                                             "CE_WriteCard",
                                             "CE_ClearCard",
                                             "CE_ReadCard",
                                             "CE_GetCardNo",
                                             "CE_Beep",
                                             "CE_GetVersion",
                                             "CE_InitConstructionCard",
                                             "CE_DeInitCard",
                                             "CE_CancelCard",
                                             "CE_GetSectors",
                                             "CE_SetSectors",
                                             "CE_SetLog"};
const DriverLibrary driverLibrary{"/lock/ttv3", "/CardEncoder.dll", exportList(cardEncoderExports)};
// The registrar is a namespace-scope object, so it is built during static initialization and ties
// the key "tt-e3" to TTV3DLL and driverLibrary.
const LockDriverRegistrar<TTV3DLL> registrar("tt-e3", driverLibrary);

// A fetched configuration serves every request of the next 540 seconds.
constexpr qint64 cacheSeconds = 540;
// lastUpdated is both written and read with this one form.
const QString timeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
// The cloud takes the form body only while it stays under 200 characters.
constexpr int maxBodyLength = 200;

const QString promptTitle = QStringLiteral("提示");
const QString hotelInfoFailure = QStringLiteral("获取hotelInfo失败");
const QString connectionFailure = QStringLiteral(
    "抱歉，连接设备失败。请检查电脑是否已正确连接发卡器，或尝试关闭“通通酒店”软件后重新操作。");

// Cache entries in the settings snapshot, never written to the settings file.
const QString clientIdKey = QStringLiteral("clientId");
const QString clientSecretKey = QStringLiteral("clientSecret");
const QString hotelInfoKey = QStringLiteral("hotelInfo");
const QString lastUpdatedKey = QStringLiteral("lastUpdated");

// The table is built once, on the first call, and shared afterwards; errorMessage gives codes that
// are not listed a generic text.
const QMap<int, QString> &errorTable()
{
    static const QMap<int, QString> table{
        {0, QStringLiteral("OK")},
        {1, QStringLiteral("操作失败")},
        {2, QStringLiteral("参数错误")},
        {3, QStringLiteral("通信错误（指令发送错误）")},
        {4, QStringLiteral("通信错误（指令读取错误，请重新插拔）")},
        {5, QStringLiteral("通信错误（指令错误）")},
        {6, QStringLiteral("密钥未设置")},
        {7, QStringLiteral("操作失败，未进入发卡模式")},
        {8, QStringLiteral("操作中断失败（停止发送空白卡操作时失败）")},
        {9, QStringLiteral("操作中断（停止发送空白卡操作，原始操作返回）")},
        {10, QStringLiteral("服务器地址未配置")},
        {11, QStringLiteral("网络请求失败，请检查您的网络是否正常")},
        {12, QStringLiteral("接口返回的数据不符合格式要求，请重新配置服务器")},
        {13, QStringLiteral("hotelInfo无效")},
        {14, QStringLiteral("非本酒店读卡器")},
        {15, QStringLiteral("发卡器未初始化")},
        {16, QStringLiteral("设备未连接，无法操作")},
        {21, QStringLiteral("非IC卡（读取IC卡卡号时，放置卡片非IC卡）")},
        {26, QStringLiteral("断开连接失败")},
        {28, QStringLiteral("配置串口失败")},
        {31, QStringLiteral("无法打开日志文件")},
        {32, QStringLiteral("发卡器不支持该指令操作，请升级硬件版本")},
        {33, QStringLiteral("发卡器不支持CPU卡操作")},
        {34, QStringLiteral("暂不支持的循环模式")},
        {35, QStringLiteral("扇区越界")},
        {36, QStringLiteral("无可操作的扇区")},
        {37, QStringLiteral("扇区数据不完整")},
        {101, QStringLiteral("其它错误")},
        {102, QStringLiteral("操作超时")},
        {104, QStringLiteral("IC卡存储空间不足")},
        {105, QStringLiteral("解密失败或密钥未配置")},
        {106, QStringLiteral("卡解密失败")},
        {107, QStringLiteral("IC卡内不存在该条数据")},
        {108, QStringLiteral("密文校验失败")},
        {109, QStringLiteral("酒店ID未配置")},
        {110, QStringLiteral("非法操作，待挂失的卡片为当前卡片")},
        {201, QStringLiteral("配置密钥失败")},
        {202, QStringLiteral("配置卡密钥失败")},
        {203, QStringLiteral("配置酒店信息失败")},
        {301, QStringLiteral("数据解析的其他错误")},
        {304, QStringLiteral("扇区空间不足")},
        {305, QStringLiteral("密钥解密失败或未配置")},
        {307, QStringLiteral("IC卡数据不存在")},
        {308, QStringLiteral("需操作下一个扇区")},
        {309, QStringLiteral("参数异常")},
        {310, QStringLiteral("检索扇区数据异常")},
        {420, QStringLiteral("数据未正常返回")},
        {1001, QStringLiteral("配置服务器地址失败（内部使用，暂不开放）")},
        {1002, QStringLiteral("获取设备注册信息列表失败（内部使用，暂不开放）")},
        {1003, QStringLiteral("找不到相关的发卡器设备（内部使用，暂不开放）")},
        {1004, QStringLiteral("设备已被占用（内部使用，暂不开放）")},
        {1005, QStringLiteral("设备初始化失败，需要重新插拔（内部使用，暂不开放）")},
        {1006, QStringLiteral("获取设备列表失败（内部使用，暂不开放）")},
    };
    return table;
}

// What the library's codes mean for the page; the table above words them for the operator.
const VendorLibrary::ResultCode failures[] = {
    {1, LockFailure::Refused},
    {2, LockFailure::InvalidInput},
    {3, LockFailure::EncoderNotFound}, // communication errors
    {4, LockFailure::EncoderNotFound},
    {5, LockFailure::EncoderNotFound},
    {6, LockFailure::Refused}, // no key set
    {7, LockFailure::Refused}, // not in card mode
    {8, LockFailure::Refused}, // interrupted
    {9, LockFailure::Refused},
    {10, LockFailure::CloudFailed}, // no server address
    {11, LockFailure::CloudFailed}, // network request failed
    {12, LockFailure::CloudFailed}, // the server's answer is out of form
    {13, LockFailure::CloudFailed}, // the cloud's hotelInfo is not valid
    {14, LockFailure::Refused},     // an encoder of another hotel
    {15, LockFailure::Refused},     // encoder not configured
    {16, LockFailure::EncoderNotFound},
    {21, LockFailure::WrongCard},       // not an IC card
    {28, LockFailure::EncoderNotFound}, // serial port setup failed
    {32, LockFailure::NotSupported},
    {33, LockFailure::NotSupported},
    {34, LockFailure::NotSupported},
    {35, LockFailure::WrongCard}, // the card's sectors
    {36, LockFailure::WrongCard},
    {37, LockFailure::WrongCard},
    {102, LockFailure::NoCard},    // timed out waiting for a card
    {104, LockFailure::WrongCard}, // the card's memory, keys and data
    {105, LockFailure::WrongCard},
    {106, LockFailure::WrongCard},
    {107, LockFailure::WrongCard},
    {108, LockFailure::WrongCard},
    {109, LockFailure::Refused}, // no hotel id configured
    {110, LockFailure::Refused}, // the card to report lost is the one on the encoder
    {201, LockFailure::Refused}, // configuration steps
    {202, LockFailure::Refused},
    {203, LockFailure::Refused},
    {301, LockFailure::WrongCard},
    {304, LockFailure::WrongCard},
    {305, LockFailure::WrongCard},
    {307, LockFailure::WrongCard},
    {309, LockFailure::InvalidInput},
    {310, LockFailure::WrongCard},
    {1001, LockFailure::CloudFailed},
    {1002, LockFailure::CloudFailed},
    {1003, LockFailure::EncoderNotFound}, // device list and state
    {1004, LockFailure::EncoderNotFound},
    {1005, LockFailure::EncoderNotFound},
    {1006, LockFailure::EncoderNotFound},
};

// The operator's text for a library result, written to the log as it is.
QString errorMessage(int code)
{
    // Example: code 102 gives its table text followed by " (错误码: 102)", and an unlisted code such
    // as 999 gives the fallback text with that number.
    const QString message =
        errorTable().value(code, QStringLiteral("未知错误")) + QStringLiteral(" (错误码: %1)").arg(code);
    AppLog(message);
    return message;
}

// An application/x-www-form-urlencoded value: a "+", "&", "=" or "%" in a secret reaches the cloud's
// form parser as itself. Letters and digits go byte for byte.
QByteArray formValue(const QString &text)
{
    // Example: a secret "a+b=c" is sent as "a%2Bb%3Dc", which the cloud's form parser reads back
    // as "a+b=c".
    return QUrl::toPercentEncoding(text);
}

// The encoder's answers to a card call when it lost its connection or configuration: unplugged
// and plugged back, or a library that closed its port when it was last released.
constexpr int notConfigured = 15;
constexpr int notConnected = 16;

QByteArray requestBody(const QString &clientId, const QString &clientSecret)
{
    // The date field is the current time in seconds with three zeros appended, so it reads as
    // milliseconds; the body therefore changes with every call.
    return "clientId=" + formValue(clientId) + "&clientSecret=" + formValue(clientSecret) +
           "&date=" + QByteArray::number(QDateTime::currentSecsSinceEpoch()) + "000";
}

// A credential as the log shows it: the secret never, an empty one as "(empty)".
QString loggedCredential(const QString &value, bool secret)
{
    // An empty value is shown as "(empty)" even for the secret, so the log can tell a missing
    // secret from a present one.
    if (value.isEmpty())
        return QStringLiteral("(empty)");
    return secret ? QStringLiteral("***") : value;
}

} // namespace

bool CardEncoderApi::bind(HMODULE library)
{
    // bindExports answers null only when every export was found, so complete means all eighteen
    // are bound; a null module fails at once without any lookup.
    const bool complete =
        library &&
        !bindExports(library, cardEncoderExports, ConfigServer, ConnectComm, DisconnectComm, InitCardEncoder,
                     InitCard, StopInitCard, WriteCard, ClearCard, ReadCard, GetCardNo, Beep, GetVersion,
                     InitConstructionCard, DeInitCard, CancelCard, GetSectors, SetSectors, SetLog);
    // On failure every pointer is reset, so a partly bound table is never left behind.
    if (!complete)
        *this = CardEncoderApi();
    return complete;
}

TTV3DLL::TTV3DLL() : pluginDir(driverLibrary.pluginDir()) {}

TTV3DLL::~TTV3DLL()
{
    // Frees the handle this object loaded; the configuration cache in StaticData::settingsMap
    // outlives it.
    if (hDll_)
        FreeLibrary(hDll_);
}

void TTV3DLL::fail(const QString &text)
{
    // fail only records and logs the text; each caller sets the failure class separately.
    lastError = text;
    AppLog(QStringLiteral("[ERROR] ") + text);
}

void TTV3DLL::libraryFailure(int code)
{
    // Unlike fail, this also shows the operator a message box with the table's wording.
    setFailure(VendorLibrary::failureOf(failures, code));
    lastError = errorMessage(code);
    OperatorMessage::information(promptTitle, lastError);
}

bool TTV3DLL::loadDLL()
{
    // The handle is kept once bound, so the library is loaded at most once per driver object
    // unless binding failed.
    if (hDll_)
        return true;
    LockFailure failure = LockFailure::Unknown;
    hDll_ = VendorLibrary::loadOrTell(pluginDir + QLatin1String(driverLibrary.file), failure);
    if (!hDll_) {
        setFailure(failure);
        return false;
    }
    if (!api.bind(hDll_)) {
        setFailure(LockFailure::LibraryIncompatible);
        AppLog(QStringLiteral("[INFO] loadDLL: Failed to load DLL functions."));
        // Released at once: a later load must not take an incomplete library for a usable one.
        FreeLibrary(hDll_);
        hDll_ = nullptr;
        return false;
    }
    return true;
}

bool TTV3DLL::Init()
{
    if (!loadDLL())
        return false;
    // Every serial port is tried in the order serialPortNames gives, and the first one on which
    // ConnectComm answers 0 is kept.
    const QStringList ports = serialPortNames();
    if (ports.isEmpty()) {
        setFailure(LockFailure::EncoderNotFound);
        fail(QStringLiteral("未找到可用串口"));
        return false;
    }
    for (const QString &port : ports) {
        const std::optional<QByteArray> name = VendorText::toLatin1(port);
        if (!name) {
            AppLog(QStringLiteral("[ERROR] Init: Port name beyond Latin-1, skipped: ") + port);
            continue;
        }
        const int result = api.ConnectComm(name->constData());
        if (result == 0)
            return true;
        // Each failed port's text overwrites the previous one, and fail below replaces it again
        // once all ports have failed.
        lastError = errorMessage(result);
    }
    setFailure(LockFailure::EncoderNotFound);
    fail(QStringLiteral("无法连接设备，端口可能被占用，请关闭[通通酒店]再尝试"));
    return false;
}

std::optional<QString> TTV3DLL::requestHotelInfo(const QString &clientId, const QString &clientSecret)
{
    WinHttpClient client;
    const QString host = Deployment::lockCloudHost();
    // The cloud is reached on port 443 at the host the deployment names; a host that setServer
    // refuses ends the request before anything is sent.
    if (!client.setServer(1, host.toStdWString().c_str(), nullptr, 443, nullptr)) {
        AppLog(QStringLiteral("[ERROR] fetchHotelInfo: The lock cloud host is not usable: ") + host);
        return std::nullopt;
    }
    client.setRequest(L"POST", L"/v3/hotel/getInfo", requestBody(clientId, clientSecret).constData());
    int systemError = 0;
    int status = 0;
    // There is one extra zeroed byte beyond the capacity, so even a full answer still ends with a
    // NUL for fromJson.
    char response[WinHttpClient::ResponseCapacity + 1] = {};
    const int result = client.send(&systemError, &status, response);
    // A send failure, a system error or a status other than 200 each give no hotelInfo, and the
    // caller turns that into LockFailure::CloudFailed.
    if (result != WinHttpClient::Ok || systemError != 0 || status != 200) {
        AppLog(QStringLiteral("[ERROR] get hotelInfo failture, result:%1, error code:%2")
                   .arg(systemError)
                   .arg(status));
        return std::nullopt;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(response, &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    // Only a non-empty string under the key "hotelInfo" counts; a missing key or a value of
    // another type becomes empty and is refused.
    const QString hotelInfo = document.object().value(hotelInfoKey).toString();
    if (hotelInfo.isEmpty())
        return std::nullopt;
    return hotelInfo;
}

bool TTV3DLL::fetchHotelInfo(const QString &clientId, const QString &clientSecret)
{
    if (!loadDLL()) {
        AppLog(QStringLiteral("[ERROR] load dll failture."));
        return false;
    }

    // The encoder keeps its connection and configuration; a fresh cache means both are in place,
    // whichever credentials this request carries.
    QMap<QString, QString> &cache = StaticData::settingsMap;
    // All four entries must be set and lastUpdated must parse. Then, for example, a configuration
    // stored at 10:00:00 is reused until 10:09:00, 540 seconds later, and fetched again from
    // 10:09:01.
    const QString lastUpdated = cache.value(lastUpdatedKey);
    if (!cache.value(clientIdKey).isEmpty() && !cache.value(clientSecretKey).isEmpty() &&
        !cache.value(hotelInfoKey).isEmpty() && !lastUpdated.isEmpty()) {
        const QDateTime updated = QDateTime::fromString(lastUpdated, timeFormat);
        if (updated.isValid() && updated.secsTo(QDateTime::currentDateTime()) <= cacheSeconds)
            return true;
    }

    // Connecting comes before the cloud request, so without an encoder no request is sent.
    if (!Init()) {
        fail(connectionFailure);
        OperatorMessage::information(promptTitle, connectionFailure);
        return false;
    }
    const std::optional<QString> hotelInfo = requestHotelInfo(clientId, clientSecret);
    if (!hotelInfo) {
        setFailure(LockFailure::CloudFailed);
        return false;
    }

    // Cached only once the encoder took it: a refused configuration must not stand in for a
    // working one for the next nine minutes.
    const int result = api.InitCardEncoder(hotelInfo->toUtf8().constData());
    if (result != 0) {
        libraryFailure(result);
        return false;
    }
    // All four entries are written together, so the next request's check above finds them
    // complete.
    cache.insert(clientIdKey, clientId);
    cache.insert(clientSecretKey, clientSecret);
    cache.insert(hotelInfoKey, *hotelInfo);
    cache.insert(lastUpdatedKey, QDateTime::currentDateTime().toString(timeFormat));
    AppLog(QStringLiteral("[INFO] 配置发卡器成功"));
    return true;
}

std::optional<QByteArray> TTV3DLL::prepare(LockCard *card, bool logCredentials)
{
    if (!card) {
        setFailure(LockFailure::InvalidInput);
        fail(QStringLiteral("LockCard 指针为空"));
        return std::nullopt;
    }
    // The credentials come from the card's extra entries, under the same keys the cache uses.
    const QString clientId = card->extra.value(clientIdKey).toString();
    const QString clientSecret = card->extra.value(clientSecretKey).toString();
    if (clientId.isEmpty() || clientSecret.isEmpty()) {
        setFailure(LockFailure::InvalidInput);
        lastError = QStringLiteral("clientId 或 clientSecret 为空");
        // The credentials are logged only when the caller asks, and then through loggedCredential,
        // so the secret itself never reaches the log.
        AppLog(QStringLiteral("[ERROR] ") + lastError +
               (logCredentials ? QStringLiteral("\nclientId: ") + loggedCredential(clientId, false) +
                                     QStringLiteral("\nclientSecret: ") + loggedCredential(clientSecret, true)
                               : QString()));
        return std::nullopt;
    }
    // The limit covers the whole encoded body. The field names take 29 characters and the date 13
    // while the seconds count has ten digits, which leaves at most 157 for the two encoded values,
    // where each percent-encoded byte counts three.
    if (requestBody(clientId, clientSecret).size() >= maxBodyLength) {
        setFailure(LockFailure::InvalidInput);
        fail(QStringLiteral("clientId 或 clientSecret 过长"));
        return std::nullopt;
    }
    // fetchHotelInfo sets its own failure class on every failing path; fail here only replaces
    // lastError with the common hotelInfo text.
    if (!fetchHotelInfo(clientId, clientSecret)) {
        fail(hotelInfoFailure);
        return std::nullopt;
    }
    // The cloud's configuration goes to every card call exactly as the cloud sent it, as it went
    // to the encoder's configuration: the bytes of its UTF-8 text.
    const QByteArray hotelInfo = StaticData::settingsMap.value(hotelInfoKey).toUtf8();
    if (hotelInfo.isEmpty()) {
        setFailure(LockFailure::CloudFailed);
        fail(hotelInfoFailure);
        return std::nullopt;
    }
    return hotelInfo;
}

std::optional<int> TTV3DLL::callEncoder(LockCard *card, QByteArray &hotelInfo,
                                        const std::function<int(const char *hotelInfo)> &call)
{
    // Example: ReadCard answers 16 after the encoder was unplugged. The cache is dropped, prepare
    // connects and configures again, and ReadCard runs once more, with its second answer returned
    // whatever it is.
    const int result = call(hotelInfo.constData());
    if (result != notConfigured && result != notConnected)
        return result;
    AppLog(QStringLiteral("[WARNING] The encoder answered %1; connecting and configuring it again.")
               .arg(result));
    // Emptying hotelInfo and lastUpdated makes the cache check in fetchHotelInfo fail, so prepare
    // goes through Init and InitCardEncoder again.
    StaticData::settingsMap.insert(hotelInfoKey, QString());
    StaticData::settingsMap.insert(lastUpdatedKey, QString());
    // prepare runs here without credential logging, and a failure in it ends the operation with no
    // result.
    const std::optional<QByteArray> fresh = prepare(card, false);
    if (!fresh)
        return std::nullopt;
    // The caller's hotelInfo is replaced too, so a later call, such as the write that follows
    // WriteCard's clear, uses the fresh configuration.
    hotelInfo = *fresh;
    return call(hotelInfo.constData());
}

char *TTV3DLL::ReadCard(LockCard *card)
{
    std::optional<QByteArray> hotelInfo = prepare(card, true);
    if (!hotelInfo)
        return nullptr;
    // cardData receives a pointer to the card's JSON text from the library; a null pointer is
    // parsed as empty text.
    char *cardData = nullptr;
    const std::optional<int> result =
        callEncoder(card, *hotelInfo, [&](const char *info) { return api.ReadCard(info, &cardData); });
    if (!result)
        return nullptr;
    if (*result != 0) {
        libraryFailure(*result);
        return nullptr;
    }

    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(cardData ? cardData : ""), &error);
    if (error.error != QJsonParseError::NoError) {
        setFailure(LockFailure::WrongCard);
        fail(QStringLiteral("解析 JSON 失败: ") + error.errorString());
        return nullptr;
    }
    // Only the first entry of hotelArray is returned, with its mac copied into lockNo for the
    // page.
    const QJsonArray cards = document.object().value(QStringLiteral("hotelArray")).toArray();
    // An empty or missing hotelArray, as with a document that is not an object, counts as a wrong
    // card.
    if (cards.isEmpty()) {
        setFailure(LockFailure::WrongCard);
        fail(QStringLiteral("hotelArray 为空"));
        return nullptr;
    }
    QJsonObject first = cards.first().toObject();
    const QString mac = first.value(QStringLiteral("mac")).toString();
    if (mac.isEmpty()) {
        setFailure(LockFailure::WrongCard);
        fail(QStringLiteral("mac 字段为空"));
        return nullptr;
    }
    first.insert(QStringLiteral("lockNo"), mac);
    // The compact JSON is copied with _strdup, so the caller releases it with free; the beep
    // follows only a successful read.
    const QByteArray json = QJsonDocument(first).toJson(QJsonDocument::Compact);
    api.Beep(500, 1, 1);
    return _strdup(json.constData());
}

bool TTV3DLL::WriteCard(LockCard *card)
{
    // prepare runs first, so the cloud configuration is fetched before the card's own fields are
    // checked.
    std::optional<QByteArray> hotelInfo = prepare(card, false);
    if (!hotelInfo)
        return false;

    const auto refuse = [this](const QString &text) {
        setFailure(LockFailure::InvalidInput);
        fail(text);
        return false;
    };
    if (card->mac.isEmpty())
        return refuse(QStringLiteral("请先填写MAC地址，格式：AABBCCDDEEFF"));
    if (card->buildNo.isEmpty())
        return refuse(QStringLiteral("请先填写楼栋号，取值范围[0, 254]整数"));
    // Compared unsigned, so a negative number is out of range too; text that is no number is 0.
    const uint building = static_cast<uint>(card->buildNo.toInt());
    // Example: "254" passes, "255" is refused, and "-1" becomes 4294967295 and is refused.
    if (building > 254)
        return refuse(QStringLiteral("楼栋号填写错误，取值范围[0, 254]整数"));
    if (card->floorNo.isEmpty())
        return refuse(QStringLiteral("请先填写楼层号，取值范围[0, 255]整数"));
    const uint floor = static_cast<uint>(card->floorNo.toInt());
    if (floor > 255)
        return refuse(QStringLiteral("楼层号填写错误，取值范围[0, 255]整数"));
    // expire is passed to the library unchanged; only 0 is refused here.
    if (card->expire == 0)
        return refuse(QStringLiteral("请先填写有效期到期时间"));
    // Colons are removed, so "AA:BB:CC:DD:EE:FF" becomes "AABBCCDDEEFF". Only text beyond Latin-1
    // is refused; the length is not tested.
    const std::optional<QByteArray> mac = VendorText::toLatin1(QString(card->mac).remove(QLatin1Char(':')));
    if (!mac)
        return refuse(QStringLiteral("MAC地址格式错误，格式：AABBCCDDEEFF"));

    // The card is erased before it is written, through callEncoder, so a lost connection is
    // repaired at this step; the write itself is not retried.
    const std::optional<int> cleared =
        callEncoder(card, *hotelInfo, [this](const char *info) { return api.ClearCard(info); });
    if (!cleared)
        return false;
    if (*cleared != 0) {
        libraryFailure(*cleared);
        AppLog(lastError);
        return false;
    }
    // building and floor lie within 0 to 254 and 0 to 255 here, so the casts back to int keep
    // their values.
    const int result =
        api.WriteCard(hotelInfo->constData(), static_cast<int>(building), static_cast<int>(floor),
                      mac->constData(), card->expire, card->allowLockOut ? 1 : 0);
    if (result != 0) {
        libraryFailure(result);
        return false;
    }
    api.Beep(500, 1, 1);
    return true;
}

bool TTV3DLL::ClearCard(LockCard *card)
{
    return eraseCard(card);
}

bool TTV3DLL::CancelCard(LockCard *card)
{
    return eraseCard(card);
}

// This encoder cancels a card by erasing it, exactly as it clears one.
bool TTV3DLL::eraseCard(LockCard *card)
{
    // Clear and cancel share this path: the same preparation, ClearCard with the reconnecting
    // retry, and a beep on success.
    std::optional<QByteArray> hotelInfo = prepare(card, false);
    if (!hotelInfo)
        return false;
    const std::optional<int> result =
        callEncoder(card, *hotelInfo, [this](const char *info) { return api.ClearCard(info); });
    if (!result)
        return false;
    if (*result != 0) {
        libraryFailure(*result);
        return false;
    }
    api.Beep(500, 1, 1);
    return true;
}
