// Replies to the page: one JSON object, written indented, as text.
#pragma once

#include <QJsonObject>
#include <QString>

QString replyText(const QJsonObject &reply);

QJsonObject unsupportedMethodReply(const QString &method);

// "timestamp" is the local time in ISO 8601 without a zone designator.
QJsonObject errorReply(const QString &method, const QString &error);
