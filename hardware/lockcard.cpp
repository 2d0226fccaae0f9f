/*
 * Converts guest-card records between the page's JSON and the LockCard struct, and writes them
 * back as compact JSON in two forms. parseLockCard reads the named fields and copies every string
 * member into extra. lockCardToJson emits all fields plus extra as dynamicParams, while
 * lockCardSummary emits only non-empty texts and positive times. parseHotelId and toEpochSeconds
 * turn text and date-times into the integers drivers pass on.
 */
#include "lockcard.h"

#include "applog.h"
#include "logmask.h"

#include <QJsonDocument>

#include <cmath>

namespace {

QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// A whole JSON number within the 32-bit range; anything else reads as 0.
qint32 toInt32(const QJsonValue &value)
{
    if (!value.isDouble())
        return 0;
    // The range comes first: converting a double beyond every integer type is undefined.
    const double number = value.toDouble();
    // NaN fails both comparisons, so it also reads as 0. For example, 1.5 fails the trunc test,
    // 3e9 lies above INT32_MAX, and 1700000000 passes unchanged.
    if (!(number >= INT32_MIN && number <= INT32_MAX) || number != std::trunc(number))
        return 0;
    return static_cast<qint32>(number);
}

} // namespace

QString LockCard::lockCardToJson() const
{
    QJsonObject dynamicParams;
    // fromVariant turns each extra value into JSON; after parseLockCard these are all strings, so
    // dynamicParams repeats every string member of the input, known fields included.
    for (auto entry = extra.cbegin(); entry != extra.cend(); ++entry)
        dynamicParams.insert(entry.key(), QJsonValue::fromVariant(entry.value()));
    return compact(QJsonObject{{QStringLiteral("hotelId"), hotelId},
                               {QStringLiteral("buildNo"), buildNo},
                               {QStringLiteral("floorNo"), floorNo},
                               {QStringLiteral("roomNo"), roomNo},
                               {QStringLiteral("mac"), mac},
                               {QStringLiteral("checkin"), checkin},
                               {QStringLiteral("expire"), expire},
                               {QStringLiteral("allowLockOut"), allowLockOut},
                               {QStringLiteral("replaceCard"), replaceCard},
                               {QStringLiteral("checkTime"), checkTime},
                               {QStringLiteral("cardNo"), cardNo},
                               {QStringLiteral("lockNo"), lockNo},
                               {QStringLiteral("dynamicParams"), dynamicParams}});
}

LockCard parseLockCard(const QJsonObject &json)
{
    LockCard card;
    // An empty object, or one with an empty-string key, yields a default card with empty texts,
    // zero times, false flags and no extra entries.
    if (json.isEmpty() || json.contains(QString())) {
        AppLog(QStringLiteral("[WARNING] parseLockCard: Empty key or null value detected."));
        return card;
    }

    // Missing or mistyped members take Qt's defaults: toString gives an empty string for a number,
    // and toBool gives false for the string "true".
    card.mac = json.value(QStringLiteral("mac")).toString();
    card.cardNo = json.value(QStringLiteral("cardNo")).toString();
    card.buildNo = json.value(QStringLiteral("buildNo")).toString();
    card.floorNo = json.value(QStringLiteral("floorNo")).toString();
    card.roomNo = json.value(QStringLiteral("roomNo")).toString();
    card.checkin = toInt32(json.value(QStringLiteral("checkin")));
    card.expire = toInt32(json.value(QStringLiteral("expire")));
    card.allowLockOut = json.value(QStringLiteral("allowLockOut")).toBool();
    card.replaceCard = json.value(QStringLiteral("replaceCard")).toBool();
    card.checkTime = json.value(QStringLiteral("checkTime")).toBool();
    card.lockNo = json.value(QStringLiteral("lockNo")).toString();
    card.hotelId = json.value(QStringLiteral("hotelId")).toString();

    // Only string members are kept, so numeric or boolean members such as checkin or the flags
    // never reach extra.
    for (auto member = json.constBegin(); member != json.constEnd(); ++member) {
        if (member.value().isString())
            card.extra.insert(member.key(), member.value().toString());
    }

    AppLog(QStringLiteral("[INFO] Received lock card: ") + maskCredentials(card.lockCardToJson()));
    return card;
}

QString lockCardSummary(const LockCard &card)
{
    QJsonObject summary;
    const auto insertText = [&summary](const char *name, const QString &value) {
        if (!value.isEmpty())
            summary.insert(QLatin1String(name), value);
    };
    insertText("hotelId", card.hotelId);
    insertText("buildNo", card.buildNo);
    insertText("floorNo", card.floorNo);
    insertText("roomNo", card.roomNo);
    insertText("mac", card.mac);
    // Zero or negative times are left out, and 0 is also what toInt32 gives for a missing or
    // malformed time.
    if (card.checkin > 0)
        summary.insert(QStringLiteral("checkin"), card.checkin);
    if (card.expire > 0)
        summary.insert(QStringLiteral("expire"), card.expire);
    summary.insert(QStringLiteral("allowLockOut"), card.allowLockOut);
    summary.insert(QStringLiteral("replaceCard"), card.replaceCard);
    summary.insert(QStringLiteral("checkTime"), card.checkTime);
    insertText("cardNo", card.cardNo);
    insertText("lockNo", card.lockNo);
    return compact(summary);
}

bool parseHotelId(const QString &text, int *out)
{
    if (text.isEmpty()) {
        AppLog(QStringLiteral("[ERROR]: hotelId is empty."));
        return false;
    }
    // On failure *out already holds QString::toInt's 0, so only the return value tells success;
    // "12a" and values beyond int's range both fail.
    bool ok = false;
    *out = text.toInt(&ok, 10);
    if (!ok) {
        AppLog(QStringLiteral("[ERROR]: hotelId is not a valid number."));
        return false;
    }
    return true;
}

int toEpochSeconds(QDateTime dateTime)
{
    if (!dateTime.isValid())
        return 0;
    // Integer division truncates toward zero: 1500 ms becomes 1 and -1500 ms becomes -1.
    return static_cast<int>(dateTime.toMSecsSinceEpoch() / 1000);
}
