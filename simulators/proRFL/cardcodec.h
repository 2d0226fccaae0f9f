// The card-data text of the simulated encoder. A guest card reads
//   "A5C3" "01" <hotel check, 8 hex> <card number, 8 hex> <replace 0/1> <lock-out 0/1>
//   <third flag 0/1> <begin yyMMddHHmm> <end yyMMddHHmm> <lock length, 1 hex> <lock number, hex>
// with the lock number's bytes scrambled by a key derived from the hotel number, so only the
// right hotel number recovers it. A blank card reads "A5C3" "00" followed by zeros.
#pragma once

#include <QByteArray>

#include <optional>

struct GuestCardData
{
    int hotel = 0;
    quint32 cardNo = 0;
    bool replace = false;
    bool lockOut = false;
    bool thirdFlag = false;
    QByteArray begin;  // yyMMddHHmm
    QByteArray end;    // yyMMddHHmm
    QByteArray lockNo; // at most 8 bytes
};

namespace cardcodec {

constexpr int maxLockNoLength = 8;

QByteArray blankCard();
QByteArray encodeGuest(const GuestCardData &card);

bool isBlank(const QByteArray &data);
// Whether the data is a well-formed guest card, whatever its hotel.
bool isGuest(const QByteArray &data);
// Whether the data is a guest card issued under this hotel number.
bool belongsTo(const QByteArray &data, int hotel);
// The guest card's fields; empty unless the data is a guest card of this hotel.
std::optional<GuestCardData> decodeGuest(const QByteArray &data, int hotel);

bool isCardTime(const QByteArray &text);

} // namespace cardcodec
