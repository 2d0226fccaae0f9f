// The guest-card record handed from the page's request to a lock driver.
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QVariant>

struct LockCard
{
    QString hotelId;
    QString buildNo;
    QString floorNo;
    QString roomNo;
    QString mac;
    qint32 checkin = 0; // seconds since the Unix epoch
    qint32 expire = 0;
    bool allowLockOut = false;
    bool replaceCard = false;
    bool checkTime = false;
    QString cardNo;
    QString lockNo;
    // Every string member of the card's JSON, so drivers can take vendor-specific parameters.
    QMap<QString, QVariant> extra;

    // The full form: one compact JSON object with every field and "dynamicParams".
    QString lockCardToJson() const;
};

LockCard parseLockCard(const QJsonObject &json);

// The short form drivers log and return: empty texts and zero times left out.
QString lockCardSummary(const LockCard &card);

bool parseHotelId(const QString &text, int *out);

int toEpochSeconds(QDateTime dateTime);
