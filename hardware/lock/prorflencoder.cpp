/*
 * Carries out the card operations of the proRFL.dll encoders once a model has loaded and bound the
 * library. Each public operation checks its input, then calls Init, which loads the library
 * through the model's LoadDLL and opens the encoder with initializeUSB. It then makes its library
 * call and closes the encoder with CloseUSB, both on success and on every failure after Init.
 * Library codes are classified through proRflFailure, and clearing and cancelling share eraseCard.
 */
#include "prorflencoder.h"

#include "applog.h"
#include "guestcardcheck.h"
#include "operatormessage.h"

#include <QDateTime>

#include <exception>

namespace {

// The library takes times as local "yyMMddHHmm" texts.
QByteArray libraryTime(qint32 secondsSinceEpoch)
{
    // Seconds are dropped, so a time of 14:30:59 is sent as the minute 14:30. The ten digits are
    // plain ASCII, so toLatin1 loses nothing.
    return QDateTime::fromSecsSinceEpoch(secondsSinceEpoch).toString(QStringLiteral("yyMMddHHmm")).toLatin1();
}

} // namespace

// The library stays loaded in the process: the next request's load gets the mapped module back.
ProRflEncoder::~ProRflEncoder()
{
    if (m_initialized)
        AppLog(QStringLiteral("[DEBUG] Destructor called: m_initialized is true."));
}

// The base class accepts every lock number; a model with its own numbering overrides this.
bool ProRflEncoder::acceptsLockNo(const QString &)
{
    return true;
}

bool ProRflEncoder::Init()
{
    // The flag is set only after initializeUSB answered 0, so a failed open is tried again on the
    // next call.
    if (m_initialized) {
        AppLog(QStringLiteral("[INFO] Init: Already initialized."));
        return true;
    }
    if (!LoadDLL()) {
        AppLog(QStringLiteral("[ERROR] Init: Failed to load DLL."));
        return false;
    }
    // An exception thrown out of the library call ends here as LockFailure::Unknown instead of
    // leaving the driver.
    try {
        const int result = api.initializeUSB(1);
        if (result != 0) {
            AppLog(QStringLiteral("[ERROR] Init: Failed to initialize USB. Error code: %1").arg(result));
            // Without this box the clerk only learns that the card was not written.
            OperatorMessage::critical(QStringLiteral("错误"),
                                      QStringLiteral("发卡器打开失败（initializeUSB 错误代码：%1），"
                                                     "请检查发卡器的 USB 线和电源后重试。")
                                          .arg(result));
            setFailure(proRflFailure(result));
            return false;
        }
    } catch (const std::exception &exception) {
        AppLog(QStringLiteral("[ERROR] Init: Exception occurred: %1")
                   .arg(QString::fromLocal8Bit(exception.what())));
        setFailure(LockFailure::Unknown);
        return false;
    } catch (...) {
        AppLog(QStringLiteral("[ERROR] Init: Unknown exception occurred."));
        setFailure(LockFailure::Unknown);
        return false;
    }
    AppLog(QStringLiteral("[INFO] Init: Initialization successful."));
    m_initialized = true;
    return true;
}

void ProRflEncoder::CloseUSB()
{
    if (!api.CloseUSB) {
        AppLog(QStringLiteral("[ERROR] CloseUSB: Function pointer is null."));
        return;
    }
    api.CloseUSB(1);
    AppLog(QStringLiteral("[INFO] CloseUSB: USB closed."));
}

char *ProRflEncoder::ReadCard(LockCard *card)
{
    if (!card) {
        AppLog(QStringLiteral("[ERROR] ReadCard: Invalid lockCard pointer."));
        setFailure(LockFailure::InvalidInput);
        return nullptr;
    }
    if (!Init()) {
        AppLog(QStringLiteral("[ERROR] ReadCard: Initialization failed."));
        return nullptr;
    }

    // Zeroed, so whatever the library leaves unwritten reads as NUL.
    char cardData[ProRflApi::CardDataSize] = {};
    int result = api.ReadCard(1, cardData);
    if (result != 0) {
        AppLog(QStringLiteral("[ERROR] ReadCard: Failed to read card. Error code: ") +
               QString::number(result));
        setFailure(proRflFailure(result));
        CloseUSB();
        return nullptr;
    }
    // A guest card shows the digits 0 and 1 at positions 4 and 5 of its data.
    if (cardData[4] != '0' || cardData[5] != '1') {
        AppLog(QStringLiteral("[ERROR] ReadCard: Invalid card data."));
        setFailure(LockFailure::WrongCard);
        CloseUSB();
        return nullptr;
    }
    // The hotel id is parsed only after the card has been read and checked, so a bad id still
    // costs a read. Every exit from here on closes the encoder.
    int hotel = 0;
    if (!parseHotelId(card->hotelId, &hotel)) {
        AppLog(QStringLiteral("[ERROR] ReadCard: Invalid hotelId."));
        setFailure(LockFailure::InvalidInput);
        CloseUSB();
        return nullptr;
    }
    char lockNo[ProRflApi::LockNoOutSize] = {};
    result = api.GetGuestLockNoByCardDataStr(hotel, cardData, lockNo);
    if (result != 0) {
        AppLog(QStringLiteral("[ERROR] ReadCard: Failed to get lock number. Error code: ") +
               QString::number(result));
        setFailure(proRflFailure(result));
        CloseUSB();
        return nullptr;
    }
    // The library may fill the whole buffer; the text ends at the buffer's end at the latest.
    card->lockNo = QString::fromUtf8(lockNo, static_cast<int>(qstrnlen(lockNo, sizeof lockNo)));

    // The summary is built from the card the caller passed, with the lock number just read filled
    // in. The returned copy comes from _strdup, so the caller releases it with free.
    const QByteArray json = lockCardSummary(*card).toUtf8();
    api.Buzzer(1, 50);
    CloseUSB();
    return _strdup(json.constData());
}

