#include "vendortext.h"

#include <QTextCodec>

#include <cstring>

namespace {

QTextCodec *gbkCodec()
{
    static QTextCodec *const codec = QTextCodec::codecForName("GBK");
    return codec;
}

} // namespace

namespace VendorText {

std::optional<QByteArray> toGbk(const QString &text)
{
    QTextCodec::ConverterState state(QTextCodec::ConvertInvalidToNull);
    QByteArray bytes = gbkCodec()->fromUnicode(text.constData(), text.size(), &state);
    if (state.invalidChars > 0 || state.remainingChars > 0)
        return std::nullopt;
    return bytes;
}

QString fromGbk(const char *bytes, int length)
{
    if (!bytes)
        return {};
    const int size = length < 0 ? static_cast<int>(std::strlen(bytes))
                                : static_cast<int>(strnlen(bytes, static_cast<size_t>(length)));
    return gbkCodec()->toUnicode(bytes, size);
}

QString fromGbk(const QByteArray &bytes)
{
    return fromGbk(bytes.constData(), bytes.size());
}

std::optional<QByteArray> toLatin1(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() > 0xFF)
            return std::nullopt;
    }
    return text.toLatin1();
}

} // namespace VendorText
