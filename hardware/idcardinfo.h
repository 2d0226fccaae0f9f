// What an identity-card reader reads from a card; an empty idNumber means no card was read.
#pragma once

#include <QString>

struct IdCardInfo
{
    QString samId;
    QString name;
    QString sex;
    QString nation;
    QString birthday;
    QString address;
    QString idNumber;
    QString department;
    QString validFrom;
    QString validTo;
};
