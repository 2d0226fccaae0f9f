// One page's TCP connection to the web channel.
#pragma once

#include <QTcpSocket>
#include <QTimer>

class ChannelSocket : public QTcpSocket
{
    Q_OBJECT
public:
    // How long a close the server begins waits for the page to end the connection.
    static constexpr int LingerMilliseconds = 2000;

    explicit ChannelSocket(QObject *parent = nullptr);

    // Takes over a connection the server accepted. Replies leave at once: with the small-write
    // delay on, a reply sent after its call had returned waited for the page to acknowledge the
    // call's own response, which the page delays by 40 ms (200 ms on Windows).
    bool takeConnection(qintptr descriptor);

    // Ends the connection without losing what was last written. A socket closed while the page is
    // still sending answers with a reset, and the page then loses the close frame just written
    // (the reason a message over the limit looked like a lost connection). So the write side goes
    // on until it is empty, and what the page still sends is read and dropped until it closes
    // its side, for at most LingerMilliseconds.
    void close() override;

protected:
    qint64 writeData(const char *data, qint64 size) override;

private:
    void discardIncoming();

    bool m_closing = false;
    QTimer m_linger;
};
