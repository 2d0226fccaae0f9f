#include "httpexchange.h"

#include "curlmulti.h"
#include "curltls.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>

namespace {

bool hasHeader(const HttpExchange::Headers &headers, const QByteArray &name)
{
    return std::any_of(headers.cbegin(), headers.cend(),
                       [&name](const QPair<QByteArray, QByteArray> &header) {
                           return header.first.compare(name, Qt::CaseInsensitive) == 0;
                       });
}

// libcurl drops a header written "Name:" and sends "Name;" as an empty one.
QByteArray headerLine(const QPair<QByteArray, QByteArray> &header)
{
    return header.second.isEmpty() ? header.first + ';' : header.first + ": " + header.second;
}

} // namespace

HttpExchange::HttpExchange(const QUrl &url, const QByteArray &verb, const Headers &headers,
                           const QByteArray &body, qint64 bodyLimit, QObject *parent)
    : QObject(parent), m_url(url), m_verb(verb), m_headers(headers), m_requestBody(body),
      m_bodyLimit(bodyLimit)
{
}

HttpExchange::~HttpExchange()
{
    abort();
    curl_easy_cleanup(m_transfer);
    curl_slist_free_all(m_headerList);
}

void HttpExchange::start()
{
    if (!curlReady() || !prepare() ||
        !CurlMulti::instance().add(m_transfer, [this](int result) { transferEnded(result); })) {
        m_error = QStringLiteral("The HTTP engine could not start the request");
        QMetaObject::invokeMethod(this, &HttpExchange::finished, Qt::QueuedConnection);
        return;
    }
    m_running = true;
}

void HttpExchange::abort()
{
    CurlMulti *multi = CurlMulti::existing();
    if (m_running && multi)
        multi->remove(m_transfer);
    m_running = false;
}

bool HttpExchange::prepare()
{
    m_transfer = curl_easy_init();
    if (!m_transfer)
        return false;
    const QByteArray target = m_url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveFragment).toEncoded();
    for (const auto &header : m_headers)
        m_headerList = curl_slist_append(m_headerList, headerLine(header).constData());
    // libcurl's own defaults stay off the wire: the page's headers are the request's headers.
    for (const char *name : {"Accept", "Expect"}) {
        if (!hasHeader(m_headers, name))
            m_headerList = curl_slist_append(m_headerList, QByteArray(name).append(':').constData());
    }

    CURL *t = m_transfer;
    bool set = m_headerList && curl_easy_setopt(t, CURLOPT_URL, target.constData()) == CURLE_OK &&
               curl_easy_setopt(t, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
               curl_easy_setopt(t, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
               curl_easy_setopt(t, CURLOPT_NETRC, long(CURL_NETRC_IGNORED)) == CURLE_OK &&
               curl_easy_setopt(t, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
               curl_easy_setopt(t, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_2TLS)) == CURLE_OK &&
               // Bodies are decoded once, by the relay's bounded decoder.
               curl_easy_setopt(t, CURLOPT_HTTP_CONTENT_DECODING, 0L) == CURLE_OK &&
               curl_easy_setopt(t, CURLOPT_HTTPHEADER, m_headerList) == CURLE_OK &&
               curl_easy_setopt(t, CURLOPT_ERRORBUFFER, m_errorText) == CURLE_OK &&
               curl_easy_setopt(t, CURLOPT_HEADERFUNCTION, &HttpExchange::onHeader) == CURLE_OK &&
               curl_easy_setopt(t, CURLOPT_HEADERDATA, this) == CURLE_OK &&
               curl_easy_setopt(t, CURLOPT_WRITEFUNCTION, &HttpExchange::onBody) == CURLE_OK &&
               curl_easy_setopt(t, CURLOPT_WRITEDATA, this) == CURLE_OK &&
               setUpTls(t, QString()) == TlsSetup::Ok;
    if (set && !m_url.userName().isEmpty() && !hasHeader(m_headers, "Authorization")) {
        const QByteArray user = m_url.userName(QUrl::FullyDecoded).toUtf8();
        const QByteArray password = m_url.password(QUrl::FullyDecoded).toUtf8();
        set = curl_easy_setopt(t, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC)) == CURLE_OK &&
              curl_easy_setopt(t, CURLOPT_USERNAME, user.constData()) == CURLE_OK &&
              curl_easy_setopt(t, CURLOPT_PASSWORD, password.constData()) == CURLE_OK;
    }
    if (set && m_verb != "GET") {
        set =
            curl_easy_setopt(t, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(m_requestBody.size())) == CURLE_OK &&
            curl_easy_setopt(t, CURLOPT_COPYPOSTFIELDS, m_requestBody.constData()) == CURLE_OK &&
            (m_verb == "POST" || curl_easy_setopt(t, CURLOPT_CUSTOMREQUEST, m_verb.constData()) == CURLE_OK);
    }
    return set;
}

size_t HttpExchange::onHeader(char *data, size_t size, size_t count, void *self)
{
    auto *exchange = static_cast<HttpExchange *>(self);
    const size_t length = size * count;
    const ResponseHead::Step step = exchange->m_head.addLine(QByteArray::fromRawData(data, int(length)));
    if (step == ResponseHead::Step::Failed)
        return 0;
    // A body that can never be accepted is refused before its first byte.
    if (step == ResponseHead::Step::Complete && exchange->m_head.contentLength() > exchange->m_bodyLimit) {
        exchange->m_bodyTooLarge = exchange->m_head.status() < 400;
        return 0;
    }
    return length;
}

// A body that can never be accepted is cut off as it arrives, not after it has filled memory.
size_t HttpExchange::onBody(char *data, size_t size, size_t count, void *self)
{
    auto *exchange = static_cast<HttpExchange *>(self);
    const size_t length = size * count;
    exchange->m_received += qint64(length);
    if (exchange->m_received > exchange->m_bodyLimit) {
        exchange->m_bodyTooLarge = exchange->m_head.status() < 400;
        return 0;
    }
    // The body of an error status is not reported; it is read only so the connection can be kept.
    if (exchange->m_head.status() < 400)
        exchange->m_body.append(data, int(length));
    return length;
}

// libcurl reports the end from the event loop, never from inside start(), so the signal goes
// out now rather than one pass of the loop later.
void HttpExchange::transferEnded(int result)
{
    m_running = false;
    m_error = outcome(result);
    emit finished();
}

QString HttpExchange::outcome(int result) const
{
    if (m_bodyTooLarge)
        return QString();
    if (!m_head.error().isEmpty())
        return m_head.error();
    if (m_head.isComplete() && m_head.status() >= 400)
        return QStringLiteral("Error transferring %1 - server replied: %2")
            .arg(m_url.toString(), QString::fromLatin1(m_head.reason()));
    if (result != CURLE_OK)
        return transferError(result);
    return QString();
}

// libcurl's own words, with the system's reason where a socket call failed ("Connection refused").
QString HttpExchange::transferError(int result) const
{
    QString text = QString::fromUtf8(*m_errorText ? m_errorText : curl_easy_strerror(CURLcode(result)));
    long systemError = 0;
    if (curl_easy_getinfo(m_transfer, CURLINFO_OS_ERRNO, &systemError) == CURLE_OK && systemError != 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(int(systemError)));
        if (!text.contains(reason))
            text += QStringLiteral(" (%1)").arg(reason);
    }
    return text;
}
