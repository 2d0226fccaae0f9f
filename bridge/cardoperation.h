// One guest-card request as its reply and the card audit trail see it: which model, which card,
// when it began and how long it took.
#pragma once

#include "lockcard.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

struct CardOperation
{
    // What became of the request, in the words of its audit line.
    enum class Outcome { Succeeded, Failed, Refused };

    CardOperation(QString method, const QJsonObject &request);

    // The card read, where it names room, lock, card and stay, stands for the request's record.
    void takeCardRead(const QJsonObject &cardRead);

    // One line of the trail: the card's numbers and stay, no credentials, nothing of "extra".
    // errorCode is null when it succeeded; requestId null when the request had none.
    QJsonObject auditEntry(Outcome outcome, const QString &errorCode, const QJsonValue &requestId) const;

    QString method;
    QString lockVer;
    LockCard card;
    QDateTime started;
    QElapsedTimer clock;
};
