/*
 * Tests the WebSocket transport of the bridge against real loopback connections. A
 * QWebSocketServer wrapped by ChannelServer listens on a free port, an OriginGuard filters
 * handshakes by their Origin header, and a WebSocketChannel publishes one object as "qtClient".
 * Server, guard and channel are set up once in initTestCase and shared by all tests, so each test
 * opens its own clients and must leave the channel serving. A working connection is shown by the
 * channel answering the WebChannel init request. noDelayOfSocket looks up this process's own
 * socket descriptors to read TCP_NODELAY and to see whether the server has dropped a connection.
 */
#include "channelserver.h"
#include "logfile.h"
#include "originguard.h"
#include "websocketchannel.h"
#include "websockettransport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSignalSpy>
#include <QWebSocket>
#include <QWebSocketServer>
#include <QtTest>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace {

// The WebChannel protocol's "init" request: the server answers with the published objects.
const QString initRequest = QStringLiteral(R"({"type":3,"id":1})");

// TCP_NODELAY as this process's socket from localPort to peerPort on loopback has it; -1 when there
// is no such socket.
int noDelayOfSocket(quint16 localPort, quint16 peerPort)
{
    // Tries each descriptor below 4096; getsockname fails on descriptors that are not sockets, and
    // the loop skips them.
    for (int descriptor = 0; descriptor < 4096; ++descriptor) {
        sockaddr_in local{};
        sockaddr_in peer{};
        socklen_t length = sizeof local;
        if (getsockname(descriptor, reinterpret_cast<sockaddr *>(&local), &length) != 0 ||
            local.sin_family != AF_INET || ntohs(local.sin_port) != localPort)
            continue;
        length = sizeof peer;
        // The peer port tells apart the server's end and the client's end, since both sockets are
        // in this process.
        if (getpeername(descriptor, reinterpret_cast<sockaddr *>(&peer), &length) != 0 ||
            ntohs(peer.sin_port) != peerPort)
            continue;
        int value = -1;
        length = sizeof value;
        // Returns 1 when the option is set and 0 when not; an error reading it counts as no
        // socket.
        if (getsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &value, &length) != 0)
            return -1;
        return value;
    }
    return -1;
}

// Has no members; it exists only to be registered on the channel so that the init answer names it.
class Published : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
};

} // namespace

class TestWebChannel : public QObject
{
    Q_OBJECT

    QWebSocketServer server{"QWebChannel Server", QWebSocketServer::NonSecureMode};
    // Listens on behalf of the server; its port is the one clients connect to.
    ChannelServer port{&server};
    WebSocketChannel *channel = nullptr;
    Published published;
    // Turns null when the transport is deleted, which is how a test sees that a closed connection
    // left nothing behind.
    QPointer<WebSocketTransport> lastTransport;

    QUrl serverUrl() const { return QUrl(QString("ws://127.0.0.1:%1").arg(port.serverPort())); }

    // Opens a client and returns it once the handshake is done (or failed).
    std::unique_ptr<QWebSocket> openClient(const QString &origin = QString())
    {
        auto client = std::make_unique<QWebSocket>(origin);
        QSignalSpy connected(client.get(), &QWebSocket::connected);
        QSignalSpy disconnected(client.get(), &QWebSocket::disconnected);
        client->open(serverUrl());
        // Returns even after a failed handshake or a timeout, so callers check the state
        // themselves.
        if (!QTest::qWaitFor([&] { return connected.size() + disconnected.size() > 0; }, 5000))
            qWarning() << "handshake did not finish";
        return client;
    }

