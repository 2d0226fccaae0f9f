/*
 * Parses a page's text into a request object and vets its requestId; readRequest logs each message
 * with credentials masked before parsing.
 */
#include "requestdispatch.h"

#include "applog.h"
#include "logmask.h"

#include <QJsonDocument>

std::optional<QJsonObject> parseRequest(const QString &text)
{
    // QString's search for one character is vectorised; a byte array's is not.
    const int nul = text.indexOf(QChar(0));
    QJsonParseError error;
    const QJsonDocument document =
        QJsonDocument::fromJson(QStringView(text).left(nul < 0 ? text.size() : nul).toUtf8(), &error);
    if (document.isNull() || error.error != QJsonParseError::NoError)
        return std::nullopt;
    // A JSON array parses without error but yields an empty object here.
    return document.object();
}

QJsonValue validRequestId(const QJsonObject &request)
{
    const QJsonValue id = request.value(QStringLiteral("requestId"));
    // A number passes at any value; a string of 129 characters comes back undefined.
    if (id.isDouble() || (id.isString() && id.toString().size() <= MaxRequestIdLength))
        return id;
    return QJsonValue::Undefined;
}

std::optional<QJsonObject> readRequest(const QString &msg)
{
    AppLog(maskCredentials(msg));
    return parseRequest(msg);
}
