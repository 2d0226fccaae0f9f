// The simulated MainDll.dll: the adel lock system's card encoder with its session against the
// lock system's database. The device state holds the card on the encoder and the keys the system
// has issued:
//   {"present": bool, "card": {"room", "gate", "time", "cardNo"}, "issued": [{"cardNo", "room", "status"}]}
// Without "card" a blank card lies on the encoder; without state, a blank card and no keys issued.
#include "maindllcodes.h"
#include "simcall.h"
#include "vendortext.h"
#include "winapi.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <cstring>

namespace {

// What the driver hands ReadCard for the room text and the start time.
constexpr int roomBufferSize = 20;
// Only the first twelve characters of a key's time, its begin stamp, are copied into this buffer,
// so 64 leaves room to spare.
constexpr int startTimeBufferSize = 64;
// The most bytes gbkText reads from any text argument before it is logged.
constexpr std::size_t maxText = 64;
// A key time is two twelve-character yyyyMMddhhmm stamps back to back, begin then end, so 12 + 12
// = 24.
constexpr int timeTextLength = 24;
// The number of the first key ever issued; each later key counts up from it by the entries already
// in "issued".
constexpr int firstCardNo = 100001;

// Open per loaded copy, as a session of the vendor's library is. The encoder's serial port it
// opens is the process's: a copy released without EndSession leaves the port held.
bool sessionOpen = false;
// The port Init held, kept so EndSession can release the same one; meaningful only while
// sessionOpen is true.
int sessionPort = 0;

// Logs a text argument as GBK-decoded text read up to maxText bytes, or as null when no buffer was
// passed.
QJsonValue gbkText(const char *buffer)
{
    if (!buffer)
        return QJsonValue::Null;
    return VendorText::fromGbk(buffer, int(maxText));
}

// Marks an output argument in the call log, or logs null when the caller passed no pointer.
QJsonValue outOrNull(const void *pointer)
{
    return pointer ? simkit::output() : QJsonValue(QJsonValue::Null);
}

void copyGbk(char *buffer, int bufferSize, const QString &text)
{
    // A text that fails to encode is written as an empty string, and a longer one is cut to
    // bufferSize - 1 bytes so the terminator always fits.
    const QByteArray bytes = VendorText::toGbk(text).value_or(QByteArray()).left(bufferSize - 1);
    std::memcpy(buffer, bytes.constData(), static_cast<std::size_t>(bytes.size()));
    buffer[bytes.size()] = '\0';
}

// A room text the system can file: present, and short enough for the card's room field.
std::optional<QString> roomOf(const char *room)
{
    // A room of exactly twenty bytes is refused as well, because the field needs room for its
    // terminating zero.
    if (!room || strnlen(room, roomBufferSize) == 0 || strnlen(room, roomBufferSize) >= roomBufferSize)
        return std::nullopt;
    return VendorText::fromGbk(room, roomBufferSize);
}

QDateTime keyTime(const QString &text)
{
    // Parses one twelve-character stamp; a text that does not fit the form gives an invalid
    // QDateTime.
    return QDateTime::fromString(text, QStringLiteral("yyyyMMddhhmm"));
}

int checkKeyTime(const char *time)
{
    // Reading at most 25 bytes tells a 24-byte text from a longer one without scanning past the
    // buffer.
    if (!time || strnlen(time, timeTextLength + 1) != timeTextLength)
        return MainDllBadArgument;
    const QString text = QString::fromLatin1(time, timeTextLength);
    const QDateTime begin = keyTime(text.left(12));
    const QDateTime end = keyTime(text.mid(12));
    if (!begin.isValid() || !end.isValid())
        return MainDllBadArgument;
    // An end equal to the begin passes; only an end strictly earlier gives MainDllBadTimeRange.
    return end < begin ? MainDllBadTimeRange : MainDllOk;
}

// The checks every card call makes first.
std::optional<int> refusedCardCall()
{
    if (!sessionOpen)
        return int(MainDllNoSession);
    return std::nullopt;
}

// Shared by NewKey (replace true) and DupKey (replace false); checks run in order session, room,
// gate, count, output pointer, time, then card, so the first failing one decides the code.
int issueKey(const char *exportName, const char *room, const char *gate, const char *time, const char *name,
             const char *id, int count, int *cardNo, const char *track2, const char *track3, bool replace)
{
    const QJsonArray args{gbkText(room), gbkText(gate),     gbkText(time),   gbkText(name),  gbkText(id),
                          count,         outOrNull(cardNo), gbkText(track2), gbkText(track3)};
    return simkit::run(exportName, args, [&](SimDevice &device) {
        if (const std::optional<int> refused = refusedCardCall())
            return *refused;
        const std::optional<QString> roomText = roomOf(room);
        if (!roomText)
            return int(MainDllBadRoom);
        // The gate must be exactly "00" or "99" and exactly one key is issued per call.
        if (!gate || (std::strcmp(gate, "00") != 0 && std::strcmp(gate, "99") != 0) || count != 1 || !cardNo)
            return int(MainDllBadArgument);
        // checkKeyTime returns MainDllOk, which is 0, on success, so any nonzero result is passed
        // straight back.
        if (const int timeCheck = checkKeyTime(time))
            return timeCheck;
        QJsonObject state = device.state();
        if (!simkit::cardPresent(state))
            return int(MainDllNoCard);

        QJsonArray issued = state.value("issued").toArray();
        // A duplicate is one more key for the guest in the room: there must be one checked in.
        const bool guestCheckedIn = std::any_of(issued.begin(), issued.end(), [&](const QJsonValue &entry) {
            const QJsonObject key = entry.toObject();
            return key.value("room").toString() == *roomText &&
                   key.value("status").toInt() == MainDllCardValid;
        });
        // DupKey needs at least one key for this room still at status valid; lost or replaced keys
        // do not count.
        if (!replace && !guestCheckedIn)
            return int(MainDllNoGuest);
        // NewKey marks every valid key of the room as replaced before the new key is added, so
        // ReadCard then reports status 3 for those numbers.
        if (replace) {
            for (QJsonValueRef entry : issued) {
                QJsonObject key = entry.toObject();
                if (key.value("room").toString() == *roomText &&
                    key.value("status").toInt() == MainDllCardValid) {
                    key.insert("status", int(MainDllCardReplaced));
                    entry = key;
                }
            }
        }
        // Entries are never removed, so lost and replaced keys still count: with two entries
        // already issued the new key is 100003.
        const int number = firstCardNo + issued.size();
        issued.append(
            QJsonObject{{"cardNo", number}, {"room", *roomText}, {"status", int(MainDllCardValid)}});
        state.insert("present", true);
        // The card keeps the gate and the full 24-character time, while ReadCard hands back only
        // the room and the begin stamp.
        state.insert("card", QJsonObject{{"room", *roomText},
                                         {"gate", QString::fromLatin1(gate)},
                                         {"time", QString::fromLatin1(time, timeTextLength)},
                                         {"cardNo", number}});
        state.insert("issued", issued);
        device.setState(state);
        *cardNo = number;
        return int(MainDllOk);
    });
}

} // namespace

