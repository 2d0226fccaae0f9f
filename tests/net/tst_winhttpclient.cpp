/*
 * Drives WinHttpClient end to end against LockCloud and TestHttpServer. It checks the result,
 * system-error and status codes each send reports, the bytes left in the response buffer, and what
 * reached the server. Every test aims a client with setServer and setRequest, then calls the local
 * send helper, which presets the codes to a sentinel and fills the buffer with a known byte. init
 * keeps the shared LockCloud running with an empty request log. HOSTARA_LOCK_CLOUD_CA is set again
 * before each test because some rows unset or redirect it. Slow cases call send on another thread
 * so this thread can keep handling events and timing.
 */
#include "lockcloud.h"
#include "testhttpserver.h"
#include "winhttpclient.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <future>
#include <string>

namespace {

// The form every aimed client posts; its strlen is also the Content-Length the header test
// expects.
const char formBody[] = "clientId=hotel-2001&clientSecret=s3cret-2001&date=1733990400000";
// Placed in every Outcome code before send so a test can tell a code the client never wrote, as
// the refused sends do when they expect systemError and status to keep this value.
constexpr int untouched = -7;

struct Outcome
{
    int result = untouched;
    int systemError = untouched;
    int status = untouched;
    QByteArray response;

    // "result/system error/status", so a failure shows all three.
    QString codes() const { return QString("%1/%2/%3").arg(result).arg(systemError).arg(status); }
};

// Runs one send and keeps its three codes together with the whole response buffer as the client
// left it.
Outcome send(WinHttpClient &client)
{
    Outcome outcome;
    // One byte more than ResponseCapacity, all set to 'Z'. A failed send can then be shown to have
    // written nothing, since every byte is still 'Z', and a full-size answer still has room for
    // the NUL after it. response copies the whole buffer, fill included, so text comparisons rely
    // on that NUL.
    char buffer[WinHttpClient::ResponseCapacity + 1];
    std::memset(buffer, 'Z', sizeof buffer);
    outcome.result = client.send(&outcome.systemError, &outcome.status, buffer);
    outcome.response = QByteArray(buffer, sizeof buffer);
    return outcome;
}

std::wstring wide(const QString &text)
{
    return text.toStdWString();
}

bool aimAt(WinHttpClient &client, const QString &host)
{
    return client.setServer(1, wide(host).c_str(), nullptr, 0, nullptr) &&
           client.setRequest(L"POST", L"/v3/hotel/getInfo", formBody);
}

// A listening port whose queue is full: the connection is never accepted and never refused.
class UnansweredPort
{
public:
    UnansweredPort()
    {
        // Port 0 lets bind pick a free port, which getsockname then reads back. If any step fails,
        // the constructor returns with m_port still 0, and the test checks for that before use.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        socklen_t length = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
            ::listen(m_listener, 0) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        // With a backlog of 0, these two non-blocking connects fill the queue, so the client's own
        // connect is left waiting rather than accepted or refused. The connect results are not
        // checked.
        for (int &filler : m_fillers) {
            filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(filler, reinterpret_cast<sockaddr *>(&address), sizeof address);
        }
    }
    // Closing the fillers and the listener drops the pending connections when the test leaves
    // scope.
    ~UnansweredPort()
    {
        for (int filler : m_fillers)
            ::close(filler);
        ::close(m_listener);
    }
    int port() const { return m_port; }

private:
    int m_listener = -1;
    int m_fillers[2] = {-1, -1};
    // Stays 0 unless bind, listen and getsockname all succeed.
    int m_port = 0;
};

} // namespace

class TestWinHttpClient : public QObject
{
    Q_OBJECT

    QTemporaryDir directory;
    // Started once in initTestCase and started again by init, or by tests that pass command-line
    // style options such as --status, --delay or --body-size.
    std::unique_ptr<LockCloud> cloud;

    // Points HOSTARA_LOCK_CLOUD_CA at the certificate LockCloud serves; without it the "unknown
    // authority" row fails with result 11. Rows of everyCodeClosesTheExchange unset or redirect
    // the variable, so init and the end of that test set it again.
    void trustTheStandIn() { qputenv("HOSTARA_LOCK_CLOUD_CA", cloud->certificate().toLocal8Bit()); }

private slots:
    void initTestCase()
    {
        cloud = std::make_unique<LockCloud>(directory.path());
        QVERIFY(cloud->start());
    }

    void init()
    {
        trustTheStandIn();
        // Restarts the cloud and empties its log when it has no port or still holds requests, so
        // every test counts requests from zero.
        if (cloud->port() == 0 || !cloud->requests().isEmpty()) {
            QVERIFY(cloud->start());
            cloud->clearRequests();
        }
    }

    void cleanup() { cloud->clearRequests(); }

