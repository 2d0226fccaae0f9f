// One HTTP request on the program's shared libcurl engine (CurlMulti), driven by the event loop
// of the GUI thread. The connection comes from the engine's cache when one to the same host is
// idle, and goes back to it after a complete answer; the proxy comes from the environment
// (http_proxy, https_proxy, no_proxy) and HTTP/2 is spoken where a TLS server offers it. The
// request ends the moment its caller says so, whatever the server is sending. Nothing else is
// carried from one request to the next: no cookies, no stored credentials, no redirects followed.
#pragma once

#include "responsehead.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QUrl>

#include <cstddef>

typedef void CURL;
struct curl_slist;

class HttpExchange : public QObject
{
    Q_OBJECT
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    // The response header, interim answers and trailers included, beyond this ends the exchange.
    static constexpr int MaxHeaderSize = ResponseHead::MaxSize;

    // url is http or https; its user name and password, if any, become Basic credentials unless
    // the headers carry an Authorization of their own. headers are sent as given; the engine
    // sets the framing itself. A body longer than bodyLimit ends the exchange with bodyTooLarge().
    HttpExchange(const QUrl &url, const QByteArray &verb, const Headers &headers, const QByteArray &body,
                 qint64 bodyLimit, QObject *parent = nullptr);
    ~HttpExchange() override;

    // Sends; finished() follows, never before start() returns.
    void start();
    // Ends the exchange at once; finished() is not emitted.
    void abort();

    // After finished(): an empty text when an answer arrived, else what went wrong. Statuses of
    // 400 and above are errors.
    QString errorString() const { return m_error; }
    bool bodyTooLarge() const { return m_bodyTooLarge; }
    int status() const { return m_head.status(); }
    QByteArray rawHeader(const QByteArray &name) const { return m_head.field(name); }
    QByteArray body() const { return m_body; }

signals:
    void finished();

private:
    static size_t onHeader(char *data, size_t size, size_t count, void *self);
    static size_t onBody(char *data, size_t size, size_t count, void *self);
    bool prepare();
    void transferEnded(int result);
    QString outcome(int result) const;
    QString transferError(int result) const;

    QUrl m_url;
    QByteArray m_verb;
    Headers m_headers;
    QByteArray m_requestBody;
    qint64 m_bodyLimit;
    CURL *m_transfer = nullptr;
    curl_slist *m_headerList = nullptr;
    char m_errorText[256] = {};
    ResponseHead m_head;
    QByteArray m_body;
    qint64 m_received = 0;
    bool m_bodyTooLarge = false;
    bool m_running = false;
    QString m_error;
};
