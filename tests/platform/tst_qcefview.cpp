/*
 * Loads a QCefView page from a local folder scheme and checks the bridge between page script and
 * host. Queries posted through CallBridge.query reach the host as cefQueryRequest signals and are
 * settled one at a time by responseQCefQuery or declineQCefQuery. Events from broadcastEvent reach
 * page listeners, and local folder URLs serve only files inside their folder. initTestCase writes
 * the site, registers it with QCefContext and loads index.html once, so all tests share one page
 * and its state, such as the listeners it registered. main hands the test to runBrowserTest with a
 * callback that sets the user agent.
 */
#include "browsertest.h"
#include "localfolderschemehandler.h"
#include "qcefcontext.h"
#include "qcefview.h"
#include "viewscript.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QtTest>

namespace {

// Set in main's configuration and read back from the page by thePageSeesTheConfiguredUserAgent.
const QString userAgent = QStringLiteral("HostaraTest/1.0 (front desk)");

// Registers two listeners for sendIdCardInfo and a third that it then removes, so the event test
// can check order and removal through window.log.
const char *testPage = R"(<!DOCTYPE html><html><body><script>
window.log = [];
CallBridge.addEventListener('sendIdCardInfo', (a, b, c) => log.push(['first', a, b, c]));
CallBridge.addEventListener('sendIdCardInfo', (a, b, c) => log.push(['second', a, b, c]));
const removed = () => log.push(['removed']);
CallBridge.addEventListener('sendIdCardInfo', removed);
CallBridge.removeEventListener('sendIdCardInfo', removed);
</script></body></html>)";

} // namespace

class TestQCefView : public QObject
{
    Q_OBJECT

    QTemporaryDir root;
    std::unique_ptr<QCefView> view;
    // Every query the view has signalled, in arrival order; tests answer them by index.
    QList<QCefQuery> queries;

private slots:
    void initTestCase()
    {
        // site holds the served files. secret.txt lies outside site, and link.txt inside site is a
        // symbolic link to it, so both the escaped-dots and link rows aim at a file that exists
        // yet must not be served.
        QVERIFY(QDir(root.path()).mkpath("site/sub"));
        QFile page(root.path() + "/site/index.html");
        QVERIFY(page.open(QIODevice::WriteOnly));
        page.write(testPage);
        page.close();
        QFile text(root.path() + "/site/sub/a.txt");
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("served from the folder");
        text.close();
        QFile secret(root.path() + "/secret.txt");
        QVERIFY(secret.open(QIODevice::WriteOnly));
        secret.write("outside");
        secret.close();
        QVERIFY(QFile::link(root.path() + "/secret.txt", root.path() + "/site/link.txt"));

        // A folder that does not exist must be refused by addLocalFolderResource.
        QVERIFY(QCefContext::instance()->addLocalFolderResource(root.path() + "/site", "my://test.local", 0));
        QVERIFY(
            !QCefContext::instance()->addLocalFolderResource(root.path() + "/missing", "my://test.local", 0));

        view = std::make_unique<QCefView>("my://test.local/index.html", nullptr);
        connect(view.get(), &QCefView::cefQueryRequest, this,
                [this](int, qint64, const QCefQuery &query) { queries << query; });
        // The spy waits up to 30 seconds for the first load, whose first argument must be true.
        QSignalSpy loaded(view.get(), &QCefView::loadFinished);
        view->resize(400, 300);
        view->show();
        QVERIFY(loaded.wait(30000));
        QCOMPARE(loaded.first().first().toBool(), true);
    }

    void queriesAreAnsweredIndependently()
    {
        // Three queries go out at once, each recording its outcome in window.answers under its
        // name, so the order they settle in becomes visible.
        evaluateInView(view.get(), R"(window.answers = [];
            for (const name of ['first', 'second', 'third'])
                CallBridge.query({request: JSON.stringify({method: name}),
                                  onSuccess: (r) => answers.push(name + ':' + r),
                                  onFailure: (f) => answers.push(name + ' failed ' + f.error + ' ' + f.message)});)");
        // request() must return exactly the JSON text the page built.
        QTRY_COMPARE_WITH_TIMEOUT(queries.size(), 3, 10000);
        QCOMPARE(queries[0].request(), QString(R"({"method":"first"})"));

        // The first stays unanswered for now; the others must not wait for it.
        queries[2].setResponseResult(false, "no reader", 7);
        QVERIFY(view->responseQCefQuery(queries[2]));
        queries[1].setResponseResult(true, "ok-2", 0);
        QVERIFY(view->responseQCefQuery(queries[1]));
        // The joined text follows the order of answering, third before second. The failure carries
        // both its code and its message.
        QTRY_COMPARE_WITH_TIMEOUT(evaluateInView(view.get(), "answers.join('|')").toString(),
                                  QString("third failed 7 no reader|second:ok-2"), 10000);

        QVERIFY2(!view->responseQCefQuery(queries[1]), "a query is answered once");

        // A query the host declines fails at once rather than never.
        QVERIFY(view->declineQCefQuery(queries[0]));
        // A declined query fails on the page with code -1 and "unsupported query", landing third
        // in answers.
        QTRY_COMPARE_WITH_TIMEOUT(evaluateInView(view.get(), "answers[2]").toString(),
                                  QString("first failed -1 unsupported query"), 10000);
        QVERIFY2(!view->declineQCefQuery(queries[0]), "a settled query is not declined again");
        // Even without callbacks, query must return a Promise.
        QVERIFY(
            evaluateInView(view.get(), R"(CallBridge.query({request: 'x'}) instanceof Promise)").toBool());
    }

