#include "compression.h"
#include "hostara.h"
#include "logfile.h"
#include "testhttpserver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

namespace {

const QString parseFailure = "[ERROR] Failed to parse response data. Response is empty or invalid.";
const QByteArray roomJson = R"({"room":"101","floors":[1,2],"guest":"张三"})";
const QJsonObject roomObject = QJsonDocument::fromJson(roomJson).object();
constexpr int MiB = 1024 * 1024;
using Response = TestHttpServer::Response;

Response answerAfter(int delayMs, const QByteArray &body)
{
    Response answer = TestHttpServer::text(body);
    answer.delayMs = delayMs;
    return answer;
}

QByteArray withLengthPrefix(QByteArray compressed, quint32 length)
{
    compressed[0] = char(length >> 24);
    compressed[1] = char(length >> 16);
    compressed[2] = char(length >> 8);
    compressed[3] = char(length);
    return compressed;
}

} // namespace

class TestOtaRequest : public QObject
{
    Q_OBJECT

    TestHttpServer server;
    std::unique_ptr<Hostara> host;

    void send(const QJsonObject &api, const QString &channel)
    {
        const QJsonObject request{{"method", "otaRequest"}, {"channel", channel}, {"api", api}};
        host->receiveMessage(QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact)));
    }

    // Sends one request and returns its only reply; checks the members every reply carries.
    QJsonObject relay(const QJsonObject &api)
    {
        QSignalSpy replies(host.get(), &Hostara::sendMessage);
        send(api, "orders-7");
        if (replies.size() != 1) {
            qWarning() << "expected one reply, got" << replies.size();
            return {};
        }
        const QJsonObject reply =
            QJsonDocument::fromJson(replies.first().first().toString().toUtf8()).object();
        const bool succeed = reply["succeed"].toBool();
        QStringList keys = {"apiMethod", "channel", "message", "method", "succeed"};
        if (succeed)
            keys.insert(4, "response");
        if (reply.keys() != keys || reply["method"] != "otaRequest" || reply["apiMethod"] != "" ||
            reply["channel"] != "orders-7" || (succeed && reply["message"] != "")) {
            qWarning() << "reply of the wrong shape" << reply;
            return {};
        }
        return reply;
    }

    static QJsonObject get(const QUrl &url, const QJsonObject &headers = {})
    {
        return {{"url", url.toString()}, {"requestMethod", "GET"}, {"headers", headers}};
    }

