// The simulated proRFL.dll: a USB guest-card encoder with one card lying on it. The card is the
// device state {"present": bool, "data": card-data text}; without state a blank card lies there.
#include "cardcodec.h"
#include "prorflcodes.h"
#include "simcall.h"
#include "simtext.h"
#include "winapi.h"

#include <QJsonObject>

#include <cstddef>

namespace {

constexpr int thePort = 1;
// The smallest card-data buffer a driver hands to ReadCard.
constexpr int cardDataBufferSize = 256;
// What the drivers hand to GuestCard and CardErase for their output, and for a lock number.
constexpr int outputBufferSize = 256;
constexpr int lockNoBufferSize = 64;
// Input texts are read no further than the largest buffer a driver fills them from.
constexpr std::size_t maxCardDataText = 1024;
constexpr std::size_t maxTimeText = 11;

// Whether this loaded copy has the encoder open. The USB handle itself is the process's: a copy
// released with the encoder open leaves it held, and no later copy can open it again.
bool encoderOpen = false;
const QString usbDevice = QStringLiteral("usb");

QByteArray cardOnEncoder(const QJsonObject &state)
{
    const QJsonValue data = state.value("data");
    return data.isString() ? data.toString().toLatin1() : cardcodec::blankCard();
}

void putCard(SimDevice &device, const QByteArray &data)
{
    device.setState({{"present", true}, {"data", QString::fromLatin1(data)}});
}

// The flags arrive as the character codes of "0" and "1".
std::optional<bool> characterFlag(int value)
{
    if (value == '0' || value == '1')
        return value == '1';
    return std::nullopt;
}

// The YLW build takes the lock-out flag as a character code like the other flags; the PLD builds
// have no lock-out option and take only 0 in its place.
std::optional<bool> lockOutFlag(int value)
{
    if (simkit::thisDeviceName() == QLatin1String("ylw-lock0918GaoJiV12"))
        return characterFlag(value);
    if (value == 0)
        return false;
    return std::nullopt;
}

// A card operation on the open encoder: the checks every one of them makes first.
int onCard(int port, SimDevice &device, const std::function<int(const QByteArray &)> &operation)
{
    if (port != thePort)
        return ProRflBadPort;
    if (!encoderOpen)
        return ProRflNotOpened;
    const QJsonObject state = device.state();
    if (!simkit::cardPresent(state))
        return ProRflNoCard;
    return operation(cardOnEncoder(state));
}

} // namespace

SIM_EXPORT int WINAPI GetDLLVersion(char *version)
{
    return simkit::run("GetDLLVersion", {simkit::output()}, [&](SimDevice &) {
        if (!version)
            return int(ProRflBadArgument);
        simkit::copyText(version, 32, "proRFL simulator 1.0");
        return int(ProRflOk);
    });
}

SIM_EXPORT int WINAPI initializeUSB(int port)
{
    return simkit::run("initializeUSB", {port}, [&](SimDevice &device) {
        if (port != thePort)
            return int(ProRflBadPort);
        if (!device.holdPort(usbDevice))
            return int(ProRflBusy);
        encoderOpen = true;
        return int(ProRflOk);
    });
}

SIM_EXPORT int WINAPI CloseUSB(int port)
{
    return simkit::run("CloseUSB", {port}, [&](SimDevice &device) {
        if (port != thePort)
            return int(ProRflBadPort);
        if (encoderOpen)
            device.releasePort(usbDevice);
        encoderOpen = false;
        return int(ProRflOk);
    });
}

SIM_EXPORT int WINAPI Buzzer(int port, int duration)
{
    return simkit::run("Buzzer", {port, duration},
                       [&](SimDevice &) { return port == thePort ? int(ProRflOk) : int(ProRflBadPort); });
}

SIM_EXPORT int WINAPI ReadCard(int port, char *cardData)
{
    return simkit::run("ReadCard", {port, simkit::output()}, [&](SimDevice &device) {
        if (!cardData)
            return int(ProRflBadArgument);
        return onCard(port, device, [&](const QByteArray &card) {
            simkit::copyText(cardData, cardDataBufferSize, card);
            return int(ProRflOk);
        });
    });
}

