// The simulated SynIDCardAPI.dll: the F200 USB identity-card reader. The reader answers on one
// port, the number Syn_FindUSBReader returns; a read writes the card's record, its raw image
// "<id>.WLT" and, unless the state says "photoDecoder": false, its portrait into the working
// folder. Without the decoder the record is still complete and Syn_ReadMsg returns 1.
#include "idcardreader.h"
#include "simcall.h"
#include "winapi.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>

#include <cstring>

namespace {

enum SynResult {
    SynOk = 0,
    SynReadWithoutPortrait = 1,
    SynBadPort = -1,     // no reader answers on that port
    SynPortInUse = -4,   // the port is open already, in this process
    SynNotOpened = -2,   // the port is not open
    SynBadArgument = -3, // a buffer is missing
    SynNoCard = 128,     // no card in the reader's field
    SynNotSelected = 129 // read before a card was found and selected
};

constexpr int defaultPort = 1001;
constexpr int photoDirectorySize = 256;

// The record's slots: offset and width in bytes of the 547-byte SynCardData.
struct Slot
{
    const char *member;
    int offset;
    int width;
};
constexpr Slot textSlots[] = {{"name", 0, 32},         {"sex", 32, 6},         {"nation", 38, 20},
                              {"birthday", 58, 18},    {"address", 76, 72},    {"idNumber", 148, 38},
                              {"department", 186, 32}, {"validFrom", 218, 18}, {"validTo", 236, 18}};
constexpr int photoSlotOffset = 292;
constexpr int photoSlotWidth = 255;
constexpr int recordSize = 547;

// Per loaded copy, as the library keeps them. The port itself is the process's: a copy released
// with its port open leaves the port held, and no later open of it succeeds.
int openPort = 0;
bool cardSelected = false;
QString photoDirectory;
int photoNameType = 0;

simkit::ReaderState reader(const SimDevice &device)
{
    return simkit::readerState(device, defaultPort,
                               simkit::sampleCard(QStringLiteral("1990年01月02日"),
                                                  QStringLiteral("20200315"), QStringLiteral("20400315")));
}

int onOpenPort(int port)
{
    if (port != openPort || openPort == 0)
        return SynNotOpened;
    return SynOk;
}

// A name the library itself can write without leaving the working folder.
bool isPlainName(const QString &name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           name != QLatin1String(".") && name != QLatin1String("..");
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qWarning("simulated reader: cannot write %s", qPrintable(path));
}

int setOption(const char *exportName, int value)
{
    return simkit::run(exportName, {value}, [](SimDevice &) { return int(SynOk); });
}

} // namespace

SIM_EXPORT int WINAPI Syn_FindUSBReader()
{
    return simkit::run("Syn_FindUSBReader", {}, [](SimDevice &device) { return reader(device).port; });
}

SIM_EXPORT int WINAPI Syn_SetPhotoPath(int option, char *directory)
{
    return simkit::run(
        "Syn_SetPhotoPath", {option, simkit::text(directory, photoDirectorySize)}, [&](SimDevice &) {
            if (!directory)
                return int(SynBadArgument);
            photoDirectory =
                QString::fromLocal8Bit(directory, static_cast<int>(strnlen(directory, photoDirectorySize)));
            return int(SynOk);
        });
}

SIM_EXPORT int WINAPI Syn_SetPhotoType(int type)
{
    return setOption("Syn_SetPhotoType", type);
}

SIM_EXPORT int WINAPI Syn_SetPhotoName(int type)
{
    return simkit::run("Syn_SetPhotoName", {type}, [&](SimDevice &) {
        photoNameType = type;
        return int(SynOk);
    });
}

SIM_EXPORT int WINAPI Syn_SetSexType(int type)
{
    return setOption("Syn_SetSexType", type);
}

SIM_EXPORT int WINAPI Syn_SetNationType(int type)
{
    return setOption("Syn_SetNationType", type);
}

SIM_EXPORT int WINAPI Syn_SetBornType(int type)
{
    return setOption("Syn_SetBornType", type);
}

SIM_EXPORT int WINAPI Syn_SetUserLifeBType(int type)
{
    return setOption("Syn_SetUserLifeBType", type);
}

