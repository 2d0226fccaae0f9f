// One page connection of the web channel: WebChannel messages as WebSocket text frames.
#pragma once

#include <QWebChannelAbstractTransport>

class QWebSocket;

class WebSocketTransport : public QWebChannelAbstractTransport
{
    Q_OBJECT
public:
    // The transport becomes a child of the socket and dies with the connection.
    explicit WebSocketTransport(QWebSocket *socket);
    ~WebSocketTransport() override;

    void sendMessage(const QJsonObject &message) override;

public slots:
    void textMessageReceived(const QString &message);

private:
    QWebSocket *m_socket;
};
