/*
 * Closing goes in stages. close() marks the socket as closing, puts discardIncoming in place of
 * the frame reader, flushes and starts the linger timer. The page's end of stream or the timer
 * does the real close, and writeData drops anything written in the meantime.
 */
#include "channelsocket.h"

ChannelSocket::ChannelSocket(QObject *parent) : QTcpSocket(parent)
{
    m_linger.setSingleShot(true);
    m_linger.setInterval(LingerMilliseconds);
    connect(&m_linger, &QTimer::timeout, this, [this] { QTcpSocket::close(); });
}

bool ChannelSocket::takeConnection(qintptr descriptor)
{
    if (!setSocketDescriptor(descriptor))
        return false;
    setSocketOption(QAbstractSocket::LowDelayOption, 1);
    return true;
}

void ChannelSocket::close()
{
    // A second close, or one on a socket that is not connected, skips the linger and closes at
    // once.
    if (m_closing || state() != QAbstractSocket::ConnectedState) {
        QTcpSocket::close();
        return;
    }
    m_closing = true;
    // Whoever read the page's frames stops here: after a close frame nothing the page sends counts.
    disconnect(this, &QIODevice::readyRead, nullptr, nullptr);
    connect(this, &QIODevice::readyRead, this, &ChannelSocket::discardIncoming);
    connect(this, &QIODevice::readChannelFinished, this, [this] { QTcpSocket::close(); });
    m_linger.start();
    flush();
    // Bytes that arrived before the reader was swapped would not raise readyRead again, so they
    // are drained here.
    discardIncoming();
}

qint64 ChannelSocket::writeData(const char *data, qint64 size)
{
    // Nothing may follow the close frame.
    if (m_closing)
        return size;
    return QTcpSocket::writeData(data, size);
}

void ChannelSocket::discardIncoming()
{
    char buffer[64 * 1024];
    while (read(buffer, sizeof buffer) > 0) {
    }
}
