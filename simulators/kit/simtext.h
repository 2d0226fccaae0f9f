// Texts in and out of the buffers a driver hands a simulated vendor library.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <optional>

namespace simkit {

// An input text, never read past maxBytes.
QByteArray inputText(const char *buffer, std::size_t maxBytes);
// Copies the text into an output buffer of bufferSize bytes, cut to fit its terminating zero.
void copyText(char *buffer, int bufferSize, const QByteArray &text);
// Whether the text is a real date and time written in the format, as the vendor takes it; a
// two-digit year is one of 2000 to 2099.
bool isTimeText(const QByteArray &text, const QString &format);

// A text the library takes in GBK; nothing when the bytes are no GBK text (a character cut in half,
// UTF-8).
std::optional<QString> fromGbk(const QByteArray &bytes);
// A text the library hands out in GBK.
QByteArray toGbk(const QString &text);

} // namespace simkit
