#include "httpexchange.h"

#include <QSslSocket>
#include <QTcpSocket>

#include <algorithm>

namespace {

bool sameName(const QByteArray &a, const QByteArray &b)
{
    return qstricmp(a.constData(), b.constData()) == 0;
}

bool hasHeader(const HttpExchange::Headers &headers, const QByteArray &name)
{
    return std::any_of(
        headers.cbegin(), headers.cend(),
        [&name](const QPair<QByteArray, QByteArray> &header) { return sameName(header.first, name); });
}

QByteArray requestTarget(const QUrl &url)
{
    QByteArray target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (!target.startsWith('/'))
        target.prepend('/');
    return target;
}

} // namespace

HttpExchange::HttpExchange(const QUrl &url, const QByteArray &verb, const Headers &headers,
                           const QByteArray &body, qint64 bodyLimit, QObject *parent)
    : QObject(parent), m_url(url), m_bodyLimit(bodyLimit)
{
    m_request = verb + ' ' + requestTarget(url) + " HTTP/1.1\r\n";
    m_request +=
        "Host: " + url.adjusted(QUrl::RemoveUserInfo).authority(QUrl::FullyEncoded).toLatin1() + "\r\n";
    for (const auto &header : headers)
        m_request += header.first + ": " + header.second + "\r\n";
    if (!url.userName().isEmpty() && !hasHeader(headers, "Authorization")) {
        const QString credentials = url.userName(QUrl::FullyDecoded) + ':' + url.password(QUrl::FullyDecoded);
        m_request += "Authorization: Basic " + credentials.toUtf8().toBase64() + "\r\n";
    }
    if (verb != "GET") {
        if (!hasHeader(headers, "Content-Type"))
            m_request += "Content-Type: application/x-www-form-urlencoded\r\n";
        m_request += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    }
    m_request += "Connection: close\r\n\r\n" + body;
}

HttpExchange::~HttpExchange()
{
    abort();
}

void HttpExchange::start()
{
    if (m_url.scheme() == QLatin1String("https")) {
        auto *socket = new QSslSocket(this);
        connect(socket, &QSslSocket::encrypted, this, &HttpExchange::send);
        connect(socket, QOverload<const QList<QSslError> &>::of(&QSslSocket::sslErrors), this,
                [this](const QList<QSslError> &errors) { fail(errors.first().errorString()); });
        m_socket = socket;
    } else {
        m_socket = new QTcpSocket(this);
        connect(m_socket, &QTcpSocket::connected, this, &HttpExchange::send);
    }
    connect(m_socket, &QAbstractSocket::readyRead, this, &HttpExchange::onReadyRead);
    connect(m_socket, &QAbstractSocket::disconnected, this, &HttpExchange::onDisconnected);
    connect(m_socket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        // A server may end its answer by closing; whether the answer was whole is decided there.
        if (error != QAbstractSocket::RemoteHostClosedError)
            fail(m_socket->errorString());
    });
    // Failures can be reported inside the connect call; the caller hears of them only afterwards.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (auto *socket = qobject_cast<QSslSocket *>(m_socket))
                socket->connectToHostEncrypted(m_url.host(), quint16(m_url.port(443)));
            else
                m_socket->connectToHost(m_url.host(), quint16(m_url.port(80)));
        },
        Qt::QueuedConnection);
}

