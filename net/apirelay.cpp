#include "apirelay.h"

#include "applog.h"
#include "inflate.h"
#include "logmask.h"
#include "responsebody.h"

#include <QDebug>
#include <QEventLoop>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace {

constexpr int TimeoutMs = 10000;

const QString parseFailureMessage =
    QStringLiteral("[ERROR] Failed to parse response data. Response is empty or invalid.");

enum class Report { LogOnly, LogAndDebug };

QJsonObject fail(QJsonObject reply, const QString &message, Report report)
{
    // The page gets its own URL back; the log does not keep its credentials.
    const QString logged = maskCredentials(message);
    AppLog(logged);
    if (report == Report::LogAndDebug)
        qDebug().noquote() << logged;
    reply.insert(QStringLiteral("succeed"), false);
    reply.insert(QStringLiteral("message"), message);
    return reply;
}

bool hasHeader(const QJsonObject &headers, const QString &name)
{
    for (auto it = headers.begin(); it != headers.end(); ++it) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QNetworkRequest networkRequest(const QUrl &url, const QJsonObject &headers)
{
    QNetworkRequest request(url);
    for (auto it = headers.begin(); it != headers.end(); ++it) {
        // A null value would make Qt drop the header; the page asked for it, so it goes out empty.
        const QByteArray value = it.value().toString().toUtf8();
        request.setRawHeader(it.key().toUtf8(), value.isNull() ? QByteArray("") : value);
    }
    // Without an Accept-Encoding of the page's, Qt would ask for compression itself and inflate
    // the answer without any size limit, then still report the Content-Encoding. Asking for gzip
    // here keeps every answer undecoded until the bounded decoder, which then runs exactly once.
    if (!hasHeader(headers, QStringLiteral("Accept-Encoding")))
        request.setRawHeader("Accept-Encoding", "gzip");
    return request;
}

} // namespace

ApiRelay::ApiRelay() : manager(std::make_unique<QNetworkAccessManager>()) {}

ApiRelay::~ApiRelay() = default;

QJsonObject ApiRelay::request(const ApiRequest &req)
{
    QJsonObject reply{{QStringLiteral("method"), QStringLiteral("otaRequest")},
                      {QStringLiteral("apiMethod"), req.apiMethod},
                      {QStringLiteral("channel"), req.channel}};

    const QUrl url(req.url, QUrl::TolerantMode);
    if (req.url.isEmpty() || !url.isValid())
        return fail(reply, QStringLiteral("[ERROR] Invalid URL: ") + req.url, Report::LogAndDebug);

    const QNetworkRequest request = networkRequest(url, req.headers);
    const QString verb = req.requestMethod.toUpper();
    QNetworkReply *netReply = nullptr;
    if (verb == QLatin1String("GET"))
        netReply = manager->get(request);
    else if (verb == QLatin1String("POST"))
        netReply = manager->post(request, req.body.toUtf8());
    else if (verb == QLatin1String("PUT"))
        netReply = manager->put(request, req.body.toUtf8());
    else
        return fail(reply, QStringLiteral("[ERROR] Unsupported HTTP requestMethod: ") + req.requestMethod,
                    Report::LogAndDebug);

    // A body too large to ever be accepted is cut off while it arrives, not after it has
    // filled memory.
    bool tooLarge = false;
    QObject::connect(netReply, &QNetworkReply::downloadProgress, netReply,
                     [&tooLarge, netReply](qint64 received) {
                         if (received > MaxDecodedBodySize && !tooLarge) {
                             tooLarge = true;
                             netReply->abort();
                         }
                     });

    // A later request dispatched while this one waits runs its own loop inside this one, so this
    // timer can fire after the answer is already in. Only a timer that fired first is a timeout.
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    // A coarse timer may fire up to 5% early; the page is promised the full ten seconds.
    timer.setTimerType(Qt::PreciseTimer);
    bool timedOut = false;
    QObject::connect(&timer, &QTimer::timeout, &loop, [&timedOut, &loop] {
        timedOut = true;
        loop.quit();
    });
    QObject::connect(netReply, &QNetworkReply::finished, &timer, &QTimer::stop);
    QObject::connect(netReply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timer.start(TimeoutMs);
    if (!netReply->isFinished())
        loop.exec();

    if (timedOut) {
        netReply->abort();
        netReply->deleteLater();
        return fail(reply, QStringLiteral("[ERROR] Request timeout for URL: ") + req.url,
                    Report::LogAndDebug);
    }
    netReply->deleteLater();

    if (tooLarge) {
        AppLog(tooLargeBodyMessage());
        return fail(reply, parseFailureMessage, Report::LogOnly);
    }
    if (netReply->error() != QNetworkReply::NoError)
        return fail(reply, QStringLiteral("[ERROR] Request Error: ") + netReply->errorString(),
                    Report::LogAndDebug);

    const QByteArray body = netReply->readAll();
    const int status = netReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status < 200 || status > 299) {
        reply = fail(reply, QStringLiteral("[ERROR] Unexpected HTTP Status Code: ") + QString::number(status),
                     Report::LogOnly);
        AppLog(QStringLiteral("[INFO] Response Body: ") + maskCredentials(QString::fromUtf8(body)));
        return reply;
    }

    const QJsonObject response =
        decodeResponseBody(body, QString::fromUtf8(netReply->rawHeader("Content-Encoding")));
    if (response.isEmpty())
        return fail(reply, parseFailureMessage, Report::LogOnly);

    reply.insert(QStringLiteral("succeed"), true);
    reply.insert(QStringLiteral("message"), QString());
    reply.insert(QStringLiteral("response"), response);
    return reply;
}
