// The web channel's listening port. Connections are accepted here rather than by the WebSocket
// server, so that each gets the socket options and the close of ChannelSocket; the WebSocket
// server then does the handshake, with its Origin check, as for a connection of its own.
#pragma once

#include <QTcpServer>

class QWebSocketServer;

class ChannelServer : public QTcpServer
{
    Q_OBJECT
public:
    // The WebSocket server is not owned and must outlive this one; it need not listen itself.
    explicit ChannelServer(QWebSocketServer *webSockets, QObject *parent = nullptr);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    QWebSocketServer *m_webSockets;
};
