/*
 * Drives the LingBao encoder through LCRFRW_SDK.dll, registered as "lingbao-v4.2d". Init loads and
 * binds the library once and opens the serial port once at 9600 baud, after which it answers true
 * at once. Every card operation then makes one library call judged by checkError, and a scope
 * guard closes the port on every return after a successful Init. Reading fills the request's card
 * with lock and card numbers and hands back JSON; writing sends lock number, start hour and
 * validity; clearing and cancelling both write an empty card.
 */
#include "lingbaov42d.h"

#include "applog.h"
#include "driverfactory.h"
#include "freedll.h"
#include "guestcardcheck.h"
#include "guestvalidity.h"
#include "operatormessage.h"
#include "vendorlibrary.h"
#include "vendortext.h"

#include <QDebug>
#include <QScopeGuard>

#include <cstring>
#include <exception>

namespace {

// Bound in this order to the five function pointers; a library missing any of them is refused.
constexpr ExportNames<5> lingBaoExports{"mif_selecom", "tem_readdoorcard_sdk", "tem_readdatetime13_sdk",
                                        "tem_writedoorcard13_sdk", "mif_closecom"};
const DriverLibrary driverLibrary{"/lock/lingbao-v4.2d", "/LCRFRW_SDK.dll", exportList(lingBaoExports)};
const LockDriverRegistrar<LingBaoV42d> registrar("lingbao-v4.2d", driverLibrary);

// Passed with port to mif_selecom when Init opens the encoder.
constexpr int baudRate = 9600;
constexpr int lockNoBufferSize = 11; // ten characters and the terminating zero
constexpr int cardNoBufferSize = 11;
// Passed unchanged to every write, guest card or empty card.
constexpr int fixedWriteArgument = 12;

// Operator text with what to do for each code; codes 3 and 256 have texts here but no entry in
// failures.
QString errorText(int code)
{
    switch (code) {
    case 1:
        return QStringLiteral("通讯错误:检查制房卡设备是否连接电脑");
    case 2:
        return QStringLiteral("访问超时:检查硬件及接口函数版本号");
    case 3:
        return QStringLiteral("数据区域错:检查硬件及接口函数版本号");
    case 4:
        return QStringLiteral(
            "数据错误:重新将卡片插好或再在门锁系统中重新写一次客人卡,或输入正确的系统标识号");
    case 5:
        return QStringLiteral("通讯错误:通讯口不正确,检查通讯串口号或通讯线");
    case 16:
        return QStringLiteral("无卡:重新放置感应卡至读写器上");
    case 17:
        return QStringLiteral("卡片没有放好:重新放置卡片至读写器上");
    case 18:
        return QStringLiteral("密码错误:检查硬件及接口函数版本号");
    case 19:
        return QStringLiteral("坏卡:换一张新的感应卡重试");
    case 20:
        return QStringLiteral("功能错误:检查硬件及接口函数版本号");
    case 129:
        return QStringLiteral("读写器型号错误:向门锁供应商索取接口专用读写器或选择正确的串口号");
    case 130:
        return QStringLiteral("门锁编号错误:重新获取或检查输入的门锁编号值");
    case 131:
        return QStringLiteral("系统编号错误:检查输入的系统编号值");
    case 132:
        return QStringLiteral("授权卡错误:换开门卡");
    case 133:
        return QStringLiteral("系统编号错误:换卡或改写系统编号");
    case 256:
        return QStringLiteral("系统错误:检查硬件及接口函数版本号");
    default:
        return QStringLiteral("未知错误:请联系PMS厂商");
    }
}

// What the library's codes mean for the page; the texts above tell the operator what to do.
const VendorLibrary::ResultCode failures[] = {
    {1, LockFailure::EncoderNotFound},   // communication error: encoder not connected
    {2, LockFailure::EncoderNotFound},   // timed out
    {4, LockFailure::WrongCard},         // the card's data is not a guest card of this system
    {5, LockFailure::EncoderNotFound},   // wrong port
    {16, LockFailure::NoCard},           // no card
    {17, LockFailure::NoCard},           // card not laid on properly
    {18, LockFailure::WrongCard},        // the card's password does not match
    {19, LockFailure::WrongCard},        // bad card
    {20, LockFailure::NotSupported},     // function error
    {129, LockFailure::EncoderNotFound}, // not the interface's encoder model
    {130, LockFailure::InvalidInput},    // lock number
    {131, LockFailure::InvalidInput},    // system number
    {132, LockFailure::WrongCard},       // an authorisation card
    {133, LockFailure::WrongCard},       // a card of another system number
};

} // namespace

// The plugin directory is fixed at construction; loadDLL joins the library file name onto it.
LingBaoV42d::LingBaoV42d() : pluginDir(driverLibrary.pluginDir())
{
    AppLog(QStringLiteral("[INFO] LingBaoV42d: Constructor called."));
}

