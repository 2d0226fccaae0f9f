// Downloads a 200 MB installer from a local server and reports time and peak memory: the
// downloader must write data to the file as it arrives, so the peak stays near the baseline.
#include "downloader.h"
#include "testhttpserver.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <cstdio>

namespace {

// Returns the process's peak resident memory in kilobytes from the VmHWM line of
// /proc/self/status, or -1 when it cannot be read; a line "VmHWM:   51200 kB" yields 51200.
qint64 peakResidentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

bool download(TestHttpServer &server, Downloader &downloader, qint64 size)
{
    TestHttpServer::Response response;
    response.generatedSize = size;
    server.route("/installer.exe", response);
    QSignalSpy finished(&downloader, &Downloader::downloadFinished);
    downloader.setFileName(QStringLiteral("installer.exe"));
    downloader.startDownload(server.url(QStringLiteral("/installer.exe")));
    // Waits up to ten minutes and succeeds only if the file named in the signal's second argument
    // has exactly the served size.
    return finished.wait(600000) && QFileInfo(finished.at(0).at(1).toString()).size() == size;
}

} // namespace

int main(int argc, char **argv)
{
    // Set before the application object is built, so the benchmark needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir downloads;
    TestHttpServer server;
    if (!downloads.isValid() || !server.listen()) {
        std::fprintf(stderr, "cannot prepare the download folder or the server\n");
        return 1;
    }
    Downloader downloader;
    downloader.setDownloadDir(downloads.path());
    downloader.setUseCustomInstallProcedures(true);

    // The warm-up pays for libraries and the first connection. Since VmHWM never falls, the later
    // reading minus this one is what the large download added to the peak.
    if (!download(server, downloader, 1024 * 1024)) {
        std::fprintf(stderr, "warm-up download failed\n");
        return 1;
    }
    const qint64 baselineKb = peakResidentKb();

    const qint64 size = 200LL * 1024 * 1024;
    QElapsedTimer timer;
    timer.start();
    if (!download(server, downloader, size)) {
        std::fprintf(stderr, "200 MB download failed\n");
        return 1;
    }
    const qint64 ms = timer.elapsed();
    const qint64 peakKb = peakResidentKb();
    // Throughput is in mebibytes per second: 200 MiB in 4000 ms prints 50.0.
    std::printf("200 MB download: %lld ms (%.1f MB/s), peak RSS %lld KB before, %lld KB after (+%lld KB)\n",
                static_cast<long long>(ms), size / 1048576.0 / (ms / 1000.0),
                static_cast<long long>(baselineKb), static_cast<long long>(peakKb),
                static_cast<long long>(peakKb - baselineKb));
    return 0;
}
