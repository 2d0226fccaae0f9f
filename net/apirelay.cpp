#include "apirelay.h"

#include "applog.h"
#include "httpexchange.h"
#include "inflate.h"
#include "logmask.h"
#include "responsebody.h"

#include <QDebug>
#include <QTimerEvent>

#include <algorithm>
#include <optional>

namespace {

const QString parseFailureMessage =
    QStringLiteral("[ERROR] Failed to parse response data. Response is empty or invalid.");

enum class Report { LogOnly, LogAndDebug };

// The page gets its own text back; the log gets it as logged, without credentials.
QJsonObject fail(QJsonObject reply, const QString &message, Report report, const QString &logged)
{
    AppLog(logged);
    if (report == Report::LogAndDebug)
        qDebug().noquote() << logged;
    reply.insert(QStringLiteral("succeed"), false);
    reply.insert(QStringLiteral("message"), message);
    return reply;
}

QJsonObject fail(const QJsonObject &reply, const QString &message, Report report)
{
    return fail(reply, message, report, maskCredentials(message));
}

// A server may read such a URL otherwise than its parser did (the userinfo ending at a space, a
// request line cut short), so it is refused before anything is sent.
bool isSendableUrl(const QString &text, const QUrl &url)
{
    return !text.isEmpty() && url.isValid() && std::none_of(text.begin(), text.end(), [](QChar c) {
        return c.isSpace() || c.category() == QChar::Other_Control;
    });
}

// Anything else would reach the local disk (file:, qrc:) or other services on the page's behalf.
bool isRelayedScheme(const QUrl &url)
{
    return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
}

// A token as HTTP defines it for field names: visible ASCII without separators.
bool isToken(const QString &name)
{
    static const QString separators = QStringLiteral("\"(),/:;<=>?@[\\]{}");
    if (name.isEmpty())
        return false;
    for (const QChar c : name) {
        if (c.unicode() <= 0x20 || c.unicode() >= 0x7f || separators.contains(c))
            return false;
    }
    return true;
}

// The name of the first header the page may not send, if any. A line break in a name or
// value would end the header early and let the page write a request of its own onto the
// connection; the framing and the target of the request are the relay's to set.
std::optional<QString> invalidHeader(const QJsonObject &headers)
{
    for (auto it = headers.begin(); it != headers.end(); ++it) {
        const QString &name = it.key();
        const QString value = it.value().toString();
        const bool framing = name.compare(QLatin1String("Host"), Qt::CaseInsensitive) == 0 ||
                             name.compare(QLatin1String("Content-Length"), Qt::CaseInsensitive) == 0 ||
                             name.compare(QLatin1String("Transfer-Encoding"), Qt::CaseInsensitive) == 0;
        if (framing || !isToken(name) || value.contains(QLatin1Char('\r')) ||
            value.contains(QLatin1Char('\n')) || value.contains(QChar(0)))
            return name;
    }
    return std::nullopt;
}

bool hasHeader(const QJsonObject &headers, const QString &name)
{
    for (auto it = headers.begin(); it != headers.end(); ++it) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

HttpExchange::Headers requestHeaders(const QJsonObject &headers)
{
    HttpExchange::Headers sent;
    for (auto it = headers.begin(); it != headers.end(); ++it)
        sent.append(qMakePair(it.key().toUtf8(), it.value().toString().toUtf8()));
    // Compressed answers are smaller on the wire; the bounded decoder inflates them, once.
    if (!hasHeader(headers, QStringLiteral("Accept-Encoding")))
        sent.append(qMakePair(QByteArray("Accept-Encoding"), QByteArray("gzip")));
    return sent;
}

} // namespace

struct ApiRelay::Call
{
    QJsonObject reply; // the members every reply carries
    QString url;
    std::unique_ptr<HttpExchange> exchange;
    int timerId = 0;
    Done done;
};

ApiRelay::ApiRelay(QObject *parent) : QObject(parent) {}

// Requests still under way end with their connections, unanswered.
ApiRelay::~ApiRelay() = default;

void ApiRelay::request(const ApiRequest &req, Done done)
{
    const QJsonObject reply{{QStringLiteral("method"), QStringLiteral("otaRequest")},
                            {QStringLiteral("apiMethod"), req.apiMethod},
                            {QStringLiteral("channel"), req.channel}};

    const QUrl url(req.url, QUrl::TolerantMode);
    if (!isSendableUrl(req.url, url)) {
        const QString invalid = QStringLiteral("[ERROR] Invalid URL: ");
        done(fail(reply, invalid + req.url, Report::LogAndDebug, invalid + maskUrlCredentials(req.url)));
        return;
    }
    if (!isRelayedScheme(url)) {
        done(fail(reply, QStringLiteral("[ERROR] Unsupported URL scheme: ") + url.scheme(),
                  Report::LogAndDebug));
        return;
    }
    if (const std::optional<QString> header = invalidHeader(req.headers)) {
        done(fail(reply, QStringLiteral("[ERROR] Invalid header: ") + *header, Report::LogAndDebug));
        return;
    }
    const QString verb = req.requestMethod.toUpper();
    if (verb != QLatin1String("GET") && verb != QLatin1String("POST") && verb != QLatin1String("PUT")) {
        done(fail(reply, QStringLiteral("[ERROR] Unsupported HTTP requestMethod: ") + req.requestMethod,
                  Report::LogAndDebug));
        return;
    }
    if (inFlight() >= MaxInFlight) {
        done(fail(reply, QStringLiteral("[ERROR] Too many requests in flight"), Report::LogAndDebug));
        return;
    }

    auto call = std::make_unique<Call>();
    call->reply = reply;
    call->url = req.url;
    call->exchange = std::make_unique<HttpExchange>(
        url, verb.toLatin1(), requestHeaders(req.headers),
        verb == QLatin1String("GET") ? QByteArray() : req.body.toUtf8(), MaxDecodedBodySize);
    // A coarse timer may fire up to 5% early; the page is promised the full ten seconds.
    call->timerId = startTimer(TimeoutMs, Qt::PreciseTimer);
    call->done = std::move(done);
    HttpExchange *exchange = call->exchange.get();
    connect(exchange, &HttpExchange::finished, this, [this, exchange] { finish(exchange); });
    m_calls.push_back(std::move(call));
    exchange->start();
}

std::unique_ptr<ApiRelay::Call> ApiRelay::takeCall(const std::function<bool(const Call &)> &matches)
{
    for (auto it = m_calls.begin(); it != m_calls.end(); ++it) {
        if (matches(**it)) {
            std::unique_ptr<Call> call = std::move(*it);
            m_calls.erase(it);
            killTimer(call->timerId);
            return call;
        }
    }
    return nullptr;
}

// The limit holds whatever the server is still sending: the connection closes and its buffers go now.
void ApiRelay::timerEvent(QTimerEvent *event)
{
    const std::unique_ptr<Call> call =
        takeCall([id = event->timerId()](const Call &c) { return c.timerId == id; });
    if (!call) {
        QObject::timerEvent(event);
        return;
    }
    call->exchange.reset();
    call->done(fail(call->reply, QStringLiteral("[ERROR] Request timeout for URL: ") + call->url,
                    Report::LogAndDebug));
}

void ApiRelay::finish(HttpExchange *exchange)
{
    const std::unique_ptr<Call> call =
        takeCall([exchange](const Call &c) { return c.exchange.get() == exchange; });
    if (!call)
        return;
    // Deleted once this signal of the exchange has been delivered.
    call->exchange.release()->deleteLater();

    if (exchange->bodyTooLarge()) {
        AppLog(tooLargeBodyMessage());
        call->done(fail(call->reply, parseFailureMessage, Report::LogOnly));
        return;
    }
    if (!exchange->errorString().isEmpty()) {
        call->done(fail(call->reply, QStringLiteral("[ERROR] Request Error: ") + exchange->errorString(),
                        Report::LogAndDebug));
        return;
    }

    const QByteArray body = exchange->body();
    const int status = exchange->status();
    if (status < 200 || status > 299) {
        const QJsonObject reply = fail(
            call->reply, QStringLiteral("[ERROR] Unexpected HTTP Status Code: ") + QString::number(status),
            Report::LogOnly);
        AppLog(QStringLiteral("[INFO] Response Body: ") + maskCredentials(QString::fromUtf8(body)));
        call->done(reply);
        return;
    }

    const QJsonObject response =
        decodeResponseBody(body, QString::fromUtf8(exchange->rawHeader("Content-Encoding")));
    if (response.isEmpty()) {
        call->done(fail(call->reply, parseFailureMessage, Report::LogOnly));
        return;
    }

    QJsonObject reply = call->reply;
    reply.insert(QStringLiteral("succeed"), true);
    reply.insert(QStringLiteral("message"), QString());
    reply.insert(QStringLiteral("response"), response);
    call->done(reply);
}
