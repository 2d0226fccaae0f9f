// Turns an answer body into the JSON object handed to the page.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// Decodes a "gzip" or "deflate" (qCompress() format) body, or takes it as it is when
// contentEncoding is empty, and parses it. Any failure is logged and gives an empty object.
QJsonObject decodeResponseBody(const QByteArray &body, const QString &contentEncoding);

// The line logged when a body passes MaxDecodedBodySize.
QString tooLargeBodyMessage();
