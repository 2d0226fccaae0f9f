// Measures the relay against the tools a developer would compare it with:
//  - request-to-reply latency of "otaRequest" through the bridge for a 1 KB JSON answer on
//    loopback, over HTTP and HTTPS, beside curl fetching the same URL in the same run on one kept
//    connection, with the connections and TLS handshakes per relayed request counted by the server;
//  - gzip decoding speed of a 20 MB JSON body, beside zlib's own "gzip -dc".
#include "compression.h"
#include "hostara.h"
#include "inflate.h"
#include "testhttpserver.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryFile>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

constexpr int Rounds = 300;
constexpr int WarmUp = 20;

QTextStream out(stdout);

// Takes the sample at index p times the count, rounded down and clamped to the last one. With 300
// samples, p 0.9 picks index 270; with 7 samples, p 0.5 picks index 3, the true median. The vector
// is a copy, so sorting leaves the caller's order alone.
double percentile(std::vector<double> samples, double p)
{
    std::sort(samples.begin(), samples.end());
    return samples[std::min(samples.size() - 1, size_t(p * samples.size()))];
}

void report(const char *what, const std::vector<double> &ms)
{
    out << QString("%1 p50 %2 ms  p90 %3 ms  (%4 requests)\n")
               .arg(what)
               .arg(percentile(ms, 0.5), 0, 'f', 3)
               .arg(percentile(ms, 0.9), 0, 'f', 3)
               .arg(ms.size());
}

QByteArray jsonOfSize(int bytes)
{
    QByteArray json = "[";
    // Adds records until the text is within 80 bytes of the target, so the result lands near the
    // requested size rather than exactly on it; the chop removes the last record's trailing comma.
    for (int i = 0; json.size() < bytes - 80; ++i)
        json += QString(R"({"room":"%1","guest":"张三","checkin":1714550400,"floor":%2},)")
                    .arg(i)
                    .arg(i % 30)
                    .toUtf8();
    json.chop(1);
    return "{\"rooms\":" + json + "]}";
}

// Sends the same otaRequest to the host each round and times it until the host emits its reply.
// The first WarmUp rounds are dropped, and any reply without the success marker aborts the run.
std::vector<double> relayLatencies(const QUrl &url)
{
    Hostara host(nullptr, 0);
    QEventLoop loop;
    bool answered = false;
    bool replied = false;
    QObject::connect(&host, &Hostara::sendMessage, [&](const QString &text) {
        answered = true;
        replied = text.contains("\"succeed\": true");
        loop.quit();
    });
    const QString request = QString::fromUtf8(
        QJsonDocument(QJsonObject{{"method", "otaRequest"},
                                  {"channel", "bench"},
                                  {"api", QJsonObject{{"url", url.toString()}, {"requestMethod", "GET"}}}})
            .toJson());
    std::vector<double> ms;
    for (int i = 0; i < WarmUp + Rounds; ++i) {
        answered = false;
        QElapsedTimer timer;
        timer.start();
        host.receiveMessage(request);
        // The reply may be emitted inside receiveMessage itself, and a quit made then would not
        // end a loop started afterwards, so the loop only runs when nothing has arrived yet.
        if (!answered)
            loop.exec();
        const double elapsed = timer.nsecsElapsed() / 1e6;
        if (!replied)
            qFatal("the relay did not succeed");
        if (i >= WarmUp)
            ms.push_back(elapsed);
    }
    return ms;
}

std::vector<double> curlLatencies(const QUrl &url, const QString &authority)
{
    // One curl process fetches the URL WarmUp plus Rounds times and prints each transfer's total
    // time in seconds on its own line; these become milliseconds, with the warm-up lines skipped.
    QStringList args = {"-s", "-w", "%{time_total}\\n"};
    if (!authority.isEmpty())
        args << "--cacert" << authority;
    for (int i = 0; i < WarmUp + Rounds; ++i)
        args << "-o"
             << "/dev/null" << url.toString();
    QProcess curl;
    curl.start("curl", args);
    if (!curl.waitForFinished(120000) || curl.exitCode() != 0)
        qFatal("curl failed");
    std::vector<double> ms;
    const QList<QByteArray> lines = curl.readAllStandardOutput().trimmed().split('\n');
    for (int i = WarmUp; i < lines.size(); ++i)
        ms.push_back(lines[i].toDouble() * 1000);
    return ms;
}

