// Decides which web pages may open the web channel. A plain ws server on loopback is reachable
// from any page in any browser on this PC; only the configured front-desk pages may drive the
// encoders, so the handshake's Origin is checked before a connection is accepted.
#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

class QWebSocketCorsAuthenticator;
class QWebSocketServer;

class OriginGuard : public QObject
{
    Q_OBJECT
public:
    // allowedOrigins are addresses or bare origins; only their scheme, host and port count.
    OriginGuard(const QStringList &allowedOrigins, QObject *parent = nullptr);

    // Installs the guard on the server's handshake hook.
    void guard(QWebSocketServer *server);

    // A request without Origin comes from a local program, not from a browser page.
    bool isAllowed(const QString &origin) const;

    static QString normalizedOrigin(const QString &address);

private slots:
    void authenticate(QWebSocketCorsAuthenticator *authenticator) const;

private:
    QSet<QString> m_allowed;
};
