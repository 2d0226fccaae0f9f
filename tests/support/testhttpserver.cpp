#include "testhttpserver.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

// Per-socket state: unparsed bytes, whether a request is being answered (further reads wait until
// then), the response in flight, how many body bytes went out, and whether writeMore may keep
// writing.
struct TestHttpServer::Connection
{
    QByteArray received;
    bool requestRead = false;
    Response response;
    qint64 sent = 0;
    bool answering = false;
};

namespace {

// Bodies go out in pieces of at most 64 KiB and only while under 256 KiB wait in the socket, so
// each bytesWritten refills the socket without buffering everything at once.
const qint64 pieceSize = 64 * 1024;
const qint64 maxPending = 256 * 1024;

QByteArray reasonOf(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    }
    // Any other status gets this generic reason unless the response names its own.
    return "Status";
}

QByteArray endlessHeaderLine()
{
    return "X-Filler: " + QByteArray(1000, 'f') + "\r\n";
}

qint64 bodySizeOf(const TestHttpServer::Response &response)
{
    // A generatedSize of 0 or more means the body is computed byte by byte with generatedByte, and
    // the stored body is ignored.
    return response.generatedSize >= 0 ? response.generatedSize : response.body.size();
}

// Fills `request` from `received`, or returns false while part of the request has yet to arrive.
bool parseRequest(const QByteArray &received, TestHttpServer::Request *request)
{
    const int end = received.indexOf("\r\n\r\n");
    if (end < 0)
        return false;
    const QList<QByteArray> lines = received.left(end).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request->method = requestLine.value(0);
    request->path = requestLine.value(1);
    for (int i = 1; i < lines.size(); ++i) {
        const int colon = lines[i].indexOf(':');
        if (colon > 0)
            request->headers.insert(lines[i].left(colon).trimmed().toLower(),
                                    lines[i].mid(colon + 1).trimmed());
    }
    // A missing, unreadable or negative Content-Length counts as an empty body.
    const int bodySize = qMax(0, request->headers.value("content-length").toInt());
    if (received.size() < end + 4 + bodySize)
        return false;
    request->body = received.mid(end + 4, bodySize);
    return true;
}

// The bytes of the first whole request in `received`.
int requestSize(const QByteArray &received)
{
    // This is only called after parseRequest succeeded, so end is found. With the blank line at
    // index 100 and a 10-byte body, the request takes 114 bytes.
    const int end = received.indexOf("\r\n\r\n");
    TestHttpServer::Request request;
    parseRequest(received, &request);
    return end + 4 + request.body.size();
}

} // namespace

TestHttpServer::TestHttpServer(QObject *parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &TestHttpServer::onNewConnection);
}

TestHttpServer::~TestHttpServer()
{
    // Connections still open (a request never answered, a stalled body) close when m_server deletes
    // its sockets, after the bookkeeping here is gone: nothing may handle that any more.
    for (QTcpSocket *socket : m_connections.keys())
        socket->disconnect(this);
    // The handlers are cut off first because their lambdas use m_connections, which is about to
    // hold deleted records.
    qDeleteAll(m_connections);
}

bool TestHttpServer::listen()
{
    return m_server.listen(QHostAddress::LocalHost, 0);
}

bool TestHttpServer::useTls(const QString &certificateFile, const QString &keyFile)
{
    QFile key(keyFile);
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(certificateFile);
    if (certificates.isEmpty() || !key.open(QIODevice::ReadOnly))
        return false;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(certificates.first());
    const QByteArray pem = key.readAll();
    const QSslKey rsa(pem, QSsl::Rsa);
    // The key is read as RSA first and, if that fails, as EC.
    tls.setPrivateKey(rsa.isNull() ? QSslKey(pem, QSsl::Ec) : rsa);
    // Clients are not asked for a certificate.
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_server.tls = tls;
    // The result is false when the PEM is neither an RSA key nor an EC key.
    return !tls.privateKey().isNull();
}

QUrl TestHttpServer::url(const QString &path) const
{
    // The scheme follows whether useTls stored a configuration.
    const QString scheme = m_server.tls.isNull() ? QStringLiteral("http") : QStringLiteral("https");
    return QUrl(QStringLiteral("%1://127.0.0.1:%2%3").arg(scheme).arg(m_server.serverPort()).arg(path));
}

