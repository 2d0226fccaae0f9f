/*
 * Converts between QString and the 8-bit texts of vendor libraries. Encoders report failure as an
 * empty optional, and decoders stop at the first NUL or at a given length. The GBK codec is looked
 * up once and shared.
 */
#include "vendortext.h"

#include <QTextCodec>

#include <cstring>

namespace {

QTextCodec *gbkCodec()
{
    // Looked up on first use and kept for the life of the process.
    static QTextCodec *const codec = QTextCodec::codecForName("GBK");
    return codec;
}

// A vendor buffer may be filled to its last byte without a terminating zero.
int textLength(const char *bytes, int length)
{
    // With a length, counting stops at the first NUL or at length bytes, whichever comes first.
    return length < 0 ? static_cast<int>(std::strlen(bytes))
                      : static_cast<int>(strnlen(bytes, static_cast<size_t>(length)));
}

} // namespace

namespace VendorText {

std::optional<QByteArray> toGbk(const QString &text)
{
    // ConvertInvalidToNull, together with the counts checked below, turns an unencodable character
    // into failure rather than a substitute.
    QTextCodec::ConverterState state(QTextCodec::ConvertInvalidToNull);
    QByteArray bytes = gbkCodec()->fromUnicode(text.constData(), text.size(), &state);
    if (state.invalidChars > 0 || state.remainingChars > 0)
        return std::nullopt;
    return bytes;
}

std::optional<QByteArray> toGbk(const QString &text, int maxBytes)
{
    // The whole text is checked first, so the per-character conversions below cannot fail.
    if (!toGbk(text))
        return std::nullopt;
    QByteArray bytes;
    for (int i = 0; i < text.size();) {
        // A surrogate pair is encoded as one character, so it is never split.
        const int width = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const std::optional<QByteArray> character = toGbk(text.mid(i, width));
        // With maxBytes 2, "中A" keeps only the two bytes of "中"; maxBytes 0 or less gives empty
        // bytes, not an empty optional.
        if (bytes.size() + character->size() > maxBytes)
            break;
        bytes += *character;
        i += width;
    }
    return bytes;
}

QString fromGbk(const char *bytes, int length)
{
    if (!bytes)
        return {};
    // A null pointer gives empty text.
    return gbkCodec()->toUnicode(bytes, textLength(bytes, length));
}

QString fromGbk(const QByteArray &bytes)
{
    return fromGbk(bytes.constData(), bytes.size());
}

std::optional<QByteArray> toLatin1(const QString &text)
{
    // Checked first because toLatin1 alone would substitute characters beyond U+00FF.
    for (const QChar c : text) {
        if (c.unicode() > 0xFF)
            return std::nullopt;
    }
    return text.toLatin1();
}

QString fromLatin1(const char *bytes, int length)
{
    if (!bytes)
        return {};
    return QString::fromLatin1(bytes, textLength(bytes, length));
}

} // namespace VendorText
