// The message route from the page's text to its handler, apart from the window that owns the
// handlers, so that every step a page's bytes pass through can be driven on its own.
#pragma once

#include "applog.h"
#include "bridgereply.h"
#include "logmask.h"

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

// Logs the text without its credentials and hands the request to the handler its "method"
// names; a method the table lacks is answered through reply. Text that is no JSON gets no answer.
template <typename Host>
void dispatchMessage(const QString &msg, const HandlerTable<Host> &table, Host &host,
                     const std::function<void(const QJsonObject &)> &reply)
{
    AppLog(maskCredentials(msg));

    const std::optional<QJsonObject> request = parseRequest(msg);
    if (!request)
        return;

    const QString method = request->value(QStringLiteral("method")).toString();
    const auto handler = table.constFind(method);
    if (handler == table.constEnd()) {
        reply(unsupportedMethodReply(method));
        return;
    }
    (*handler)(host, *request);
}
