// How long a guest card opens its lock, in the form the LingBao and HX encoders store it: a unit
// and a count of units, worked out from the card's local start and end hours.
#pragma once

#include <QString>

struct GuestValidity
{
    enum Unit { Hours = 0, Days = 1, Months = 2 }; // a month is 30 days

    bool valid = false; // false when a time text did not parse back: unit Hours, length -1
    int hours = 0;      // whole hours from check-in to expiry, negative when expiry comes first
    int unit = Hours;
    int length = -1;
};

// A time as these encoders take it: the local "yyMMddHH" text, minutes and seconds dropped.
QString encoderHourText(qint32 secondsSinceEpoch);

// Short stays count in hours, stays from 63 hours in days and from 1512 hours in months, each
// rounded up to a whole unit; any stay of positive length is at least one unit long. The texts'
// two-digit years are years 2000 to 2099.
GuestValidity guestValidity(qint32 checkin, qint32 expire);
