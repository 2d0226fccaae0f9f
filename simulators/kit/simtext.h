// Texts in and out of the buffers a driver hands a simulated vendor library.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>

namespace simkit {

// An input text, never read past maxBytes.
QByteArray inputText(const char *buffer, std::size_t maxBytes);
// Copies the text into an output buffer of bufferSize bytes, cut to fit its terminating zero.
void copyText(char *buffer, int bufferSize, const QByteArray &text);
// Whether the text is a real date and time written in the format, as the vendor takes it.
bool isTimeText(const QByteArray &text, const QString &format);

} // namespace simkit
