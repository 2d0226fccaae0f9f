// Replies to the page: one JSON object, written indented, as text.
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

QString replyText(const QJsonObject &reply);

// The reply with the request's "requestId", when the request had one (an undefined value), so
// that a page with several requests of one method under way tells their replies apart.
QJsonObject withRequestId(QJsonObject reply, const QJsonValue &requestId);

QJsonObject unsupportedMethodReply(const QString &method);

QJsonObject invalidRequestIdReply(const QString &method);

// "timestamp" is the local time in ISO 8601 without a zone designator; "errorCode" is left out
// when empty.
QJsonObject errorReply(const QString &method, const QString &error, const QString &errorCode = QString());
