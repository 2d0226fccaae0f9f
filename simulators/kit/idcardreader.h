// What the simulated identity-card readers share: the card lying on the reader, kept in the
// device's state file as
//   {"present": true, "port": 1003, "card": {"name": ..., "idNumber": ..., "samId": ...}}
// with the card's texts as the reader's library delivers them, and the writing of those texts
// into the caller's buffers in GBK, the code page of the Chinese Windows the real libraries
// serve.
#pragma once

#include "simdevice.h"

#include <QJsonObject>
#include <QString>

namespace simkit {

struct ReaderState
{
    bool present = true; // a card lies on the reader
    int port = 0;        // the one port the reader answers on
    QJsonObject card;
};

// Without a state file an attached reader holds sampleCard on defaultPort; a state without
// "card" holds it too.
ReaderState readerState(const SimDevice &device, int defaultPort, const QJsonObject &sampleCard);

// A fictional guest whose dates take the given forms.
QJsonObject sampleCard(const QString &birthday, const QString &validFrom, const QString &validTo);

// The card's text as GBK in a buffer of size bytes, cut before a character that would not fit
// with its terminating NUL. A text GBK cannot carry is left empty, with a warning.
void putGbk(char *buffer, int size, const QString &text);
QByteArray gbk(const QString &text);

} // namespace simkit
