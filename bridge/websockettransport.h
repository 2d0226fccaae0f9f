// One page connection of the web channel: WebChannel messages as WebSocket text frames.
#pragma once

#include <QWebChannelAbstractTransport>

class QWebSocket;

class WebSocketTransport : public QWebChannelAbstractTransport
{
    Q_OBJECT
public:
    // Largest message, and frame, a page may send. The socket would otherwise buffer whatever
    // length a frame announces, up to gigabytes, before any of it is looked at.
    static constexpr quint64 MaxMessageSize = 64 * 1024 * 1024;

    // The transport becomes a child of the socket and dies with the connection.
    explicit WebSocketTransport(QWebSocket *socket);
    ~WebSocketTransport() override;

    void sendMessage(const QJsonObject &message) override;

public slots:
    void textMessageReceived(const QString &message);

private:
    void onDisconnected();

    QWebSocket *m_socket;
};
