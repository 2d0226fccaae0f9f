#include "adelv71.h"

#include "applog.h"
#include "driverfactory.h"
#include "failuretext.h"
#include "guestcardcheck.h"
#include "operatormessage.h"
#include "systemerror.h"
#include "vendorlibrary.h"
#include "vendortext.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <iterator>

namespace {

// The session's start, a read and a new key are what a library must offer before a session opens;
// the other calls are looked up as they are needed.
constexpr char initExport[] = "Init";
constexpr char readCardExport[] = "ReadCard";
constexpr char newKeyExport[] = "NewKey";
const DriverLibrary driverLibrary{"/lock/adel-v7.1",
                                  "/MainDll.dll",
                                  {initExport, readCardExport, newKeyExport},
                                  LOAD_WITH_ALTERED_SEARCH_PATH};
const LockDriverRegistrar<adel_v71> registrar("adel-v7.1", driverLibrary);

using InitFunction = int(WINAPI *)(int softwareType, const char *server, const char *userName, int port,
                                   int encoder, int tmEncoder);
using ReadCardFunction = int(WINAPI *)(char *room, char *, char *startTime, char *, char *, char *, char *,
                                       int *cardNo, int *cardStatus);
using KeyFunction = int(WINAPI *)(const char *room, const char *gate, const char *time, const char *,
                                  const char *, int, int *cardNo, const char *, const char *);
using EraseCardFunction = int(WINAPI *)(int, int, int);
using LostCardFunction = int(WINAPI *)(const char *room, int cardNo);
using EndSessionFunction = int(WINAPI *)();

constexpr int roomTextLength = 6;
constexpr int roomBufferSize = 20;
constexpr int startTimeBufferSize = 64;

const char *const errorTexts[] = {
    "操作成功",
    "读写错误/数据错误",
    "卡已损坏",
    "无卡",
    "串口错误",
    "卡被更换",
    "不是新卡",
    "卡是新卡",
    "非本系统卡",
    "不是客人卡",
    "不是会员卡",
    "密码错误",
    "无开门记录",
    "卡型不正确",
    "参数错误",
    "用户取消操作(按下ESC键)",
    "等待超时",
    "插卡错误",
    "卡是空白卡或插卡错误",
    "保留(为向前兼容)",
    "没有调用Init函数",
    "不支持该版本的门锁软件",
    "连接(门锁系统数据库)错误",
    "门锁系统参数不存在",
    "初始化失败",
    "没有客人在住/指定客人不存在",
    "客房已满",
    "没有此卡记录",
    "没有调用SetPort函数",
    "无效的客房房号",
    "错误的时间范围",
    "卡号已存在，无法登记（Lock9200）",
    "不支持调用",
};

// What the library's codes mean for the page; the error texts above say the same to the operator.
const VendorLibrary::ResultCode failures[] = {
    {1, LockFailure::Refused},          // read or write error
    {2, LockFailure::WrongCard},        // damaged card
    {3, LockFailure::NoCard},           // no card
    {4, LockFailure::EncoderNotFound},  // serial port error
    {5, LockFailure::WrongCard},        // card replaced
    {6, LockFailure::WrongCard},        // not a new card
    {7, LockFailure::WrongCard},        // a new card
    {8, LockFailure::WrongCard},        // not this system's card
    {9, LockFailure::WrongCard},        // not a guest card
    {10, LockFailure::WrongCard},       // not a member card
    {11, LockFailure::WrongCard},       // the card's password does not match
    {13, LockFailure::WrongCard},       // wrong card type
    {14, LockFailure::InvalidInput},    // argument error
    {15, LockFailure::Refused},         // cancelled by the user
    {16, LockFailure::NoCard},          // timed out waiting for a card
    {17, LockFailure::NoCard},          // card not inserted properly
    {18, LockFailure::WrongCard},       // a blank card
    {21, LockFailure::NotSupported},    // lock software version not served
    {23, LockFailure::InvalidInput},    // the lock system has no such parameters
    {25, LockFailure::Refused},         // no guest checked in
    {26, LockFailure::Refused},         // room full
    {27, LockFailure::Refused},         // no record of that card
    {28, LockFailure::EncoderNotFound}, // no port set
    {29, LockFailure::InvalidInput},    // invalid room
    {30, LockFailure::InvalidInput},    // wrong time range
    {31, LockFailure::Refused},         // card number already registered
    {32, LockFailure::NotSupported},
};

QString errorText(int code)
{
    if (code >= 0 && code < static_cast<int>(std::size(errorTexts)))
        return QString::fromUtf8(errorTexts[code]);
    return QStringLiteral("未知错误 (代码: %1)").arg(code);
}

void fatal(const QString &text)
{
    AppLog(QStringLiteral("[CRITICAL] ") + text);
    OperatorMessage::critical(QStringLiteral("致命错误"), text);
}

// The library's room text: the lock number cut or padded with the character 0 to six characters,
// in GBK. A lock number GBK cannot carry is refused rather than sent altered.
std::optional<QByteArray> roomText(const QString &lockNo, const QString &operation)
{
    const QString room = lockNo.left(roomTextLength).leftJustified(roomTextLength, QLatin1Char('0'));
    const std::optional<QByteArray> bytes =
        VendorText::toGbk(lockNo) ? VendorText::toGbk(room) : std::nullopt;
    if (!bytes)
        AppLog(QStringLiteral("[ERROR] ") + operation + QStringLiteral(": lock number cannot be encoded: ") +
               lockNo);
    return bytes;
}

QString libraryTime(qint32 secondsSinceEpoch)
{
    return QDateTime::fromSecsSinceEpoch(secondsSinceEpoch).toString(QStringLiteral("yyyyMMddhhmm"));
}

} // namespace

