// The simulated HXLOCKSDK_E1.dll: a guest-card encoder on a port the library finds itself, with
// one card lying on it. The device state is {"readerPort": 4, "present": true, "guest": {...}}:
// the reader's port, whether a card lies there and the guest data written to it; a card without
// "guest" is blank. Without state a blank card lies on a reader at port 4.
#include "hxcodes.h"
#include "simcall.h"
#include "simtext.h"
#include "winapi.h"

#include <QJsonObject>

namespace {

constexpr int defaultReaderPort = 4;
// The drivers' buffers: twelve characters of lock number, ten of card number, eight of start
// time, each with its terminating zero.
constexpr int lockNoBufferSize = 13;
constexpr int cardNoBufferSize = 11;
constexpr int startBufferSize = 9;

// Per loaded copy and process, as the library's own connection is.
bool portOpen = false;
bool readerConnected = false;

int readerPortOf(const SimDevice &device)
{
    return device.state().value("readerPort").toInt(defaultReaderPort);
}

// Every card call needs the connected reader and a card on it.
int onCard(SimDevice &device, const std::function<int(QJsonObject &)> &operation)
{
    if (!readerConnected)
        return HxReaderError;
    QJsonObject state = device.state();
    if (!simkit::cardPresent(state))
        return HxNoCard;
    return operation(state);
}

} // namespace

SIM_EXPORT int WINAPI HXSDK_GetReaderPort(int *port, int flag)
{
    return simkit::run("HXSDK_GetReaderPort", {simkit::output(), flag}, [&](SimDevice &device) {
        if (!port)
            return int(HxBadArgument);
        *port = readerPortOf(device);
        return int(HxOk);
    });
}

SIM_EXPORT int WINAPI HXSDK_OpenPort(int port)
{
    return simkit::run("HXSDK_OpenPort", {port}, [&](SimDevice &device) {
        if (port != readerPortOf(device))
            return int(HxNoReader);
        portOpen = true;
        return int(HxOk);
    });
}

SIM_EXPORT int WINAPI HXSDK_ConnectReader()
{
    return simkit::run("HXSDK_ConnectReader", {}, [&](SimDevice &) {
        if (!portOpen)
            return int(HxNoReader);
        readerConnected = true;
        return int(HxOk);
    });
}

SIM_EXPORT int WINAPI HXSDK_ClosePort()
{
    return simkit::run("HXSDK_ClosePort", {}, [&](SimDevice &) {
        portOpen = false;
        readerConnected = false;
        return int(HxOk);
    });
}

// Mode 1 reads a card, mode 0 reads back what was just written; both give the same fields.
SIM_EXPORT int WINAPI HXSDK_ReadGuestCard(char *lockNo, char *startTime, int *unit, int *length, int *replace,
                                          char *cardNo, int mode)
{
    const QJsonArray args{simkit::output(),
                          simkit::output(),
                          simkit::output(),
                          simkit::output(),
                          simkit::output(),
                          simkit::output(),
                          mode};
    return simkit::run("HXSDK_ReadGuestCard", args, [&](SimDevice &device) {
        return onCard(device, [&](QJsonObject &state) {
            if (!lockNo || !startTime || !unit || !length || !replace || !cardNo || (mode != 0 && mode != 1))
                return int(HxBadArgument);
            if (!state.contains("guest"))
                return int(HxNewCard);
            const QJsonObject guest = state.value("guest").toObject();
            simkit::copyText(lockNo, lockNoBufferSize, simkit::toGbk(guest.value("lockNo").toString()));
            simkit::copyText(startTime, startBufferSize, guest.value("start").toString().toLatin1());
            simkit::copyText(cardNo, cardNoBufferSize, guest.value("cardNo").toString().toLatin1());
            *unit = guest.value("unit").toInt();
            *length = guest.value("length").toInt();
            *replace = guest.value("replace").toBool() ? 1 : 0;
            return int(HxOk);
        });
    });
}

SIM_EXPORT int WINAPI HXSDK_WriteGuestCard(const char *lockNo, const char *startTime, int unit, int length,
                                           int replace, const char *cardNo, int seventh, int eighth)
{
    const QJsonArray args{simkit::text(lockNo, lockNoBufferSize),
                          simkit::text(startTime, startBufferSize),
                          unit,
                          length,
                          replace,
                          simkit::text(cardNo, cardNoBufferSize),
                          seventh,
                          eighth};
    return simkit::run("HXSDK_WriteGuestCard", args, [&](SimDevice &device) {
        return onCard(device, [&](QJsonObject &state) {
            if (!lockNo || !startTime || !cardNo || seventh != 1 || eighth != -1)
                return int(HxBadArgument);
            const QByteArray lock = simkit::inputText(lockNo, lockNoBufferSize);
            const QByteArray card = simkit::inputText(cardNo, cardNoBufferSize);
            const std::optional<QString> lockText = simkit::fromGbk(lock);
            if (lock.isEmpty() || lock.size() >= lockNoBufferSize || !lockText)
                return int(HxBadLockNo);
            if (card.isEmpty() || card.size() >= cardNoBufferSize || (replace != 0 && replace != 1))
                return int(HxCardDataError);
            const QByteArray start = simkit::inputText(startTime, startBufferSize);
            if (!simkit::isTimeText(start, "yyMMddHH"))
                return int(HxBadTime);
            if (unit < 0 || unit > 2)
                return int(HxBadUnit);
            if (length < 1)
                return int(HxBadLength);
            state.insert("guest", QJsonObject{{"lockNo", *lockText},
                                              {"start", QString::fromLatin1(start)},
                                              {"unit", unit},
                                              {"length", length},
                                              {"replace", replace == 1},
                                              {"cardNo", QString::fromLatin1(card)}});
            device.setState(state);
            return int(HxOk);
        });
    });
}

SIM_EXPORT int WINAPI HXSDK_ClearGuestCard(int flag)
{
    return simkit::run("HXSDK_ClearGuestCard", {flag}, [&](SimDevice &device) {
        return onCard(device, [&](QJsonObject &state) {
            if (flag != 1)
                return int(HxBadArgument);
            state.remove("guest");
            device.setState(state);
            return int(HxOk);
        });
    });
}
