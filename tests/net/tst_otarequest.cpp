/*
 * Tests the otaRequest relay end to end. Each test feeds a JSON message to a Hostara through
 * receiveMessage and watches its sendMessage signal with a QSignalSpy. A TestHttpServer on the
 * loopback plays the remote server and records every request that arrives. The shared server lives
 * for the whole run, and tests only change its routes. init clears its recorded requests and the
 * log and builds a new Hostara for every test function and data row. relay() wraps the common
 * one-request round trip and checks the fixed reply shape. Tests about timing, bursts and raw
 * framing drive send() and the spy directly, and small scoped helpers set environment variables
 * for TLS trust and proxies.
 */
#include "apirelay.h"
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
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The one message a reply carries whenever the body does not end up as a non-empty JSON object,
// whatever the cause; the log lines before it tell the causes apart.
const QString parseFailure = "[ERROR] Failed to parse response data. Response is empty or invalid.";
// Holds a non-ASCII guest name so every success also checks the body is decoded as UTF-8;
// roomObject is what a correct relay hands back.
const QByteArray roomJson = R"({"room":"101","floors":[1,2],"guest":"张三"})";
const QJsonObject roomObject = QJsonDocument::fromJson(roomJson).object();
constexpr int MiB = 1024 * 1024;
using Response = TestHttpServer::Response;

// A text answer the server holds back for delayMs before sending, used to make one request finish
// after another.
Response answerAfter(int delayMs, const QByteArray &body)
{
    Response answer = TestHttpServer::text(body);
    answer.delayMs = delayMs;
    return answer;
}

// Overwrites the first four bytes with length, most significant byte first. qCompress output
// begins with the uncompressed size in that form. So length 16 writes 00 00 00 10, and an 80 MiB
// stream then claims to hold 16 bytes.
QByteArray withLengthPrefix(QByteArray compressed, quint32 length)
{
    compressed[0] = char(length >> 24);
    compressed[1] = char(length >> 16);
    compressed[2] = char(length >> 8);
    compressed[3] = char(length);
    return compressed;
}

// The system's trust store replaced by one authority, as OpenSSL's SSL_CERT_FILE does.
class TrustedForThisTest
{
public:
    // Set here and removed by the destructor, so the trust lasts only while the object is in
    // scope, also when a failing check returns early.
    explicit TrustedForThisTest(const QString &certificate) { qputenv("SSL_CERT_FILE", QFile::encodeName(certificate)); }
    ~TrustedForThisTest() { qunsetenv("SSL_CERT_FILE"); }
};

// The environment's proxy settings for one test.
class ProxyForThisTest
{
public:
    // http_proxy gets the proxy's URL and no_proxy the hosts that bypass it; both are removed on
    // destruction so later tests connect directly.
    ProxyForThisTest(const QUrl &proxy, const QByteArray &exceptions)
    {
        qputenv("http_proxy", proxy.toEncoded());
        qputenv("no_proxy", exceptions);
    }
    ~ProxyForThisTest()
    {
        qunsetenv("http_proxy");
        qunsetenv("no_proxy");
    }
};

// An answer whose bytes are sent as given, status line and headers included, so framing tests can
// shape them exactly.
Response raw(const QByteArray &answer)
{
    Response response;
    response.raw = answer;
    return response;
}

} // namespace

class TestOtaRequest : public QObject
{
    Q_OBJECT

    TestHttpServer server;
    // Rebuilt in init, so every test starts from a new Hostara with nothing from an earlier test
    // pending in it.
    std::unique_ptr<Hostara> host;

    // Wraps api in the otaRequest envelope with the given channel and hands it to the host as
    // compact JSON text.
    void send(const QJsonObject &api, const QString &channel)
    {
        const QJsonObject request{{"method", "otaRequest"}, {"channel", channel}, {"api", api}};
        host->receiveMessage(QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact)));
    }

    // Parses the first argument of the index-th captured sendMessage emission back into an object.
    static QJsonObject replyAt(const QSignalSpy &replies, int index)
    {
        return QJsonDocument::fromJson(replies.at(index).first().toString().toUtf8()).object();
    }

    // Sends one request and returns its only reply; checks the members every reply carries.
    QJsonObject relay(const QJsonObject &api)
    {
        // The spy is made before sending, so a reply emitted inside receiveMessage, as refusals
        // are, is caught too.
        QSignalSpy replies(host.get(), &Hostara::sendMessage);
        send(api, "orders-7");
        // Waits only when nothing came synchronously, for up to the relay's time limit plus five
        // seconds. Anything other than exactly one reply gives an empty object, which makes the
        // caller's next comparison fail.
        if ((replies.isEmpty() && !replies.wait(ApiRelay::TimeoutMs + 5000)) || replies.size() != 1) {
            qWarning() << "expected one reply, got" << replies.size();
            return {};
        }
        const QJsonObject reply = replyAt(replies, 0);
        const bool succeed = reply["succeed"].toBool();
        // QJsonObject::keys() comes back sorted, so the expected list is sorted too; on success
        // "response" goes in at index 4, between "method" and "succeed".
        QStringList keys = {"apiMethod", "channel", "message", "method", "succeed"};
        if (succeed)
            keys.insert(4, "response");
        // Every reply echoes method and channel and carries an empty apiMethod, and a success must
        // have an empty message.
        if (reply.keys() != keys || reply["method"] != "otaRequest" || reply["apiMethod"] != "" ||
            reply["channel"] != "orders-7" || (succeed && reply["message"] != "")) {
            qWarning() << "reply of the wrong shape" << reply;
            return {};
        }
        return reply;
    }

    // A GET description with optional page headers and no body.
    static QJsonObject get(const QUrl &url, const QJsonObject &headers = {})
    {
        return {{"url", url.toString()}, {"requestMethod", "GET"}, {"headers", headers}};
    }