adel_v71::adel_v71() : pluginDir(driverLibrary.pluginDir()) {}

// The session ends only when it was opened, but the library goes in every case: a session that
// failed to open must not leave one more load of it behind with each request.
adel_v71::~adel_v71()
{
    if (m_initialized) {
        AppLog(QStringLiteral("[INFO] adel_v71::~adel_v71"));
        if (const auto endSession = exported<EndSessionFunction>("EndSession"))
            endSession();
    }
    if (hDll_) {
        FreeLibrary(hDll_);
        hDll_ = nullptr;
    }
}

template <typename Function> Function adel_v71::exported(const char *name) const
{
    return reinterpret_cast<Function>(GetProcAddress(hDll_, name));
}

template <typename Function> Function adel_v71::required(const char *name)
{
    const auto function = exported<Function>(name);
    if (!function)
        setFailure(LockFailure::LibraryIncompatible);
    return function;
}

bool adel_v71::succeeded(int result)
{
    if (result != 0)
        setFailure(VendorLibrary::failureOf(failures, result));
    return result == 0;
}

// Prepares the session for a card operation; whether there is a session and a card to work on.
bool adel_v71::ready(LockCard *card)
{
    prepare(card);
    if (m_initialized && !card)
        setFailure(LockFailure::InvalidInput);
    return m_initialized && card;
}

bool adel_v71::LoadDLL()
{
    if (hDll_)
        return true;
    if (!QDir(pluginDir).exists()) {
        setFailure(LockFailure::LibraryMissing);
        fatal(QStringLiteral("插件目录不存在: %1").arg(pluginDir));
        return false;
    }
    const QString path = QDir::toNativeSeparators(pluginDir + QLatin1String(driverLibrary.file));
    if (!QFileInfo::exists(path)) {
        setFailure(LockFailure::LibraryMissing);
        fatal(QStringLiteral("DLL文件不存在: %1").arg(path));
        return false;
    }

    // The library's own dependencies lie beside it; the search path is widened for this load only.
    const bool hadPath = qEnvironmentVariableIsSet("PATH");
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", oldPath + QDir::listSeparator().toLatin1() + pluginDir.toLocal8Bit());
    hDll_ = LoadLibraryExW(path.toStdWString().c_str(), nullptr, driverLibrary.loadFlags);
    const DWORD error = hDll_ ? 0 : GetLastError();
    if (hadPath)
        qputenv("PATH", oldPath);
    else
        qunsetenv("PATH");

    if (hDll_) {
        AppLog(QStringLiteral("[INFO] LoadDLL: DLL loaded successfully from ") + path);
        return true;
    }
    setFailure(VendorLibrary::loadFailure(error));
    const QString text = QStringLiteral("加载DLL失败 (错误代码: %1)\n路径: %2\n系统错误: %3")
                             .arg(error)
                             .arg(path, systemErrorText(error));
    AppLog(QStringLiteral("[CRITICAL] ") + text);
    OperatorMessage::critical(
        QStringLiteral("致命错误"),
        QStringLiteral(
            "无法加载门锁驱动:\n%1\n\n可能原因:\n1. 缺少依赖的DLL\n2. 32位/64位不匹配\n3. DLL文件损坏")
            .arg(text));
    return false;
}

bool adel_v71::hasRequiredExports()
{
    for (const char *name : driverLibrary.exports) {
        if (!GetProcAddress(hDll_, name)) {
            setFailure(LockFailure::LibraryIncompatible);
            const QString function = QString::fromLatin1(name);
            AppLog(QStringLiteral("[CRITICAL] 函数解析失败: %1").arg(function));
            OperatorMessage::critical(QStringLiteral("致命错误"),
                                      QStringLiteral("驱动不兼容: 缺失关键函数 %1").arg(function));
            return false;
        }
    }
    return true;
}

