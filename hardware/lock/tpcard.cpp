/*
 * Converts between a LockCard and the flags and time texts of the TP interface, in both
 * directions. flagsFor packs the options for a write, and readForm unpacks them from a read.
 */
#include "tpcard.h"

#include <QLocale>
#include <QStringList>

namespace {

const QString timeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");

constexpr int AllowLockOutBit = 1;
constexpr int KeepEarlierCardsBit = 8;
constexpr int BaseFlags = 16 | KeepEarlierCardsBit;
constexpr int CheckTimeBit = 128;

} // namespace

namespace TpCard {

int flagsFor(const LockCard &card)
{
    // Example: with allowLockOut and replaceCard set and checkTime not, 24 becomes 25, and
    // clearing the 8 then gives 17.
    int flags = BaseFlags;
    if (card.allowLockOut)
        flags |= AllowLockOutBit;
    if (card.replaceCard)
        flags &= ~KeepEarlierCardsBit;
    if (card.checkTime)
        flags |= CheckTimeBit;
    return flags;
}

// The C locale keeps the digits ASCII whatever the desk's language.
QByteArray timeText(qint32 secondsSinceEpoch)
{
    return QLocale::c().toString(QDateTime::fromSecsSinceEpoch(secondsSinceEpoch), timeFormat).toLatin1();
}

qint32 secondsFromTimeText(const QString &text)
{
    return toEpochSeconds(QLocale::c().toDateTime(text, timeFormat));
}

QJsonObject readForm(const QString &cardNo, const QString &lockNo, const QString &checkin,
                     const QString &expire, int flags)
{
    // replaceCard is true when the keep-earlier bit is clear, the inverse of flagsFor. Flags of 17
    // read back as allowLockOut and replaceCard true and checkTime false.
    QJsonObject form{{QStringLiteral("cardNo"), cardNo},
                     {QStringLiteral("checkin"), secondsFromTimeText(checkin)},
                     {QStringLiteral("expire"), secondsFromTimeText(expire)},
                     {QStringLiteral("allowLockOut"), (flags & AllowLockOutBit) != 0},
                     {QStringLiteral("replaceCard"), (flags & KeepEarlierCardsBit) == 0},
                     {QStringLiteral("checkTime"), (flags & CheckTimeBit) != 0},
                     {QStringLiteral("flags"), flags},
                     {QStringLiteral("lockNo"), lockNo}};
    const QStringList parts = lockNo.split(QLatin1Char('.'));
    // Only an exact three-part number is split: "1.2.301" gives building 1, floor 2 and room 301,
    // while "101" or "1.2" adds nothing.
    if (parts.size() == 3) {
        form.insert(QStringLiteral("buildNo"), parts[0]);
        form.insert(QStringLiteral("floorNo"), parts[1]);
        form.insert(QStringLiteral("roomNo"), parts[2]);
    }
    return form;
}

} // namespace TpCard
