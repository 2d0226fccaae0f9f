// The host object published to the page as "qtClient": entry of every page request and
// the signal that carries every answer back.
#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <memory>

class AbstractLock;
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

    // Guest cards on the encoder the request names by "lockVer".
    void handleReadLockCard(const QJsonObject &request);
    void handleWriteLockCard(const QJsonObject &request);
    void handleClearLockCard(const QJsonObject &request);
    void handleCancelLockCard(const QJsonObject &request);

    // The port the channel listens on, 0 when the server could not listen.
    quint16 channelPort() const;

signals:
    void sendMessage(const QString &msg);

private:
    void startWebChannel(quint16 port);
    void sendReply(const QJsonObject &reply);
    // A fresh driver for the request's "lockVer"; when none is registered the page is told.
    std::shared_ptr<AbstractLock> lockDriverFor(const QJsonObject &request, const QString &method,
                                                const QString &handler);
    void sendLockReply(const QString &method, bool succeed, const QJsonObject &members);

    QWebSocketServer *socketServer = nullptr;
    WebSocketChannel *channel = nullptr;
    OriginGuard *originGuard = nullptr;
};
