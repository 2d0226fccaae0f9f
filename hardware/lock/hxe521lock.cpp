/*
 * Drives the HX E521 encoder, registered as "hx-e521" with HXLOCKSDK_E1.dll. Every operation
 * starts with Init, which loads and binds the seven exports once and then finds, opens and
 * connects the reader each time. Each step's result passes checkResult, which on failure sets the
 * page's failure, closes the port and tells the operator; a successful operation ends with
 * closeAfterSuccess instead. Reading builds a separate card and hands it out as JSON, while
 * writing reads the card back and puts what it holds into the request's card.
 */
#include "hxe521lock.h"

#include "applog.h"
#include "driverfactory.h"
#include "guestcardcheck.h"
#include "guestvalidity.h"
#include "operatormessage.h"
#include "vendorlibrary.h"
#include "vendortext.h"

#include <QDateTime>
#include <QtDebug>

#include <cstring>
#include <optional>

namespace {

// Bound in this order to the seven function pointers in loadDLL; a library lacking any of them is
// not taken.
constexpr ExportNames<7> hxExports{"HXSDK_GetReaderPort", "HXSDK_OpenPort",      "HXSDK_ConnectReader",
                                   "HXSDK_ClosePort",     "HXSDK_ReadGuestCard", "HXSDK_WriteGuestCard",
                                   "HXSDK_ClearGuestCard"};
const DriverLibrary driverLibrary{"/lock/hx-e521", "/HXLOCKSDK_E1.dll", exportList(hxExports)};
// Registers HXE521Lock under "hx-e521" together with its library description.
const LockDriverRegistrar<HXE521Lock> registrar("hx-e521", driverLibrary);

constexpr int lockNoBufferSize = 13; // twelve characters and the terminating zero
// Ten card-number bytes and the zero, so the ten-byte cardNoWhenNone fills it exactly.
constexpr int cardNoBufferSize = 11;
constexpr int readStartBufferSize = 9;
constexpr int readBackStartBufferSize = 20;
// ReadCard and the read-back in WriteCard call the same export, told apart by these modes.
constexpr int modeReadCard = 1;
constexpr int modeReadBack = 0;
// Written when the request carries no card number.
const QByteArray cardNoWhenNone = QByteArrayLiteral("9999999999");

// The operator's text for a library code; a code without a case, such as 36, gets the generic
// unknown-error text.
QString resultText(int result)
{
    switch (result) {
    case 20:
        return QStringLiteral("没有找到读卡机");
    case 21:
        return QStringLiteral("读卡机型号不对");
    case 22:
        return QStringLiteral("没有找到可用的卡片");
    case 23:
        return QStringLiteral("比对卡片密码错误");
    case 24:
        return QStringLiteral("读卡失败");
    case 25:
        return QStringLiteral("写卡失败");
    case 26:
        return QStringLiteral("卡机错误");
    case 29:
        return QStringLiteral("卡片数据错误");
    case 30:
        return QStringLiteral("这张卡不是客人开门卡");
    case 31:
        return QStringLiteral("这张卡是新的用户卡");
    case 32:
        return QStringLiteral("这张卡是已退房的卡");
    case 33:
        return QStringLiteral("这张卡是已注销的卡");
    case 34:
        return QStringLiteral("房号编码格式有错误");
    case 35:
        return QStringLiteral("传入的时间格式错误");
    case 36:
        return QStringLiteral("内存空间错误");
    case 37:
        return QStringLiteral("不是客人卡");
    case 38:
        return QStringLiteral("时间单位错误");
    case 39:
        return QStringLiteral("时间长度错误");
    case 40:
        return QStringLiteral("此卡是授权卡");
    case 41:
        return QStringLiteral("登录卡机失败");
    default:
        return QStringLiteral("未知错误");
    }
}

// What the library's codes mean for the page; the texts above are the operator's.
const VendorLibrary::ResultCode failures[] = {
    {20, LockFailure::EncoderNotFound}, // no encoder found
    {21, LockFailure::EncoderNotFound}, // wrong encoder model
    {22, LockFailure::NoCard},          // no card
    {23, LockFailure::WrongCard},       // the card's password does not match
    {24, LockFailure::Refused},         // the card could not be read
    {25, LockFailure::Refused},         // the card could not be written
    {26, LockFailure::EncoderNotFound}, // encoder error
    {29, LockFailure::InvalidInput},    // card data
    {30, LockFailure::WrongCard},       // not a guest card
    {31, LockFailure::WrongCard},       // a new user card
    {32, LockFailure::WrongCard},       // a checked-out card
    {33, LockFailure::WrongCard},       // a cancelled card
    {34, LockFailure::InvalidInput},    // room code
    {35, LockFailure::InvalidInput},    // time
    {37, LockFailure::WrongCard},       // not a guest card
    {38, LockFailure::InvalidInput},    // time unit
    {39, LockFailure::InvalidInput},    // time length
    {40, LockFailure::WrongCard},       // an authorisation card
    {41, LockFailure::Refused},         // the encoder refused the login
};

// At most maxBytes of the text, zero-filled behind, in a buffer one byte larger.
QByteArray fixedBuffer(const QByteArray &text, int maxBytes)
{
    // Zero-filled first, so the last byte stays the terminator: cardNoWhenNone with maxBytes 10
    // gives ten nines and one zero.
    QByteArray buffer(maxBytes + 1, '\0');
    // Cut by bytes; gbkLockNo has already limited the lock number to whole characters within the
    // same twelve bytes.
    const QByteArray kept = text.left(maxBytes);
    std::memcpy(buffer.data(), kept.constData(), static_cast<size_t>(kept.size()));
    return buffer;
}

// The card's start hour, "YYMMDDHH" of this century in local time.
QDateTime cardStart(const QString &text)
{
    // No checks: "24031514" gives 14:00 on 15 March 2024, local time, and a text that is no date
    // gives an invalid QDateTime.
    return QDateTime(QDate(2000 + text.mid(0, 2).toInt(), text.mid(2, 2).toInt(), text.mid(4, 2).toInt()),
                     QTime(text.mid(6, 2).toInt(), 0));
}

// The read-back start as seconds since the epoch, -1 when it is not a time.
qint32 startTextToTime(const QString &text)
{
    // Any length other than eight answers -1.
    if (text.size() != 8) {
        qWarning() << "Invalid input format: expected YYMMDDHH, got" << text;
        return -1;
    }
    // Each two-digit field must parse as a number; a field that does not answers -1 with a warning
    // naming it.
    bool ok = false;
    const int year = text.mid(0, 2).toInt(&ok) + 2000;
    if (!ok) {
        qWarning() << "Failed to parse year from" << text;
        return -1;
    }
    const int month = text.mid(2, 2).toInt(&ok);
    if (!ok) {
        qWarning() << "Failed to parse month from" << text;
        return -1;
    }
    const int day = text.mid(4, 2).toInt(&ok);
    if (!ok) {
        qWarning() << "Failed to parse day from" << text;
        return -1;
    }
    const int hour = text.mid(6, 2).toInt(&ok);
    if (!ok) {
        qWarning() << "Failed to parse hour from" << text;
        return -1;
    }
    // Fields that parse but make no date, such as month 13 in "24133114", end here with -1.
    const QDateTime start(QDate(year, month, day), QTime(hour, 0));
    if (!start.isValid()) {
        qWarning() << "Invalid date or time:" << start;
        return -1;
    }
    return static_cast<qint32>(start.toSecsSinceEpoch());
}

// The end of a card's validity; empty for a unit the card's time cannot be added up from.
std::optional<qint32> cardExpire(qint32 checkin, int unit, int length)
{
    // The product is formed in 64 bits before narrowing: Days with length 3 adds 259200 seconds.
    // Months have no fixed length in seconds, so a month card, like any unit other than 0 and 1,
    // has no computed end.
    if (unit == GuestValidity::Hours)
        return static_cast<qint32>(checkin + qint64(length) * 3600);
    if (unit == GuestValidity::Days)
        return static_cast<qint32>(checkin + qint64(length) * 86400);
    return std::nullopt;
}

// Full local date and time, only for the failure log.
QString recordTime(qint32 secondsSinceEpoch)
{
    return QDateTime::fromSecsSinceEpoch(secondsSinceEpoch).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace

// The plugin directory is fixed at construction; loadDLL joins the library's file name onto it.
HXE521Lock::HXE521Lock() : pluginDir(driverLibrary.pluginDir()) {}

HXE521Lock::~HXE521Lock()
{
    if (hDll_) {
        // Only the library is released here; each operation closes the port itself, on success or
        // failure.
        FreeLibrary(hDll_);
        hDll_ = nullptr;
    }
}

bool HXE521Lock::loadDLL()
{
    // A loaded library stays for the object's lifetime, so later calls to Init repeat only the
    // reader steps.
    if (hDll_)
        return true;

    // loadOrTell sets the failure for a library that does not load, and it is passed on unchanged.
    LockFailure failure = LockFailure::Unknown;
    hDll_ = VendorLibrary::loadOrTell(pluginDir + QLatin1String(driverLibrary.file), failure);
    if (!hDll_) {
        setFailure(failure);
        return false;
    }
    const bool complete = !bindExports(hDll_, hxExports, getReaderPort, openPort, connectReader, closePort,
                                       readGuestCard, writeGuestCard, clearGuestCardFn);
    if (!complete) {
        AppLog(QStringLiteral("[INFO] loadDLL: Failed to load DLL functions."));
        setFailure(LockFailure::LibraryIncompatible);
        // Released at once (an incomplete binding leaves nothing bound): the next operation loads
        // it again and is refused again, rather than taking an incomplete library for a usable one.
        FreeLibrary(hDll_);
        hDll_ = nullptr;
        return false;
    }
    AppLog(QStringLiteral("[INFO] loadDLL: Load DLL functions seccessful."));
    return true;
}

// Any failure closes the port before the operator is told.
bool HXE521Lock::checkResult(int result, const QString &name)
{
    // 0 is the library's success; any other code is a failure.
    if (result == 0)
        return true;
    setFailure(VendorLibrary::failureOf(failures, result));
    const QString text = resultText(result);
    closePort();
    OperatorMessage::information(QStringLiteral("提示"), text);
    AppLog(QStringLiteral("[ERROR] ERROR: ") + name + QStringLiteral("failed. Error code:") +
           QString::number(result) + QStringLiteral(", Error message:") + text);
    return false;
}

void HXE521Lock::closeAfterSuccess()
{
    // A nonzero close result is only logged; the operation still counts as done.
    if (closePort() != 0)
        AppLog(QStringLiteral("[INFO] ClosePort: ClosePort function not loaded."));
}

// Nothing is skipped on a later call: the reader's port is looked up, opened and connected for
// every operation.
bool HXE521Lock::Init()
{
    if (!loadDLL()) {
        AppLog(QStringLiteral("[INFO] Init: Failed to load DLL."));
        return false;
    }
    // Short-circuit order: GetReaderPort fills readerPort, which OpenPort needs, and ConnectReader
    // runs only on an opened port; the first failure stops the chain.
    if (!checkResult(getReaderPort(&readerPort, 0), QStringLiteral("GetReaderPort")) ||
        !checkResult(openPort(readerPort), QStringLiteral("OpenPort")) ||
        !checkResult(connectReader(), QStringLiteral("ConnectReader")))
        return false;
    connected = true;
    return true;
}

// The card as it is: the request's record plays no part.
char *HXE521Lock::ReadCard(LockCard *)
{
    if (!Init())
        return nullptr;

    // Zeroed buffers keep each text terminated when the library writes fewer bytes than the buffer
    // holds.
    LockCard fresh;
    char lockNo[lockNoBufferSize] = {};
    char startTime[readStartBufferSize] = {};
    char cardNo[cardNoBufferSize] = {};
    int unit = 0;
    int length = 0;
    int replace = 0;
    const int result = readGuestCard(lockNo, startTime, &unit, &length, &replace, cardNo, modeReadCard);
    if (!checkResult(result, QStringLiteral("ReadGuestCard"))) {
        AppLog(QStringLiteral("[INFO] ReadCard: ReadGuestCard function not loaded."));
        return nullptr;
    }

    const QString start = VendorText::fromLatin1(startTime, sizeof startTime);
    fresh.lockNo = VendorText::fromGbk(lockNo, sizeof lockNo);
    fresh.cardNo = VendorText::fromLatin1(cardNo, sizeof cardNo);
    // Check-in comes from the start hour; the end is check-in plus the stored hours or days, and 0
    // for a month card.
    fresh.checkin = toEpochSeconds(cardStart(start));
    fresh.expire = cardExpire(fresh.checkin, unit, length).value_or(0);
    // Only the value 1 counts as a replacement card.
    fresh.replaceCard = replace == 1;

    const QString json = lockCardSummary(fresh);
    AppLog(QStringLiteral("[INFO] StartTime: ") + start);
    AppLog(QStringLiteral("[INFO] CardInfo: ") + json);
    closeAfterSuccess();
    // _strdup allocates with malloc, so the caller owns the text and frees it with free; nullptr
    // means failure, with the failure already set.
    return _strdup(json.toUtf8().constData());
}

bool HXE521Lock::WriteCard(LockCard *card)
{
    if (!card) {
        setFailure(LockFailure::InvalidInput);
        return false;
    }
    // Checked before Init, so incomplete input never opens the port; the lock number may take at
    // most twelve GBK bytes.
    const std::optional<QByteArray> lockNoText =
        guestCardComplete(*card) ? gbkLockNo(card->lockNo, lockNoBufferSize - 1) : std::nullopt;
    if (!lockNoText) {
        setFailure(LockFailure::InvalidInput);
        return false;
    }
    if (!Init())
        return false;

    // An unparsable time gives unit Hours and length -1, which goes to the library as it is.
    const GuestValidity validity = guestValidity(card->checkin, card->expire);
    const QByteArray lockNo = fixedBuffer(*lockNoText, lockNoBufferSize - 1);
    // An empty card number is written as cardNoWhenNone, any other as its UTF-8 bytes cut at ten.
    const QByteArray cardNo =
        fixedBuffer(card->cardNo.isEmpty() ? cardNoWhenNone : card->cardNo.toUtf8(), cardNoBufferSize - 1);
    // Digits only, so the encoder's code page always carries them.
    const QByteArray startTime = VendorText::toGbk(encoderHourText(card->checkin)).value_or(QByteArray());
    // The start is the check-in hour: 14:37 on 15 March 2024 goes as "24031514", minutes dropped;
    // the final 1 and -1 are passed as they stand.
    const int written = writeGuestCard(lockNo.constData(), startTime.constData(), validity.unit,
                                       validity.length, card->replaceCard ? 1 : 0, cardNo.constData(), 1, -1);
    if (!checkResult(written, QStringLiteral("WriteGuestCard"))) {
        AppLog(QStringLiteral("[ERROR] WriteCard: WriteGuestCard function not loaded."));
        AppLog(QStringLiteral("[ERROR] CardInfo: ") +
               QStringLiteral("CardInfo: lockNo=%1, cardNo=%2, checkin=%3, expire=%4, replaceCard=%5")
                   .arg(card->lockNo, card->cardNo, recordTime(card->checkin), recordTime(card->expire),
                        card->replaceCard ? QStringLiteral("true") : QStringLiteral("false")));
        return false;
    }

    // What the card really holds goes back to the page.
    char readLockNo[lockNoBufferSize] = {};
    // Wider than ReadCard's start buffer, yet startTextToTime still needs exactly eight characters
    // from it.
    char readStart[readBackStartBufferSize] = {};
    char readCardNo[cardNoBufferSize] = {};
    int unit = 0;
    int length = 0;
    int replace = 0;
    const int readBack =
        readGuestCard(readLockNo, readStart, &unit, &length, &replace, readCardNo, modeReadBack);
    if (!checkResult(readBack, QStringLiteral("ReadGuestCard"))) {
        AppLog(QStringLiteral("[INFO] WriteCard: ReadGuestCard function failed."));
        return false;
    }
    card->lockNo = VendorText::fromGbk(readLockNo, sizeof readLockNo);
    card->cardNo = VendorText::fromLatin1(readCardNo, sizeof readCardNo);
    // A start that does not read back as eight digits leaves check-in at -1.
    card->checkin = startTextToTime(VendorText::fromLatin1(readStart, sizeof readStart));
    card->replaceCard = replace == 1;
    // A month card keeps the request's expiry, since cardExpire has none for it.
    if (const std::optional<qint32> expire = cardExpire(card->checkin, unit, length))
        card->expire = *expire;

    closeAfterSuccess();
    return true;
}

// The request's card plays no part; clearing only needs the encoder.
bool HXE521Lock::ClearCard(LockCard *)
{
    return clearGuestCard(QStringLiteral("ClearCard"), QStringLiteral("ClearGuestCard"));
}

bool HXE521Lock::CancelCard(LockCard *)
{
    return clearGuestCard(QStringLiteral("CancelCard"), QStringLiteral("CancelCard"));
}

// Clearing and cancelling blank the card alike; only the names in the messages differ.
bool HXE521Lock::clearGuestCard(const QString &operation, const QString &checkName)
{
    if (!Init())
        return false;
    // A failure is reported under checkName, so a failed cancel shows as CancelCard and a failed
    // clear as ClearGuestCard.
    if (!checkResult(clearGuestCardFn(1), checkName)) {
        AppLog(QStringLiteral("[INFO] ") + operation + QStringLiteral(": ") + checkName +
               QStringLiteral(" function not loaded."));
        return false;
    }
    closeAfterSuccess();
    return true;
}
