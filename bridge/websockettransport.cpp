#include "websockettransport.h"

#include "applog.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWebSocket>

WebSocketTransport::WebSocketTransport(QWebSocket *socket)
    : QWebChannelAbstractTransport(socket), m_socket(socket)
{
    socket->setMaxAllowedIncomingFrameSize(MaxMessageSize);
    socket->setMaxAllowedIncomingMessageSize(MaxMessageSize);
    connect(socket, &QWebSocket::textMessageReceived, this, &WebSocketTransport::textMessageReceived);
    connect(socket, &QWebSocket::disconnected, this, &WebSocketTransport::onDisconnected);
}

WebSocketTransport::~WebSocketTransport()
{
    m_socket->deleteLater();
}

// The socket itself closes a connection whose message passes the limit, with close code 1009.
void WebSocketTransport::onDisconnected()
{
    if (m_socket->closeCode() == QWebSocketProtocol::CloseCodeTooMuchData)
        AppLog(
            QStringLiteral("[WARNING] WebSocketTransport: Closed a connection whose message exceeded %1 MiB.")
                .arg(MaxMessageSize / (1024 * 1024)));
    deleteLater();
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
    // nested loop (an operator's message box) would hold back the page's next messages. Queued,
    // every message is dispatched from whichever event loop runs, the nested one included.
    QMetaObject::invokeMethod(
        this, [this, message = document.object()] { emit messageReceived(message, this); },
        Qt::QueuedConnection);
}
