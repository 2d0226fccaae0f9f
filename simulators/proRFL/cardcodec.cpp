/*
 * Builds and checks the encoder's card-data text. encodeGuest concatenates the fields in the
 * layout of the header. The offsets below mark where each field starts, and isGuest, belongsTo and
 * decodeGuest read the text back through them, each one relying on the checks before it.
 */
#include "cardcodec.h"

#include <QDate>

#include <cctype>

namespace {

const QByteArray header = "A5C3";
const QByteArray guestType = "01";
const QByteArray blankType = "00";

// The offsets come out as 6, 14, 22, 25, 35, 45 and 46. A lock of n bytes makes a guest card 46 +
// 2n characters long, for example 62 for eight bytes.
constexpr int checkAt = 6;
constexpr int cardNoAt = checkAt + 8;
constexpr int flagsAt = cardNoAt + 8;
constexpr int beginAt = flagsAt + 3;
constexpr int endAt = beginAt + 10;
constexpr int lockLengthAt = endAt + 10;
constexpr int lockAt = lockLengthAt + 1;

quint32 hotelCheck(int hotel)
{
    // Unsigned multiplication wraps modulo 2^32, so every hotel number, negative ones included,
    // gives a value that hex8 writes in eight digits. The card stores only this check, not the
    // hotel number.
    return (static_cast<quint32>(hotel) * 2654435761u) ^ 0x5A5AA5A5u;
}

quint32 lockKey(int hotel)
{
    return static_cast<quint32>(hotel) * 40503u + 0x9E3779B9u;
}

QByteArray scramble(const QByteArray &bytes, int hotel)
{
    const quint32 key = lockKey(hotel);
    QByteArray result = bytes;
    // Byte i is XORed with key byte i % 4, low byte first. Applying the same key twice restores
    // the bytes, so decodeGuest undoes the scramble with this same function.
    for (int i = 0; i < result.size(); ++i)
        result[i] = static_cast<char>(result[i] ^ static_cast<char>(key >> (8 * (i % 4))));
    return result;
}

QByteArray hex8(quint32 value)
{
    // For example, 0x1F becomes "0000001F".
    return QByteArray::number(value, 16).toUpper().rightJustified(8, '0');
}

bool isHex(const QByteArray &text)
{
    for (const char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

bool isFlag(char c)
{
    return c == '0' || c == '1';
}

} // namespace

namespace cardcodec {

QByteArray blankCard()
{
    return header + blankType + QByteArray(16, '0');
}

QByteArray encodeGuest(const GuestCardData &card)
{
    // Cutting to eight bytes keeps the lock length to one hex digit.
    const QByteArray lock = card.lockNo.left(maxLockNoLength);
    return header + guestType + hex8(hotelCheck(card.hotel)) + hex8(card.cardNo) +
           (card.replace ? '1' : '0') + (card.lockOut ? '1' : '0') + (card.thirdFlag ? '1' : '0') +
           card.begin + card.end + QByteArray::number(lock.size(), 16).toUpper() +
           scramble(lock, card.hotel).toHex().toUpper();
}

bool isBlank(const QByteArray &data)
{
    return data == blankCard();
}

bool isGuest(const QByteArray &data)
{
    // Requiring more than lockAt characters makes every flag index below valid before it is read.
    if (data.size() <= lockAt || !data.startsWith(header + guestType))
        return false;
    bool lengthOk = false;
    // The single length digit is read as hex, and only 1 to 8 is accepted, matching what
    // encodeGuest can write.
    const int lockLength = data.mid(lockLengthAt, 1).toInt(&lengthOk, 16);
    return lengthOk && lockLength >= 1 && lockLength <= maxLockNoLength &&
           data.size() == lockAt + 2 * lockLength && isHex(data.mid(checkAt, 16)) && isFlag(data[flagsAt]) &&
           isFlag(data[flagsAt + 1]) && isFlag(data[flagsAt + 2]) && isCardTime(data.mid(beginAt, 10)) &&
           isCardTime(data.mid(endAt, 10)) && isHex(data.mid(lockAt));
}

bool belongsTo(const QByteArray &data, int hotel)
{
    return isGuest(data) && data.mid(checkAt, 8) == hex8(hotelCheck(hotel));
}

std::optional<GuestCardData> decodeGuest(const QByteArray &data, int hotel)
{
    if (!belongsTo(data, hotel))
        return std::nullopt;
    GuestCardData card;
    card.hotel = hotel;
    // isGuest, reached through belongsTo, has already checked these eight characters as hex, so
    // the conversion succeeds.
    card.cardNo = data.mid(cardNoAt, 8).toUInt(nullptr, 16);
    card.replace = data[flagsAt] == '1';
    card.lockOut = data[flagsAt + 1] == '1';
    card.thirdFlag = data[flagsAt + 2] == '1';
    card.begin = data.mid(beginAt, 10);
    card.end = data.mid(endAt, 10);
    // The hex digits were checked in isGuest, so fromHex gives back exactly lockLength bytes.
    card.lockNo = scramble(QByteArray::fromHex(data.mid(lockAt)), hotel);
    return card;
}

bool isCardTime(const QByteArray &text)
{
    if (text.size() != 10)
        return false;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    const auto field = [&text](int at) { return text.mid(at, 2).toInt(); };
    // For example, "2502281530" is 2025-02-28 15:30 and passes, while "2502290000" fails on the
    // date. The year is always taken as 2000 plus two digits.
    return QDate(2000 + field(0), field(2), field(4)).isValid() && field(6) < 24 && field(8) < 60;
}

} // namespace cardcodec
