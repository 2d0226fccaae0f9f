/*
 * Decodes an answer body by its Content-Encoding under the 64 MiB decoded cap, then parses it as
 * JSON. Every failure is logged through AppLog and gives an empty object; text that reaches the
 * log passes through maskCredentials first.
 */
#include "responsebody.h"

#include "applog.h"
#include "inflate.h"
#include "logmask.h"

#include <QJsonDocument>

namespace {

// The decoded body, or nothing (already logged where the cause is specific).
bool decodeBytes(const QByteArray &body, const QString &contentEncoding, QByteArray *decoded)
{
    InflateResult result = InflateResult::Done;
    if (contentEncoding == QLatin1String("gzip")) {
        // An empty gzip body is not inflated; it stays empty, and the caller reports it as empty
        // after decompression.
        if (!body.isEmpty())
            result = gunzip(body, MaxDecodedBodySize, decoded);
    } else if (contentEncoding == QLatin1String("deflate")) {
        result = checkQtCompressedSize(body, MaxDecodedBodySize);
        // Only TooLarge stops here; a Failed check still hands the body to qUncompress(), and an
        // empty result is caught by the caller.
        if (result != InflateResult::TooLarge)
            *decoded = qUncompress(body);
    } else if (!contentEncoding.isEmpty()) {
        AppLog(QStringLiteral("[ERROR] Unsupported Content-Encoding: ") + maskCredentials(contentEncoding));
        return false;
    } else if (body.size() > MaxDecodedBodySize) {
        result = InflateResult::TooLarge;
    } else {
        *decoded = body;
    }
    if (result == InflateResult::TooLarge) {
        AppLog(tooLargeBodyMessage());
        return false;
    }
    return true;
}

} // namespace

QString tooLargeBodyMessage()
{
    return QStringLiteral("[ERROR] Response data exceeds 64 MiB after decompression.");
}

QJsonObject decodeResponseBody(const QByteArray &body, const QString &contentEncoding)
{
    QByteArray decoded;
    if (!decodeBytes(body, contentEncoding, &decoded))
        return {};
    if (decoded.isEmpty()) {
        AppLog(QStringLiteral("[ERROR] Response data is empty after decompression."));
        return {};
    }
    const QJsonDocument document = QJsonDocument::fromJson(decoded);
    if (document.isNull()) {
        AppLog(QStringLiteral("[ERROR] Failed to parse JSON from response!"));
        AppLog(QStringLiteral("[INFO] Raw response data: ") + maskCredentials(QString::fromUtf8(decoded)));
        return {};
    }
    return document.object();
}
