#include "simtext.h"

#include <QDateTime>

#include <cstring>

namespace simkit {

QByteArray inputText(const char *buffer, std::size_t maxBytes)
{
    return QByteArray(buffer, static_cast<int>(strnlen(buffer, maxBytes)));
}

void copyText(char *buffer, int bufferSize, const QByteArray &text)
{
    const int length = qMin(text.size(), bufferSize - 1);
    std::memcpy(buffer, text.constData(), static_cast<std::size_t>(length));
    buffer[length] = '\0';
}

bool isTimeText(const QByteArray &text, const QString &format)
{
    return text.size() == format.size() && QDateTime::fromString(QString::fromLatin1(text), format).isValid();
}

} // namespace simkit
