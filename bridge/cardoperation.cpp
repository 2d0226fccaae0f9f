/*
 * Gathers one card request for its audit line. The constructor takes the method, the request's
 * "lockVer" and the local start time, and starts a timer. takeCardRead lays a driver's card read
 * over the card. auditEntry then turns it all, with the outcome, into the object the trail
 * appends.
 */
#include "cardoperation.h"

#include <utility>

namespace {

QString outcomeText(CardOperation::Outcome outcome)
{
    switch (outcome) {
    case CardOperation::Outcome::Succeeded:
        return QStringLiteral("succeeded");
    case CardOperation::Outcome::Failed:
        return QStringLiteral("failed");
    case CardOperation::Outcome::Refused:
        return QStringLiteral("refused");
    }
    // Reached only for a value outside the three enumerators, which gives an empty outcome.
    return QString();
}

// Local time with milliseconds and the offset from UTC ("+08:00", "+00:00" rather than "Z"), so
// lines from both sides of a clock change still tell when they were made.
QString isoTimeWithOffset(const QDateTime &time)
{
    const int offset = time.offsetFromUtc();
    // The sign is kept apart from the minutes: -12600 s gives 210 minutes, written "-03:30"; 28800
    // s gives "+08:00".
    const int minutes = qAbs(offset) / 60;
    return time.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")) +
           QStringLiteral("%1%2:%3")
               .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

CardOperation::CardOperation(QString method, const QJsonObject &request)
    : method(std::move(method)), lockVer(request.value(QStringLiteral("lockVer")).toString()),
      started(QDateTime::currentDateTime())
{
    clock.start();
}

void CardOperation::takeCardRead(const QJsonObject &cardRead)
{
    // Only a string replaces the field; a missing, null or non-string member keeps what the card
    // already held.
    const auto text = [&cardRead](const QString &name, const QString &otherwise) {
        const QJsonValue value = cardRead.value(name);
        return value.isString() ? value.toString() : otherwise;
    };
    const auto seconds = [&cardRead](const QString &name, qint32 otherwise) {
        const QJsonValue value = cardRead.value(name);
        // Only a number counts, and toInt falls back to otherwise when that number is not a whole
        // int.
        return value.isDouble() ? qint32(value.toInt(otherwise)) : otherwise;
    };
    card.roomNo = text(QStringLiteral("roomNo"), card.roomNo);
    card.lockNo = text(QStringLiteral("lockNo"), card.lockNo);
    card.cardNo = text(QStringLiteral("cardNo"), card.cardNo);
    card.checkin = seconds(QStringLiteral("checkin"), card.checkin);
    card.expire = seconds(QStringLiteral("expire"), card.expire);
}

QJsonObject CardOperation::auditEntry(Outcome outcome, const QString &errorCode,
                                      const QJsonValue &requestId) const
{
    // An empty errorCode and an undefined requestId become JSON null, so every line has the same
    // members; durationMs runs from construction to this call.
    return {{QStringLiteral("time"), isoTimeWithOffset(started)},
            {QStringLiteral("method"), method},
            {QStringLiteral("lockVer"), lockVer},
            {QStringLiteral("roomNo"), card.roomNo},
            {QStringLiteral("lockNo"), card.lockNo},
            {QStringLiteral("cardNo"), card.cardNo},
            {QStringLiteral("checkin"), card.checkin},
            {QStringLiteral("expire"), card.expire},
            {QStringLiteral("outcome"), outcomeText(outcome)},
            {QStringLiteral("errorCode"), errorCode.isEmpty() ? QJsonValue() : QJsonValue(errorCode)},
            {QStringLiteral("durationMs"), clock.elapsed()},
            {QStringLiteral("requestId"), requestId.isUndefined() ? QJsonValue() : requestId}};
}
