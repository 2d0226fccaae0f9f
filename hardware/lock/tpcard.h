// A guest card as the TP interface of LockSDK.dll carries it: the card options packed into one
// int of flags, times as local "yyyy-MM-dd hh:mm:ss" texts, and the form a read card takes for
// the page.
#pragma once

#include "lockcard.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace TpCard {

// Buffer sizes the library fills.
constexpr int CardNoSize = 20;
constexpr int LockNoSize = 20;
constexpr int TimeSize = 30;

// Bit 4 is always set; bit 3 marks a card that does not replace earlier ones.
int flagsFor(const LockCard &card);

QByteArray timeText(qint32 secondsSinceEpoch);
// 0 for a text that is no valid date and time in that form.
qint32 secondsFromTimeText(const QString &text);

// The card as the page reads it; a lock number "building.floor.room" adds the three parts.
QJsonObject readForm(const QString &cardNo, const QString &lockNo, const QString &checkin,
                     const QString &expire, int flags);

} // namespace TpCard