LingBaoV42d::~LingBaoV42d()
{
    AppLog(QStringLiteral("[INFO] LingBaoV42d: Destructor called."));
    // Only the library is freed here; the operations close the port through their scope guards.
    FreeDLL(hDll_);
}

bool LingBaoV42d::loadDLL()
{
    AppLog(QStringLiteral("[INFO] loadDLL: Loading DLL."));
    // A loaded library is kept, so the file is looked for only on the first load.
    if (hDll_) {
        AppLog(QStringLiteral("[INFO] loadDLL: DLL already loaded."));
        return true;
    }

    const QString libraryPath = pluginDir + QLatin1String(driverLibrary.file);
    // A missing file is reported as LibraryMissing before any load is tried.
    if (!VendorLibrary::checkPresent(libraryPath)) {
        setFailure(LockFailure::LibraryMissing);
        return false;
    }
    LockFailure failure = LockFailure::Unknown;
    // loadOrTell supplies the failure for a file that exists but does not load.
    hDll_ = VendorLibrary::loadOrTell(libraryPath, failure);
    if (!hDll_) {
        setFailure(failure);
        AppLog(QStringLiteral("[ERROR] loadDLL: Failed to load DLL: ") +
               VendorLibrary::windowsPath(libraryPath));
        return false;
    }

    // The date-time export is never called, but a build without it is not one this driver knows.
    const bool complete = !bindExports(hDll_, lingBaoExports, mifSelecom, temReadDoorCard, temReadDateTime,
                                       temWriteDoorCard, mifCloseCom);
    if (!complete) {
        AppLog(QStringLiteral("[ERROR] loadDLL: Failed to resolve DLL functions."));
        setFailure(LockFailure::LibraryIncompatible);
        // Released at once, so that a later operation is refused again instead of calling into
        // a library it took for complete.
        FreeDLL(hDll_);
        return false;
    }
    AppLog(QStringLiteral("[INFO] loadDLL: DLL loaded successfully."));
    return true;
}

bool LingBaoV42d::checkError(int code, const QString &name)
{
    // Success is logged as well, so the log shows each step reached.
    if (code == 0) {
        AppLog(QStringLiteral("[INFO] checkError: ") + name + QStringLiteral(" succeeded."));
        return true;
    }
    // No port is closed here: each card operation returns after a failure and its scope guard
    // closes the port.
    setFailure(VendorLibrary::failureOf(failures, code));
    const QString message = name + QStringLiteral(" failed: ") + errorText(code);
    AppLog(QStringLiteral("[ERROR] checkError: ") + message);
    // The operator sees the step's name with the text; the same message goes to the log and the
    // debug output.
    OperatorMessage::information(QStringLiteral("提示"), message);
    qDebug().noquote() << message;
    return false;
}

bool LingBaoV42d::Init()
{
    // Once set, connected is never cleared, so mif_selecom runs only for the first operation of
    // this object.
    if (connected) {
        AppLog(QStringLiteral("[INFO] Init: Reader already connected."));
        return true;
    }
    if (!loadDLL()) {
        AppLog(QStringLiteral("[ERROR] Init: Failed to load DLL."));
        return false;
    }
    if (!checkError(mifSelecom(port, baudRate), QStringLiteral("MifSelecom"))) {
        AppLog(QStringLiteral("[ERROR] Init: Failed to open com port."));
        return false;
    }
    connected = true;
    AppLog(QStringLiteral("[INFO] Init: Initialization successful."));
    return true;
}

// The port counts as connected afterwards too: the library reopens it on the next call.
void LingBaoV42d::CloseCom()
{
    if (!mifCloseCom) {
        AppLog(QStringLiteral("[ERROR] CloseCom: Function pointer is null."));
        return;
    }
    // Its result is ignored; closing never fails an operation.
    mifCloseCom();
}

