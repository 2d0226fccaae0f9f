// One HTTP/1.1 request on a connection of its own, driven by the event loop of the thread that
// starts it. The relay uses it instead of QNetworkAccessManager, whose worker thread reads a
// response header a byte at a time until it ends and does not take an abort before then: a server
// that keeps sending header lines would keep that thread, and every request queued on it, forever.
// Here a request ends the moment its caller says so, whatever the server is sending.
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QUrl>

class QTcpSocket;

class HttpExchange : public QObject
{
    Q_OBJECT
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    // A response header beyond this ends the exchange as an error.
    static constexpr int MaxHeaderSize = 256 * 1024;

    // url is http or https; headers are sent as given, followed by the framing the exchange sets
    // itself (Host, Content-Length for a body, Connection: close). A body longer than bodyLimit
    // ends the exchange with bodyTooLarge().
    HttpExchange(const QUrl &url, const QByteArray &verb, const Headers &headers, const QByteArray &body,
                 qint64 bodyLimit, QObject *parent = nullptr);
    ~HttpExchange() override;

    // Connects and sends; finished() follows, never before start() returns.
    void start();
    // Closes the connection at once; finished() is not emitted.
    void abort();

    // After finished(): an empty text when an answer arrived, else what went wrong. Statuses of
    // 400 and above are errors, as the toolkit's network stack reports them.
    QString errorString() const { return m_error; }
    bool bodyTooLarge() const { return m_bodyTooLarge; }
    int status() const { return m_status; }
    QByteArray rawHeader(const QByteArray &name) const;
    QByteArray body() const { return m_body; }

signals:
    void finished();

private:
    enum class Stage { Connecting, StatusLine, Header, Body, ChunkSize, ChunkData, ChunkEnd, Trailer, Done };

    void send();
    void onReadyRead();
    void onDisconnected();
    bool parse();
    bool parseStatusLine(const QByteArray &line);
    void headerComplete();
    bool appendBody(const QByteArray &data);
    void fail(const QString &error);
    void complete();

    QUrl m_url;
    QByteArray m_request;
    qint64 m_bodyLimit;
    QTcpSocket *m_socket = nullptr;
    QByteArray m_buffer;
    Stage m_stage = Stage::Connecting;
    int m_headerSize = 0;
    int m_status = 0;
    QByteArray m_reason;
    Headers m_responseHeaders;
    qint64 m_remaining = -1; // body or chunk bytes still to come, -1 until the connection closes
    QByteArray m_body;
    bool m_bodyTooLarge = false;
    QString m_error;
};