void TestHttpServer::Listener::incomingConnection(qintptr descriptor)
{
    // Without TLS the base class queues a plain socket. With TLS the socket is queued before its
    // handshake finishes, and every completed handshake is counted.
    if (tls.isNull()) {
        QTcpServer::incomingConnection(descriptor);
        return;
    }
    auto *socket = new QSslSocket(this);
    // A descriptor the socket cannot take is dropped without a connection.
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    socket->setSslConfiguration(tls);
    connect(socket, &QSslSocket::encrypted, this, [this] { ++handshakes; });
    addPendingConnection(socket);
    socket->startServerEncryption();
}

void TestHttpServer::route(const QByteArray &path, const Response &response)
{
    m_routes.insert(path, response);
}

QList<TestHttpServer::Request> TestHttpServer::requestsFor(const QByteArray &path) const
{
    QList<Request> matching;
    for (const Request &request : m_requests) {
        if (request.path == path)
            matching << request;
    }
    return matching;
}

QByteArray TestHttpServer::generatedBody(qint64 size)
{
    // These are the same bytes writeMore sends for a generatedSize response, so a test can compare
    // against them.
    QByteArray body(int(size), Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        body[int(i)] = generatedByte(i);
    return body;
}

TestHttpServer::Response TestHttpServer::redirect(const QByteArray &location)
{
    Response response;
    response.status = 302;
    response.headers << qMakePair(QByteArray("Location"), location);
    return response;
}

TestHttpServer::Response TestHttpServer::text(const QByteArray &body)
{
    Response response;
    response.body = body;
    return response;
}

void TestHttpServer::onNewConnection()
{
    // Every pending socket is taken in one go, since one signal can stand for several connections.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        m_connections.insert(socket, new Connection);
        ++m_accepted;
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readRequest(socket); });
        connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { writeMore(socket); });
        // Removing the record here is what makes late timers and writes give up on this socket.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            delete m_connections.take(socket);
            socket->deleteLater();
        });
    }
}

void TestHttpServer::readRequest(QTcpSocket *socket)
{
    Connection *connection = m_connections.value(socket);
    // While a request is being answered, new bytes stay in the socket until answered clears
    // requestRead and calls this again.
    if (!connection || connection->requestRead)
        return;
    connection->received += socket->readAll();
    Request request;
    if (!parseRequest(connection->received, &request))
        return;
    connection->requestRead = true;
    // Only the consumed request is removed, so a pipelined next request stays in received.
    connection->received.remove(0, requestSize(connection->received));
    m_requests << request;

    const Response response = responseTo(request);
    // A silent response leaves the connection open and never answers it.
    if (response.silent)
        return;
    // The timer is parented to the socket, so it dies with a socket that is deleted first.
    if (response.delayMs > 0)
        QTimer::singleShot(response.delayMs, socket, [this, socket, response] { answer(socket, response); });
    else
        answer(socket, response);
}

TestHttpServer::Response TestHttpServer::responseTo(const Request &request) const
{
    // Routes match the path without its query string.
    const QByteArray path = request.path.split('?').first();
    if (!m_routes.contains(path)) {
        Response missing = text("not found");
        missing.status = 404;
        return missing;
    }
    const Response response = m_routes.value(path);
    // The Authorization header must equal exactly "Basic " plus the base64 of the credentials;
    // anything else gets a 401 with a Basic challenge.
    if (!response.basicCredentials.isEmpty() &&
        request.headers.value("authorization") != "Basic " + response.basicCredentials.toBase64()) {
        Response denied = text("denied");
        denied.status = 401;
        denied.headers << qMakePair(QByteArray("WWW-Authenticate"), QByteArray("Basic realm=\"updates\""));
        return denied;
    }
    return response;
}