void adel_v71::setConnectionParams(const LockCard *card)
{
    if (!card) {
        AppLog(QStringLiteral("[ERROR] setConnectionParams: LockCard pointer is null"));
        OperatorMessage::critical(QStringLiteral("错误"), QStringLiteral("LockCard 指针为空"));
        return;
    }
    const auto present = [card](const QString &name, int type) {
        return card->extra.contains(name) && card->extra.value(name).canConvert(type);
    };
    const auto number = [&](const QString &name) {
        return present(name, QMetaType::Int) ? card->extra.value(name).toInt() : 0;
    };
    const auto text = [&](const QString &name) {
        return present(name, QMetaType::QString) ? card->extra.value(name).toString() : QString();
    };

    softwareType = number(QStringLiteral("software"));
    server = text(QStringLiteral("server"));
    userName = text(QStringLiteral("username"));
    if (userName.isEmpty())
        userName = QStringLiteral("sa");
    password = text(QStringLiteral("password"));
    port = number(QStringLiteral("port"));
    encoder = number(QStringLiteral("encoder"));
    tmEncoder = number(QStringLiteral("tmencoder"));

    struct Parameter
    {
        QString name;
        QString value;
        int type;
        bool mustNotBeEmpty;
    };
    const Parameter parameters[] = {
        {QStringLiteral("software"), QString::number(softwareType), QMetaType::Int, false},
        {QStringLiteral("server"), server, QMetaType::QString, false},
        {QStringLiteral("username"), userName, QMetaType::QString, true},
        {QStringLiteral("password"), password, QMetaType::QString, true},
        {QStringLiteral("port"), QString::number(port), QMetaType::Int, false},
        {QStringLiteral("encoder"), QString::number(encoder), QMetaType::Int, false},
        {QStringLiteral("tmencoder"), QString::number(tmEncoder), QMetaType::Int, false},
    };
    QStringList invalid;
    for (const Parameter &parameter : parameters) {
        if (present(parameter.name, parameter.type) &&
            !(parameter.mustNotBeEmpty && parameter.value.isEmpty()))
            continue;
        // An invalid password is an empty one, so its value never reaches the log.
        AppLog(QStringLiteral("[ERROR] setConnectionParams: Invalid or missing parameter: %1, Value: %2")
                   .arg(parameter.name, parameter.value));
        invalid << parameter.name;
        if (parameter.name == QLatin1String("username"))
            AppLog(QStringLiteral("[INFO] setConnectionParams: Username was empty, initialized to 'sa'"));
        else if (parameter.name == QLatin1String("password"))
            AppLog(QStringLiteral("[INFO] setConnectionParams: Password was empty, initialized to ''"));
    }
    if (invalid.isEmpty())
        return;
    AppLog(QStringLiteral("[ERROR] setConnectionParams: Invalid parameters: ") +
           invalid.join(QStringLiteral(", ")));
    OperatorMessage::critical(QStringLiteral("错误"), QStringLiteral("以下门锁参数没有设置或者设置错误:\n") +
                                                          invalid.join(QLatin1Char('\n')));
}

bool adel_v71::Init()
{
    return true;
}

// Opens the library's session with the card's connection parameters; the card operations then
// look at m_initialized.
void adel_v71::prepare(const LockCard *card)
{
    if (m_initialized)
        return;
    if (!LoadDLL()) {
        AppLog(QStringLiteral("[ERROR] Init: Failed to load DLL."));
        QCoreApplication::processEvents();
        return;
    }
    if (!hasRequiredExports()) {
        FreeLibrary(hDll_);
        hDll_ = nullptr;
        return;
    }
    {
        // Parameters left out are shown, yet the session is tried with them all the same: what
        // ends the request, if anything does, comes later and is its reason.
        const FailureText::Aside aside;
        setConnectionParams(card);
    }

    AppLog(QStringLiteral("[DEBUG] Initializing lock system with parameters:"));
    AppLog(QStringLiteral("  Software Type: %1").arg(softwareType));
    AppLog(QStringLiteral("  Server: %1").arg(server));
    AppLog(QStringLiteral("  Username: %1").arg(userName));
    AppLog(QStringLiteral("  Port: %1").arg(port));
    AppLog(QStringLiteral("  Encoder: %1").arg(encoder));
    AppLog(QStringLiteral("  TM Encoder: %1").arg(tmEncoder));

    const std::optional<QByteArray> serverBytes = VendorText::toGbk(server);
    const std::optional<QByteArray> userBytes = VendorText::toGbk(userName);
    if (!serverBytes || !userBytes) {
        AppLog(QStringLiteral("[ERROR] Init: server or user name cannot be encoded."));
        setFailure(LockFailure::InvalidInput);
        return;
    }
    const int result = exported<InitFunction>(initExport)(softwareType, serverBytes->constData(),
                                                          userBytes->constData(), port, encoder, tmEncoder);
    if (!succeeded(result)) {
        const QString text =
            QStringLiteral("门锁初始化失败 (代码:%1) - %2").arg(result).arg(errorText(result));
        AppLog(QStringLiteral("[CRITICAL] ") + text);
        OperatorMessage::critical(QStringLiteral("错误"), text);
        return;
    }
    m_initialized = true;
    AppLog(QStringLiteral("[INFO] Init: Initialization successful."));
}

