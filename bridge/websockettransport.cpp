#include "websockettransport.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWebSocket>

WebSocketTransport::WebSocketTransport(QWebSocket *socket)
    : QWebChannelAbstractTransport(socket), m_socket(socket)
{
    connect(socket, &QWebSocket::textMessageReceived, this, &WebSocketTransport::textMessageReceived);
    connect(socket, &QWebSocket::disconnected, this, &WebSocketTransport::deleteLater);
}

WebSocketTransport::~WebSocketTransport()
{
    m_socket->deleteLater();
}

void WebSocketTransport::sendMessage(const QJsonObject &message)
{
    const QJsonDocument document(message);
    m_socket->sendTextMessage(QString::fromUtf8(document.toJson(QJsonDocument::Compact)));
}

void WebSocketTransport::textMessageReceived(const QString &message)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(message.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        qWarning() << "Failed to parse text message as JSON object:" << message
                   << "Error is:" << error.errorString();
        return;
    }
    if (!document.isObject()) {
        qWarning() << "Received JSON message that is not an object: " << message;
        return;
    }
    // The socket hands out the frames of one read one after another, so a handler waiting in a
    // nested loop (the HTTP relay) would hold back the page's next messages. Queued, every message
    // is dispatched from whichever event loop runs, the nested one included.
    QMetaObject::invokeMethod(
        this, [this, message = document.object()] { emit messageReceived(message, this); },
        Qt::QueuedConnection);
}
