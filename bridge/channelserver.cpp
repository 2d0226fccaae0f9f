/*
 * Accepts each TCP connection as a ChannelSocket and passes it to the WebSocket server for the
 * handshake.
 */
#include "channelserver.h"

#include "applog.h"
#include "channelsocket.h"

#include <QWebSocketServer>

ChannelServer::ChannelServer(QWebSocketServer *webSockets, QObject *parent)
    : QTcpServer(parent), m_webSockets(webSockets)
{
}

void ChannelServer::incomingConnection(qintptr descriptor)
{
    auto *socket = new ChannelSocket;
    if (!socket->takeConnection(descriptor)) {
        AppLog(QStringLiteral("[ERROR] WebSocketChannel: Failed to take a connection: ") + socket->errorString());
        // The socket has no parent yet, so a failed takeover must delete it here.
        delete socket;
        return;
    }
    m_webSockets->handleConnection(socket);
}