char *adel_v71::ReadCard(LockCard *card)
{
    if (!ready(card)) {
        AppLog(QStringLiteral("[ERROR] ReadCard: Failed to initialize."));
        return nullptr;
    }
    const auto readCard = required<ReadCardFunction>(readCardExport);
    if (!readCard) {
        AppLog(QStringLiteral("[CRITICAL] ReadCard: Failed to resolve ReadCard function."));
        return nullptr;
    }
    AppLog(QStringLiteral("[DEBUG] ReadCard: Reading card..."));
    char room[roomBufferSize] = {};
    char startTime[startTimeBufferSize] = {};
    int cardNo = 0;
    int cardStatus = 0;
    const int result =
        readCard(room, nullptr, startTime, nullptr, nullptr, nullptr, nullptr, &cardNo, &cardStatus);
    AppLog(QStringLiteral("[DEBUG] ReadCard: Read card result: ") + QString::number(result));
    if (!succeeded(result)) {
        AppLog(QStringLiteral("[ERROR] ReadCard: ") + errorText(result));
        return nullptr;
    }

    card->roomNo = VendorText::fromGbk(room, sizeof room);
    card->lockNo = card->roomNo;
    card->cardNo = QString::number(cardNo);
    card->extra.insert(QStringLiteral("stime"), VendorText::fromGbk(startTime, sizeof startTime));
    card->extra.insert(QStringLiteral("cardStatus"), QString::number(cardStatus));
    return _strdup(lockCardSummary(*card).toUtf8().constData());
}

bool adel_v71::WriteCard(LockCard *card)
{
    // A lock number of nothing would be padded to the room "000000".
    const std::optional<QByteArray> room = card && guestCardComplete(*card)
                                               ? roomText(card->lockNo, QStringLiteral("WriteCard"))
                                               : std::optional<QByteArray>();
    if (card && !room) {
        setFailure(LockFailure::InvalidInput);
        return false;
    }
    if (!ready(card))
        return false;
    const auto newKey = required<KeyFunction>(newKeyExport);
    const auto dupKey = required<KeyFunction>("DupKey");
    if (!newKey || !dupKey)
        return false;

    const QByteArray time = (libraryTime(card->checkin) + libraryTime(card->expire)).toLatin1();
    const char *gate = card->allowLockOut ? "99" : "00";
    int cardNo = 0;
    const auto key = card->replaceCard ? newKey : dupKey;
    const int result =
        key(room->constData(), gate, time.constData(), nullptr, nullptr, 1, &cardNo, nullptr, nullptr);
    if (succeeded(result))
        return true;
    AppLog(QStringLiteral("[ERROR] WriteCard: ") + errorText(result));
    return false;
}

bool adel_v71::ClearCard(LockCard *card)
{
    if (!ready(card)) {
        AppLog(QStringLiteral("[ERROR] ClearCard: ") + QStringLiteral("未初始化或参数错误"));
        return false;
    }
    const auto eraseCard = required<EraseCardFunction>("EraseCard");
    if (!eraseCard) {
        AppLog(QStringLiteral("[ERROR] ClearCard: Failed to resolve EraseCard function."));
        return false;
    }
    const int result = eraseCard(0, 0, 0);
    if (succeeded(result))
        return true;
    AppLog(QStringLiteral("[ERROR] ClearCard: ") + errorText(result));
    return false;
}

bool adel_v71::CancelCard(LockCard *card)
{
    const std::optional<QByteArray> room =
        card ? roomText(card->lockNo, QStringLiteral("CancelCard")) : std::optional<QByteArray>();
    if (card && !room) {
        setFailure(LockFailure::InvalidInput);
        return false;
    }
    if (!ready(card))
        return false;
    const auto lostCard = required<LostCardFunction>("LostCard");
    if (!lostCard)
        return false;
    // The library takes a 32-bit card number, as a Windows long is.
    bool isNumber = false;
    const long cardNo = card->cardNo.toLong(&isNumber, 10);
    if (!isNumber || cardNo < INT32_MIN || cardNo > INT32_MAX) {
        setFailure(LockFailure::InvalidInput);
        return false;
    }
    const int result = lostCard(room->constData(), static_cast<int>(cardNo));
    if (succeeded(result))
        return true;
    AppLog(QStringLiteral("[ERROR] CancelCard: ") + errorText(result));
    return false;
}