private slots:
    void initTestCase() { QVERIFY(server.listen()); }

    void init()
    {
        // Clearing the log and the recorded requests lets each row's counts and log checks see
        // only its own traffic.
        LogFile::clear();
        server.clearRequests();
        host = std::make_unique<Hostara>(nullptr, 0);
    }

    // Each row gives the status, Content-Encoding, body, the page's headers, and the expected
    // reply message, where empty means success with roomObject. It also lists log lines expected
    // in order right after the raw request line.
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
        // As the row name says, what was inflated before the cut is kept. roomJson followed by
        // spaces still parses as an object, since JSON allows trailing whitespace, and 201 is
        // accepted like 200.
        QTest::newRow("gzip cut short keeps what was inflated")
            << 201 << QByteArray("gzip") << gzipCutAfter(roomJson, QByteArray(50000, ' ')) << none << ""
            << QStringList();
        // A deflate body in qCompress's form, length prefix included, is accepted.
        QTest::newRow("deflate in the toolkit's format")
            << 200 << QByteArray("deflate") << qCompress(roomJson) << none << "" << QStringList();
        // A gzip label on plain text inflates to nothing, so the empty-data line comes before the
        // parse failure.
        QTest::newRow("gzip header on a body that is not gzip")
            << 200 << QByteArray("gzip") << roomJson << none << parseFailure
            << QStringList{"[ERROR] Response data is empty after decompression.", parseFailure};
        // br is refused even though the page asked only for gzip and deflate; the encoding line
        // comes before the parse failure.
        QTest::newRow("br") << 200 << QByteArray("br") << roomJson << asksGzip << parseFailure
                            << QStringList{"[ERROR] Unsupported Content-Encoding: br", parseFailure};
        // Valid JSON is not enough: an empty object and an array both fail.
        QTest::newRow("empty object")
            << 200 << QByteArray() << QByteArray("{}") << none << parseFailure << QStringList{parseFailure};
        QTest::newRow("array") << 200 << QByteArray() << QByteArray(R"([{"room":"101"}])") << none
                               << parseFailure << QStringList{parseFailure};
        // Text that does not parse is also logged as it arrived, after the parse error.
        QTest::newRow("not JSON") << 200 << QByteArray() << QByteArray("<html>busy</html>") << none
                                  << parseFailure
                                  << QStringList{"[ERROR] Failed to parse JSON from response!",
                                                 "[INFO] Raw response data: <html>busy</html>", parseFailure};
        QTest::newRow("empty body") << 204 << QByteArray() << QByteArray() << none << parseFailure
                                    << QStringList{"[ERROR] Response data is empty after decompression.",
                                                   parseFailure};
        // 301 fails with its status in the message and its body in the log.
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
        // Every answer points Location at /plain, which would succeed, so a followed redirect
        // would show as a success and a second request.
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
        // Exactly one request reached the server: no retry and no redirect hop.
        QCOMPARE(server.requests().size(), 1);
        const QStringList logged = LogFile::text().split('\n').mid(1); // after the raw request line
        // Each expected line must end the log line at its position, after " - ", so whatever
        // precedes that separator is not compared; extra lines after the expected ones are not
        // checked.
        for (int i = 0; i < logLines.size(); ++i)
            QVERIFY2(i < logged.size() && logged[i].endsWith(" - " + logLines[i]),
                     qPrintable(logged.join('\n')));
    }

    // Without a page header the relay asks for gzip; the page's own Accept-Encoding, whatever the
    // letter case of its name, is sent unchanged instead.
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
        // Header names are looked up lower-cased, whatever case the page used.
        QCOMPARE(server.requests().first().headers.value("accept-encoding"), sent);
    }

    // The verb is sent upper-cased whatever its case; GET drops the body the api carries, while
    // POST and PUT send it as UTF-8.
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
        // String values arrive as their UTF-8 bytes; numbers, booleans and arrays still produce
        // the header, but with an empty value, as the loop below checks.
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

    // Each row is refused before anything is sent: bad URLs, unsupported verbs, schemes other than
    // the http and https used elsewhere, including a URL with none, and malformed or forbidden
    // headers.
    void refusedBeforeSending_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("requestMethod");
        QTest::addColumn<QJsonObject>("headers");
        QTest::addColumn<QString>("message");
        const QString good = server.url("/plain").toString();
        const QJsonObject none;
        QTest::newRow("empty URL") << ""
                                   << "GET" << none << "[ERROR] Invalid URL: ";
        QTest::newRow("malformed URL") << "http://[::1/x"
                                       << "GET" << none << "[ERROR] Invalid URL: http://[::1/x";
        // The message keeps the verb as the page wrote it, so "patch" stays lower case;
        // requestAsSent shows "get" and "Post" accepted.
        QTest::newRow("DELETE") << good << "DELETE" << none
                                << "[ERROR] Unsupported HTTP requestMethod: DELETE";
        QTest::newRow("letter case kept")
            << good << "patch" << none << "[ERROR] Unsupported HTTP requestMethod: patch";
        QTest::newRow("no verb") << good << "" << none << "[ERROR] Unsupported HTTP requestMethod: ";

        QTest::newRow("ftp") << "ftp://127.0.0.1/x.json"
                             << "GET" << none << "[ERROR] Unsupported URL scheme: ftp";
        QTest::newRow("data") << R"(data:application/json,{"room":"101"})"
                              << "GET" << none << "[ERROR] Unsupported URL scheme: data";
        QTest::newRow("qrc") << "qrc:/qtwebchannel/qwebchannel.js"
                             << "GET" << none << "[ERROR] Unsupported URL scheme: qrc";
        QTest::newRow("no scheme") << "127.0.0.1/plain"
                                   << "GET" << none << "[ERROR] Unsupported URL scheme: ";

        const auto header = [](const QString &name, const QJsonValue &value) {
            return QJsonObject{{name, value}};
        };
        const auto invalid = [](const QString &name) { return "[ERROR] Invalid header: " + name; };
        // A value that, written out verbatim, would end the header block and start a second
        // request.
        const QString smuggled = "1\r\n\r\nGET /smuggled HTTP/1.1\r\nHost: 127.0.0.1";
        QTest::newRow("request smuggled in a value")
            << good << "GET" << header("X-Hotel", smuggled) << invalid("X-Hotel");
        QTest::newRow("LF in a value") << good << "GET" << header("X-Hotel", "a\nb") << invalid("X-Hotel");
        QTest::newRow("CR in a value") << good << "GET" << header("X-Hotel", "a\rb") << invalid("X-Hotel");
        QTest::newRow("NUL in a value")
            << good << "GET" << header("X-Hotel", QString("a") + QChar(0) + "b") << invalid("X-Hotel");
        // Names must be plain ASCII tokens: line breaks, a space, a colon, non-ASCII letters and
        // an empty name are each refused.
        QTest::newRow("line break in a name")
            << good << "POST" << header("X-Hotel\r\nX-Other", "1") << invalid("X-Hotel\r\nX-Other");
        QTest::newRow("space in a name") << good << "GET" << header("X Hotel", "1") << invalid("X Hotel");
        QTest::newRow("colon in a name") << good << "GET" << header("X-Hotel:", "1") << invalid("X-Hotel:");
        QTest::newRow("not ASCII in a name") << good << "GET" << header("X-前台", "1") << invalid("X-前台");
        QTest::newRow("empty name") << good << "GET" << header("", "1") << invalid("");
        // Host, Content-Length in any case and Transfer-Encoding decide where a request goes or
        // how it is framed, so they are refused even with well-formed values.
        QTest::newRow("Host") << good << "GET" << header("Host", "example.com") << invalid("Host");
        QTest::newRow("content-length in lower case")
            << good << "PUT" << header("content-length", "0") << invalid("content-length");
        QTest::newRow("Transfer-Encoding")
            << good << "POST" << header("Transfer-Encoding", "chunked") << invalid("Transfer-Encoding");
        // One refused header refuses the whole request, and the message names that header rather
        // than the first one.
        QTest::newRow("one bad header among good ones")
            << good << "GET" << QJsonObject{{"Accept", "*/*"}, {"Host", "x"}, {"X-Hotel", "1"}}
            << invalid("Host");
    }

    // Refused requests are answered at once, before anything is sent.
    void refusedBeforeSending()
    {
        QFETCH(QString, url);
        QFETCH(QString, requestMethod);
        QFETCH(QJsonObject, headers);
        QFETCH(QString, message);
        server.route("/plain", TestHttpServer::text(roomJson));
        // ignoreMessage requires the refusal to also appear on the debug output, and the test
        // fails if it never does.
        QTest::ignoreMessage(QtDebugMsg, qPrintable(message));
        QSignalSpy replies(host.get(), &Hostara::sendMessage);

        send({{"url", url}, {"requestMethod", requestMethod}, {"body", "{}"}, {"headers", headers}},
             "orders-7");

        // Checked without waiting: the refusal is emitted inside receiveMessage.
        QCOMPARE(replies.size(), 1);
        const QJsonObject reply = replyAt(replies, 0);
        QCOMPARE(reply, (QJsonObject{{"method", "otaRequest"},
                                     {"apiMethod", ""},
                                     {"channel", "orders-7"},
                                     {"succeed", false},
                                     {"message", message}}));
        QVERIFY(LogFile::text().endsWith(" - " + message + "\n"));
        // A short wait gives a wrongly sent request time to reach the server before the count is
        // taken.
        QTest::qWait(50);
        QCOMPARE(server.requests().size(), 0);
    }

    // The page may not read or write local files through the relay.
    void fileUrlsAreRefused_data()
    {
        QTest::addColumn<QString>("requestMethod");
        QTest::newRow("GET reads nothing") << "GET";
        QTest::newRow("PUT writes nothing") << "PUT";
    }

    void fileUrlsAreRefused()
    {
        QFETCH(QString, requestMethod);
        QTemporaryDir dir;
        QFile existing(dir.filePath("room.json"));
        QVERIFY(existing.open(QIODevice::WriteOnly) && existing.write(roomJson) == roomJson.size());
        existing.close();
        const QString message = "[ERROR] Unsupported URL scheme: file";
        // Registered twice, once for each of the two requests below.
        QTest::ignoreMessage(QtDebugMsg, qPrintable(message));
        QTest::ignoreMessage(QtDebugMsg, qPrintable(message));

        for (const QString name : {"room.json", "written.json"}) {
            const QJsonObject reply = relay({{"url", QUrl::fromLocalFile(dir.filePath(name)).toString()},
                                             {"requestMethod", requestMethod},
                                             {"body", R"({"room":"666"})"}});
            QCOMPARE(reply["message"].toString(), message);
            QVERIFY(!reply.contains("response"));
        }

        // The existing file still holds roomJson and the PUT created no file.
        QVERIFY(existing.open(QIODevice::ReadOnly));
        QCOMPARE(existing.readAll(), roomJson);
        QVERIFY(!QFile::exists(dir.filePath("written.json")));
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
        // The server is destroyed at the end of this block, leaving its port with no listener, so
        // connecting is refused.
        if (path.isEmpty()) {
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
            url = QUrl(QString("http://127.0.0.1:%1/x").arg(closed.serverPort()));
        }
        // Any wording may come between the prefix and the detail, which is matched literally.
        const QRegularExpression expected("^\\[ERROR\\] Request Error: .*" +
                                          QRegularExpression::escape(detail));
        QTest::ignoreMessage(QtDebugMsg, expected);

        const QJsonObject reply = relay(get(url));

        QCOMPARE(reply["succeed"], QJsonValue(false));
        QVERIFY2(expected.match(reply["message"].toString()).hasMatch(),
                 qPrintable(reply["message"].toString()));
        QVERIFY(LogFile::text().endsWith(" - " + reply["message"].toString() + "\n"));
    }

    // Each row inflates to more than 64 MiB. Two rows are 80 MiB of spaces, one compressed by gzip
    // and one by qCompress. A third row reuses the qCompress stream with its prefix claiming 16
    // bytes, so the cap must count actual output. The last row is a plain body one byte over 64
    // MiB.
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

        // An oversized body ends as the general parse failure in the reply; only the log says why.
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
        // ours is the test server's host and port. In the expected lines user info becomes *** and
        // token values are masked, in JSON at any depth and whatever the key's case, in the query,
        // and in text that is not JSON.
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
        // Port 99999 is out of range, so this URL is refused before anything is sent.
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
        // Secrets sit in the user info, query, headers of several letter cases, body and the
        // server's answer, each with its own word so a leak names itself.
        const QString url = "http://relay-user:url-secret@" + authority + "/answer?room=1&token=query-secret";
        const QJsonObject api{{"url", url},
                              {"requestMethod", "POST"},
                              {"body", R"({"user":"li","password":"body-secret"})"},
                              {"headers", QJsonObject{{"Authorization", "Bearer header-secret"},
                                                      {"proxy-authorization", "Basic proxy-secret"},
                                                      {"COOKIE", "sid=cookie-secret"},
                                                      {"X-Hotel", "7"}}}};
        // An error line is expected on the debug output as well as in the log.
        if (loggedLine.startsWith("[ERROR]"))
            QTest::ignoreMessage(QtDebugMsg, qPrintable(loggedLine));

        const QJsonObject reply = relay(api);

        QCOMPARE(reply["succeed"], QJsonValue(false));
        // Where the reply quotes the URL, as for the request error and the refused URL, it keeps
        // the credentials; only the log is masked.
        if (status == 404 || authority != server.url("").authority())
            QVERIFY2(reply["message"].toString().contains("url-secret"),
                     qPrintable(reply["message"].toString()));
        const QStringList log = LogFile::messages();
        QVERIFY2(log.contains(loggedLine), qPrintable(log.join('\n')));
        // The first log line is the raw request. In it the body's password and the Authorization,
        // COOKIE and proxy-authorization values, matched whatever their case, become ***. X-Hotel
        // stays, and the URL loses its user info.
        const QString request = log.value(0);
        QVERIFY2(request.contains("\"body\":\"{\\\"user\\\":\\\"li\\\",\\\"password\\\":\\\"***\\\"}\"") &&
                     request.contains(R"("Authorization":"***")") && request.contains(R"("COOKIE":"***")") &&
                     request.contains(R"("proxy-authorization":"***")") &&
                     request.contains(R"("X-Hotel":"7")") && request.contains("\"url\":\"http://***@"),
                 qPrintable(request));
        // The user name is on the list too, so user info is hidden whole, not just the password.
        for (const QString secret : {"relay-user", "url-secret", "query-secret", "header-secret",
                                     "proxy-secret", "cookie-secret", "body-secret", "answer-secret"})
            QVERIFY2(!LogFile::text().contains(secret), qPrintable(secret + " in\n" + LogFile::text()));
        // The refused-URL row sends nothing, so there is nothing to check on the wire.
        if (server.requests().isEmpty())
            return;
        const TestHttpServer::Request &sent = server.requests().first();
        // On the wire every credential arrives exactly as the page gave it.
        QCOMPARE(sent.path, QByteArray("/answer?room=1&token=query-secret"));
        QCOMPARE(sent.headers.value("authorization"), QByteArray("Bearer header-secret"));
        QCOMPARE(sent.headers.value("cookie"), QByteArray("sid=cookie-secret"));
        QCOMPARE(sent.body, QByteArray(R"({"user":"li","password":"body-secret"})"));
    }

    // A login sent as a form, a form answer, credentials under their everyday names, and URLs
    // that hold whitespace or control characters, which are refused before anything is sent.
    void formsAndOddUrlsStayOutOfTheLog_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QString>("loggedLine");
        const QString ours = server.url("").authority();
        // A semicolon separates query pairs like an ampersand, so access_token is masked there
        // too; the form answer's access_token is masked in the raw response line.
        QTest::newRow("form login, form answer")
            << "http://" + ours + "/answer?room=1;access_token=query-secret" << true
            << "[INFO] Raw response data: access_token=***&expires_in=60";
        // A space in the user info makes the URL invalid, yet the logged URL still hides the user
        // info; in the next row the pwd value, tab and all, is masked.
        QTest::newRow("space in the password") << "http://desk:SPC url-secret@" + ours + "/answer" << false
                                               << "[ERROR] Invalid URL: http://***@" + ours + "/answer";
        QTest::newRow("tab in the query") << "http://" + ours + "/answer?pwd=a\turl-secret&room=1" << false
                                          << "[ERROR] Invalid URL: http://" + ours + "/answer?pwd=***&room=1";
        // DEL and the ideographic space are refused too, and these lines are logged as they are
        // since they hold no credential.
        QTest::newRow("control character")
            << "http://" + ours + "/answer?room=1" + QChar(0x7F) << false
            << "[ERROR] Invalid URL: http://" + ours + "/answer?room=1" + QChar(0x7F);
        QTest::newRow("ideographic space")
            << "http://" + ours + "/answer?room=1" + QChar(0x3000) << false
            << "[ERROR] Invalid URL: http://" + ours + "/answer?room=1" + QChar(0x3000);
    }

    void formsAndOddUrlsStayOutOfTheLog()
    {
        QFETCH(QString, url);
        QFETCH(bool, sent);
        QFETCH(QString, loggedLine);
        server.route("/answer", TestHttpServer::text("access_token=answer-secret&expires_in=60"));
        // The form body masks password, whose value holds an escaped ampersand, and pwd; X-Api-Key
        // and Set-Cookie values are masked as well.
        const QByteArray form = "grant_type=password&username=li&password=form%26secret&pwd=pwd-secret";
        const QJsonObject api{
            {"url", url},
            {"requestMethod", "POST"},
            {"body", QString::fromLatin1(form)},
            {"headers", QJsonObject{{"X-Api-Key", "key-secret"}, {"Set-Cookie", "s=cookie-secret"}}}};
        if (!sent)
            QTest::ignoreMessage(QtDebugMsg, qPrintable(loggedLine));

        const QJsonObject reply = relay(api);

        QCOMPARE(reply["succeed"], QJsonValue(false));
        // The refusal quotes the URL exactly as the page gave it.
        if (!sent)
            QCOMPARE(reply["message"].toString(), "[ERROR] Invalid URL: " + url);
        const QStringList log = LogFile::messages();
        QVERIFY2(log.contains(loggedLine), qPrintable(log.join('\n')));
        QVERIFY2(log.value(0).contains("grant_type=password&username=li&password=***&pwd=***"),
                 qPrintable(log.value(0)));
        for (const QString secret : {"url-secret", "query-secret", "form%26secret", "pwd-secret",
                                     "key-secret", "cookie-secret", "answer-secret"})
            QVERIFY2(!LogFile::text().contains(secret), qPrintable(secret + " in\n" + LogFile::text()));
        // Waits only when nothing should have been sent, so a stray request has time to arrive.
        QTest::qWait(sent ? 0 : 50);
        QCOMPARE(server.requests().size(), sent ? 1 : 0);
        if (sent)
            QCOMPARE(server.requests().first().body, form);
    }

    // Replies come in completion order: the fast request is answered while the slow one still
    // waits 1500 ms, so requests are not handled one after another.
    void aSecondRequestIsAnsweredWhileTheFirstWaits()
    {
        server.route("/slow", answerAfter(1500, R"({"which":"slow"})"));
        server.route("/fast", TestHttpServer::text(R"({"which":"fast"})"));
        QSignalSpy replies(host.get(), &Hostara::sendMessage);

        send(get(server.url("/slow")), "first");
        send(get(server.url("/fast")), "second");

        QTRY_COMPARE(replies.size(), 2);
        QCOMPARE(replyAt(replies, 0)["channel"].toString(), QString("second"));
        QCOMPARE(replyAt(replies, 1)["channel"].toString(), QString("first"));
        QCOMPARE(replyAt(replies, 1)["response"].toObject(), (QJsonObject{{"which", "slow"}}));
    }

    // The second request never gets an answer and times out after ten seconds; the first one,
    // answered long before, is not held up by it.
    void aTimeoutCoversOnlyItsOwnRequest()
    {
        Response silent;
        silent.silent = true;
        server.route("/silent", silent);
        // The quick answer is delayed 300 ms so both requests are in flight together.
        server.route("/quick", answerAfter(300, roomJson));
        const QString silentUrl = server.url("/silent").toString();
        const QString message = "[ERROR] Request timeout for URL: " + silentUrl;
        QTest::ignoreMessage(QtDebugMsg, qPrintable(message));
        QSignalSpy replies(host.get(), &Hostara::sendMessage);
        QElapsedTimer waited;
        waited.start();

        send(get(server.url("/quick")), "quick");
        send(get(silentUrl), "silent");

        QTRY_COMPARE(replies.size(), 1);
        QCOMPARE(replyAt(replies, 0)["channel"].toString(), QString("quick"));
        QCOMPARE(replyAt(replies, 0)["response"].toObject(), roomObject);
        // Waits up to the time limit plus slack; the 9900 ms lower bound allows a little timer
        // slack under the ten seconds.
        QTRY_COMPARE_WITH_TIMEOUT(replies.size(), 2, ApiRelay::TimeoutMs + 5000);
        QVERIFY2(waited.elapsed() >= 9900, qPrintable(QString::number(waited.elapsed())));
        QCOMPARE(replyAt(replies, 1)["channel"].toString(), QString("silent"));
        QCOMPARE(replyAt(replies, 1)["message"].toString(), message);
        // A timed-out reply carries no response member.
        QVERIFY(!replyAt(replies, 1).contains("response"));
        QVERIFY(LogFile::text().contains(" - " + message + "\n"));
    }

    // Requests beyond the limit are refused at once, other page messages are answered at once
    // while the relayed ones wait, and the time limit frees every place again.
    void aBurstBeyondTheLimitToASilentServer()
    {
        TestHttpServer silentServer;
        QVERIFY(silentServer.listen());
        Response silent;
        silent.silent = true;
        silentServer.route("/silent", silent);
        server.route("/plain", TestHttpServer::text(roomJson));
        // Eight more than the in-flight limit: the first MaxInFlight go out and hang on the silent
        // server, and the eight after them are refused.
        const int burst = ApiRelay::MaxInFlight + 8;
        const QString tooMany = "[ERROR] Too many requests in flight";
        const QString timeout = "[ERROR] Request timeout for URL: " + silentServer.url("/silent").toString();
        // One registration per expected refusal and one per expected timeout, since each
        // registration matches one message.
        for (int i = ApiRelay::MaxInFlight; i < burst; ++i)
            QTest::ignoreMessage(QtDebugMsg, qPrintable(tooMany));
        for (int i = 0; i < ApiRelay::MaxInFlight; ++i)
            QTest::ignoreMessage(QtDebugMsg, qPrintable(timeout));
        QSignalSpy replies(host.get(), &Hostara::sendMessage);

        for (int i = 0; i < burst; ++i)
            send(get(silentServer.url("/silent")), QString("burst-%1").arg(i));

        // Refusals come back synchronously in send order, so reply i belongs to burst-(MaxInFlight
        // + i).
        QCOMPARE(replies.size(), burst - ApiRelay::MaxInFlight);
        for (int i = 0; i < replies.size(); ++i) {
            const QJsonObject reply = replyAt(replies, i);
            QCOMPARE(reply["channel"].toString(), QString("burst-%1").arg(ApiRelay::MaxInFlight + i));
            QCOMPARE(reply["succeed"], QJsonValue(false));
            QCOMPARE(reply["message"].toString(), tooMany);
        }
        replies.clear();

        // Messages other than otaRequest do not wait for relay places: both are answered at once
        // while all places are taken.
        host->receiveMessage(R"({"method":"openDoor"})");
        host->receiveMessage(R"({"method":"readLockCard","lockVer":"no-such-encoder"})");
        QCOMPARE(replies.size(), 2);
        QCOMPARE(replyAt(replies, 0),
                 (QJsonObject{{"message", "unsupported method"}, {"method", "openDoor"}}));
        QCOMPARE(replyAt(replies, 1)["method"].toString(), QString("readLockCard"));
        QCOMPARE(replyAt(replies, 1)["error"].toString(), QString("Unsupported lock version"));
        replies.clear();

        // Every pending request times out with its own channel, none of them a refused one. A
        // fresh request then succeeds, showing every place was freed.
        QTRY_COMPARE_WITH_TIMEOUT(replies.size(), ApiRelay::MaxInFlight, ApiRelay::TimeoutMs + 5000);
        QSet<QString> channels;
        for (int i = 0; i < replies.size(); ++i) {
            QCOMPARE(replyAt(replies, i)["message"].toString(), timeout);
            channels << replyAt(replies, i)["channel"].toString();
        }
        QCOMPARE(channels.size(), ApiRelay::MaxInFlight);
        QVERIFY(!channels.contains(QString("burst-%1").arg(ApiRelay::MaxInFlight)));
        QVERIFY(relay(get(server.url("/plain")))["succeed"].toBool());
    }

    // Answers over https come only from a server whose certificate is trusted.
    void httpsFromATrustedServerOnly()
    {
        TestHttpServer secure;
        // A self-signed certificate for 127.0.0.1, made for this test only.
        const QString certificate = NET_FIXTURES "/localhost.crt";
        QVERIFY(secure.useTls(certificate, NET_FIXTURES "/localhost.key"));
        QVERIFY(secure.listen());
        secure.route("/rooms", TestHttpServer::text(roomJson));
        const QUrl url = secure.url("/rooms");
        const QString untrustedMessage =
            "[ERROR] Request Error: SSL certificate problem: self-signed certificate";
        QTest::ignoreMessage(QtDebugMsg, qPrintable(untrustedMessage));

        // Untrusted, the request fails during the TLS handshake, and the server records no
        // request.
        QCOMPARE(relay(get(url))["message"].toString(), untrustedMessage);
        QCOMPARE(secure.requests().size(), 0);

        // From here SSL_CERT_FILE names this certificate, so the same URL succeeds and a UTF-8
        // header arrives intact over TLS.
        const TrustedForThisTest trusting(certificate);
        const QJsonObject trusted = relay(get(url, {{"X-Hotel", "前台"}}));

        QCOMPARE(trusted["response"].toObject(), roomObject);
        QCOMPARE(secure.requests().size(), 1);
        QCOMPARE(secure.requests().first().headers.value("x-hotel"), QString("前台").toUtf8());
    }

    // start is sent once, then repeated every intervalMs without end. Fast rows must hit the
    // header size, line or interim-answer limit. Slow drips must hit the time limit, whose message
    // gets the URL through %1.
    void endlessAnswers_data()
    {
        QTest::addColumn<QByteArray>("start");
        QTest::addColumn<QByteArray>("repeated");
        QTest::addColumn<int>("intervalMs");
        QTest::addColumn<QString>("message");
        const QString tooLarge = "[ERROR] Request Error: Response header exceeds 256 KiB";
        const QString tooLong = "[ERROR] Request Error: Response header exceeds 300 lines";
        const QString timeout = "[ERROR] Request timeout for URL: %1";
        const QByteArray interim = "HTTP/1.1 100 Continue\r\n\r\n";
        const QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n";
        QTest::newRow("header lines at full speed") << QByteArray() << QByteArray() << 0 << tooLarge;
        QTest::newRow("a header line every 50 ms") << QByteArray() << QByteArray() << 50 << timeout;
        QTest::newRow("short header lines at full speed")
            << QByteArray("HTTP/1.1 200 OK\r\n") << QByteArray("a:b\r\n") << 0 << tooLong;
        QTest::newRow("interim answers at full speed")
            << interim << interim << 0 << "[ERROR] Request Error: More than 16 interim answers";
        QTest::newRow("an interim answer a second") << interim << interim << 1000 << timeout;
        QTest::newRow("trailers at full speed") << chunked << QByteArray("X-Trailer: t\r\n") << 0 << tooLong;
        QTest::newRow("a body byte a second")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n") << QByteArray(" ") << 1000
            << timeout;
    }

    // An answer that never ends is cut off, at the header's size or line limit, which interim
    // answers and trailers count towards, at the limit of interim answers, or at the time limit,
    // whichever comes first; the connection ends there and then and the next request is served.
    void endlessAnswers()
    {
        QFETCH(QByteArray, start);
        QFETCH(QByteArray, repeated);
        QFETCH(int, intervalMs);
        QFETCH(QString, message);
        TestHttpServer streaming;
        QVERIFY(streaming.listen());
        Response endless;
        endless.raw = start;
        endless.repeated = repeated;
        endless.endlessHeaderIntervalMs = intervalMs;
        streaming.route("/endless", endless);
        server.route("/plain", TestHttpServer::text(roomJson));
        const QString url = streaming.url("/endless").toString();
        // Only the timeout rows carry %1.
        if (message.contains("%1"))
            message = message.arg(url);
        QTest::ignoreMessage(QtDebugMsg, qPrintable(message));
        QSignalSpy replies(host.get(), &Hostara::sendMessage);
        QElapsedTimer waited;
        waited.start();

        send(get(QUrl(url)), "endless");

        QTRY_COMPARE_WITH_TIMEOUT(replies.size(), 1, ApiRelay::TimeoutMs + 5000);
        const qint64 elapsed = waited.elapsed();
        QCOMPARE(replyAt(replies, 0)["message"].toString(), message);
        // Must end within the time limit plus two seconds, so a slow trickle cannot stretch the
        // wait beyond the limit.
        QVERIFY2(elapsed < ApiRelay::TimeoutMs + 2000, qPrintable(QString::number(elapsed)));
        // The streaming server sees its connection closed, not left open.
        QTRY_COMPARE(streaming.openConnections(), 0);
        QVERIFY(relay(get(server.url("/plain")))["succeed"].toBool());
    }

    // Chunk sizes are hex. 5 covers {"a": and b, that is 11, covers "room 101"}, with the ";ext=1"
    // extension ignored. In the trailers row e, that is 14, covers {"a":"room 101 and 2 covers "}.
    // Content-Length 16 is the whole {"a":"room 101"}.
    void framing_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("messagePattern"); // empty: the answer is taken
        const QString badLength =
            "^" + QRegularExpression::escape("[ERROR] Request Error: Invalid Content-Length in the answer") + "$";
        const QByteArray ok = "HTTP/1.1 200 OK\r\n";
        const QByteArray chunkedHead = ok + "Transfer-Encoding: chunked\r\n\r\n";
        QTest::newRow("chunked") << chunkedHead + "5\r\n{\"a\":\r\nb; ext=1\r\n\"room 101\"}\r\n0\r\n\r\n" << "";
        QTest::newRow("chunked with trailers")
            << chunkedHead + "e\r\n{\"a\":\"room 101\r\n2\r\n\"}\r\n0\r\nX-Sum: 1\r\nX-More: 2\r\n\r\n" << "";
        QTest::newRow("interim answers first")
            << "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 102 Processing\r\nX-Wait: 1\r\n\r\n" + ok +
                   "Content-Length: 16\r\n\r\n{\"a\":\"room 101\"}"
            << "";
        // An identical repeated length is accepted; a sign, a conflicting second length, a folded
        // line or a list is refused.
        QTest::newRow("the same length twice")
            << ok + "Content-Length: 16\r\nContent-Length: 16\r\n\r\n{\"a\":\"room 101\"}" << "";
        QTest::newRow("length with a sign") << ok + "Content-Length: +16\r\n\r\n{\"a\":\"room 101\"}" << badLength;
        QTest::newRow("two different lengths")
            << ok + "Content-Length: 16\r\nContent-Length: 2\r\n\r\n{\"a\":\"room 101\"}" << badLength;
        QTest::newRow("a length continued on the next line")
            << ok + "Content-Length: 1\r\n 6\r\n\r\n{\"a\":\"room 101\"}" << badLength;
        QTest::newRow("a list of lengths") << ok + "Content-Length: 16, 2\r\n\r\n{\"a\":\"room 101\"}" << badLength;
        // The chunk declares 5 bytes but junk follows them before the line end, so the chunk is
        // refused.
        QTest::newRow("junk after chunk data")
            << chunkedHead + "5\r\n{\"a\":junk\r\nb\r\n\"room 101\"}\r\n0\r\n\r\n"
            << "^\\[ERROR\\] Request Error: .*chunk";
    }

    // How an answer is framed decides where it ends; a framing two readers could take apart
    // differently is refused.
    void framing()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, messagePattern);
        server.route("/framed", raw(answer));
        const QRegularExpression refusal(messagePattern);
        if (!messagePattern.isEmpty())
            QTest::ignoreMessage(QtDebugMsg, refusal);

        const QJsonObject reply = relay(get(server.url("/framed")));

        if (messagePattern.isEmpty()) {
            QCOMPARE(reply["response"].toObject(), (QJsonObject{{"a", "room 101"}}));
        } else {
            QCOMPARE(reply["succeed"], QJsonValue(false));
            QVERIFY2(refusal.match(reply["message"].toString()).hasMatch(), qPrintable(reply["message"].toString()));
        }
    }

    void connectionsAreKept_data()
    {
        QTest::addColumn<bool>("secure");
        QTest::newRow("http") << false;
        QTest::newRow("https") << true;
    }

    // One connection, and over https one handshake, serves every request to the same server.
    void connectionsAreKept()
    {
        QFETCH(bool, secure);
        TestHttpServer keeping;
        const QString certificate = NET_FIXTURES "/localhost.crt";
        if (secure)
            QVERIFY(keeping.useTls(certificate, NET_FIXTURES "/localhost.key"));
        QVERIFY(keeping.listen());
        Response kept = TestHttpServer::text(roomJson);
        // The server leaves the connection open after each answer.
        kept.keepAlive = true;
        keeping.route("/rooms", kept);
        // Trust is set in both rows; plain http has no use for it.
        const TrustedForThisTest trusting(certificate);

        for (int i = 0; i < 5; ++i)
            QCOMPARE(relay(get(keeping.url("/rooms")))["response"].toObject(), roomObject);

        QCOMPARE(keeping.requests().size(), 5);
        // Five requests over one accepted connection, and with TLS a single handshake.
        QCOMPARE(keeping.acceptedConnections(), 1);
        QCOMPARE(keeping.handshakes(), secure ? 1 : 0);
    }

    // The proxy of the environment receives the request, except for the hosts no_proxy names.
    void theEnvironmentsProxy()
    {
        TestHttpServer proxy;
        QVERIFY(proxy.listen());
        // The route is the absolute URL a proxy receives. The .invalid domain never resolves, so
        // only the proxy can answer it.
        proxy.route("http://front-desk.invalid/rooms", TestHttpServer::text(roomJson));
        server.route("/plain", TestHttpServer::text(R"({"direct":true})"));
        const ProxyForThisTest proxied(proxy.url(""), "127.0.0.1");

        QCOMPARE(relay(get(QUrl("http://front-desk.invalid/rooms?floor=2")))["response"].toObject(), roomObject);
        QCOMPARE(relay(get(server.url("/plain")))["response"].toObject(), (QJsonObject{{"direct", true}}));

        QCOMPARE(proxy.requests().size(), 1);
        // The proxy sees the absolute target with its query, and Host names the real server.
        QCOMPARE(proxy.requests().first().path, QByteArray("http://front-desk.invalid/rooms?floor=2"));
        QCOMPARE(proxy.requests().first().headers.value("host"), QByteArray("front-desk.invalid"));
        QCOMPARE(server.requests().size(), 1);
    }

    // What one server sets is not sent to the next.
    void cookiesStayWithTheirRequest()
    {
        Response setting = TestHttpServer::text(roomJson);
        // The login answer sets a cookie that no later request may carry.
        setting.headers = {{"Set-Cookie", "session=abc; Path=/"}};
        server.route("/login", setting);
        server.route("/plain", TestHttpServer::text(roomJson));

        QVERIFY(relay(get(server.url("/login")))["succeed"].toBool());
        QVERIFY(relay(get(server.url("/plain")))["succeed"].toBool());
        QVERIFY(relay(get(server.url("/plain"), {{"Cookie", "page=1"}}))["succeed"].toBool());

        QCOMPARE(server.requests().size(), 3);
        // The next request carries no cookie, and a page's own Cookie header is sent alone,
        // without the stored one.
        QVERIFY(!server.requests().at(1).headers.contains("cookie"));
        QCOMPARE(server.requests().at(2).headers.value("cookie"), QByteArray("page=1"));
    }
};

QTEST_MAIN(TestOtaRequest)
#include "tst_otarequest.moc"
