/*
 * Wraps each connection the server accepts in a WebSocketTransport and connects the channel to it
 * through its own clientConnected signal.
 */
#include "websocketchannel.h"

#include "websockettransport.h"

#include <QWebSocket>
#include <QWebSocketServer>

WebSocketChannel::WebSocketChannel(QWebSocketServer *server) : QWebChannel(nullptr), m_server(server)
{
    connect(server, &QWebSocketServer::newConnection, this, &WebSocketChannel::handleNewConnection);
    connect(this, &WebSocketChannel::clientConnected, this, &WebSocketChannel::connectTo);
}

void WebSocketChannel::handleNewConnection()
{
    // The loop drains every pending connection, since one newConnection signal may stand for
    // several.
    while (QWebSocket *socket = m_server->nextPendingConnection())
        emit clientConnected(new WebSocketTransport(socket));
}
