/*
 * Builds the JSON objects the bridge sends back to the page and turns one into UTF-8 text;
 * withRequestId tags a built reply before replyText writes it out.
 */
#include "bridgereply.h"

#include <QDateTime>
#include <QJsonDocument>

QString replyText(const QJsonObject &reply)
{
    return QString::fromUtf8(QJsonDocument(reply).toJson());
}

QJsonObject withRequestId(QJsonObject reply, const QJsonValue &requestId)
{
    // Only an undefined value means the request had no requestId; null or any other value is put
    // back as given.
    if (!requestId.isUndefined())
        reply.insert(QStringLiteral("requestId"), requestId);
    return reply;
}

QJsonObject unsupportedMethodReply(const QString &method)
{
    return QJsonObject{{QStringLiteral("message"), QStringLiteral("unsupported method")},
                       {QStringLiteral("method"), method}};
}

QJsonObject invalidRequestIdReply(const QString &method)
{
    return QJsonObject{{QStringLiteral("message"), QStringLiteral("invalid requestId")},
                       {QStringLiteral("method"), method}};
}

QJsonObject errorReply(const QString &method, const QString &error, const QString &errorCode)
{
    const QString timestamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
    QJsonObject reply{{QStringLiteral("succeed"), false},
                      {QStringLiteral("method"), method},
                      {QStringLiteral("error"), error},
                      {QStringLiteral("timestamp"), timestamp}};
    if (!errorCode.isEmpty())
        reply.insert(QStringLiteral("errorCode"), errorCode);
    return reply;
}
