// What a guest card must carry before an encoder that keys it by lock number and stamps its start
// is touched. An empty lock number is, to some libraries, the erase of the card on the encoder;
// a start of 0 reads back as 1970, or as 2070 where the card keeps a two-digit year.
#pragma once

#include "lockcard.h"

#include <QByteArray>

#include <optional>

// Whether the card names its lock (after trimming) and carries its check-in time; otherwise logs
// "[ERROR] WriteCard: lock number missing" or "[ERROR] WriteCard: checkin missing" and answers false.
bool guestCardComplete(const LockCard &card);

// The lock number as the encoders that store it as text take it: GBK, cut at a character boundary
// to at most maxBytes. Nothing, and a logged reason, when GBK cannot carry it.
std::optional<QByteArray> gbkLockNo(const QString &lockNo, int maxBytes);
