/*
 * Keeps a set of normalised allowed origins and answers a WebSocket server's origin check from it.
 * The constructor normalises each configured address and drops those that yield nothing; guard
 * connects the server's handshake signal to authenticate, which decides through isAllowed and logs
 * each refusal.
 */
#include "originguard.h"

#include "applog.h"

#include <QUrl>
#include <QWebSocketCorsAuthenticator>
#include <QWebSocketServer>

OriginGuard::OriginGuard(const QStringList &allowedOrigins, QObject *parent) : QObject(parent)
{
    for (const QString &origin : allowedOrigins) {
        const QString normalized = normalizedOrigin(origin);
        if (!normalized.isEmpty())
            m_allowed.insert(normalized);
    }
}

void OriginGuard::guard(QWebSocketServer *server)
{
    connect(server, &QWebSocketServer::originAuthenticationRequired, this, &OriginGuard::authenticate);
}

QString OriginGuard::normalizedOrigin(const QString &address)
{
    const QUrl url(address.trimmed());
    // Text without a scheme and host, such as a bare host name, normalises to empty.
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return QString();
    QString origin = url.scheme().toLower() + QStringLiteral("://") + url.host().toLower();
    const int port = url.port();
    const bool defaultPort = (port == 80 && url.scheme() == QLatin1String("http")) ||
                             (port == 443 && url.scheme() == QLatin1String("https"));
    if (port != -1 && !defaultPort)
        origin += QLatin1Char(':') + QString::number(port);
    return origin;
}

bool OriginGuard::isAllowed(const QString &origin) const
{
    if (origin.isEmpty())
        return true;
    // A non-empty origin that normalises to empty never matches, since the constructor keeps no
    // empty entries.
    return m_allowed.contains(normalizedOrigin(origin));
}

void OriginGuard::authenticate(QWebSocketCorsAuthenticator *authenticator) const
{
    const QString origin = authenticator->origin();
    const bool allowed = isAllowed(origin);
    authenticator->setAllowed(allowed);
    if (!allowed)
        AppLog(QStringLiteral("[WARNING] WebSocketChannel: Rejected connection from origin: ") + origin);
}
