/*
 * Tests the main window class Hostara without a browser: its widget names, the page address it
 * builds, the version error in its status bar, the update flow and the message hub. Most tests set
 * an environment variable such as HOSTARA_WEB_APP_URL or HOSTARA_UPDATE_FEED_URL before
 * constructing the window and unset it afterwards, because the window reads these at construction.
 * Update behaviour goes through the UpdateManager singleton, driven either by a local
 * TestHttpServer feed or by emitting its downloadFinished signal directly. Outcomes are observed
 * through recorders for operator message boxes, opened URLs and application quits, so no real
 * dialog, program launch or exit happens.
 */
#include "applicationquit.h"
#include "desktopprograms.h"
#include "hostara.h"
#include "logfile.h"
#include "operatormessage.h"
#include "testhttpserver.h"
#include "updatemanager.h"
#include "updater.h"
#include "urlrecorder.h"
#include "widmessagemanage.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMenuBar>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

class TestHostWindow : public QObject
{
    Q_OBJECT
private slots:
    // Port 0 is passed as the second constructor argument in these tests, instead of the default
    // Hostara::WebChannelPort that the browser test checks.
    void formAndObjectNames()
    {
        Hostara window(nullptr, 0);
        QCOMPARE(window.objectName(), QString("HostaraClass"));
        QCOMPARE(window.windowTitle(), QString("Hostara"));
        QVERIFY(window.findChild<QWidget *>("widgetHtml"));
        QVERIFY(!window.statusBar()->isEnabled());
        QVERIFY(!window.menuBar()->isEnabled());
        QCOMPARE(window.menuBar()->objectName(), QString("menuBar"));
    }

    // The variable is unset right after both windows are built, yet both keep the configured
    // address, so the address is fixed at construction.
    void everyWindowGetsItsOwnPageUrl()
    {
        qputenv("HOSTARA_WEB_APP_URL", "https://pms.hostara.example/desk");
        Hostara first(nullptr, 0);
        Hostara second(nullptr, 0);
        qunsetenv("HOSTARA_WEB_APP_URL");

        const QRegularExpression form("^https://pms\\.hostara\\.example/desk\\?random=(\\d+)$");
        const QRegularExpressionMatch a = form.match(first.pageUrl());
        const QRegularExpressionMatch b = form.match(second.pageUrl());
        QVERIFY2(a.hasMatch() && b.hasMatch(), qPrintable(first.pageUrl() + " " + second.pageUrl()));
        // The random query value is digits only, per the pattern, and never above 999999999. Two
        // windows must differ in it.
        QVERIFY(a.captured(1).toLongLong() <= 999999999 && b.captured(1).toLongLong() <= 999999999);
        QVERIFY(first.pageUrl() != second.pageUrl());
    }

    void withoutConfiguredAddressTheBundledPageIsShown()
    {
        Hostara window(nullptr, 0);
        QVERIFY2(window.pageUrl().startsWith("my://hostara.local/index.html?random="),
                 qPrintable(window.pageUrl()));
    }

    // ignoreMessage also makes the test fail if that exact debug line never appears. The status
    // bar must then carry the same error code in its own wording.
    void aBuildWithoutVersionResourceShowsTheError()
    {
        // This test program links no version resource, as a build without one.
        QTest::ignoreMessage(
            QtDebugMsg, QRegularExpression("^\\[ERROR\\] GetFileVersionInfoSizeW failed with error: 1813$"));
        Hostara window(nullptr, 0);
        QCOMPARE(window.statusBar()->currentMessage(),
                 QString("Error: Unable to retrieve version info size. Error Code: 1813"));
    }