SIM_EXPORT int WINAPI Init(int softwareType, const char *server, const char *userName, int port, int encoder,
                           int tmEncoder)
{
    const QJsonArray args{softwareType, gbkText(server), gbkText(userName), port, encoder, tmEncoder};
    return simkit::run("Init", args, [&](SimDevice &device) {
        // Checks run in this order, so a null server gives MainDllBadArgument even when
        // softwareType is also out of range.
        if (!server || !userName || encoder < 0 || tmEncoder < 0)
            return int(MainDllBadArgument);
        if (softwareType <= 0)
            return int(MainDllUnsupported);
        if (*server == '\0' || *userName == '\0')
            return int(MainDllConnection);
        // holdPort fails when the process still holds the port, as after a copy was released
        // without EndSession.
        if (port <= 0 || !device.holdPort(QString::number(port)))
            return int(MainDllPortError);
        sessionOpen = true;
        sessionPort = port;
        return int(MainDllOk);
    });
}

SIM_EXPORT int WINAPI EndSession()
{
    return simkit::run("EndSession", {}, [](SimDevice &device) {
        // Without an open session there is no port to release, yet the call still returns
        // MainDllOk.
        if (sessionOpen)
            device.releasePort(QString::number(sessionPort));
        sessionOpen = false;
        return int(MainDllOk);
    });
}

