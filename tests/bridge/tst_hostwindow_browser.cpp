/*
 * Runs the window with a real embedded browser view through runBrowserTest. The first test checks
 * that the bundled page connects over the web channel on Hostara::WebChannelPort and exchanges a
 * message with the window. The second checks that each page load logs its duration, the first
 * counted from program start and a reload from its own start. Timeouts are long because the
 * browser process and page load take time.
 */
#include "browsertest.h"
#include "hostara.h"
#include "logfile.h"
#include "qcefcontext.h"
#include "qcefview.h"
#include "viewscript.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QtTest>

class TestHostWindowBrowser : public QObject
{
    Q_OBJECT

private slots:
    void theBundledPageTalksToTheWindowOverTheWebChannel()
    {
        Hostara window; // the page connects to the program's own port
        QVERIFY(window.view());
        QCOMPARE(window.channelPort(), Hostara::WebChannelPort);
        // With a version resource linked, the status bar ends in the file version instead of the
        // error text.
        QVERIFY(window.statusBar()->currentMessage().endsWith("V1.0.6.0"));
        window.resize(1100, 740);
        window.show();

        // The page writes its connection state into the status element once the web channel is up.
        QTRY_COMPARE_WITH_TIMEOUT(
            evaluateInView(window.view(), "document.getElementById('status').textContent").toString(),
            QString("已连接"), 30000);
        // The page's send of an unknown method produces exactly one sendMessage reply, which the
        // page then shows as unsupported.
        QSignalSpy replies(&window, &Hostara::sendMessage);
        evaluateInView(window.view(), "send({method: 'openDoor'})");
        QTRY_COMPARE_WITH_TIMEOUT(replies.size(), 1, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(
            evaluateInView(window.view(), "document.getElementById('replies').textContent")
                .toString()
                .contains("unsupported method"),
            10000);
    }

    void aReloadLogsItsOwnDuration()
    {
        LogFile::clear();
        Hostara window;
        window.resize(1100, 740);
        window.show();
        // The last group tells whether the duration is counted from program start or from the
        // start of that load.
        const QRegularExpression line(
            "Page load finished \\(ok\\) (\\d+) ms after the (program|load) started\\.");
        const auto loads = [&] {
            QList<QRegularExpressionMatch> found;
            auto it = line.globalMatch(LogFile::text());
            while (it.hasNext())
                found << it.next();
            return found;
        };
        QTRY_COMPARE_WITH_TIMEOUT(loads().size(), 1, 30000);
        QCOMPARE(loads()[0].captured(2), QString("program"));

        QElapsedTimer reload;
        reload.start();
        window.handleRefreshRequest();
        QTRY_COMPARE_WITH_TIMEOUT(loads().size(), 2, 30000);
        QCOMPARE(loads()[1].captured(2), QString("load"));
        // The reload's logged duration is no longer than the time since the test started its own
        // timer just before the refresh, so it cannot be counted from program start.
        QVERIFY(loads()[1].captured(1).toLongLong() <= reload.elapsed());
    }
};

int main(int argc, char *argv[])
{
    return runBrowserTest<TestHostWindowBrowser>(argc, argv);
}

#include "tst_hostwindow_browser.moc"