SIM_EXPORT int WINAPI GuestCard(int port, int hotel, int cardNo, int replace, int lockOut, int thirdFlag,
                                const char *beginTime, const char *endTime, const char *lockNo, char *output)
{
    const QJsonArray args{port,
                          hotel,
                          cardNo,
                          replace,
                          lockOut,
                          thirdFlag,
                          simkit::text(beginTime, maxTimeText),
                          simkit::text(endTime, maxTimeText),
                          simkit::text(lockNo, cardcodec::maxLockNoLength),
                          simkit::output()};
    return simkit::run("GuestCard", args, [&](SimDevice &device) {
        return onCard(port, device, [&](const QByteArray &card) {
            const std::optional<bool> replaceFlag = characterFlag(replace);
            const std::optional<bool> lockOutValue = lockOutFlag(lockOut);
            if (!replaceFlag || !lockOutValue || (thirdFlag != 0 && thirdFlag != 1) || !beginTime ||
                !endTime || !lockNo || !output)
                return int(ProRflBadArgument);
            GuestCardData guest;
            guest.hotel = hotel;
            guest.cardNo = static_cast<quint32>(cardNo);
            guest.replace = *replaceFlag;
            guest.lockOut = *lockOutValue;
            guest.thirdFlag = thirdFlag == 1;
            guest.begin = simkit::inputText(beginTime, maxTimeText);
            guest.end = simkit::inputText(endTime, maxTimeText);
            guest.lockNo = simkit::inputText(lockNo, cardcodec::maxLockNoLength);
            if (!cardcodec::isCardTime(guest.begin) || !cardcodec::isCardTime(guest.end) ||
                guest.lockNo.isEmpty())
                return int(ProRflBadArgument);
            if (cardcodec::isGuest(card) && !cardcodec::belongsTo(card, hotel))
                return int(ProRflWrongHotel);
            const QByteArray written = cardcodec::encodeGuest(guest);
            putCard(device, written);
            simkit::copyText(output, outputBufferSize, written);
            return int(ProRflOk);
        });
    });
}

SIM_EXPORT int WINAPI CardErase(int port, int hotel, char *output)
{
    return simkit::run("CardErase", {port, hotel, simkit::output()}, [&](SimDevice &device) {
        if (!output)
            return int(ProRflBadArgument);
        return onCard(port, device, [&](const QByteArray &card) {
            // A hotel may blank its own guest cards and any card that is no guest card.
            if (cardcodec::isGuest(card) && !cardcodec::belongsTo(card, hotel))
                return int(ProRflWrongHotel);
            putCard(device, cardcodec::blankCard());
            simkit::copyText(output, outputBufferSize, cardcodec::blankCard());
            return int(ProRflOk);
        });
    });
}

// The decoding exports read only the text handed in; they need no open encoder. Each copies one
// field of the hotel's guest card into the caller's buffer.
static int decodeGuestField(const char *exportName, int hotel, const char *cardData, char *out, int outSize,
                            QByteArray GuestCardData::*field)
{
    const QJsonArray args{hotel, simkit::text(cardData, maxCardDataText), simkit::output()};
    return simkit::run(exportName, args, [&](SimDevice &) {
        if (!cardData || !out)
            return int(ProRflBadArgument);
        const QByteArray data = simkit::inputText(cardData, maxCardDataText);
        if (!cardcodec::isGuest(data))
            return int(ProRflNotGuestCard);
        const std::optional<GuestCardData> guest = cardcodec::decodeGuest(data, hotel);
        if (!guest)
            return int(ProRflWrongHotel);
        simkit::copyText(out, outSize, (*guest).*field);
        return int(ProRflOk);
    });
}

SIM_EXPORT int WINAPI GetGuestLockNoByCardDataStr(int hotel, const char *cardData, char *lockNo)
{
    return decodeGuestField("GetGuestLockNoByCardDataStr", hotel, cardData, lockNo, lockNoBufferSize,
                            &GuestCardData::lockNo);
}

SIM_EXPORT int WINAPI GetGuestETimeByCardDataStr(int hotel, const char *cardData, char *endTime)
{
    return decodeGuestField("GetGuestETimeByCardDataStr", hotel, cardData, endTime, int(maxTimeText),
                            &GuestCardData::end);
}

// Writes "00" for a blank card and "01" for a guest card.
SIM_EXPORT int WINAPI GetCardTypeByCardDataStr(const char *cardData, char *cardType)
{
    return simkit::run("GetCardTypeByCardDataStr",
                       {simkit::text(cardData, maxCardDataText), simkit::output()}, [&](SimDevice &) {
                           if (!cardData || !cardType)
                               return int(ProRflBadArgument);
                           const QByteArray data = simkit::inputText(cardData, maxCardDataText);
                           if (cardcodec::isBlank(data))
                               simkit::copyText(cardType, 3, "00");
                           else if (cardcodec::isGuest(data))
                               simkit::copyText(cardType, 3, "01");
                           else
                               return int(ProRflNotGuestCard);
                           return int(ProRflOk);
                       });
}