SIM_EXPORT int WINAPI Syn_SetUserLifeEType(int type, int option)
{
    return simkit::run("Syn_SetUserLifeEType", {type, option}, [](SimDevice &) { return int(SynOk); });
}

SIM_EXPORT int WINAPI Syn_ResetSAM(int port, int ifOpen)
{
    return simkit::run("Syn_ResetSAM", {port, ifOpen}, [&](SimDevice &device) {
        return port == reader(device).port ? int(SynOk) : int(SynBadPort);
    });
}

SIM_EXPORT int WINAPI Syn_OpenPort(int port)
{
    return simkit::run("Syn_OpenPort", {port}, [&](SimDevice &device) {
        if (port != reader(device).port)
            return int(SynBadPort);
        if (!device.holdPort(QString::number(port)))
            return int(SynPortInUse);
        openPort = port;
        cardSelected = false;
        return int(SynOk);
    });
}

SIM_EXPORT int WINAPI Syn_ClosePort(int port)
{
    return simkit::run("Syn_ClosePort", {port}, [&](SimDevice &device) {
        const int result = onOpenPort(port);
        if (result == SynOk) {
            device.releasePort(QString::number(port));
            openPort = 0;
        }
        return result;
    });
}

SIM_EXPORT int WINAPI Syn_SetMaxRFByte(int port, unsigned char byte, int ifOpen)
{
    return simkit::run("Syn_SetMaxRFByte", {port, int(byte), ifOpen},
                       [&](SimDevice &) { return onOpenPort(port); });
}

SIM_EXPORT int WINAPI Syn_StartFindIDCard(int port, unsigned char *serial, int ifOpen)
{
    return simkit::run("Syn_StartFindIDCard", {port, simkit::output(), ifOpen}, [&](SimDevice &device) {
        cardSelected = false;
        if (const int result = onOpenPort(port))
            return result;
        if (!serial)
            return int(SynBadArgument);
        if (!reader(device).present)
            return int(SynNoCard);
        std::memset(serial, 0x5a, 4);
        return int(SynOk);
    });
}

SIM_EXPORT int WINAPI Syn_SelectIDCard(int port, unsigned char *selectNumber, int ifOpen)
{
    return simkit::run("Syn_SelectIDCard", {port, simkit::output(), ifOpen}, [&](SimDevice &device) {
        if (const int result = onOpenPort(port))
            return result;
        if (!selectNumber)
            return int(SynBadArgument);
        if (!reader(device).present)
            return int(SynNoCard);
        std::memset(selectNumber, 0x5a, 8);
        cardSelected = true;
        return int(SynOk);
    });
}

SIM_EXPORT int WINAPI Syn_ReadMsg(int port, int ifOpen, char *data)
{
    return simkit::run("Syn_ReadMsg", {port, ifOpen, simkit::output()}, [&](SimDevice &device) {
        if (const int result = onOpenPort(port))
            return result;
        if (!data)
            return int(SynBadArgument);
        if (!cardSelected)
            return int(SynNotSelected);
        const simkit::ReaderState state = reader(device);
        if (!state.present)
            return int(SynNoCard);

        std::memset(data, 0, recordSize);
        for (const Slot &slot : textSlots)
            simkit::putGbk(data + slot.offset, slot.width, state.card.value(slot.member).toString());

        const QString idNumber = state.card.value("idNumber").toString();
        if (isPlainName(idNumber))
            writeFile(idNumber + QStringLiteral(".WLT"), QByteArray(1024, '\x5a'));
        if (!device.state().value("photoDecoder").toBool(true))
            return int(SynReadWithoutPortrait);

        const QString photoName = photoNameType == 2 && isPlainName(idNumber)
                                      ? idNumber + QStringLiteral(".bmp")
                                      : QStringLiteral("zp.bmp");
        const QString photoPath =
            photoDirectory.isEmpty() ? photoName : QDir(photoDirectory).filePath(photoName);
        writeFile(photoPath, QByteArray("BM simulated portrait"));
        simkit::putGbk(data + photoSlotOffset, photoSlotWidth, photoPath);
        return int(SynOk);
    });
}