    // True when the channel answers an init request on this client.
    bool channelAnswers(QWebSocket &client)
    {
        QSignalSpy answers(&client, &QWebSocket::textMessageReceived);
        client.sendTextMessage(initRequest);
        if (!answers.wait(5000))
            return false;
        const QJsonObject answer =
            QJsonDocument::fromJson(answers.first().first().toString().toUtf8()).object();
        // Type 10 is the protocol's response; its data lists the published objects, which must
        // include "qtClient".
        return answer["type"].toInt() == 10 && answer["data"].toObject().contains("qtClient");
    }

private slots:
    void initTestCase()
    {
        // Listed entries may carry a path and query; the handshake rows show that only scheme,
        // host and port are compared.
        const QStringList allowed = {"https://pms.hostara.example/front?x=1", "my://hostara.local",
                                     "http://127.0.0.1:8080"};
        // Parented to the server, so it lives as long as the server does.
        auto *guard = new OriginGuard(allowed, &server);
        guard->guard(&server);
        // Port 0 lets the system choose a free port; serverUrl reads it back.
        QVERIFY(port.listen(QHostAddress::LocalHost, 0));
        channel = new WebSocketChannel(&server);
        channel->registerObject("qtClient", &published);
        // Remembers the latest transport so a test can watch it go away.
        connect(channel, &WebSocketChannel::clientConnected, this,
                [this](WebSocketTransport *transport) { lastTransport = transport; });
    }

    // Deletes the channel before the server and the published object it refers to are destroyed
    // with this test object.
    void cleanupTestCase() { delete channel; }

