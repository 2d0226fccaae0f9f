// Texts exchanged with vendor libraries. The desks run Chinese Windows, so a vendor library's
// 8-bit texts are in its code page, GBK (936), on every platform; Latin-1 where a library takes
// plain bytes. An encoder never gets a text silently changed: a character the bytes cannot carry
// makes the encoding fail instead of turning into "?".
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace VendorText {

// The text in GBK; empty optional when a character has no GBK form.
std::optional<QByteArray> toGbk(const QString &text);
// The same, cut to at most maxBytes at a character boundary: a buffer never ends in half a
// character. Empty optional when any character of the whole text has no GBK form.
std::optional<QByteArray> toGbk(const QString &text, int maxBytes);
// Decodes up to the first NUL, or length bytes when length is not negative.
QString fromGbk(const char *bytes, int length = -1);
QString fromGbk(const QByteArray &bytes);

// The text as Latin-1 bytes; empty optional when a character lies beyond U+00FF.
std::optional<QByteArray> toLatin1(const QString &text);
// Decodes up to the first NUL, or length bytes when length is not negative.
QString fromLatin1(const char *bytes, int length = -1);

} // namespace VendorText
