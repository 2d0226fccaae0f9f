// The simulated LockSDK.dll: a TP-interface guest-card encoder with one card lying on it. One
// source, two vendor builds: with LOCKSDK_EXTENDED_CALLS it exports TP_ReadGuestCardEx2 and
// TP_CancelCardEx2, which take a further int (the drivers pass 500), otherwise TP_ReadGuestCardEx
// and TP_CancelCard.
//
// The device state is {"present": bool, "cardNo": text, "guest": {"lockNo", "checkin", "expire",
// "flags"}}; without "guest" the card is blank, without state a blank card numbered
// "3F8A21C7" lies there. Texts are kept as the bytes they arrived as, one character per byte.
#include "locksdkcodes.h"
#include "simcall.h"
#include "winapi.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>

#include <cstring>

namespace {

// The buffers the drivers hand in, and so the longest texts a card can hold.
constexpr int cardNoBufferSize = 20;
constexpr int lockNoBufferSize = 20;
constexpr int timeBufferSize = 30;
constexpr int configurationValue = 5;
// The one value the extended build's further argument takes.
constexpr int extendedCallValue = 500;
const char defaultCardNo[] = "3F8A21C7";

// Configured per loaded copy and process, as the encoder's port is opened.
bool configured = false;

QByteArray inputText(const char *text, int maxBytes)
{
    return QByteArray(text, static_cast<int>(strnlen(text, static_cast<std::size_t>(maxBytes))));
}

void copyText(char *buffer, int bufferSize, const QByteArray &text)
{
    const int length = qMin(text.size(), bufferSize - 1);
    std::memcpy(buffer, text.constData(), static_cast<std::size_t>(length));
    buffer[length] = '\0';
}

QByteArray bytesOf(const QJsonValue &value)
{
    return value.toString().toLatin1();
}

bool isTimeText(const QByteArray &text)
{
    const QString format = QStringLiteral("yyyy-MM-dd hh:mm:ss");
    return text.size() == format.size() &&
           QLocale::c().toDateTime(QString::fromLatin1(text), format).isValid();
}

// A card operation on the configured encoder: the checks every one of them makes first. The
// card number is written back whenever a card lies there.
int onCard(SimDevice &device, char *cardNo, const std::function<int(QJsonObject &state)> &operation)
{
    if (!configured)
        return LockSdkNotConfigured;
    if (!cardNo)
        return LockSdkBadArgument;
    QJsonObject state = device.state();
    if (!simkit::cardPresent(state))
        return LockSdkNoCard;
    if (!state.contains("cardNo"))
        state.insert("cardNo", defaultCardNo);
    copyText(cardNo, cardNoBufferSize, bytesOf(state.value("cardNo")));
    return operation(state);
}

bool extendedArgumentsValid(const QJsonArray &extra)
{
    for (const QJsonValue &argument : extra) {
        if (argument.toInt() != extendedCallValue)
            return false;
    }
    return true;
}

// The read exports of both builds; extra holds the arguments that only one build takes.
int readGuestCard(const char *exportName, const QJsonArray &extra, char *cardNo, char *lockNo, char *checkin,
                  char *expire, int *flags)
{
    QJsonArray args{simkit::output(), simkit::output(), simkit::output(), simkit::output(),
                    flags ? QJsonValue(*flags) : QJsonValue()};
    for (const QJsonValue &argument : extra)
        args.append(argument);
    return simkit::run(exportName, args, [&](SimDevice &device) {
        if (!extendedArgumentsValid(extra))
            return int(LockSdkBadArgument);
        return onCard(device, cardNo, [&](QJsonObject &state) {
            if (!lockNo || !checkin || !expire || !flags)
                return int(LockSdkBadArgument);
            const QJsonObject guest = state.value("guest").toObject();
            if (guest.isEmpty())
                return int(LockSdkNoCard);
            copyText(lockNo, lockNoBufferSize, bytesOf(guest.value("lockNo")));
            copyText(checkin, timeBufferSize, bytesOf(guest.value("checkin")));
            copyText(expire, timeBufferSize, bytesOf(guest.value("expire")));
            *flags = guest.value("flags").toInt();
            return int(LockSdkOk);
        });
    });
}

// A cancelled card is blank; it keeps its number.
int cancelCard(const char *exportName, const QJsonArray &extra, char *cardNo)
{
    QJsonArray args{simkit::output()};
    for (const QJsonValue &argument : extra)
        args.append(argument);
    return simkit::run(exportName, args, [&](SimDevice &device) {
        if (!extendedArgumentsValid(extra))
            return int(LockSdkBadArgument);
        return onCard(device, cardNo, [&](QJsonObject &state) {
            state.remove("guest");
            device.setState(state);
            return int(LockSdkOk);
        });
    });
}

} // namespace

SIM_EXPORT int WINAPI TP_Configuration(int value)
{
    return simkit::run("TP_Configuration", {value}, [&](SimDevice &) {
        if (value != configurationValue)
            return int(LockSdkBadArgument);
        configured = true;
        return int(LockSdkOk);
    });
}

SIM_EXPORT int WINAPI TP_MakeGuestCardEx(char *cardNo, const char *lockNo, const char *checkin,
                                         const char *expire, int flags)
{
    const QJsonArray args{simkit::output(), simkit::text(lockNo, lockNoBufferSize),
                          simkit::text(checkin, timeBufferSize), simkit::text(expire, timeBufferSize), flags};
    return simkit::run("TP_MakeGuestCardEx", args, [&](SimDevice &device) {
        return onCard(device, cardNo, [&](QJsonObject &state) {
            if (!lockNo || !checkin || !expire)
                return int(LockSdkBadArgument);
            const QByteArray lock = inputText(lockNo, lockNoBufferSize);
            const QByteArray begin = inputText(checkin, timeBufferSize);
            const QByteArray end = inputText(expire, timeBufferSize);
            // The card keeps what its read buffers can carry back, terminator included.
            if (lock.isEmpty() || lock.size() >= lockNoBufferSize || !isTimeText(begin) || !isTimeText(end))
                return int(LockSdkBadArgument);
            state.insert("guest", QJsonObject{{"lockNo", QString::fromLatin1(lock)},
                                              {"checkin", QString::fromLatin1(begin)},
                                              {"expire", QString::fromLatin1(end)},
                                              {"flags", flags}});
            device.setState(state);
            return int(LockSdkOk);
        });
    });
}

#ifdef LOCKSDK_EXTENDED_CALLS

SIM_EXPORT int WINAPI TP_ReadGuestCardEx2(char *cardNo, char *lockNo, char *checkin, char *expire, int *flags,
                                          int extra)
{
    return readGuestCard("TP_ReadGuestCardEx2", {extra}, cardNo, lockNo, checkin, expire, flags);
}

SIM_EXPORT int WINAPI TP_CancelCardEx2(char *cardNo, int extra)
{
    return cancelCard("TP_CancelCardEx2", {extra}, cardNo);
}

#else

SIM_EXPORT int WINAPI TP_ReadGuestCardEx(char *cardNo, char *lockNo, char *checkin, char *expire, int *flags)
{
    return readGuestCard("TP_ReadGuestCardEx", {}, cardNo, lockNo, checkin, expire, flags);
}

SIM_EXPORT int WINAPI TP_CancelCard(char *cardNo)
{
    return cancelCard("TP_CancelCard", {}, cardNo);
}

#endif
