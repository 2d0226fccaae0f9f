#include "guestvalidity.h"

#include <QDateTime>

namespace {

const QString hourFormat = QStringLiteral("yyMMddHH");

constexpr int firstDaysHour = 63;
constexpr int firstMonthsHour = 1512;
constexpr int hoursPerDay = 24;
constexpr int hoursPerMonth = 30 * hoursPerDay;

int unitsRoundedUp(int hours, int hoursPerUnit)
{
    return (hours + hoursPerUnit - 1) / hoursPerUnit;
}

// The encoders read "yy" as a year of this century, so the texts are read back the same way.
QDateTime encoderHour(qint32 secondsSinceEpoch)
{
    return QDateTime::fromString(QStringLiteral("20") + encoderHourText(secondsSinceEpoch),
                                 QStringLiteral("yyyyMMddHH"));
}

} // namespace

QString encoderHourText(qint32 secondsSinceEpoch)
{
    return QDateTime::fromSecsSinceEpoch(secondsSinceEpoch).toString(hourFormat);
}

// The span is measured between the texts the encoder gets, so it is whole hours of wall-clock
// time; a text that does not read back (an hour a clock change skips) has no span. A stay that
// ends inside its first clock hour still gets one hour: a card of length 0 opens nothing.
GuestValidity guestValidity(qint32 checkin, qint32 expire)
{
    const QDateTime start = encoderHour(checkin);
    const QDateTime end = encoderHour(expire);
    GuestValidity validity;
    if (!start.isValid() || !end.isValid())
        return validity;

    validity.valid = true;
    validity.hours = static_cast<int>(start.secsTo(end) / 3600);
    if (validity.hours == 0 && expire > checkin)
        validity.hours = 1;
    if (validity.hours >= firstMonthsHour) {
        validity.unit = GuestValidity::Months;
        validity.length = unitsRoundedUp(validity.hours, hoursPerMonth);
    } else if (validity.hours >= firstDaysHour) {
        validity.unit = GuestValidity::Days;
        validity.length = unitsRoundedUp(validity.hours, hoursPerDay);
    } else {
        validity.unit = GuestValidity::Hours;
        validity.length = validity.hours;
    }
    return validity;
}
