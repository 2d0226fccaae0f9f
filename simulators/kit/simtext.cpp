/*
 * Moves texts between vendor buffers and Qt: bounded reads of inputs, truncating copies into
 * outputs, format checks of date-time texts, and GBK conversion through VendorText.
 */
#include "simtext.h"

#include "vendortext.h"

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
    if (text.size() != format.size())
        return false;
    if (format.startsWith(QLatin1String("yyyy")) || !format.startsWith(QLatin1String("yy")))
        return QDateTime::fromString(QString::fromLatin1(text), format).isValid();
    // For "yyMMdd", "250228" is parsed as "20250228" with "yyyyMMdd"; "250229" fails, since 2025
    // has no February 29.
    return QDateTime::fromString(QStringLiteral("20") + QString::fromLatin1(text),
                                 QStringLiteral("yy") + format)
        .isValid();
}

std::optional<QString> fromGbk(const QByteArray &bytes)
{
    const QString text = VendorText::fromGbk(bytes);
    // Decoding alone does not reject bad bytes; the bytes must survive the round trip unchanged.
    if (VendorText::toGbk(text) != bytes)
        return std::nullopt;
    return text;
}

QByteArray toGbk(const QString &text)
{
    return VendorText::toGbk(text).value_or(QByteArray());
}

} // namespace simkit
