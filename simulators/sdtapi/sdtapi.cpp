// The simulated sdtapi.dll: the IDR210 identity-card reader. It answers InitComm on one port of
// 1001 to 1016; 1 is its only success value.
#include "idcardreader.h"
#include "simcall.h"
#include "winapi.h"

namespace {

enum SdtResult {
    SdtOk = 1,
    SdtNoReader = 0,     // nothing answers on that port, or the process still holds it open
    SdtNotOpened = -1,   // no port is open
    SdtBadArgument = -2, // a buffer is missing
    SdtNoCard = -3,      // no card in the reader's field
    SdtNotAuthenticated = -4
};

constexpr int defaultPort = 1001;
constexpr int samIdSize = 256;

// The buffers ReadBaseInfos fills, in argument order, and their sizes.
struct Field
{
    const char *member;
    int size;
};
constexpr Field baseInfoFields[] = {{"name", 32},       {"sex", 8},        {"nation", 8},
                                    {"birthday", 16},   {"idNumber", 32},  {"address", 128},
                                    {"department", 32}, {"validFrom", 16}, {"validTo", 16}};

// Per loaded copy, as the library keeps them. The port itself is the process's: a copy released
// with its port open leaves the port held, and no later open of it succeeds.
int openPort = 0;
bool authenticated = false;

simkit::ReaderState reader(const SimDevice &device)
{
    return simkit::readerState(device, defaultPort,
                               simkit::sampleCard(QStringLiteral("19900102"), QStringLiteral("20200315"),
                                                  QStringLiteral("20400315")));
}

} // namespace

SIM_EXPORT int WINAPI InitComm(int port)
{
    return simkit::run("InitComm", {port}, [&](SimDevice &device) {
        if (port != reader(device).port || !device.holdPort(QString::number(port)))
            return int(SdtNoReader);
        openPort = port;
        authenticated = false;
        return int(SdtOk);
    });
}

SIM_EXPORT int WINAPI CloseComm()
{
    return simkit::run("CloseComm", {}, [](SimDevice &device) {
        if (openPort != 0)
            device.releasePort(QString::number(openPort));
        openPort = 0;
        authenticated = false;
        return int(SdtOk);
    });
}

SIM_EXPORT int WINAPI Authenticate()
{
    return simkit::run("Authenticate", {}, [](SimDevice &device) {
        authenticated = false;
        if (openPort == 0)
            return int(SdtNotOpened);
        if (!reader(device).present)
            return int(SdtNoCard);
        authenticated = true;
        return int(SdtOk);
    });
}

SIM_EXPORT int WINAPI ReadBaseInfos(char *name, char *sex, char *nation, char *birthday, char *idNumber,
                                    char *address, char *department, char *validFrom, char *validTo)
{
    char *const buffers[] = {name, sex, nation, birthday, idNumber, address, department, validFrom, validTo};
    return simkit::run("ReadBaseInfos",
                       QJsonArray{simkit::output(), simkit::output(), simkit::output(), simkit::output(),
                                  simkit::output(), simkit::output(), simkit::output(), simkit::output(),
                                  simkit::output()},
                       [&](SimDevice &device) {
                           if (openPort == 0)
                               return int(SdtNotOpened);
                           if (!authenticated)
                               return int(SdtNotAuthenticated);
                           const simkit::ReaderState state = reader(device);
                           if (!state.present)
                               return int(SdtNoCard);
                           for (char *buffer : buffers) {
                               if (!buffer)
                                   return int(SdtBadArgument);
                           }
                           for (int i = 0; i < 9; ++i)
                               simkit::putGbk(buffers[i], baseInfoFields[i].size,
                                              state.card.value(baseInfoFields[i].member).toString());
                           return int(SdtOk);
                       });
}

// The whole base message in the card's own binary form; this simulator does not produce it.
SIM_EXPORT int WINAPI ReadBaseMsg(unsigned char *, int *)
{
    return simkit::run("ReadBaseMsg", {simkit::output(), simkit::output()},
                       [](SimDevice &) { return int(SdtBadArgument); });
}

SIM_EXPORT int WINAPI GetSAMIDToStr(char *samId)
{
    return simkit::run("GetSAMIDToStr", {simkit::output()}, [&](SimDevice &device) {
        if (openPort == 0)
            return int(SdtNotOpened);
        if (!samId)
            return int(SdtBadArgument);
        simkit::putGbk(samId, samIdSize, reader(device).card.value("samId").toString());
        return int(SdtOk);
    });
}
