/*
 * Builds a simulated identity-card reader's view of its card from the device state, and writes
 * card texts into the caller's buffers as GBK. readerState reads the state once and falls back to
 * the given port and sample card field by field. putGbk goes through gbk, which turns a text with
 * no GBK form into an empty array, so the buffer then gets only its NUL.
 */
#include "idcardreader.h"

#include "simcall.h"
#include "vendortext.h"

#include <QtGlobal>

#include <cstring>

namespace simkit {

ReaderState readerState(const SimDevice &device, int defaultPort, const QJsonObject &sampleCard)
{
    const QJsonObject state = device.state();
    ReaderState reader;
    reader.present = cardPresent(state);
    // A "port" that is absent or not a number leaves defaultPort, since toInt takes it as the
    // fallback.
    reader.port = state.value(QStringLiteral("port")).toInt(defaultPort);
    const QJsonValue card = state.value(QStringLiteral("card"));
    // A "card" that is present but is not an object also gives way to the sample.
    reader.card = card.isObject() ? card.toObject() : sampleCard;
    return reader;
}

QJsonObject sampleCard(const QString &birthday, const QString &validFrom, const QString &validTo)
{
    return {{"name", QStringLiteral("林晓雯")},
            {"sex", QStringLiteral("女")},
            {"nation", QStringLiteral("汉")},
            {"birthday", birthday},
            {"address", QStringLiteral("浙江省杭州市西湖区示例路18号")},
            {"idNumber", QStringLiteral("330106199001020028")},
            {"department", QStringLiteral("杭州市公安局西湖分局")},
            {"validFrom", validFrom},
            {"validTo", validTo},
            {"samId", QStringLiteral("05.01-20201012-0001234567-1234567890")}};
}

QByteArray gbk(const QString &text)
{
    const std::optional<QByteArray> bytes = VendorText::toGbk(text);
    if (!bytes) {
        qWarning("simulated reader: \"%s\" has no GBK form, delivered empty", qPrintable(text));
        return QByteArray();
    }
    return *bytes;
}

void putGbk(char *buffer, int size, const QString &text)
{
    if (!buffer || size <= 0)
        return;
    const QByteArray bytes = gbk(text);
    // GBK characters are one byte below 0x81 and two bytes from a lead byte on.
    int length = 0;
    while (length < bytes.size()) {
        // For example, the bytes 0x41 0xC1 0xD6 into a buffer of size 3: 'A' takes length to 1,
        // but the pair would reach 3 > 2, so only "A" is copied before the NUL.
        const int width = static_cast<unsigned char>(bytes[length]) >= 0x81 ? 2 : 1;
        if (length + width > size - 1)
            break;
        length += width;
    }
    std::memcpy(buffer, bytes.constData(), static_cast<std::size_t>(length));
    buffer[length] = '\0';
}

} // namespace simkit