    void aHubMessageOfAnyTypeStartsACheckThatReportsNoUpdateToo()
    {
        TestHttpServer feed;
        QVERIFY(feed.listen());
        feed.route("/updates.json",
                   TestHttpServer::text("{\"updates\":{\"windows\":{\"latest-version\":\"1.0.6.0\","
                                        "\"download-url\":\"http://127.0.0.1:1/x.exe\"}}}"));
        qputenv("HOSTARA_UPDATE_FEED_URL", feed.url("/updates.json").toString().toUtf8());
        OperatorMessage::Recorder boxes;
        QSignalSpy checked(UpdateManager::getInstance(), &UpdateManager::checkingFinished);
        Hostara window(nullptr, 0);
        // The silent check at construction says nothing when there is no update.
        const QString feedUrl = feed.url("/updates.json").toString();
        // any_of is used because the spy may hold checkingFinished signals for other feed
        // addresses. Only the one carrying this feed's URL marks the start-up check as done.
        QTRY_VERIFY(std::any_of(checked.cbegin(), checked.cend(), [&](const QList<QVariant> &signal) {
            return signal.first().toString() == feedUrl;
        }));
        QVERIFY(boxes.messages().isEmpty());

        // Type 42 is no named message type, which shows that any hub message type starts a check.
        WidMessageManage::instance()->sendMessage(42, QVariant("ignored"));

        // A second request for the feed proves the hub message started a new check rather than
        // reusing the first result.
        QTRY_COMPARE(feed.requestsFor("/updates.json").size(), 2);
        QTRY_COMPARE(boxes.messages().size(), 1);
        QVERIFY2(boxes.messages()[0].text.contains("latest version of Hostara"),
                 qPrintable(boxes.messages()[0].text));
        qunsetenv("HOSTARA_UPDATE_FEED_URL");
    }

    // downloadFinished carries the feed URL that produced the download. The window acts only when
    // that URL equals its own configured feed.
    void onlyTheFeedsFinishedInstallerIsStartedAndQuitsTheProgram()
    {
        qputenv("HOSTARA_UPDATE_FEED_URL", "http://127.0.0.1:1/updates.json");
        Hostara window(nullptr, 0);
        // A named desktop entry lets the installer be opened. With an empty name, as in the later
        // test, opening fails.
        DesktopPrograms desktop("wine.desktop");
        UrlRecorder opened({"file"});
        ApplicationQuit::Recorder quits;

        emit UpdateManager::getInstance()->downloadFinished("http://127.0.0.1:1/other/updates.json",
                                                            "/tmp/a.exe");
        // A download from another feed address, even one on the same host, opens nothing and does
        // not quit.
        QVERIFY(opened.urls().isEmpty());
        QCOMPARE(quits.count(), 0);

        emit UpdateManager::getInstance()->downloadFinished("http://127.0.0.1:1/updates.json",
                                                            "/tmp/setup 1.exe");
        // fromLocalFile keeps the space in the path, so the file is opened under its exact name.
        // Exactly one quit follows.
        QCOMPARE(opened.urls(), QList<QUrl>{QUrl::fromLocalFile("/tmp/setup 1.exe")});
        QCOMPARE(quits.count(), 1);
        qunsetenv("HOSTARA_UPDATE_FEED_URL");
    }

    void aRedirectedFeedsAcceptedUpdateIsInstalled_data()
    {
        QTest::addColumn<bool>("mandatory");
        QTest::newRow("optional update") << false;
        QTest::newRow("mandatory update") << true;
    }

    // The feed address redirects to a moved feed whose download URL points to a generated
    // 4096-byte installer. The start-up check, after the operator answers Yes, downloads it, opens
    // it and quits. Both the optional and the mandatory rows must end the same way.
    void aRedirectedFeedsAcceptedUpdateIsInstalled()
    {
        QFETCH(bool, mandatory);
        TestHttpServer server;
        QVERIFY(server.listen());
        // Every row has a feed address of its own, hence a checker of its own.
        const QByteArray tag = QTest::currentDataTag() == QByteArray("mandatory update") ? "m" : "o";
        TestHttpServer::Response installer;
        installer.generatedSize = 4096;
        server.route("/files/setup.exe", installer);
        server.route("/" + tag + "/updates.json",
                     TestHttpServer::redirect("/" + tag + "/moved/updates.json"));
        server.route(
            "/" + tag + "/moved/updates.json",
            TestHttpServer::text(
                QJsonDocument(
                    QJsonObject{
                        {"updates",
                         QJsonObject{{"windows", QJsonObject{{"latest-version", "1.0.7"},
                                                             {"mandatory-update", mandatory},
                                                             {"download-url",
                                                              server.url("/files/setup.exe").toString()}}}}}})
                    .toJson()));
        const QString feedUrl = server.url("/" + tag + "/updates.json").toString();
        QTemporaryDir downloads;
        // The download directory is keyed by feed address and set before the window exists, since
        // its constructor already starts the check.
        UpdateManager::getInstance()->setDownloadDir(feedUrl, downloads.path());
        qputenv("HOSTARA_UPDATE_FEED_URL", feedUrl.toUtf8());
        OperatorMessage::Recorder boxes;
        // The Yes answer is queued in advance because the offer box appears while QTRY spins the
        // event loop.
        boxes.answerNext(QMessageBox::Yes);
        DesktopPrograms desktop("wine.desktop");
        UrlRecorder opened({"file"});
        ApplicationQuit::Recorder quits;

        Hostara window(nullptr, 0); // its silent start-up check offers the update

        QTRY_COMPARE(quits.count(), 1);
        const QString installed = downloads.filePath("setup.exe");
        QCOMPARE(opened.urls(), QList<QUrl>{QUrl::fromLocalFile(installed)});
        // The file size shows the whole installer was written before it was opened.
        QCOMPARE(QFileInfo(installed).size(), qint64(4096));
        QCOMPARE(boxes.messages().size(), 1);
        QVERIFY(boxes.messages()[0].text.contains("Version 1.0.7"));
        // The updater registered under the original feed address ends up on the redirected
        // address.
        QCOMPARE(UpdateManager::getInstance()->getUpdater(feedUrl)->url(),
                 server.url("/" + tag + "/moved/updates.json").toString());
        qunsetenv("HOSTARA_UPDATE_FEED_URL");
    }