    void theExchangeSendsTheFiveHeadersInOrderAndTheForm()
    {
        WinHttpClient client;
        QVERIFY(aimAt(client, cloud->host()));
        const Outcome outcome = send(client);
        // The codes read result/system error/status, so success is 0, 0 and HTTP 200.
        QCOMPARE(outcome.codes(), QString("0/0/200"));
        // hotelInfo is itself JSON text inside the answer, hence the second parse.
        const QJsonObject answer = QJsonDocument::fromJson(outcome.response.constData()).object();
        QCOMPARE(QJsonDocument::fromJson(answer["hotelInfo"].toString().toUtf8())["hotelId"].toString(),
                 QString("H20001"));

        // Exactly one request shows the exchange was not sent twice.
        QCOMPARE(cloud->requests().size(), 1);
        const QJsonObject request = cloud->requests().first();
        QCOMPARE(request["method"].toString(), QString("POST"));
        QCOMPARE(request["path"].toString(), QString("/v3/hotel/getInfo"));
        QCOMPARE(request["body"].toString(), QString(formBody));
        // ours collects only the five fixed names, in arrival order, while values keeps every
        // header. Comparing ours with the alphabetical fixed list requires the client to send
        // those five in that order, whatever else it adds.
        QStringList ours;
        QJsonObject values;
        const QStringList fixed{"Accept", "Connection", "Content-Type", "User-Agent", "X-Requested-With"};
        for (const QJsonValue header : request["headers"].toArray()) {
            const QString name = header.toArray()[0].toString();
            if (fixed.contains(name))
                ours << name;
            values[name] = header.toArray()[1];
        }
        QCOMPARE(ours, fixed);
        QCOMPARE(values["Accept"].toString(), QString("application/json"));
        QCOMPARE(values["Connection"].toString(), QString("keep-alive"));
        QCOMPARE(values["Content-Type"].toString(), QString("application/x-www-form-urlencoded"));
        QCOMPARE(values["User-Agent"].toString(),
                 QString("Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
                         "Chrome/96.0.4664.93 Safari/537.36"));
        QCOMPARE(values["X-Requested-With"].toString(), QString("XMLHttpRequest"));
        // Content-Length must equal the form's byte count, and no Expect header may be sent.
        QCOMPARE(values["Content-Length"].toString(), QString::number(std::strlen(formBody)));
        QVERIFY(!values.contains("Expect"));

        QCOMPARE(send(client).codes(), QString("0/0/200")); // the same client again
    }

    void everyCodeClosesTheExchange_data()
    {
        // Each row gives start options, host form, trust setting and the three expected codes. The
        // 503 answer gives result 0; both certificate rows give 11 with 12175; a missing authority
        // file gives 8 with 2; a closed port gives 6; a hang-up gives 12; a 2001-byte body gives
        // 15 while the status is still 200.
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("authority");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("systemError");
        QTest::addColumn<int>("status");
        QTest::newRow("answered, not 200") << QStringList{"--status", "503"} << ""
                                           << "" << 0 << 0 << 503;
        QTest::newRow("certificate of an unknown authority") << QStringList{} << ""
                                                             << "none" << 11 << 12175 << 0;
        QTest::newRow("certificate for another name") << QStringList{} << "localhost"
                                                      << "" << 11 << 12175 << 0;
        QTest::newRow("authority file missing") << QStringList{} << ""
                                                << "missing" << 8 << 2 << 0;
        QTest::newRow("nobody listening") << QStringList{} << "closed"
                                          << "" << 6 << 12029 << 0;
        QTest::newRow("hung up without answer") << QStringList{"--hang-up"} << ""
                                                << "" << 12 << 12152 << 0;
        QTest::newRow("2001 bytes") << QStringList{"--body-size", "2001"} << ""
                                    << "" << 15 << 0 << 200;
    }

