// The simulated CardEncoder.dll: a serial-port guest-card encoder that the hotel's configuration
// text (hotelInfo) sets up. The device state is
//   {"port": "COM3", "connected": bool, "hotelInfo": text, "present": bool, "card": {...}}
// where "port" is the serial port the encoder hangs on (COM3 when absent), "present" false
// means no card lies on it, and a missing "card" is a blank card. Connection and configuration
// live in the state, so they outlast a release and reload of the library, as the device's do;
// with "keepsConnection": false they are the loaded library's instead and go with its release,
// as with a library that closes its port when it is unloaded.
#include "cardencodercodes.h"
#include "simcall.h"
#include "winapi.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cstring>

namespace {

const QString defaultPort = QStringLiteral("COM3");
constexpr std::size_t maxText = 4096;

// The connection and configuration of a library that does not keep them beyond its release.
struct Session
{
    bool connected = false;
    QString hotelInfo;
};
Session librarySession;

bool keepsConnection(const QJsonObject &state)
{
    return state.value("keepsConnection").toBool(true);
}

Session session(const QJsonObject &state)
{
    if (!keepsConnection(state))
        return librarySession;
    return {state.value("connected").toBool(), state.value("hotelInfo").toString()};
}

// Texts handed out stay the library's until its next call that hands out one.
QByteArray handedOut;

char *handOut(const QByteArray &text)
{
    handedOut = text;
    return handedOut.data();
}

QString latin1(const char *text)
{
    return QString::fromLatin1(text, static_cast<int>(strnlen(text, maxText)));
}

// The configuration is UTF-8 wherever it is passed.
QString utf8(const char *text)
{
    return QString::fromUtf8(text, static_cast<int>(strnlen(text, maxText)));
}

QString hotelOf(const QString &hotelInfo)
{
    const QJsonDocument document = QJsonDocument::fromJson(hotelInfo.toUtf8());
    return document.isObject() ? document.object().value("hotelId").toString() : QString();
}

void update(SimDevice &device, const QString &key, const QJsonValue &value)
{
    QJsonObject state = device.state();
    if (value.isUndefined())
        state.remove(key);
    else
        state.insert(key, value);
    device.setState(state);
}

void setSession(SimDevice &device, const Session &updated)
{
    if (!keepsConnection(device.state())) {
        librarySession = updated;
        return;
    }
    update(device, "connected", updated.connected);
    update(device, "hotelInfo",
           updated.hotelInfo.isNull() ? QJsonValue(QJsonValue::Undefined) : QJsonValue(updated.hotelInfo));
}

int connected(const QJsonObject &state)
{
    return session(state).connected ? CeOk : CeNotConnected;
}

// What every card operation checks first: a connected, configured encoder, the hotel's own
// configuration exactly as the encoder took it, and a card lying on it.
int onCard(SimDevice &device, const char *hotelInfo, const std::function<int(const QJsonObject &)> &operation)
{
    const QJsonObject state = device.state();
    if (connected(state) != CeOk)
        return CeNotConnected;
    const QString configuration = session(state).hotelInfo;
    const QString configuredHotel = hotelOf(configuration);
    if (configuredHotel.isEmpty())
        return CeNotConfigured;
    if (!hotelInfo)
        return CeBadArgument;
    const QString hotel = hotelOf(utf8(hotelInfo));
    if (hotel.isEmpty())
        return CeBadHotelInfo;
    if (hotel != configuredHotel)
        return CeOtherHotel;
    if (utf8(hotelInfo) != configuration)
        return CeBadHotelInfo;
    if (!simkit::cardPresent(state))
        return CeTimedOut;
    return operation(state.value("card").toObject());
}

QJsonValue argument(const char *text)
{
    return simkit::text(text, maxText);
}

} // namespace

SIM_EXPORT int WINAPI CE_ConnectComm(const char *port)
{
    return simkit::run("CE_ConnectComm", {argument(port)}, [&](SimDevice &device) {
        if (!port)
            return int(CeBadArgument);
        if (latin1(port) != device.state().value("port").toString(defaultPort))
            return int(CeNoAnswer);
        Session updated = session(device.state());
        updated.connected = true;
        setSession(device, updated);
        return int(CeOk);
    });
}

SIM_EXPORT int WINAPI CE_DisconnectComm()
{
    return simkit::run("CE_DisconnectComm", {}, [&](SimDevice &device) {
        Session updated = session(device.state());
        updated.connected = false;
        setSession(device, updated);
        return int(CeOk);
    });
}

// The configuration arrives as UTF-8.
SIM_EXPORT int WINAPI CE_InitCardEncoder(const char *hotelInfo)
{
    const QString text = hotelInfo ? utf8(hotelInfo) : QString();
    return simkit::run("CE_InitCardEncoder", {hotelInfo ? QJsonValue(text) : QJsonValue()},
                       [&](SimDevice &device) {
                           if (connected(device.state()) != CeOk)
                               return int(CeNotConnected);
                           if (hotelOf(text).isEmpty())
                               return int(CeBadHotelInfo);
                           Session updated = session(device.state());
                           updated.hotelInfo = text;
                           setSession(device, updated);
                           return int(CeOk);
                       });
}

SIM_EXPORT int WINAPI CE_ReadCard(const char *hotelInfo, char **cardData)
{
    return simkit::run("CE_ReadCard", {argument(hotelInfo), simkit::output()}, [&](SimDevice &device) {
        if (!cardData)
            return int(CeBadArgument);
        return onCard(device, hotelInfo, [&](const QJsonObject &card) {
            QJsonArray cards;
            if (!card.isEmpty())
                cards.append(card);
            *cardData =
                handOut(QJsonDocument(QJsonObject{{"hotelArray", cards}}).toJson(QJsonDocument::Compact));
            return int(CeOk);
        });
    });
}