    // Another server holds a localhost port, so the window's web socket server cannot listen there
    // and its channelPort becomes 0. The failure must be logged as an error and shown in exactly
    // one Ok-only box.
    void aTakenChannelPortIsLoggedAndToldToTheOperatorOnce()
    {
        QTcpServer holder;
        QVERIFY(holder.listen(QHostAddress::LocalHost));
        LogFile::clear();
        OperatorMessage::Recorder boxes;
        QTest::ignoreMessage(QtDebugMsg, "Failed to open web socket server.");

        Hostara window(nullptr, holder.serverPort());

        QCOMPARE(window.channelPort(), quint16(0));
        const QString text =
            QString("端口 %1 已被其他程序占用，制卡和读身份证功能不可用。请关闭该程序后重新启动本软件。")
                .arg(holder.serverPort());
        QVERIFY(LogFile::messages().contains("[ERROR] " + text));
        // QTRY is used because the box is shown after construction, not inside it.
        QTRY_COMPARE(boxes.messages().size(), 1);
        QCOMPARE(boxes.messages()[0].title, QString("提示"));
        QCOMPARE(boxes.messages()[0].text, text);
        QCOMPARE(boxes.messages()[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        // Extra event processing must not bring a second box, so the notice is given once.
        QCoreApplication::processEvents();
        QCOMPARE(boxes.messages().size(), 1);
    }

    // With no program able to open the installer, the window stays running. It shows an error box
    // and logs the failure.
    void anInstallerTheSystemCannotOpenKeepsTheProgram()
    {
        qputenv("HOSTARA_UPDATE_FEED_URL", "http://127.0.0.1:1/updates.json");
        LogFile::clear();
        Hostara window(nullptr, 0);
        OperatorMessage::Recorder boxes;
        DesktopPrograms desktop(""); // no program for a Windows installer, as on this platform
        UrlRecorder opened({"file"});
        ApplicationQuit::Recorder quits;

        emit UpdateManager::getInstance()->downloadFinished("http://127.0.0.1:1/updates.json",
                                                            "/tmp/hostara_update.exe");
        QCOMPARE(quits.count(), 0);
        QVERIFY(opened.urls().isEmpty());
        QCOMPARE(boxes.messages().size(), 1);
        QCOMPARE(boxes.messages()[0].title, QString("错误"));
        QCOMPARE(boxes.messages()[0].text, QString("无法启动安装程序: /tmp/hostara_update.exe"));
        QVERIFY(LogFile::text().contains("[ERROR] Failed to start the installer: /tmp/hostara_update.exe"));
        qunsetenv("HOSTARA_UPDATE_FEED_URL");
    }

    // messageReceived carries the type first and the value second. Both signals are counted
    // without waiting, so delivery happens within sendMessage.
    void theMessageHubDeliversEveryTypeWithItsValue()
    {
        QSignalSpy received(WidMessageManage::instance(), &WidMessageManage::messageReceived);
        WidMessageManage::instance()->sendMessage(WidMessageManage::CheckForUpdates, QVariant());
        WidMessageManage::instance()->sendMessage(7, QVariant("x"));
        QCOMPARE(received.size(), 2);
        // WidMessageManage::CheckForUpdates has the value 1.
        QCOMPARE(received[0][0].toInt(), 1);
        QCOMPARE(received[1][1].toString(), QString("x"));
    }
};

QTEST_MAIN(TestHostWindow)
#include "tst_hostwindow.moc"
