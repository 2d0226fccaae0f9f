/*
 * Serves one request per connection. Each accepted socket collects its bytes in a dynamic property
 * until parseRequest sees the whole header block and the Content-Length body. The request is then
 * appended to received, requestReceived is emitted, and the canned answer for its path is written
 * after that answer's delay, after which the connection closes. Paths without a registered answer
 * get a 404.
 */
#include "httptestserver.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace {

// Parses a complete request from buffer, or returns false while it is still arriving.
bool parseRequest(const QByteArray &buffer, ReceivedRequest *request)
{
    const int headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return false;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    // A request line with no path is treated as incomplete, so the socket just keeps waiting.
    if (requestLine.size() < 2)
        return false;
    request->method = requestLine[0];
    // The query string is dropped, so answers match on the path alone.
    request->path = requestLine[1].split('?').first();
    request->headers.clear();
    for (int i = 1; i < lines.size(); ++i) {
        const int colon = lines[i].indexOf(':');
        if (colon > 0)
            request->headers.insert(lines[i].left(colon).trimmed().toLower(),
                                    lines[i].mid(colon + 1).trimmed());
    }
    // Without Content-Length the body is empty. With the header end at index 40 and a length of 5,
    // the buffer needs 49 bytes, because the body starts 4 bytes after the blank line.
    const int length = request->headers.value("content-length", "0").toInt();
    if (buffer.size() < headerEnd + 4 + length)
        return false;
    request->body = buffer.mid(headerEnd + 4, length);
    return true;
}

} // namespace

HttpTestServer::HttpTestServer(QObject *parent) : QObject(parent)
{
    connect(&server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = server.nextPendingConnection())
            serve(socket);
    });
}

bool HttpTestServer::listen()
{
    return server.listen(QHostAddress::LocalHost, 0);
}

QUrl HttpTestServer::url(const QString &path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server.serverPort()).arg(path));
}

void HttpTestServer::answer(const QString &path, const CannedAnswer &answer)
{
    answers.insert(path.toUtf8(), answer);
}

void HttpTestServer::serve(QTcpSocket *socket)
{
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
        // The bytes received so far live on the socket itself as its "buffer" property, so no
        // per-connection map is needed.
        const QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
        socket->setProperty("buffer", buffer);
        ReceivedRequest request;
        if (!parseRequest(buffer, &request))
            return;
        received.append(request);
        emit requestReceived();
        reply(socket, request.path);
    });
}

void HttpTestServer::reply(QTcpSocket *socket, const QByteArray &path)
{
    // Unknown paths fall back to a 404 whose body is "no such path", with no delay.
    const CannedAnswer answer =
        answers.value(path, CannedAnswer{404, "Not Found", {}, "no such path", 0, false});
    if (answer.silent)
        return;
    QByteArray text = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + answer.reason + "\r\n";
    text += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\nConnection: close\r\n";
    for (const auto &header : answer.headers)
        text += header.first + ": " + header.second + "\r\n";
    text += "\r\n" + answer.body;
    // The socket may disconnect and be deleted by deleteLater during the delay; the QPointer turns
    // that case into a quiet return.
    const QPointer<QTcpSocket> target(socket);
    QTimer::singleShot(answer.delayMs, this, [target, text] {
        if (!target)
            return;
        target->write(text);
        target->disconnectFromHost();
    });
}