char *LingBaoV42d::ReadCard(LockCard *card)
{
    AppLog(QStringLiteral("[INFO] ReadCard: Reading card."));
    // A null card sets InvalidInput here; an Init failure has already set its own.
    if (!card)
        setFailure(LockFailure::InvalidInput);
    if (!card || !Init()) {
        AppLog(QStringLiteral("[ERROR] ReadCard: Initialization failed"));
        return nullptr;
    }
    // The port is the process's, not the library's: left open, it stays busy until the program ends.
    const auto closePort = qScopeGuard([this] { CloseCom(); });

    char lockNo[lockNoBufferSize] = {};
    char cardNo[cardNoBufferSize] = {};
    int result = 0;
    AppLog(QStringLiteral("[DEBUG] Calling pTemReadDoorCard..."));
    // Exceptions thrown through the library call are caught and reported as Unknown; the guard
    // still closes the port.
    try {
        result = temReadDoorCard(lockNo, cardNo, 0);
    } catch (const std::exception &exception) {
        AppLog(QStringLiteral("[CRITICAL] Exception in pTemReadDoorCard: %1")
                   .arg(QString::fromLocal8Bit(exception.what())));
        setFailure(LockFailure::Unknown);
        return nullptr;
    } catch (...) {
        AppLog(QStringLiteral("[CRITICAL] Unknown exception in pTemReadDoorCard"));
        setFailure(LockFailure::Unknown);
        return nullptr;
    }
    if (!checkError(result, QStringLiteral("TemReadDoorCard"))) {
        AppLog(QStringLiteral("[ERROR] ReadCard failed with code: ") + QString::number(result));
        return nullptr;
    }
    // A successful call that leaves either number empty counts as a card without guest data, so
    // nothing is returned.
    if (lockNo[0] == '\0' || cardNo[0] == '\0') {
        AppLog(QStringLiteral("[ERROR] Empty card data received"));
        setFailure(LockFailure::WrongCard);
        return nullptr;
    }

    // Only the two numbers are replaced; the request's other members go into the JSON as they
    // came.
    card->lockNo = VendorText::fromGbk(lockNo, sizeof lockNo);
    card->cardNo = VendorText::fromLatin1(cardNo, sizeof cardNo);
    const QByteArray json = lockCardSummary(*card).toUtf8();
    // _strdup allocates with malloc: the caller owns the text and frees it with free.
    return _strdup(json.constData());
}

bool LingBaoV42d::WriteCard(LockCard *card)
{
    AppLog(QStringLiteral("[INFO] WriteCard: Writing card."));
    // An empty lock number is the library's erase: a guest card is never written without one.
    const std::optional<QByteArray> lockNoBytes =
        card && guestCardComplete(*card) ? gbkLockNo(card->lockNo, lockNoBufferSize - 1) : std::nullopt;
    if (card && !lockNoBytes) {
        setFailure(LockFailure::InvalidInput);
        return false;
    }
    if (!card)
        setFailure(LockFailure::InvalidInput);
    if (!card || !Init()) {
        AppLog(QStringLiteral("[ERROR] WriteCard: Invalid lockCard or initialization failed."));
        return false;
    }
    const auto closePort = qScopeGuard([this] { CloseCom(); });

    char lockNo[lockNoBufferSize] = {};
    // At most ten bytes go into the eleven zeroed ones, so the terminator stays.
    std::memcpy(lockNo, lockNoBytes->constData(), static_cast<size_t>(lockNoBytes->size()));

    // Whole hours between the encoded hours decide the unit: check-in 14:37 on 15 March 2024 and
    // expiry 12:00 on 18 March give 70 hours, from 63 counted in days, rounded up to Days 3. An
    // unparsable time is only logged, and the write still goes out with unit Hours and length -1.
    const GuestValidity validity = guestValidity(card->checkin, card->expire);
    if (validity.valid) {
        AppLog(QStringLiteral("[INFO] calculateHourDifference: Calculated hour difference: ") +
               QString::number(validity.hours));
    } else {
        AppLog(QStringLiteral("[ERROR] calculateHourDifference: Invalid date format."));
    }

    // Digits only, so the encoder's code page always carries them.
    const QByteArray startTime = VendorText::toGbk(encoderHourText(card->checkin)).value_or(QByteArray());
    const int result =
        temWriteDoorCard(lockNo, startTime.constData(), 0, validity.unit, validity.length,
                         card->replaceCard ? 1 : 0, fixedWriteArgument, card->allowLockOut ? 1 : 0, 0);
    if (!checkError(result, QStringLiteral("TemWriteDoorCard"))) {
        AppLog(QStringLiteral("[ERROR] WriteCard: Failed to write card."));
        return false;
    }
    AppLog(QStringLiteral("[INFO] WriteCard: Card written successfully."));
    return true;
}

// An empty card: no lock number, a zero start and one hour.
bool LingBaoV42d::ClearCard(LockCard *)
{
    AppLog(QStringLiteral("[INFO] ClearCard: Clearing card."));
    // The request's card is not read, so no card check comes before Init.
    if (!Init()) {
        AppLog(QStringLiteral("[ERROR] ClearCard: Invalid lockCard or initialization failed."));
        return false;
    }
    const auto closePort = qScopeGuard([this] { CloseCom(); });
    const char emptyLockNo[lockNoBufferSize] = {};
    // Same export and fixed argument as WriteCard, with replacement and lock-out both off.
    const int result =
        temWriteDoorCard(emptyLockNo, "00000000", 0, GuestValidity::Hours, 1, 0, fixedWriteArgument, 0, 0);
    if (!checkError(result, QStringLiteral("TemWriteDoorCard"))) {
        AppLog(QStringLiteral("[ERROR] ClearCard: Failed to clear card."));
        return false;
    }
    return true;
}

bool LingBaoV42d::CancelCard(LockCard *card)
{
    AppLog(QStringLiteral("[INFO] CancelCard: Canceling card."));
    // The same empty write as clearing, so after this line a cancel logs its steps under
    // ClearCard.
    return ClearCard(card);
}