void TestHttpServer::answer(QTcpSocket *socket, const Response &response)
{
    // A late answer may find the client already gone.
    Connection *connection = m_connections.value(socket);
    if (!connection)
        return;
    connection->response = response;
    connection->answering = true;

    // The mode depends on endlessHeaderIntervalMs. Above 0, one header line is sent per interval
    // and the response never ends. At 0, header lines are sent as fast as the socket drains. Below
    // 0, raw bytes form the whole answer, or else a normal head and body are sent.
    const QByteArray reason = response.reason.isEmpty() ? reasonOf(response.status) : response.reason;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reason + "\r\n";
    const QByteArray endless = response.repeated.isEmpty() ? endlessHeaderLine() : response.repeated;
    if (response.endlessHeaderIntervalMs > 0) {
        socket->write(response.raw.isEmpty() ? head : response.raw);
        // The timer is parented to the socket, so it stops when the socket is deleted.
        auto *lines = new QTimer(socket);
        connect(lines, &QTimer::timeout, socket, [socket, endless] { socket->write(endless); });
        lines->start(response.endlessHeaderIntervalMs);
        return;
    }
    if (response.endlessHeaderIntervalMs == 0) {
        socket->write(response.raw.isEmpty() ? head : response.raw);
        writeMore(socket);
        return;
    }
    if (!response.raw.isEmpty()) {
        socket->write(response.raw);
        answered(socket);
        return;
    }
    for (const auto &header : response.headers)
        head += header.first + ": " + header.second + "\r\n";
    if (response.chunked)
        head += "Transfer-Encoding: chunked\r\n";
    else
        head += "Content-Length: " + QByteArray::number(bodySizeOf(response)) + "\r\n";
    // Without keepAlive the head says "Connection: close", and answered disconnects after the
    // body.
    head += response.keepAlive ? "\r\n" : "Connection: close\r\n\r\n";
    socket->write(head);
    writeMore(socket);
}

void TestHttpServer::writeMore(QTcpSocket *socket)
{
    Connection *connection = m_connections.value(socket);
    if (!connection || !connection->answering)
        return;
    const Response &response = connection->response;
    // Timed header lines are written by their own timer and need no refilling here.
    if (response.endlessHeaderIntervalMs > 0)
        return;
    if (response.endlessHeaderIntervalMs == 0) {
        const QByteArray line = response.repeated.isEmpty() ? endlessHeaderLine() : response.repeated;
        // The line is repeated to about 64 KiB. The 1012-byte filler line fits 65536 / 1012 = 64
        // times, giving 64768 bytes per write.
        const QByteArray piece = line.repeated(int(qMax<qint64>(1, pieceSize / line.size())));
        // Keeping 256 KiB queued means bytesWritten keeps calling back, so the flood never ends.
        while (socket->bytesToWrite() < maxPending)
            socket->write(piece);
        return;
    }
    const qint64 size = bodySizeOf(response);
    while (socket->bytesToWrite() < maxPending && connection->sent < size) {
        qint64 length = qMin(pieceSize, size - connection->sent);
        // With dropAfter set, length reaches 0 at that offset and the socket closes mid-body. With
        // stallAfter, the earlier return leaves answering true and simply stops writing. For
        // example, a 200000-byte body with stallAfter 100000 sends 65536 and then 34464 bytes,
        // then idles.
        if (response.dropAfter >= 0)
            length = qMin(length, response.dropAfter - connection->sent);
        if (response.stallAfter >= 0) {
            length = qMin(length, response.stallAfter - connection->sent);
            if (length <= 0)
                return;
        }
        if (length <= 0) {
            connection->answering = false;
            socket->disconnectFromHost();
            return;
        }
        QByteArray piece = response.generatedSize >= 0
                               ? QByteArray(int(length), Qt::Uninitialized)
                               : response.body.mid(int(connection->sent), int(length));
        if (response.generatedSize >= 0) {
            for (qint64 i = 0; i < length; ++i)
                piece[int(i)] = generatedByte(connection->sent + i);
        }
        if (response.chunked)
            piece = QByteArray::number(length, 16) + "\r\n" + piece + "\r\n";
        socket->write(piece);
        connection->sent += length;
    }
    // Part of the body is still pending, so the next bytesWritten resumes here.
    if (connection->sent < size)
        return;
    // The closing chunk is left out when dropAfter is at or below the size. With dropAfter equal
    // to the size, the whole body arrives but the stream never ends.
    if (response.chunked && (response.dropAfter < 0 || response.dropAfter > size))
        socket->write("0\r\n\r\n");
    answered(socket);
}

void TestHttpServer::answered(QTcpSocket *socket)
{
    Connection *connection = m_connections.value(socket);
    // For keep-alive the record is reset, and readRequest picks up any request bytes that arrived
    // meanwhile.
    connection->answering = false;
    if (!connection->response.keepAlive) {
        socket->disconnectFromHost();
        return;
    }
    connection->requestRead = false;
    connection->sent = 0;
    readRequest(socket);
}
