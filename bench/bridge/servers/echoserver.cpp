// A bare WebSocket echo: every text frame goes straight back. The floor of the Qt stack that
// the WebChannel servers are built on.
#include "listeningport.h"
#include "terminationsignals.h"

#include <QCoreApplication>
#include <QWebSocket>
#include <QWebSocketServer>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    quitOnTerminationSignals();

    QWebSocketServer server(QStringLiteral("Echo Server"), QWebSocketServer::NonSecureMode);
    if (!listenOnLoopback(server, requestedPort(app.arguments())))
        return 1;
    QObject::connect(&server, &QWebSocketServer::newConnection, &server, [&server] {
        while (QWebSocket *socket = server.nextPendingConnection()) {
            QObject::connect(socket, &QWebSocket::textMessageReceived, socket, &QWebSocket::sendTextMessage);
            QObject::connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    return app.exec();
}