    void everyCodeClosesTheExchange()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, host);
        QFETCH(QString, authority);
        QFETCH(int, result);
        QFETCH(int, systemError);
        QFETCH(int, status);
        QVERIFY(cloud->start(options));
        // "none" removes the trust setting altogether; "missing" names a file in the temporary
        // directory that is never created.
        if (authority == "none")
            qunsetenv("HOSTARA_LOCK_CLOUD_CA");
        else if (authority == "missing")
            qputenv("HOSTARA_LOCK_CLOUD_CA", QFile::encodeName(directory.path() + "/no-such.pem"));
        int closedPort = 0;
        // The probe listens only to obtain a free port. It closes when this block ends, so nothing
        // is listening there by the time the client connects.
        if (host == "closed") {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            closedPort = probe.serverPort();
        }
        // "localhost" reaches the same cloud under a name its certificate does not carry, which
        // the row expects to fail.
        const QString target = host == "closed"      ? QString("127.0.0.1:%1").arg(closedPort)
                               : host == "localhost" ? QString("localhost:%1").arg(cloud->port())
                                                     : cloud->host();

        WinHttpClient client;
        QVERIFY(aimAt(client, target));
        const Outcome outcome = send(client);
        QCOMPARE(outcome.codes(), QString("%1/%2/%3").arg(result).arg(systemError).arg(status));
        // On every failing row the buffer must still be all 'Z', including the extra byte past
        // ResponseCapacity.
        if (result != 0)
            QCOMPARE(outcome.response, QByteArray(WinHttpClient::ResponseCapacity + 1, 'Z'));

        // Nothing of the failed exchange stays open: the same client succeeds next.
        trustTheStandIn();
        // start with no options brings the cloud back without this row's status, hang-up or
        // body-size options before the reuse check.
        QVERIFY(cloud->start());
        QVERIFY(aimAt(client, cloud->host()));
        QCOMPARE(send(client).codes(), QString("0/0/200"));
    }

    void anAnswerOfExactly2000BytesArrivesWhole()
    {
        QVERIFY(cloud->start({"--body-size", "2000"}));
        WinHttpClient client;
        QVERIFY(aimAt(client, cloud->host()));
        const Outcome outcome = send(client);
        QCOMPARE(outcome.codes(), QString("0/0/200"));
        // qstrlen stops at the first NUL, so 2000 shows all 2000 bytes were written with a
        // terminator right after them, inside the ResponseCapacity + 1 buffer.
        QCOMPARE(qstrlen(outcome.response.constData()), 2000u);
        // left(2000) drops the terminator and the 'Z' fill before parsing.
        QVERIFY(QJsonDocument::fromJson(outcome.response.left(2000)).isObject());
    }

    void aConnectionThatIsNeverAcceptedGivesUpAfterThreeSeconds()
    {
        UnansweredPort port;
        QVERIFY(port.port() != 0);
        WinHttpClient client;
        QVERIFY(aimAt(client, QString("127.0.0.1:%1").arg(port.port())));
        QElapsedTimer clock;
        clock.start();
        const Outcome outcome = send(client);
        const qint64 waited = clock.elapsed();
        // Result 6 matches the closed-port row, but system error 12002 and a wait of about three
        // seconds show the connect was given up on, not refused. The 15000 bound only leaves
        // slack.
        QCOMPARE(outcome.codes(), QString("6/12002/0"));
        QVERIFY2(waited >= 2900 && waited < 15000, qPrintable(QString::number(waited)));
    }

    void aSlowCloudIsGivenUpAfterTenSeconds_data()
    {
        QTest::addColumn<bool>("drips");
        QTest::addColumn<QString>("codes");
        // Without drips, the client talks to the cloud held back by --delay 40. With drips, a 200
        // header promising 100 bytes arrives and then, per the row name, a byte a second, so only
        // a limit on the whole exchange ends it near ten seconds. The 200 in the second row shows
        // the header had arrived.
        QTest::newRow("never answers") << false << "12/12002/0";
        QTest::newRow("answers a byte a second") << true << "13/12002/200";
    }

    // The window waits for the whole exchange, so the whole exchange has one limit.
    void aSlowCloudIsGivenUpAfterTenSeconds()
    {
        QFETCH(bool, drips);
        QFETCH(QString, codes);
        QVERIFY(cloud->start({"--delay", "40"}));
        TestHttpServer dripping;
        // The dripping server uses the cloud's certificate with key.pem from the directory
        // LockCloud was given, so the same HOSTARA_LOCK_CLOUD_CA setting makes the client accept
        // it.
        QVERIFY(dripping.useTls(cloud->certificate(), directory.filePath("key.pem")));
        QVERIFY(dripping.listen());
        TestHttpServer::Response drip;
        // The header promises 100 bytes but only "{" follows at first; the rest comes one space at
        // a time, far slower than the ten-second limit allows.
        drip.raw = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{";
        drip.repeated = " ";
        drip.endlessHeaderIntervalMs = 1000;
        dripping.route("/v3/hotel/getInfo", drip);
        WinHttpClient client;
        QVERIFY(aimAt(client, drips ? dripping.url("").authority() : cloud->host()));
        QElapsedTimer clock;
        clock.start();

        // send runs on another thread while QTRY_VERIFY_WITH_TIMEOUT keeps this thread's events
        // flowing, so objects living here, such as the TestHttpServer, keep running. The 60-second
        // ceiling only bounds a hung client.
        auto answer = std::async(std::launch::async, [&] { return send(client); });
        QTRY_VERIFY_WITH_TIMEOUT(answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready, 60000);

        const qint64 waited = clock.elapsed();
        QCOMPARE(answer.get().codes(), codes);
        // The 9900 to 12000 ms window places the give-up at about ten seconds for both rows.
        QVERIFY2(waited >= 9900 && waited < 12000, qPrintable(QString::number(waited)));
    }

    void withoutServerOrRequestNothingIsSent()
    {
        WinHttpClient client;
        Outcome outcome = send(client);
        // With nothing set, send returns 2 and writes neither code; with a server but no request,
        // it returns 3.
        QCOMPARE(outcome.result, 2);
        QCOMPARE(outcome.systemError, untouched);
        QCOMPARE(outcome.status, untouched);

        // An empty host with first argument 1 is refused, and so is a null address with first
        // argument 0.
        QVERIFY(!client.setServer(1, L"", nullptr, 443, nullptr));
        QVERIFY(!client.setServer(0, nullptr, nullptr, 80, nullptr));
        QVERIFY(client.setServer(1, wide(cloud->host()).c_str(), nullptr, 0, nullptr));
        QCOMPARE(send(client).result, 3);
        // A refused setServer also drops the server set before it, so send falls back to 2. A host
        // of 99 characters is accepted and one of 100 refused. Port 99999 is refused, and so is a
        // 300-character fifth argument.
        QVERIFY(!client.setServer(1, wide(QString(100, 'h')).c_str(), nullptr, 0, nullptr));
        QCOMPARE(send(client).result, 2);
        QVERIFY(!client.setServer(1, L"127.0.0.1:99999", nullptr, 0, nullptr));
        QCOMPARE(send(client).result, 2);
        QVERIFY(!client.setServer(1, L"127.0.0.1", nullptr, 0, wide(QString(300, 'a')).c_str()));
        QCOMPARE(send(client).result, 2);
        QVERIFY(client.setServer(1, wide(QString(99, 'h')).c_str(), nullptr, 0, nullptr));

        // A refused setRequest likewise leaves no request, so send returns 3. A path of 99
        // characters fits and 100 does not; a body of 1999 bytes fits and 2000 does not.
        QVERIFY(!client.setRequest(nullptr, L"/", nullptr));
        QCOMPARE(send(client).result, 3);
        QVERIFY(client.setRequest(L"POST", wide("/" + QString(98, 'p')).c_str(), nullptr));
        QVERIFY(!client.setRequest(L"POST", wide("/" + QString(99, 'p')).c_str(), nullptr));
        QCOMPARE(send(client).result, 3);
        QVERIFY(!client.setRequest(L"POST", L"/", QByteArray(2000, 'b').constData()));
        QCOMPARE(send(client).result, 3);
        QVERIFY(client.setRequest(L"POST", L"/", QByteArray(1999, 'b').constData()));
    }

    void aPlainServerAddressTakesItsPort()
    {
        TestHttpServer server;
        QVERIFY(server.listen());
        server.route("/plain", TestHttpServer::text(R"({"ok":true})"));
        WinHttpClient client;
        // First argument 0 takes the address and the port as separate arguments; this server was
        // never given TLS.
        QVERIFY(client.setServer(0, nullptr, L"127.0.0.1", server.url("/").port(), nullptr));
        QVERIFY(client.setRequest(L"GET", L"/plain?x=1", nullptr));
        auto answer = std::async(std::launch::async, [&] { return send(client); });
        // Waiting through QTRY_VERIFY keeps this thread's events running while the other thread's
        // send is answered by the server living here.
        QTRY_VERIFY(answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready);
        const Outcome outcome = answer.get();
        QCOMPARE(outcome.codes(), QString("0/0/200"));
        // constData stops at the NUL after the body, leaving out the 'Z' fill.
        QCOMPARE(outcome.response.constData(), R"({"ok":true})");
        QCOMPARE(server.requests().size(), 1);
        // The query string must reach the server unchanged, and this form sends the same
        // User-Agent as the exchange checked earlier.
        QCOMPARE(server.requests()[0].path, QByteArray("/plain?x=1"));
        QCOMPARE(
            server.requests()[0].headers.value("user-agent"),
            QByteArray("Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
                       "Chrome/96.0.4664.93 Safari/537.36"));
    }

    void aSecondSendWhileOneRunsIsRefused()
    {
        QVERIFY(cloud->start({"--delay", "2"}));
        WinHttpClient client;
        QVERIFY(aimAt(client, cloud->host()));
        auto first = std::async(std::launch::async, [&] { return send(client); });
        // The cloud logs the first request while --delay holds back its answer, so the second send
        // below starts while the first is still running.
        QTRY_COMPARE_WITH_TIMEOUT(cloud->requests().size(), 1, 30000);
        const Outcome second = send(client);
        // Result 4 with systemError still at the sentinel shows the second send was refused
        // without a system call failing, and the first still completes normally.
        QCOMPARE(second.result, 4);
        QCOMPARE(second.systemError, untouched);
        QCOMPARE(first.get().codes(), QString("0/0/200"));
    }
};

QTEST_MAIN(TestWinHttpClient)
#include "tst_winhttpclient.moc"
