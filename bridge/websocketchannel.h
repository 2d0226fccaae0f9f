// The web channel served on a WebSocket server: one transport per accepted connection.
#pragma once

#include <QWebChannel>

class QWebSocketServer;
class WebSocketTransport;

class WebSocketChannel : public QWebChannel
{
    Q_OBJECT
public:
    // The server is not owned; it must outlive the channel.
    explicit WebSocketChannel(QWebSocketServer *server);

signals:
    void clientConnected(WebSocketTransport *client);

private slots:
    void handleNewConnection();

private:
    QWebSocketServer *m_server;
};
