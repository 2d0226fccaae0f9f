#include "hostara.h"

#include "applog.h"
#include "bridgereply.h"
#include "deployment.h"
#include "logmask.h"
#include "methodtable.h"
#include "originguard.h"
#include "websocketchannel.h"

#include <QDebug>
#include <QJsonDocument>
#include <QWebSocketServer>

Hostara::Hostara(QObject *parent, quint16 channelPort) : QObject(parent)
{
    startWebChannel(channelPort);
}

Hostara::~Hostara()
{
    channel->deregisterObject(this);
    delete channel;
    socketServer->close();
    socketServer->deleteLater();
}

void Hostara::startWebChannel(quint16 port)
{
    socketServer =
        new QWebSocketServer(QStringLiteral("QWebChannel Server"), QWebSocketServer::NonSecureMode);
    QStringList allowed = Deployment::allowedOrigins();
    allowed << Deployment::webAppUrl() << Deployment::localFolderUrl();
    originGuard = new OriginGuard(allowed, socketServer);
    originGuard->guard(socketServer);
    if (!socketServer->listen(QHostAddress::LocalHost, port))
        qDebug() << "Failed to open web socket server.";
    channel = new WebSocketChannel(socketServer);
    channel->registerObject(QStringLiteral("qtClient"), this);
}

quint16 Hostara::channelPort() const
{
    return socketServer->isListening() ? socketServer->serverPort() : 0;
}

void Hostara::receiveMessage(const QString &msg)
{
    AppLog(maskCredentials(msg));

    QByteArray bytes = msg.toUtf8();
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (document.isNull() || error.error != QJsonParseError::NoError)
        return;

    const QJsonObject request = document.object();
    const QString method = request.value(QStringLiteral("method")).toString();
    const MethodTable &table = methodTable();
    const auto handler = table.constFind(method);
    if (handler == table.constEnd()) {
        sendReply(unsupportedMethodReply(method));
        return;
    }
    (*handler)(*this, request);
}

void Hostara::sendError(const QString &method, const QString &error)
{
    sendReply(errorReply(method, error));
}

void Hostara::sendReply(const QJsonObject &reply)
{
    emit sendMessage(replyText(reply));
}