void benchLatency(bool secure)
{
    // The server runs on a thread of its own, so that it answers curl while this thread waits.
    QThread serverThread;
    serverThread.start();
    QObject inServerThread;
    inServerThread.moveToThread(&serverThread);
    TestHttpServer *server = nullptr;
    const QByteArray body = jsonOfSize(1024);
    const QString authority = secure ? QStringLiteral(NET_FIXTURES "/localhost.crt") : QString();
    // Blocking-queued invocation runs the work on the server thread and returns only after it has
    // finished. As a result, server is set before its URL is read below, and the server is
    // created, used and deleted on that one thread.
    const auto inServer = [&](const std::function<void()> &work) {
        QMetaObject::invokeMethod(&inServerThread, work, Qt::BlockingQueuedConnection);
    };
    inServer([&] {
        server = new TestHttpServer;
        if (secure && !server->useTls(authority, NET_FIXTURES "/localhost.key"))
            qFatal("cannot use the test certificate");
        if (!server->listen())
            qFatal("cannot listen");
        TestHttpServer::Response rooms = TestHttpServer::text(body);
        rooms.headers = {{"Content-Type", "application/json"}};
        rooms.keepAlive = true;
        server->route("/rooms", rooms);
    });
    const QUrl url = server->url("/rooms");
    // The relay run gets the test authority through this OpenSSL environment variable and curl
    // gets it through --cacert; the variable is unset again before the next benchmark.
    if (secure)
        qputenv("SSL_CERT_FILE", QFile::encodeName(authority));

    out << "Latency, " << body.size() << "-byte JSON answer on loopback over " << url.scheme() << ":\n";
    report("  relay through the bridge:", relayLatencies(url));
    int connections = 0;
    int handshakes = 0;
    inServer([&] {
        connections = server->acceptedConnections();
        handshakes = server->handshakes();
    });
    // The server's counts include the warm-up rounds, hence the division by all 320 requests; a
    // single kept connection shows as 1/320, about 0.003.
    out << QString("  relay: %1 connections, %2 TLS handshakes per request (server's count)\n")
               .arg(double(connections) / (WarmUp + Rounds), 0, 'f', 3)
               .arg(double(handshakes) / (WarmUp + Rounds), 0, 'f', 3);
    report("  curl, same URL:          ", curlLatencies(url, authority));

    qunsetenv("SSL_CERT_FILE");
    inServer([server] { delete server; });
    serverThread.quit();
    serverThread.wait();
}

void benchGzip()
{
    const QByteArray json = jsonOfSize(20 * 1000 * 1000);
    const QByteArray gz = gzipCompress(json);
    QTemporaryFile file;
    // The file is flushed so that the separate gzip process reads the whole compressed body.
    if (!file.open() || file.write(gz) != gz.size() || !file.flush())
        qFatal("cannot write the gzip file");

    std::vector<double> relayMs;
    std::vector<double> gzipMs;
    for (int i = 0; i < 7; ++i) {
        QByteArray decoded;
        QElapsedTimer timer;
        timer.start();
        // Each round also checks the decoded bytes against the original; the gzip timing includes
        // starting its process.
        if (gunzip(gz, MaxDecodedBodySize, &decoded) != InflateResult::Done || decoded != json)
            qFatal("gunzip failed");
        relayMs.push_back(timer.nsecsElapsed() / 1e6);

        QProcess gzip;
        gzip.setStandardOutputFile(QProcess::nullDevice());
        timer.restart();
        gzip.start("gzip", {"-dc", file.fileName()});
        if (!gzip.waitForFinished(60000) || gzip.exitCode() != 0)
            qFatal("gzip -dc failed");
        gzipMs.push_back(timer.nsecsElapsed() / 1e6);
    }
    const double mb = json.size() / 1e6;
    const double relay = percentile(relayMs, 0.5);
    const double gzip = percentile(gzipMs, 0.5);
    out << QString("Gzip decoding, %1 MB JSON (%2 MB compressed), median of 7:\n")
               .arg(mb, 0, 'f', 1)
               .arg(gz.size() / 1e6, 0, 'f', 1);
    out << QString("  relay decoder: %1 ms  (%2 MB/s)\n")
               .arg(relay, 0, 'f', 1)
               .arg(mb / relay * 1000, 0, 'f', 0);
    out << QString("  gzip -dc:      %1 ms  (%2 MB/s)\n")
               .arg(gzip, 0, 'f', 1)
               .arg(mb / gzip * 1000, 0, 'f', 0);
    // A value above 1 means the relay decoder is faster: gzip at 100 ms against the relay at 80 ms
    // gives 1.25.
    out << QString("  relay speed / gzip speed: %1\n").arg(gzip / relay, 0, 'f', 2);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    benchLatency(false);
    benchLatency(true);
    // Flushed so that the latency lines appear before the long gzip run begins.
    out.flush();
    benchGzip();
    return 0;
}
