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

} // namespace

QString encoderHourText(qint32 secondsSinceEpoch)
{
    return QDateTime::fromSecsSinceEpoch(secondsSinceEpoch).toString(hourFormat);
}

// The span is measured between the texts the encoder gets, so it is whole hours of wall-clock
// time; a text that does not read back (a 29 February read in the wrong century) has no span.
GuestValidity guestValidity(qint32 checkin, qint32 expire)
{
    const QDateTime start = QDateTime::fromString(encoderHourText(checkin), hourFormat);
    const QDateTime end = QDateTime::fromString(encoderHourText(expire), hourFormat);
    GuestValidity validity;
    if (!start.isValid() || !end.isValid())
        return validity;

    validity.valid = true;
    validity.hours = static_cast<int>(start.secsTo(end) / 3600);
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
