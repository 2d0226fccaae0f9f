/*
 * Forwards the page's messages and continuous-read requests to the host, and passes the host's
 * sendMessage signal on to the page.
 */
#include "pageinterface.h"

#include "hostara.h"

PageInterface::PageInterface(Hostara *host) : QObject(host), m_host(host)
{
    connect(host, &Hostara::sendMessage, this, &PageInterface::sendMessage);
}

void PageInterface::receiveMessage(const QString &msg)
{
    m_host->receiveMessage(msg);
}

void PageInterface::onContinuRead()
{
    m_host->onContinuRead();
}