    void malformedFramesAreDroppedAndTheConnectionStays()
    {
        auto client = openClient();
        QCOMPARE(client->state(), QAbstractSocket::ConnectedState);

        // ignoreMessage also makes the test fail if the warning is never printed, so the malformed
        // frame is shown to be seen and dropped.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^Failed to parse text message as JSON object: \"hello\" "
                                                "Error is: \".+\"$"));
        client->sendTextMessage("hello");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Received JSON message that is not an object: "
                                                              "+\"\\[1\\]\"$"));
        client->sendTextMessage("[1]");

        QVERIFY(channelAnswers(*client));
        QCOMPARE(client->state(), QAbstractSocket::ConnectedState);
    }

    void aClosedConnectionLeavesNoTransportAndANewOneWorksAtOnce()
    {
        auto first = openClient();
        QTRY_VERIFY(!lastTransport.isNull());
        const QPointer<WebSocketTransport> firstTransport = lastTransport;
        const quint16 firstPort = first->localPort();
        first->close();
        QTRY_VERIFY(firstTransport.isNull());
        // The server's socket for that client port has been closed.
        QTRY_COMPARE(noDelayOfSocket(port.serverPort(), firstPort), -1);

        auto second = openClient();
        QVERIFY(channelAnswers(*second));
    }

    // A reply the program sends after its call has returned must not wait for the page to
    // acknowledge the call's response.
    void acceptedConnectionsSendWithoutDelay()
    {
        auto client = openClient();
        QCOMPARE(client->state(), QAbstractSocket::ConnectedState);
        QVERIFY(channelAnswers(*client));

        QCOMPARE(noDelayOfSocket(port.serverPort(), client->localPort()), 1);
        // The client's end, which nobody set, tells the option apart from its absence.
        QCOMPARE(noDelayOfSocket(client->localPort(), port.serverPort()), 0);
    }

    void messageSizeLimit_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<quint64>("frameSize");
        QTest::addColumn<bool>("accepted");
        const int limit = int(WebSocketTransport::MaxMessageSize);
        // oneFrame exceeds the limit, so a whole message goes in one frame; manyFrames of 512 KiB
        // split it, so the limit must apply to the assembled message.
        const quint64 oneFrame = WebSocketTransport::MaxMessageSize + 1024;
        const quint64 manyFrames = 512 * 1024;
        QTest::newRow("at the limit, one frame") << limit << oneFrame << true;
        QTest::newRow("at the limit, many frames") << limit << manyFrames << true;
        QTest::newRow("one byte over, one frame") << limit + 1 << oneFrame << false;
        QTest::newRow("one byte over, many frames") << limit + 1 << manyFrames << false;
    }

    // A message over the limit ends its own connection; the channel serves every other page on.
    void messageSizeLimit()
    {
        QFETCH(int, size);
        QFETCH(quint64, frameSize);
        QFETCH(bool, accepted);
        LogFile::clear();
        auto other = openClient();
        auto client = openClient();
        client->setOutgoingFrameSize(frameSize);
        const quint16 clientPort = client->localPort();
        QSignalSpy answers(client.get(), &QWebSocket::textMessageReceived);
        QSignalSpy closed(client.get(), &QWebSocket::disconnected);
        // An init request padded to the size, so that an accepted one is answered.
        const QString head = QStringLiteral("{\"type\":3,\"id\":1,\"pad\":\"");
        // The 2 is for the closing quote and brace: for a size of 100 and a 29-character head, 69
        // x characters are added.
        const QString message = head + QString(size - head.size() - 2, 'x') + "\"}";
        // The text is ASCII, so its UTF-8 size equals its character count.
        QCOMPARE(message.toUtf8().size(), size);

        client->sendTextMessage(message);

        // Waits up to 30 seconds for either an answer or a close, since a large message takes time
        // to send.
        QTRY_COMPARE_WITH_TIMEOUT(answers.size() + closed.size(), 1, 30000);
        QCOMPARE(answers.size() == 1, accepted);
        if (!accepted) {
            QTRY_COMPARE(closed.size(), 1);
            QCOMPARE(client->closeCode(), QWebSocketProtocol::CloseCodeTooMuchData);
            QVERIFY2(!client->closeReason().isEmpty(), "the close frame gives no reason");
            // The server has closed its end of the oversized connection.
            QTRY_COMPARE_WITH_TIMEOUT(noDelayOfSocket(port.serverPort(), clientPort), -1, 5000);
        }
        const QStringList warning = {
            "[WARNING] WebSocketTransport: Closed a connection whose message exceeded 64 MiB."};
        QTRY_COMPARE(LogFile::messages(), accepted ? QStringList() : warning);
        // The other client's connection still works whether or not the oversized one was dropped.
        QVERIFY(channelAnswers(*other));
    }

    void originsAtTheHandshake_data()
    {
        QTest::addColumn<QString>("origin");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("no origin: a local program") << "" << true;
        QTest::newRow("the web application") << "https://pms.hostara.example" << true;
        // 443 is the default port for https, so it matches the listed origin.
        QTest::newRow("explicit default port") << "https://pms.hostara.example:443" << true;
        // Host names match regardless of letter case.
        QTest::newRow("letter case of the host") << "https://PMS.hostara.example" << true;
        QTest::newRow("local folder page") << "my://hostara.local" << true;
        QTest::newRow("listed extra origin") << "http://127.0.0.1:8080" << true;
        QTest::newRow("foreign site") << "https://evil.example" << false;
        QTest::newRow("same host, other scheme") << "http://pms.hostara.example" << false;
        QTest::newRow("same host, other port") << "https://pms.hostara.example:8443" << false;
        // The literal origin "null" matches no listed entry.
        QTest::newRow("opaque origin") << "null" << false;
        QTest::newRow("file page") << "file://" << false;
    }

    void originsAtTheHandshake()
    {
        QFETCH(QString, origin);
        QFETCH(bool, accepted);

        auto client = openClient(origin);

        QCOMPARE(client->state() == QAbstractSocket::ConnectedState, accepted);
        if (accepted) {
            QVERIFY(channelAnswers(*client));
        } else {
            // A rejection is logged to hostara_log.txt beside the executable, as the last line,
            // naming the refused origin.
            QFile log(QCoreApplication::applicationDirPath() + "/hostara_log.txt");
            QVERIFY(log.open(QIODevice::ReadOnly));
            QVERIFY(log.readAll().endsWith(
                " - [WARNING] WebSocketChannel: Rejected connection from origin: " + origin.toUtf8() + "\n"));
        }
    }
};

QTEST_GUILESS_MAIN(TestWebChannel)
#include "tst_webchannel.moc"