void HttpExchange::abort()
{
    m_stage = Stage::Done;
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

QByteArray HttpExchange::rawHeader(const QByteArray &name) const
{
    for (const auto &header : m_responseHeaders) {
        if (sameName(header.first, name))
            return header.second;
    }
    return QByteArray();
}

void HttpExchange::send()
{
    m_stage = Stage::StatusLine;
    m_socket->write(m_request);
    m_request.clear();
}

void HttpExchange::onReadyRead()
{
    if (m_stage == Stage::Done)
        return;
    m_buffer += m_socket->readAll();
    parse();
}

void HttpExchange::onDisconnected()
{
    if (m_stage == Stage::Done)
        return;
    m_buffer += m_socket->readAll();
    if (!parse())
        return;
    if (m_stage == Stage::Body && m_remaining < 0)
        complete();
    else
        fail(QStringLiteral("Connection closed before the answer was complete"));
}

// Works through what has arrived; false once the exchange is over. What it takes is dropped from
// the buffer once at the end, so that a read of many short lines costs no more than a long one.
bool HttpExchange::parse()
{
    struct Consumed
    {
        QByteArray &buffer;
        int count = 0;
        ~Consumed() { buffer.remove(0, count); }
    } consumed{m_buffer};

    for (;;) {
        if (m_stage == Stage::Done || m_stage == Stage::Connecting)
            return m_stage != Stage::Done;
        const int available = m_buffer.size() - consumed.count;
        if (m_stage == Stage::Body || m_stage == Stage::ChunkData) {
            if (available == 0)
                return true;
            const int size = m_remaining < 0 ? available : int(qMin<qint64>(m_remaining, available));
            const QByteArray data = m_buffer.mid(consumed.count, size);
            consumed.count += size;
            if (!appendBody(data))
                return false;
            if (m_remaining < 0)
                continue;
            m_remaining -= size;
            if (m_remaining > 0)
                continue;
            if (m_stage == Stage::Body) {
                complete();
                return false;
            }
            m_stage = Stage::ChunkEnd;
            continue;
        }

        const bool inHeader = m_stage == Stage::StatusLine || m_stage == Stage::Header;
        const int end = m_buffer.indexOf('\n', consumed.count);
        const int lineSize = end < 0 ? available : end - consumed.count + 1;
        if ((inHeader ? m_headerSize + lineSize : lineSize) > MaxHeaderSize) {
            fail(QStringLiteral("Response header exceeds %1 KiB").arg(MaxHeaderSize / 1024));
            return false;
        }
        if (end < 0)
            return true;
        QByteArray line = m_buffer.mid(consumed.count, end - consumed.count);
        consumed.count = end + 1;
        if (line.endsWith('\r'))
            line.chop(1);
        if (inHeader)
            m_headerSize += lineSize;

        switch (m_stage) {
        case Stage::StatusLine:
            if (!parseStatusLine(line)) {
                fail(QStringLiteral("Invalid HTTP status line"));
                return false;
            }
            m_stage = Stage::Header;
            break;
        case Stage::Header:
            if (line.isEmpty()) {
                headerComplete();
            } else if ((line.startsWith(' ') || line.startsWith('\t')) && !m_responseHeaders.isEmpty()) {
                m_responseHeaders.last().second += ' ' + line.trimmed();
            } else {
                const int colon = line.indexOf(':');
                if (colon > 0)
                    m_responseHeaders.append(
                        qMakePair(line.left(colon).trimmed(), line.mid(colon + 1).trimmed()));
            }
            break;
        case Stage::ChunkSize: {
            const int extension = line.indexOf(';');
            bool ok = false;
            const qint64 size = (extension < 0 ? line : line.left(extension)).trimmed().toLongLong(&ok, 16);
            if (!ok || size < 0) {
                fail(QStringLiteral("Invalid chunk size in the answer"));
                return false;
            }
            m_remaining = size;
            m_stage = size == 0 ? Stage::Trailer : Stage::ChunkData;
            break;
        }
        case Stage::ChunkEnd:
            m_stage = Stage::ChunkSize;
            break;
        case Stage::Trailer:
            if (line.isEmpty()) {
                complete();
                return false;
            }
            break;
        default:
            break;
        }
    }
}

bool HttpExchange::parseStatusLine(const QByteArray &line)
{
    if (!line.startsWith("HTTP/"))
        return false;
    const QList<QByteArray> parts = line.split(' ');
    bool ok = false;
    m_status = parts.value(1).toInt(&ok);
    const int reasonStart = line.indexOf(' ', line.indexOf(' ') + 1);
    m_reason = reasonStart < 0 ? QByteArray() : line.mid(reasonStart + 1);
    return ok && m_status >= 100 && m_status <= 999;
}

void HttpExchange::headerComplete()
{
    // Interim answers (100 Continue and the like) precede the real one.
    if (m_status < 200 && m_status != 101) {
        m_stage = Stage::StatusLine;
        m_headerSize = 0;
        m_responseHeaders.clear();
        return;
    }
    if (m_status >= 400) {
        fail(QStringLiteral("Error transferring %1 - server replied: %2")
                 .arg(m_url.toString(), QString::fromLatin1(m_reason)));
        return;
    }
    if (m_status == 204 || m_status == 304) {
        complete();
        return;
    }
    if (rawHeader("Transfer-Encoding").toLower().contains("chunked")) {
        m_stage = Stage::ChunkSize;
        return;
    }
    const QByteArray length = rawHeader("Content-Length");
    m_stage = Stage::Body;
    m_remaining = -1;
    if (length.isNull())
        return;
    bool ok = false;
    m_remaining = length.toLongLong(&ok);
    if (!ok || m_remaining < 0) {
        fail(QStringLiteral("Invalid Content-Length in the answer"));
    } else if (m_remaining > m_bodyLimit) {
        m_bodyTooLarge = true;
        complete();
    } else if (m_remaining == 0) {
        complete();
    }
}

// A body that can never be accepted is cut off as it arrives, not after it has filled memory.
bool HttpExchange::appendBody(const QByteArray &data)
{
    if (m_body.size() + data.size() > m_bodyLimit) {
        m_bodyTooLarge = true;
        complete();
        return false;
    }
    m_body += data;
    return true;
}

void HttpExchange::fail(const QString &error)
{
    if (m_stage == Stage::Done)
        return;
    m_error = error;
    complete();
}

void HttpExchange::complete()
{
    abort();
    QMetaObject::invokeMethod(this, &HttpExchange::finished, Qt::QueuedConnection);
}
