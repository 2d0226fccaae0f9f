// The host object published to the page as "qtClient": entry of every page request and
// the signal that carries every answer back.
#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

class OriginGuard;
class QWebSocketServer;
class WebSocketChannel;

class Hostara : public QObject
{
    Q_OBJECT
public:
    static constexpr quint16 WebChannelPort = 12345;

    // channelPort exists for tests that run beside a live program; the program uses the default.
    explicit Hostara(QObject *parent = nullptr, quint16 channelPort = WebChannelPort);
    ~Hostara() override;

    Q_INVOKABLE void receiveMessage(const QString &msg);

    void sendError(const QString &method, const QString &error);

    // "otaRequest": performs the page's HTTP request and answers with the server's JSON object.
    void handleOtaRequest(const QJsonObject &request);

    // The port the channel listens on, 0 when the server could not listen.
    quint16 channelPort() const;

signals:
    void sendMessage(const QString &msg);

private:
    void startWebChannel(quint16 port);
    void sendReply(const QJsonObject &reply);

    QWebSocketServer *socketServer = nullptr;
    WebSocketChannel *channel = nullptr;
    OriginGuard *originGuard = nullptr;
};