private slots:
    void initTestCase() { QVERIFY(server.listen()); }

    void init()
    {
        LogFile::clear();
        server.clearRequests();
        host = std::make_unique<Hostara>(nullptr, 0);
    }

    void answers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentEncoding");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QJsonObject>("pageHeaders");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("logLines");

        const QJsonObject none;
        const QJsonObject asksGzip{{"Accept-Encoding", "gzip, deflate"}};
        QTest::newRow("plain object") << 200 << QByteArray() << roomJson << none << "" << QStringList();
        QTest::newRow("gzip, page sent no Accept-Encoding")
            << 200 << QByteArray("gzip") << gzipCompress(roomJson) << none << "" << QStringList();
        QTest::newRow("gzip, page asked for it")
            << 200 << QByteArray("gzip") << gzipCompress(roomJson) << asksGzip << "" << QStringList();
        QTest::newRow("gzip cut short keeps what was inflated")
            << 201 << QByteArray("gzip") << gzipCutAfter(roomJson, QByteArray(50000, ' ')) << none << ""
            << QStringList();
        QTest::newRow("deflate in the toolkit's format")
            << 200 << QByteArray("deflate") << qCompress(roomJson) << none << "" << QStringList();
        QTest::newRow("gzip header on a body that is not gzip")
            << 200 << QByteArray("gzip") << roomJson << none << parseFailure
            << QStringList{"[ERROR] Response data is empty after decompression.", parseFailure};
        QTest::newRow("br") << 200 << QByteArray("br") << roomJson << asksGzip << parseFailure
                            << QStringList{"[ERROR] Unsupported Content-Encoding: br", parseFailure};
        QTest::newRow("empty object")
            << 200 << QByteArray() << QByteArray("{}") << none << parseFailure << QStringList{parseFailure};
        QTest::newRow("array") << 200 << QByteArray() << QByteArray(R"([{"room":"101"}])") << none
                               << parseFailure << QStringList{parseFailure};
        QTest::newRow("not JSON") << 200 << QByteArray() << QByteArray("<html>busy</html>") << none
                                  << parseFailure
                                  << QStringList{"[ERROR] Failed to parse JSON from response!",
                                                 "[INFO] Raw response data: <html>busy</html>", parseFailure};
        QTest::newRow("empty body") << 204 << QByteArray() << QByteArray() << none << parseFailure
                                    << QStringList{"[ERROR] Response data is empty after decompression.",
                                                   parseFailure};
        QTest::newRow("301 is not followed")
            << 301 << QByteArray() << QByteArray("moved") << none
            << "[ERROR] Unexpected HTTP Status Code: 301"
            << QStringList{"[ERROR] Unexpected HTTP Status Code: 301", "[INFO] Response Body: moved"};
    }

    void answers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, contentEncoding);
        QFETCH(QByteArray, body);
        QFETCH(QJsonObject, pageHeaders);
        QFETCH(QString, message);
        QFETCH(QStringList, logLines);
        Response answer = TestHttpServer::text(body);
        answer.status = status;
        answer.reason = "Whatever";
        answer.headers = {{"Location", server.url("/plain").toEncoded()}};
        if (!contentEncoding.isEmpty())
            answer.headers.append({"Content-Encoding", contentEncoding});
        server.route("/answer", answer);
        server.route("/plain", TestHttpServer::text(roomJson));

        const QJsonObject reply = relay(get(server.url("/answer"), pageHeaders));

        QCOMPARE(reply["message"].toString(), message);
        QCOMPARE(reply["succeed"].toBool(), message.isEmpty());
        if (message.isEmpty())
            QCOMPARE(reply["response"].toObject(), roomObject);
        QCOMPARE(server.requests().size(), 1);
        const QStringList logged = LogFile::text().split('\n').mid(1); // after the raw request line
        for (int i = 0; i < logLines.size(); ++i)
            QVERIFY2(i < logged.size() && logged[i].endsWith(" - " + logLines[i]),
                     qPrintable(logged.join('\n')));
    }

    void acceptEncodingSent_data()
    {
        QTest::addColumn<QJsonObject>("pageHeaders");
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("none from the page") << QJsonObject() << QByteArray("gzip");
        QTest::newRow("the page's own")
            << QJsonObject{{"Accept-Encoding", "gzip, deflate"}} << QByteArray("gzip, deflate");
        QTest::newRow("the page's own in lower case")
            << QJsonObject{{"accept-encoding", "identity"}} << QByteArray("identity");
    }

    void acceptEncodingSent()
    {
        QFETCH(QJsonObject, pageHeaders);
        QFETCH(QByteArray, sent);
        server.route("/plain", TestHttpServer::text(roomJson));

        QVERIFY(relay(get(server.url("/plain"), pageHeaders))["succeed"].toBool());

        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(server.requests().first().headers.value("accept-encoding"), sent);
    }

    void requestAsSent_data()
    {
        QTest::addColumn<QString>("requestMethod");
        QTest::addColumn<QByteArray>("sentMethod");
        QTest::addColumn<QByteArray>("sentBody");
        const QString body = R"({"room":"101","guest":"张三"})";
        QTest::newRow("get in lower case, body ignored") << "get" << QByteArray("GET") << QByteArray();
        QTest::newRow("Post") << "Post" << QByteArray("POST") << body.toUtf8();
        QTest::newRow("PUT") << "PUT" << QByteArray("PUT") << body.toUtf8();
    }

    void requestAsSent()
    {
        QFETCH(QString, requestMethod);
        QFETCH(QByteArray, sentMethod);
        QFETCH(QByteArray, sentBody);
        server.route("/orders", TestHttpServer::text(roomJson));
        const QJsonObject headers{{"Content-Type", "application/json"},
                                  {"X-Hotel", "前台"},
                                  {"X-Count", 5},
                                  {"X-Flag", true},
                                  {"X-List", QJsonArray{1}}};
        const QJsonObject api{{"url", server.url("/orders?page=2").toString()},
                              {"requestMethod", requestMethod},
                              {"body", R"({"room":"101","guest":"张三"})"},
                              {"headers", headers}};

        QCOMPARE(relay(api)["response"].toObject(), roomObject);

        QCOMPARE(server.requests().size(), 1);
        const TestHttpServer::Request &sent = server.requests().first();
        QCOMPARE(sent.method, sentMethod);
        QCOMPARE(sent.body, sentBody);
        QCOMPARE(sent.headers.value("content-type"), QByteArray("application/json"));
        QCOMPARE(sent.headers.value("x-hotel"), QString("前台").toUtf8());
        for (const QByteArray name : {"x-count", "x-flag", "x-list"}) {
            QVERIFY2(sent.headers.contains(name), name.constData());
            QCOMPARE(sent.headers.value(name), QByteArray());
        }
    }

    void refusedBeforeSending_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("requestMethod");
        QTest::addColumn<QString>("message");
        const QString good = server.url("/plain").toString();
        QTest::newRow("empty URL") << ""
                                   << "GET"
                                   << "[ERROR] Invalid URL: ";
        QTest::newRow("malformed URL") << "http://[::1/x"
                                       << "GET"
                                       << "[ERROR] Invalid URL: http://[::1/x";
        QTest::newRow("DELETE") << good << "DELETE"
                                << "[ERROR] Unsupported HTTP requestMethod: DELETE";
        QTest::newRow("letter case kept") << good << "patch"
                                          << "[ERROR] Unsupported HTTP requestMethod: patch";
        QTest::newRow("no verb") << good << ""
                                 << "[ERROR] Unsupported HTTP requestMethod: ";
    }

    void refusedBeforeSending()
    {
        QFETCH(QString, url);
        QFETCH(QString, requestMethod);
        QFETCH(QString, message);
        server.route("/plain", TestHttpServer::text(roomJson));
        QTest::ignoreMessage(QtDebugMsg, qPrintable(message));

        const QJsonObject reply = relay({{"url", url}, {"requestMethod", requestMethod}});

        QCOMPARE(reply["succeed"], QJsonValue(false));
        QCOMPARE(reply["message"].toString(), message);
        QVERIFY(LogFile::text().endsWith(" - " + message + "\n"));
        QTest::qWait(50);
        QCOMPARE(server.requests().size(), 0);
    }

    void requestErrors_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("detail");
        QTest::newRow("404") << "/missing"
                             << "server replied: Not Found";
        QTest::newRow("connection refused") << ""
                                            << "Connection refused";
    }

    void requestErrors()
    {
        QFETCH(QString, path);
        QFETCH(QString, detail);
        QUrl url = server.url(path);
        if (path.isEmpty()) {
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
            url = QUrl(QString("http://127.0.0.1:%1/x").arg(closed.serverPort()));
        }
        const QRegularExpression expected("^\\[ERROR\\] Request Error: .*" +
                                          QRegularExpression::escape(detail));
        QTest::ignoreMessage(QtDebugMsg, expected);

        const QJsonObject reply = relay(get(url));

        QCOMPARE(reply["succeed"], QJsonValue(false));
        QVERIFY2(expected.match(reply["message"].toString()).hasMatch(),
                 qPrintable(reply["message"].toString()));
        QVERIFY(LogFile::text().endsWith(" - " + reply["message"].toString() + "\n"));
    }

    void oversizedBodies_data()
    {
        QTest::addColumn<QByteArray>("contentEncoding");
        QTest::addColumn<QByteArray>("body");
        const QByteArray huge(80 * MiB, ' ');
        const QByteArray compressed = qCompress(huge, 9);
        QTest::newRow("gzip bomb") << QByteArray("gzip") << gzipCompress(huge);
        QTest::newRow("deflate declaring its size") << QByteArray("deflate") << compressed;
        QTest::newRow("deflate declaring a small size")
            << QByteArray("deflate") << withLengthPrefix(compressed, 16);
        QTest::newRow("plain body") << QByteArray() << QByteArray(64 * MiB + 1, ' ');
    }

    void oversizedBodies()
    {
        QFETCH(QByteArray, contentEncoding);
        QFETCH(QByteArray, body);
        Response answer = TestHttpServer::text(body);
        if (!contentEncoding.isEmpty())
            answer.headers.append({"Content-Encoding", contentEncoding});
        server.route("/bomb", answer);

        const QJsonObject reply = relay(get(server.url("/bomb")));

        QCOMPARE(reply["message"].toString(), parseFailure);
        QVERIFY2(LogFile::text().contains(" - [ERROR] Response data exceeds 64 MiB after decompression.\n"),
                 qPrintable(LogFile::text()));
    }

    // The page's and the server's credentials reach their peers but not the log, in every line
    // that carries them: the raw request, the refusal, the request error and the server's body.
    void credentialsStayOutOfTheLog_data()
    {
        // Plain literals where moc, which reads a raw string as ordinary ones, would lose count.
        QTest::addColumn<QString>("authority");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("loggedLine");
        const QString ours = server.url("").authority();
        QTest::newRow("answer that is not JSON")
            << ours << 200 << QByteArray("<b>{\"token\":\"answer-secret\",\"room\":1")
            << "[INFO] Raw response data: <b>{\"token\":\"***\",\"room\":1";
        QTest::newRow("answer with an unexpected status")
            << ours << 302 << QByteArray(R"({"auth":{"Token":"answer-secret"}})")
            << R"([INFO] Response Body: {"auth":{"Token":"***"}})";
        QTest::newRow("request error") << ours << 404 << QByteArray()
                                       << "[ERROR] Request Error: Error transferring http://***@" + ours +
                                              "/answer?room=1&token=*** - server replied: Not Found";
        QTest::newRow("URL refused")
            << "127.0.0.1:99999" << 200 << QByteArray()
            << "[ERROR] Invalid URL: http://***@127.0.0.1:99999/answer?room=1&token=***";
    }

    void credentialsStayOutOfTheLog()
    {
        QFETCH(QString, authority);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, loggedLine);
        Response answer = TestHttpServer::text(body);
        answer.status = status;
        server.route("/answer", answer);
        const QString url = "http://relay-user:url-secret@" + authority + "/answer?room=1&token=query-secret";
        const QJsonObject api{{"url", url},
                              {"requestMethod", "POST"},
                              {"body", R"({"user":"li","password":"body-secret"})"},
                              {"headers", QJsonObject{{"Authorization", "Bearer header-secret"},
                                                      {"proxy-authorization", "Basic proxy-secret"},
                                                      {"COOKIE", "sid=cookie-secret"},
                                                      {"X-Hotel", "7"}}}};
        if (loggedLine.startsWith("[ERROR]"))
            QTest::ignoreMessage(QtDebugMsg, qPrintable(loggedLine));

        const QJsonObject reply = relay(api);

        QCOMPARE(reply["succeed"], QJsonValue(false));
        if (status == 404 || authority != server.url("").authority())
            QVERIFY2(reply["message"].toString().contains("url-secret"),
                     qPrintable(reply["message"].toString()));
        const QStringList log = LogFile::messages();
        QVERIFY2(log.contains(loggedLine), qPrintable(log.join('\n')));
        const QString request = log.value(0);
        QVERIFY2(request.contains("\"body\":\"{\\\"user\\\":\\\"li\\\",\\\"password\\\":\\\"***\\\"}\"") &&
                     request.contains(R"("Authorization":"***")") && request.contains(R"("COOKIE":"***")") &&
                     request.contains(R"("proxy-authorization":"***")") &&
                     request.contains(R"("X-Hotel":"7")") && request.contains("\"url\":\"http://***@"),
                 qPrintable(request));
        for (const QString secret : {"relay-user", "url-secret", "query-secret", "header-secret",
                                     "proxy-secret", "cookie-secret", "body-secret", "answer-secret"})
            QVERIFY2(!LogFile::text().contains(secret), qPrintable(secret + " in\n" + LogFile::text()));
        if (server.requests().isEmpty())
            return;
        const TestHttpServer::Request &sent = server.requests().first();
        QCOMPARE(sent.path, QByteArray("/answer?room=1&token=query-secret"));
        QCOMPARE(sent.headers.value("authorization"), QByteArray("Bearer header-secret"));
        QCOMPARE(sent.headers.value("cookie"), QByteArray("sid=cookie-secret"));
        QCOMPARE(sent.body, QByteArray(R"({"user":"li","password":"body-secret"})"));
    }

    void aSecondRequestIsAnsweredWhileTheFirstWaits()
    {
        server.route("/slow", answerAfter(1500, R"({"which":"slow"})"));
        server.route("/fast", TestHttpServer::text(R"({"which":"fast"})"));
        QSignalSpy replies(host.get(), &Hostara::sendMessage);
        QTimer::singleShot(200, this, [this] { send(get(server.url("/fast")), "second"); });

        send(get(server.url("/slow")), "first");

        QCOMPARE(replies.size(), 2);
        QStringList order;
        for (const auto &reply : replies)
            order
                << QJsonDocument::fromJson(reply.first().toString().toUtf8()).object()["channel"].toString();
        QCOMPARE(order, (QStringList{"second", "first"}));
    }

    // The second request never gets an answer and times out after ten seconds. Meanwhile the
    // first one, answered long before, waits beneath it and must still come back as a success.
    void aTimeoutCoversOnlyItsOwnRequest()
    {
        Response silent;
        silent.silent = true;
        server.route("/silent", silent);
        server.route("/quick", answerAfter(300, roomJson));
        const QString silentUrl = server.url("/silent").toString();
        const QString message = "[ERROR] Request timeout for URL: " + silentUrl;
        QTest::ignoreMessage(QtDebugMsg, qPrintable(message));
        QSignalSpy replies(host.get(), &Hostara::sendMessage);
        QElapsedTimer waited;
        QTimer::singleShot(100, this, [&] {
            waited.start();
            send(get(silentUrl), "silent");
        });

        send(get(server.url("/quick")), "quick");

        QCOMPARE(replies.size(), 2);
        const QJsonObject timedOut = QJsonDocument::fromJson(replies[0].first().toString().toUtf8()).object();
        const QJsonObject answered = QJsonDocument::fromJson(replies[1].first().toString().toUtf8()).object();
        QCOMPARE(timedOut["channel"].toString(), QString("silent"));
        QCOMPARE(timedOut["message"].toString(), message);
        QVERIFY2(waited.elapsed() >= 9900, qPrintable(QString::number(waited.elapsed())));
        QCOMPARE(answered["channel"].toString(), QString("quick"));
        QCOMPARE(answered["message"].toString(), QString());
        QCOMPARE(answered["response"].toObject(), roomObject);
        QVERIFY(LogFile::text().contains(" - " + message + "\n"));
    }
};

QTEST_MAIN(TestOtaRequest)
#include "tst_otarequest.moc"