    void eventsReachEveryListenerInOrder()
    {
        // The arguments mix a non-ASCII string, a number and a boolean. The expected log shows
        // each reaching the two listeners in registration order with its type kept, and no entry
        // from the removed listener.
        QCefEvent event("sendIdCardInfo");
        event.setArguments({"张三", 42, true});
        QVERIFY(view->broadcastEvent(event));
        QTRY_COMPARE_WITH_TIMEOUT(evaluateInView(view.get(), "JSON.stringify(log)").toString(),
                                  QString(R"([["first","张三",42,true],["second","张三",42,true]])"), 10000);
    }

    void localFoldersServeTheirFilesOnly_data()
    {
        // Only the subfolder file should load. A missing file, %2e%2e segments, the link out of
        // site and a host that was never registered must all end as 'failed'.
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("content");
        QTest::newRow("file in a subfolder") << "my://test.local/sub/a.txt"
                                             << "served from the folder";
        QTest::newRow("missing file") << "my://test.local/sub/none.txt"
                                      << "failed";
        QTest::newRow("escaped dots") << "my://test.local/sub/%2e%2e/%2e%2e/secret.txt"
                                      << "failed";
        QTest::newRow("link leading out") << "my://test.local/link.txt"
                                          << "failed";
        QTest::newRow("another host") << "my://other.local/sub/a.txt"
                                      << "failed";
    }

    void localFoldersServeTheirFilesOnly()
    {
        QFETCH(QString, url);
        QFETCH(QString, content);
        // The runtime offers custom schemes to XMLHttpRequest, not to fetch().
        evaluateInView(view.get(),
                       QString("window.fetched = undefined; { const request = new XMLHttpRequest();"
                               "request.onload = () => window.fetched = request.status === 200 ? "
                               "request.responseText : 'failed';"
                               "request.onerror = () => window.fetched = 'failed';"
                               "request.open('GET', '%1'); request.send(); }")
                           .arg(url));
        // The script resets window.fetched before sending, so this wait cannot see the previous
        // row's value. Any status other than 200, and any request error, both give 'failed'.
        QTRY_COMPARE_WITH_TIMEOUT(evaluateInView(view.get(), "window.fetched").toString(), content, 10000);
    }

    void pathsThatLeaveTheFolderAreRefused()
    {
        // Checks the handler directly: filePathFor must return an empty path for encoded dots in
        // either case, an encoded slash and a link, while a plain file inside the folder gets a
        // path.
        LocalFolderSchemeHandler handler;
        handler.addFolder(QUrl("my://h"), root.path() + "/site", 0);
        QVERIFY(!handler.filePathFor(QUrl("my://h/sub/a.txt")).isEmpty());
        QVERIFY(handler.filePathFor(QUrl("my://h/sub/%2E%2E/%2E%2E/secret.txt")).isEmpty());
        QVERIFY(handler.filePathFor(QUrl("my://h/..%2Fsecret.txt")).isEmpty());
        QVERIFY(handler.filePathFor(QUrl("my://h/link.txt")).isEmpty());
    }

    void thePageSeesTheConfiguredUserAgent()
    {
        QCOMPARE(evaluateInView(view.get(), "navigator.userAgent").toString(), userAgent);
    }

    // Destroys the view when the test run ends rather than with the test object.
    void cleanupTestCase() { view.reset(); }
};

int main(int argc, char *argv[])
{
    // The lambda adjusts the QCefConfig that runBrowserTest passes it: the user agent checked by
    // the last test and a --disable-gpu switch.
    return runBrowserTest<TestQCefView>(argc, argv, [](QCefConfig &config) {
        config.setUserAgent(userAgent);
        config.addCommandLineSwitch("--disable-gpu");
    });
}

#include "tst_qcefview.moc"
