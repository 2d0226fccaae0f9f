// The message route from the page's text to its handler, apart from the window that owns the
// handlers, so that every step a page's bytes pass through can be driven on its own.
#pragma once

#include "bridgereply.h"

#include <QHash>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>

// A request text as the dispatcher reads it: the text up to a NUL as a JSON document; nothing
// when it is not JSON.
std::optional<QJsonObject> parseRequest(const QString &text);

// Handlers take their host per call rather than capturing it, so a table stays valid for every
// host of the process, not only the first.
template <typename Host>
using HandlerTable = QHash<QString, std::function<void(Host &, const QJsonObject &)>>;

// Logs the text without its credentials and reads it as a request; text that is no JSON gets no
// answer.
std::optional<QJsonObject> readRequest(const QString &msg);

// A "requestId" is a number or a text of at most this many characters: it goes back with every
// reply and into the card audit trail, whose lines stay short.
constexpr int MaxRequestIdLength = 128;

// The request's "requestId" when it has a valid one; undefined otherwise.
QJsonValue validRequestId(const QJsonObject &request);

// Hands the request to the handler its "method" names; a method the table lacks, and a request
// whose "requestId" is neither absent nor valid, is answered through reply and goes no further.
template <typename Host>
void routeRequest(const QJsonObject &request, const HandlerTable<Host> &table, Host &host,
                  const std::function<void(const QJsonObject &)> &reply)
{
    const QString method = request.value(QStringLiteral("method")).toString();
    if (request.contains(QStringLiteral("requestId")) && validRequestId(request).isUndefined()) {
        reply(invalidRequestIdReply(method));
        return;
    }
    const auto handler = table.constFind(method);
    if (handler == table.constEnd()) {
        reply(unsupportedMethodReply(method));
        return;
    }
    (*handler)(host, request);
}

// The whole route of a page's text to its handler.
template <typename Host>
void dispatchMessage(const QString &msg, const HandlerTable<Host> &table, Host &host,
                     const std::function<void(const QJsonObject &)> &reply)
{
    if (const std::optional<QJsonObject> request = readRequest(msg))
        routeRequest(*request, table, host, reply);
}
