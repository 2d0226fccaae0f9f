#include "channelserver.h"

#include "channelsocket.h"

#include <QWebSocketServer>

ChannelServer::ChannelServer(QWebSocketServer *webSockets, QObject *parent)
    : QTcpServer(parent), m_webSockets(webSockets)
{
}

void ChannelServer::incomingConnection(qintptr descriptor)
{
    m_webSockets->handleConnection(new ChannelSocket(descriptor));
}