bool ProRflEncoder::WriteCard(LockCard *card)
{
    if (!card) {
        AppLog(QStringLiteral("[ERROR] WriteCard: Invalid lockCard pointer."));
        setFailure(LockFailure::InvalidInput);
        return false;
    }
    // Input is checked before Init, so a bad card never opens the encoder. The && short-circuits,
    // so a model's acceptsLockNo message appears only for an otherwise complete card, and
    // proRflLockNo can still refuse the number.
    const std::optional<ProRflLockNo> lockNo =
        guestCardComplete(*card) && acceptsLockNo(card->lockNo) ? proRflLockNo(card->lockNo) : std::nullopt;
    if (!lockNo) {
        setFailure(LockFailure::InvalidInput);
        return false;
    }
    if (!Init()) {
        AppLog(QStringLiteral("[ERROR] WriteCard: Initialization failed."));
        return false;
    }
    int hotel = 0;
    if (!parseHotelId(card->hotelId, &hotel)) {
        AppLog(QStringLiteral("[ERROR] WriteCard: Invalid hotelId."));
        setFailure(LockFailure::InvalidInput);
        CloseUSB();
        return false;
    }

    const QByteArray beginTime = libraryTime(card->checkin);
    const QByteArray endTime = libraryTime(card->expire);
    char output[ProRflApi::OutputSize] = {};
    // The library receives the character code of '1' or '0', not the numbers 1 and 0.
    const int replaceFlag = card->replaceCard ? '1' : '0';

    // The begin and end texts come from checkin and expire, and lockNo->bytes is the number in the
    // form proRflLockNo made of it.
    const int result = api.GuestCard(1, hotel, 0, replaceFlag, 0, 0, beginTime.constData(),
                                     endTime.constData(), lockNo->bytes, output);
    if (result == 0) {
        CloseUSB();
        AppLog(QStringLiteral("[INFO] WriteCard: Card written successfully."));
        return true;
    }
    AppLog(QStringLiteral("[ERROR] WriteCard: Failed to write card. Error code: ") + QString::number(result));
    setFailure(proRflFailure(result));
    CloseUSB();
    return false;
}

bool ProRflEncoder::ClearCard(LockCard *card)
{
    return eraseCard(card, QStringLiteral("ClearCard"));
}

bool ProRflEncoder::CancelCard(LockCard *card)
{
    return eraseCard(card, QStringLiteral("CancelCard"));
}

// Clearing and cancelling a card are the same erase on these encoders.
bool ProRflEncoder::eraseCard(LockCard *card, const QString &operation)
{
    // operation names the public call in every log line, so ClearCard and CancelCard stay distinct
    // in the log.
    const QString prefix = QStringLiteral("[ERROR] ") + operation + QStringLiteral(": ");
    if (!card) {
        AppLog(prefix + QStringLiteral("Invalid lockCard pointer."));
        setFailure(LockFailure::InvalidInput);
        return false;
    }
    if (!Init()) {
        AppLog(prefix + QStringLiteral("Initialization failed."));
        return false;
    }
    int hotel = 0;
    if (!parseHotelId(card->hotelId, &hotel)) {
        AppLog(prefix + QStringLiteral("Invalid hotelId."));
        setFailure(LockFailure::InvalidInput);
        CloseUSB();
        return false;
    }
    char output[ProRflApi::OutputSize] = {};
    // The erase takes only the hotel id; the card's other fields are not used here.
    const int result = api.CardErase(1, hotel, output);
    if (result == 0) {
        CloseUSB();
        AppLog(QStringLiteral("[INFO] ") + operation + QStringLiteral(": Card erased successfully."));
        return true;
    }
    AppLog(prefix + QStringLiteral("Failed to erase card. Error code: ") + QString::number(result));
    setFailure(proRflFailure(result));
    CloseUSB();
    return false;
}