SIM_EXPORT int WINAPI ReadCard(char *room, char *gate, char *startTime, char *endTime, char *name, char *id,
                               char *reserved, int *cardNo, int *cardStatus)
{
    const QJsonArray args{outOrNull(room),     outOrNull(gate),   outOrNull(startTime),
                          outOrNull(endTime),  outOrNull(name),   outOrNull(id),
                          outOrNull(reserved), outOrNull(cardNo), outOrNull(cardStatus)};
    return simkit::run("ReadCard", args, [&](SimDevice &device) {
        if (const std::optional<int> refused = refusedCardCall())
            return *refused;
        // Only these four outputs are filled; gate, endTime, name, id and reserved may be null and
        // are left untouched.
        if (!room || !startTime || !cardNo || !cardStatus)
            return int(MainDllBadArgument);
        const QJsonObject state = device.state();
        if (!simkit::cardPresent(state))
            return int(MainDllNoCard);
        const QJsonObject card = state.value("card").toObject();
        if (card.isEmpty())
            return int(MainDllBlankCard);

        const int number = card.value("cardNo").toInt();
        int status = MainDllCardValid;
        // The last entry in "issued" with the card's number sets the status; a number with no
        // entry reads as valid.
        for (const QJsonValue entry : state.value("issued").toArray()) {
            if (entry.toObject().value("cardNo").toInt() == number)
                status = entry.toObject().value("status").toInt();
        }
        copyGbk(room, roomBufferSize, card.value("room").toString());
        // Only the begin stamp goes back to the caller; the end stamp is not returned.
        copyGbk(startTime, startTimeBufferSize, card.value("time").toString().left(12));
        *cardNo = number;
        *cardStatus = status;
        return int(MainDllOk);
    });
}

SIM_EXPORT int WINAPI NewKey(const char *room, const char *gate, const char *time, const char *name,
                             const char *id, int count, int *cardNo, const char *track2, const char *track3)
{
    return issueKey("NewKey", room, gate, time, name, id, count, cardNo, track2, track3, true);
}

SIM_EXPORT int WINAPI DupKey(const char *room, const char *gate, const char *time, const char *name,
                             const char *id, int count, int *cardNo, const char *track2, const char *track3)
{
    return issueKey("DupKey", room, gate, time, name, id, count, cardNo, track2, track3, false);
}

SIM_EXPORT int WINAPI EraseCard(int first, int second, int third)
{
    return simkit::run("EraseCard", {first, second, third}, [&](SimDevice &device) {
        if (const std::optional<int> refused = refusedCardCall())
            return *refused;
        // All three arguments must be zero; any other value is refused before the card is looked
        // at.
        if (first != 0 || second != 0 || third != 0)
            return int(MainDllBadArgument);
        QJsonObject state = device.state();
        if (!simkit::cardPresent(state))
            return int(MainDllNoCard);
        state.insert("present", true);
        // Only the card is blanked; its key stays in "issued" with its status, so the system still
        // knows it.
        state.remove("card");
        device.setState(state);
        return int(MainDllOk);
    });
}

// A cancelled key stays on its card; the locks refuse it from then on.
SIM_EXPORT int WINAPI LostCard(const char *room, int cardNo)
{
    // Needs no card on the encoder: it changes only the issued list, matched by both number and
    // room.
    return simkit::run("LostCard", {gbkText(room), cardNo}, [&](SimDevice &device) {
        if (const std::optional<int> refused = refusedCardCall())
            return *refused;
        const std::optional<QString> roomText = roomOf(room);
        if (!roomText)
            return int(MainDllBadRoom);
        QJsonObject state = device.state();
        QJsonArray issued = state.value("issued").toArray();
        for (QJsonValueRef entry : issued) {
            QJsonObject key = entry.toObject();
            // The first entry matching both number and room is marked lost, whatever its status
            // was, even a replaced one.
            if (key.value("cardNo").toInt() == cardNo && key.value("room").toString() == *roomText) {
                key.insert("status", int(MainDllCardLost));
                entry = key;
                state.insert("issued", issued);
                device.setState(state);
                return int(MainDllOk);
            }
        }
        // Returned too when the number exists but was issued for another room.
        return int(MainDllNoSuchCard);
    });
}
