// The simulated termb.dll: the CVR-100 identity-card reader. It answers CVR_InitComm on one port
// of 1001 to 1016 or 1 to 16; 1 is its only success value. Reading the content writes the card's
// text, fingerprint and portrait files (wz.txt, fp.dat, zp.bmp) into the working folder, and the
// field exports then deliver the card's texts in GBK.
#include "idcardreader.h"
#include "simcall.h"
#include "winapi.h"

#include <QFile>

namespace {

enum TermbResult {
    TermbOk = 1,
    TermbNoReader = 2,   // nothing answers on that port, or the process still holds it open
    TermbNotOpened = 3,  // no port is open
    TermbNoCard = 4,     // no card in the reader's field
    TermbNotRead = 5,    // a field asked for before the content was read
    TermbBadArgument = 6 // a buffer or length is missing, or an unknown read mode
};

constexpr int defaultPort = 1001;
constexpr int samIdSize = 256;

// Per loaded copy, as the library keeps them. The port itself is the process's: a copy released
// with its port open leaves the port held, and no later open of it succeeds.
int openPort = 0;
bool authenticated = false;
bool contentRead = false;

simkit::ReaderState reader(const SimDevice &device)
{
    return simkit::readerState(device, defaultPort,
                               simkit::sampleCard(QStringLiteral("1990-01-02"), QStringLiteral("2020.03.15"),
                                                  QStringLiteral("2040.03.15")));
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qWarning("simulated reader: cannot write %s", qPrintable(path));
}

// One field of the read content into the caller's buffer of *length bytes.
int field(const char *exportName, const char *member, char *buffer, int *length)
{
    return simkit::run(exportName, {simkit::output(), length ? QJsonValue(*length) : QJsonValue()},
                       [&](SimDevice &device) {
                           if (!buffer || !length || *length <= 0)
                               return int(TermbBadArgument);
                           if (!contentRead)
                               return int(TermbNotRead);
                           simkit::putGbk(buffer, *length, reader(device).card.value(member).toString());
                           *length = static_cast<int>(qstrlen(buffer));
                           return int(TermbOk);
                       });
}

} // namespace

SIM_EXPORT int WINAPI CVR_InitComm(int port)
{
    return simkit::run("CVR_InitComm", {port}, [&](SimDevice &device) {
        if (port != reader(device).port || !device.holdPort(QString::number(port)))
            return int(TermbNoReader);
        openPort = port;
        authenticated = false;
        contentRead = false;
        return int(TermbOk);
    });
}

SIM_EXPORT int WINAPI CVR_CloseComm()
{
    return simkit::run("CVR_CloseComm", {}, [](SimDevice &device) {
        if (openPort == 0)
            return int(TermbNotOpened);
        device.releasePort(QString::number(openPort));
        openPort = 0;
        authenticated = false;
        contentRead = false;
        return int(TermbOk);
    });
}

SIM_EXPORT int WINAPI CVR_Authenticate()
{
    return simkit::run("CVR_Authenticate", {}, [](SimDevice &device) {
        authenticated = false;
        contentRead = false;
        if (openPort == 0)
            return int(TermbNotOpened);
        if (!reader(device).present)
            return int(TermbNoCard);
        authenticated = true;
        return int(TermbOk);
    });
}

// The identifier of the reader's security module, as UTF-8 text.
SIM_EXPORT int WINAPI CVR_GetSAMID(char *samId)
{
    return simkit::run("CVR_GetSAMID", {simkit::output()}, [&](SimDevice &device) {
        if (openPort == 0)
            return int(TermbNotOpened);
        if (!samId)
            return int(TermbBadArgument);
        const QByteArray text = reader(device).card.value("samId").toString().toUtf8().left(samIdSize - 1);
        qstrncpy(samId, text.constData(), samIdSize);
        return int(TermbOk);
    });
}

// Mode 1 reads the texts and the portrait; the simulator knows no other mode.
SIM_EXPORT int WINAPI CVR_Read_Content(int active)
{
    return simkit::run("CVR_Read_Content", {active}, [&](SimDevice &device) {
        contentRead = false;
        if (openPort == 0)
            return int(TermbNotOpened);
        if (active != 1)
            return int(TermbBadArgument);
        const simkit::ReaderState state = reader(device);
        if (!authenticated || !state.present)
            return int(TermbNoCard);
        writeFile(QStringLiteral("wz.txt"),
                  simkit::gbk(state.card.value("name").toString() + QLatin1Char('\n') +
                              state.card.value("address").toString()));
        writeFile(QStringLiteral("fp.dat"), QByteArray(1024, '\0'));
        writeFile(QStringLiteral("zp.bmp"), QByteArray("BM simulated portrait"));
        contentRead = true;
        return int(TermbOk);
    });
}

SIM_EXPORT int WINAPI GetPeopleName(char *buffer, int *length)
{
    return field("GetPeopleName", "name", buffer, length);
}

SIM_EXPORT int WINAPI GetPeopleSex(char *buffer, int *length)
{
    return field("GetPeopleSex", "sex", buffer, length);
}

SIM_EXPORT int WINAPI GetPeopleNation(char *buffer, int *length)
{
    return field("GetPeopleNation", "nation", buffer, length);
}

SIM_EXPORT int WINAPI GetPeopleBirthday(char *buffer, int *length)
{
    return field("GetPeopleBirthday", "birthday", buffer, length);
}

SIM_EXPORT int WINAPI GetPeopleAddress(char *buffer, int *length)
{
    return field("GetPeopleAddress", "address", buffer, length);
}

SIM_EXPORT int WINAPI GetPeopleIDCode(char *buffer, int *length)
{
    return field("GetPeopleIDCode", "idNumber", buffer, length);
}

SIM_EXPORT int WINAPI GetDepartment(char *buffer, int *length)
{
    return field("GetDepartment", "department", buffer, length);
}

SIM_EXPORT int WINAPI GetStartDate(char *buffer, int *length)
{
    return field("GetStartDate", "validFrom", buffer, length);
}

SIM_EXPORT int WINAPI GetEndDate(char *buffer, int *length)
{
    return field("GetEndDate", "validTo", buffer, length);
}
