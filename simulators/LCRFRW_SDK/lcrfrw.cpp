// The simulated LCRFRW_SDK.dll: a serial guest-card encoder with one card lying on it. The device
// state is {"port": 3, "present": true, "cardNo": "...", "guest": {...}}: the serial port the
// encoder is on, whether a card lies there, the card's own number and the guest data written to
// it; a card without "guest" is blank. Without state a blank card lies on the encoder at port 3.
#include "lcrfrwcodes.h"
#include "simcall.h"
#include "simtext.h"

#include <QJsonObject>

#include <cstddef>

namespace {

constexpr int defaultPort = 3;
constexpr int theBaudRate = 9600;
constexpr int fixedWriteArgument = 12;
// The drivers' buffers: ten characters of lock or card number and the terminating zero.
constexpr int numberBufferSize = 11;
constexpr std::size_t maxStartText = 9;
const QString defaultCardNo = QStringLiteral("3107250001");

// The port this loaded copy has open, 0 for none. The port itself is the process's: a copy
// released with the port open leaves it held, and no later copy can open it again.
int openPort = 0;

// Every card operation needs the open port and a card on the encoder.
int onCard(SimDevice &device, const std::function<int(QJsonObject &)> &operation)
{
    if (openPort == 0)
        return LcrfrwNotConnected;
    QJsonObject state = device.state();
    if (!simkit::cardPresent(state))
        return LcrfrwNoCard;
    return operation(state);
}

} // namespace

SIM_EXPORT int mif_selecom(int port, int baudRate)
{
    return simkit::run("mif_selecom", {port, baudRate}, [&](SimDevice &device) {
        if (port != device.state().value("port").toInt(defaultPort))
            return int(LcrfrwWrongPort);
        if (baudRate != theBaudRate)
            return int(LcrfrwTimeout);
        if (!device.holdPort(QString::number(port)))
            return int(LcrfrwPortBusy);
        openPort = port;
        return int(LcrfrwOk);
    });
}

SIM_EXPORT int mif_closecom()
{
    return simkit::run("mif_closecom", {}, [&](SimDevice &device) {
        if (openPort != 0)
            device.releasePort(QString::number(openPort));
        openPort = 0;
        return int(LcrfrwOk);
    });
}

// A blank card reads as an empty lock number with the card's own number.
SIM_EXPORT int tem_readdoorcard_sdk(char *lockNo, char *cardNo, int flag)
{
    return simkit::run(
        "tem_readdoorcard_sdk", {simkit::output(), simkit::output(), flag}, [&](SimDevice &device) {
            return onCard(device, [&](QJsonObject &state) {
                if (flag != 0)
                    return int(LcrfrwBadFunction);
                const QJsonObject guest = state.value("guest").toObject();
                simkit::copyText(lockNo, numberBufferSize, simkit::toGbk(guest.value("lockNo").toString()));
                simkit::copyText(cardNo, numberBufferSize,
                                 state.value("cardNo").toString(defaultCardNo).toLatin1());
                return int(LcrfrwOk);
            });
        });
}

// An empty lock number erases the card; anything else writes a guest card.
SIM_EXPORT int tem_writedoorcard13_sdk(const char *lockNo, const char *startTime, int second, int unit,
                                       int length, unsigned char replace, int fixed, unsigned char lockOut,
                                       int last)
{
    const QJsonArray args{simkit::text(lockNo, numberBufferSize),
                          simkit::text(startTime, maxStartText),
                          second,
                          unit,
                          length,
                          replace,
                          fixed,
                          lockOut,
                          last};
    return simkit::run("tem_writedoorcard13_sdk", args, [&](SimDevice &device) {
        return onCard(device, [&](QJsonObject &state) {
            if (!lockNo || !startTime || second != 0 || fixed != fixedWriteArgument || last != 0)
                return int(LcrfrwBadFunction);
            if (replace > 1 || lockOut > 1)
                return int(LcrfrwBadData);
            if (lockNo[0] == '\0') {
                state.remove("guest");
                device.setState(state);
                return int(LcrfrwOk);
            }
            const QByteArray lock = simkit::inputText(lockNo, numberBufferSize);
            const std::optional<QString> lockText = simkit::fromGbk(lock);
            if (lock.size() >= numberBufferSize || !lockText)
                return int(LcrfrwBadLockNo);
            const QByteArray start = simkit::inputText(startTime, maxStartText);
            if (!simkit::isTimeText(start, "yyMMddHH") || unit < 0 || unit > 2 || length < 1)
                return int(LcrfrwBadData);
            state.insert("guest", QJsonObject{{"lockNo", *lockText},
                                              {"start", QString::fromLatin1(start)},
                                              {"unit", unit},
                                              {"length", length},
                                              {"replace", replace == 1},
                                              {"lockOut", lockOut == 1}});
            device.setState(state);
            return int(LcrfrwOk);
        });
    });
}

// Exported as the vendor's build exports it; no driver calls it, so it answers only with a refusal.
SIM_EXPORT int tem_readdatetime13_sdk(char *)
{
    return simkit::run("tem_readdatetime13_sdk", {simkit::output()},
                       [](SimDevice &) { return int(LcrfrwBadFunction); });
}