SIM_EXPORT int WINAPI CE_WriteCard(const char *hotelInfo, int building, int floor, const char *mac,
                                   int expire, unsigned char allowLockOut)
{
    const QJsonArray args{argument(hotelInfo), building, floor, argument(mac), expire, int(allowLockOut)};
    return simkit::run("CE_WriteCard", args, [&](SimDevice &device) {
        return onCard(device, hotelInfo, [&](const QJsonObject &) {
            static const QRegularExpression macForm(QStringLiteral("^[0-9A-Fa-f]{12}$"));
            if (building < 0 || building > 254 || floor < 0 || floor > 255 || !mac ||
                !macForm.match(latin1(mac)).hasMatch() || expire <= 0 || allowLockOut > 1)
                return int(CeBadArgument);
            const QJsonObject card{{"hotelId", hotelOf(utf8(hotelInfo))},
                                   {"mac", latin1(mac).toUpper()},
                                   {"buildNo", building},
                                   {"floorNo", floor},
                                   {"expire", expire},
                                   {"allowLockOut", allowLockOut == 1}};
            update(device, "card", card);
            return int(CeOk);
        });
    });
}

SIM_EXPORT int WINAPI CE_ClearCard(const char *hotelInfo)
{
    return simkit::run("CE_ClearCard", {argument(hotelInfo)}, [&](SimDevice &device) {
        return onCard(device, hotelInfo, [&](const QJsonObject &) {
            update(device, "card", QJsonValue::Undefined);
            return int(CeOk);
        });
    });
}

SIM_EXPORT int WINAPI CE_Beep(int duration, int count, int interval)
{
    return simkit::run("CE_Beep", {duration, count, interval},
                       [&](SimDevice &device) { return connected(device.state()); });
}

// The exports below complete the library's table; the program resolves them but calls none.

SIM_EXPORT int WINAPI CE_ConfigServer(const char *address)
{
    return simkit::run("CE_ConfigServer", {argument(address)}, [&](SimDevice &device) {
        if (!address)
            return int(CeBadArgument);
        update(device, "server", latin1(address));
        return int(CeOk);
    });
}

SIM_EXPORT int WINAPI CE_GetVersion(char **version)
{
    return simkit::run("CE_GetVersion", {simkit::output()}, [&](SimDevice &) {
        if (!version)
            return int(CeBadArgument);
        *version = handOut("CardEncoder simulator 1.0");
        return int(CeOk);
    });
}

SIM_EXPORT int WINAPI CE_GetCardNo(const char *hotelInfo, char **cardNo)
{
    return simkit::run("CE_GetCardNo", {argument(hotelInfo), simkit::output()}, [&](SimDevice &device) {
        if (!cardNo)
            return int(CeBadArgument);
        return onCard(device, hotelInfo, [&](const QJsonObject &card) {
            *cardNo = handOut(card.value("mac").toString().toLatin1());
            return int(CeOk);
        });
    });
}

// Puts the encoder into issuing mode for blank cards, and out of it.
SIM_EXPORT int WINAPI CE_InitCard(const char *hotelInfo)
{
    return simkit::run("CE_InitCard", {argument(hotelInfo)}, [&](SimDevice &device) {
        return onCard(device, hotelInfo, [](const QJsonObject &) { return int(CeOk); });
    });
}

SIM_EXPORT int WINAPI CE_StopInitCard()
{
    return simkit::run("CE_StopInitCard", {}, [&](SimDevice &device) { return connected(device.state()); });
}

SIM_EXPORT int WINAPI CE_InitConstructionCard(const char *hotelInfo)
{
    return simkit::run("CE_InitConstructionCard", {argument(hotelInfo)}, [&](SimDevice &device) {
        return onCard(device, hotelInfo, [&](const QJsonObject &) {
            update(device, "card",
                   QJsonObject{{"hotelId", hotelOf(utf8(hotelInfo))}, {"construction", true}});
            return int(CeOk);
        });
    });
}

SIM_EXPORT int WINAPI CE_DeInitCard(const char *hotelInfo)
{
    return simkit::run("CE_DeInitCard", {argument(hotelInfo)}, [&](SimDevice &device) {
        return onCard(device, hotelInfo, [&](const QJsonObject &) {
            update(device, "card", QJsonValue::Undefined);
            return int(CeOk);
        });
    });
}

SIM_EXPORT int WINAPI CE_CancelCard(const char *hotelInfo)
{
    return simkit::run("CE_CancelCard", {argument(hotelInfo)}, [&](SimDevice &device) {
        return onCard(device, hotelInfo, [&](QJsonObject card) {
            card.insert("cancelled", true);
            update(device, "card", card);
            return int(CeOk);
        });
    });
}

SIM_EXPORT int WINAPI CE_GetSectors(char **sectors)
{
    return simkit::run("CE_GetSectors", {simkit::output()}, [&](SimDevice &device) {
        if (!sectors)
            return int(CeBadArgument);
        *sectors = handOut(device.state().value("sectors").toString("0-15").toLatin1());
        return int(CeOk);
    });
}

SIM_EXPORT int WINAPI CE_SetSectors(const char *sectors)
{
    return simkit::run("CE_SetSectors", {argument(sectors)}, [&](SimDevice &device) {
        if (!sectors)
            return int(CeBadArgument);
        update(device, "sectors", latin1(sectors));
        return int(CeOk);
    });
}

SIM_EXPORT int WINAPI CE_SetLog(int enabled)
{
    return simkit::run("CE_SetLog", {enabled}, [&](SimDevice &) { return int(CeOk); });
}
