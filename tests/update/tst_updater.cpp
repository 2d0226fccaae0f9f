/*
 * Exercises the update checker, the per-URL facade around it and its version reporting against a
 * local HTTP server that serves JSON feeds, redirects, missing paths and a generated installer.
 * Each test routes a path on the shared server and builds an updater aimed at it. It runs a check,
 * waits up to 5 s for checkingFinished, then inspects the updater's state, the requests the server
 * logged, and what the recorders caught of operator messages, quit requests and opened URLs. HOME
 * points at a temporary folder for the whole run, and each test gets a fresh download folder. The
 * server and the UpdateManager singleton persist across tests, so each test uses its own paths and
 * URLs.
 */
#include "applicationquit.h"
#include "downloader.h"
#include "operatormessage.h"
#include "testhttpserver.h"
#include "updatemanager.h"
#include "updater.h"
#include "urlrecorder.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

using Response = TestHttpServer::Response;
// Registering StandardButton as a metatype lets it serve as a QTest data column and a QFETCH
// target.
Q_DECLARE_METATYPE(QMessageBox::StandardButton)

namespace {

// Wraps one entry in the shape the updater reads: an "updates" object keyed by platform. For
// example, feed({{"latest-version","1.0.6"}}) gives
// {"updates":{"windows":{"latest-version":"1.0.6"}}}. Another platform argument puts the entry
// where a default updater, whose key is windows, does not look.
QByteArray feed(const QJsonObject &entry, const QString &platform = "windows")
{
    return QJsonDocument(QJsonObject{{"updates", QJsonObject{{platform, entry}}}}).toJson();
}

} // namespace

class TestUpdater : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    // Starts listening once in initTestCase and is shared by every test. It keeps every request it
    // receives, so a test reads either a slice taken after its own start or the requests for one
    // path.
    TestHttpServer m_server;
    // Recreated in init and dropped in cleanup, so each test and each data row starts with an
    // empty download folder.
    std::unique_ptr<QTemporaryDir> m_downloads;

    // Aims an updater at a path on the test server, saving into this test's folder under the
    // module name that the expected message texts contain. Route the path before the check runs.
    std::unique_ptr<Updater> updaterFor(const QByteArray &path)
    {
        auto updater = std::make_unique<Updater>();
        updater->setUrl(m_server.url(QString::fromLatin1(path)).toString());
        updater->setDownloadDir(m_downloads->path());
        updater->setModuleName("Hostara");
        return updater;
    }

    // The spy exists before the call, so a checkingFinished emitted during checkForUpdates itself
    // is still counted. The result is false if no signal arrives within 5 s.
    static bool check(Updater &updater)
    {
        QSignalSpy finished(&updater, &Updater::checkingFinished);
        updater.checkForUpdates();
        return finished.wait(5000);
    }

private slots:
    void initTestCase()
    {
        // Nothing here may touch the real user's downloads folder.
        QVERIFY(m_home.isValid());
        // The default download folder is derived from HOME, as startsFromTheProgramsNameAndVersion
        // shows, so HOME must be set before any Updater is built.
        qputenv("HOME", m_home.path().toUtf8());
        QVERIFY(m_server.listen());
    }

    void init() { m_downloads.reset(new QTemporaryDir); }
    void cleanup() { m_downloads.reset(); }

    void startsFromTheProgramsNameAndVersion()
    {
        Updater updater;
        const QString name = QCoreApplication::applicationName();
        QCOMPARE(updater.moduleName(), name);
        QCOMPARE(updater.moduleVersion(), QString("1.0.6.0"));
        QCOMPARE(updater.userAgentString(), QString("%1/1.0.6.0 (Qt)").arg(name));
        QCOMPARE(updater.platformKey(), QString("windows"));
        QVERIFY(updater.notifyOnUpdate());
        QVERIFY(!updater.notifyOnFinish());
        QVERIFY(updater.downloaderEnabled());
        QCOMPARE(updater.downloadDir(), m_home.path() + "/Downloads");
    }

    // The empty row keeps the default agent and the other row sets one, so both sources of the
    // header are covered.
    void followsRedirectsWithTheSameHeaders_data()
    {
        QTest::addColumn<QString>("agent");
        QTest::newRow("default agent") << QString();
        QTest::newRow("configured agent") << "FrontDesk/7 (Qt)";
    }

    void followsRedirectsWithTheSameHeaders()
    {
        QFETCH(QString, agent);
        m_server.route("/old/updates.json", TestHttpServer::redirect("/new/updates.json"));
        m_server.route("/new/updates.json", TestHttpServer::text(feed({{"latest-version", "1.0.6"}})));
        auto updater = updaterFor("/old/updates.json");
        if (!agent.isEmpty())
            updater->setUserAgentString(agent);
        const QByteArray expectedAgent = updater->userAgentString().toUtf8();
        // Earlier tests' requests remain in the server's log. Counting first lets mid(before) keep
        // exactly the two requests of this check: the redirect and its target.
        const int before = m_server.requests().size();
        QSignalSpy finished(updater.get(), &Updater::checkingFinished);

        updater->checkForUpdates();
        QVERIFY(finished.wait(5000));

        const QString target = m_server.url("/new/updates.json").toString();
        // After the redirect, both the signal's URL and url() must name the new location, not the
        // configured one.
        QCOMPARE(finished.at(0).at(0).toString(), target);
        QCOMPARE(updater->url(), target);
        QCOMPARE(updater->latestVersion(), QString("1.0.6"));
        const QList<TestHttpServer::Request> sent = m_server.requests().mid(before);
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent[0].path, QByteArray("/old/updates.json"));
        QCOMPARE(sent[1].path, QByteArray("/new/updates.json"));
        for (const TestHttpServer::Request &request : sent)
            QCOMPARE(request.headers.value("user-agent"), expectedAgent);
    }

    // Each row pairs a feed body and two settings with the operator's answer. It then gives the
    // expected availability, the one message box (title fixed), the number of quit requests and
    // the URLs opened.
    void reportsTheFeedToTheOperator_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("notifyOnFinish");
        QTest::addColumn<bool>("downloaderEnabled");
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::addColumn<bool>("available");
        QTest::addColumn<QStringList>("box"); // text, informative text; empty when nothing is shown
        QTest::addColumn<int>("quits");
        QTest::addColumn<QStringList>("opened");

        const QStringList upToDate{"<h3>Congratulations! You are running the latest version of Hostara</h3>",
                                   "No updates are available for the moment"};
        const QString couldNotCheck = "<h3>Could not check for updates of Hostara</h3>";
        const QString question = "Would you like to download the update now?";
        const QString mandatory =
            "Would you like to download the update now?<br />This is a mandatory update, "
            "exiting now will close the application.";
        const QString released = "<h3>Version %1 of Hostara has been released!</h3>";
        const auto yes = QMessageBox::Yes;
        const auto no = QMessageBox::No;

        // The same up-to-date feed shows nothing on a silent check but shows the congratulations
        // box when notifyOnFinish asks for a report.
        QTest::newRow("same version, silent check") << feed({{"latest-version", "1.0.6"}}) << false << true
                                                    << no << false << QStringList() << 0 << QStringList();
        QTest::newRow("same version, asked for") << feed({{"latest-version", "1.0.6"}}) << true << true << no
                                                 << false << upToDate << 0 << QStringList();
        // A newer version offered without a change log ends the informative text with two bare
        // breaks.
        QTest::newRow("newer, declined")
            << feed({{"latest-version", "1.0.6.1"}}) << false << true << no << true
            << QStringList{released.arg("1.0.6.1"), question + "<br/><br/>"} << 0 << QStringList();
        // A change log is appended after the breaks under a bold heading, as raw HTML.
        QTest::newRow("newer with change log")
            << feed({{"latest-version", "1.1"}, {"changelog", "<ul><li>Faster</li></ul>"}}) << true << true
            << no << true
            << QStringList{released.arg("1.1"),
                           question + "<br/><br/><strong>Change log:</strong><br/><ul><li>Faster</li></ul>"}
            << 0 << QStringList();
        // Declining a mandatory update gives one quit request; the informative text warns that
        // exiting closes the application.
        QTest::newRow("mandatory, declined")
            << feed({{"latest-version", "1.1"}, {"mandatory-update", true}}) << false << true << no << true
            << QStringList{released.arg("1.1"), mandatory + "<br/><br/>"} << 1 << QStringList();
        // Accepting a mandatory update that carries open-url opens that page and asks for no quit.
        QTest::newRow("mandatory, accepted opens the page")
            << feed({{"latest-version", "1.1"},
                     {"mandatory-update", true},
                     {"open-url", "https://hotel.example/get"}})
            << false << true << yes << true << QStringList{released.arg("1.1"), mandatory + "<br/><br/>"} << 0
            << QStringList{"https://hotel.example/get"};
        // With the downloader off, Yes opens download-url on the desktop instead of fetching it.
        QTest::newRow("downloader off opens the installer address")
            << feed({{"latest-version", "2.0"}, {"download-url", "https://hotel.example/setup.exe"}}) << false
            << false << yes << true << QStringList{released.arg("2.0"), question + "<br/><br/>"} << 0
            << QStringList{"https://hotel.example/setup.exe"};
        QTest::newRow("not JSON, silent") << QByteArray("<html>maintenance</html>") << false << true << no
                                          << false << QStringList() << 0 << QStringList();
        // The informative text quotes the JSON parser's error and offset; the leading '<' fails at
        // offset 1.
        QTest::newRow("not JSON, asked for")
            << QByteArray("<html>maintenance</html>") << true << true << no << false
            << QStringList{couldNotCheck, "The update feed is not valid JSON: illegal value at offset 1."}
            << 0 << QStringList();
        // Cutting the feed after its first 20 bytes leaves an object open, reported at offset 20.
        QTest::newRow("cut-off JSON, asked for")
            << feed({{"latest-version", "9.0"}}).left(20) << true << true << no << false
            << QStringList{couldNotCheck,
                           "The update feed is not valid JSON: unterminated object at offset 20."}
            << 0 << QStringList();
        // The only entry is under linux, so a windows updater finds nothing newer and reports it
        // is up to date, even though 9.0 is offered.
        QTest::newRow("entry for another platform") << feed({{"latest-version", "9.0"}}, "linux") << true
                                                    << true << no << false << upToDate << 0 << QStringList();
    }

    void reportsTheFeedToTheOperator()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, notifyOnFinish);
        QFETCH(bool, downloaderEnabled);
        QFETCH(QMessageBox::StandardButton, answer);
        QFETCH(bool, available);
        QFETCH(QStringList, box);
        QFETCH(int, quits);
        QFETCH(QStringList, opened);

        m_server.route("/report/updates.json", TestHttpServer::text(body));
        auto updater = updaterFor("/report/updates.json");
        updater->setNotifyOnFinish(notifyOnFinish);
        updater->setDownloaderEnabled(downloaderEnabled);
        // Records each operator message in place of showing it and returns the button given to
        // answerNext.
        OperatorMessage::Recorder messages;
        messages.answerNext(answer);
        ApplicationQuit::Recorder quit;
        // Collects the URLs the updater asks the desktop to open, so the opened column can be
        // compared.
        UrlRecorder desktop({"http", "https", "file"});

        QVERIFY(check(*updater));

        QCOMPARE(updater->updateAvailable(), available);
        QCOMPARE(messages.messages().size(), box.isEmpty() ? 0 : 1);
        if (!box.isEmpty()) {
            const OperatorMessage::Message &shown = messages.messages()[0];
            QCOMPARE(shown.title, QString("Hostara"));
            QCOMPARE(shown.text, box[0]);
            QCOMPARE(shown.informativeText, box[1]);
            QCOMPARE(shown.textFormat, Qt::RichText);
            // A box offering an update carries Yes and No; every other box has Close alone.
            QCOMPARE(shown.buttons, available ? QMessageBox::Yes | QMessageBox::No
                                              : QMessageBox::StandardButtons(QMessageBox::Close));
        }
        QCOMPARE(quit.count(), quits);
        QStringList openedUrls;
        for (const QUrl &url : desktop.urls())
            openedUrls << url.toString();
        QCOMPARE(openedUrls, opened);
        // No row here starts a download: declined rows don't fetch, and accepted rows open a URL.
        QVERIFY(!updater->downloader()->isDownloading());
    }

    void aFeedThatCannotBeReachedIsReportedAsSuch_data()
    {
        QTest::addColumn<bool>("notifyOnFinish");
        QTest::addColumn<bool>("listening"); // else nothing listens on the feed's port
        QTest::addColumn<QString>("reason");
        QTest::newRow("refused, silent check") << false << false << QString();
        QTest::newRow("refused, asked for") << true << false << "Connection refused";
        QTest::newRow("not found, silent check") << false << true << QString();
        QTest::newRow("not found, asked for")
            << true << true << "Error transferring %1 - server replied: Not Found";
    }

    void aFeedThatCannotBeReachedIsReportedAsSuch()
    {
        QFETCH(bool, notifyOnFinish);
        QFETCH(bool, listening);
        QFETCH(QString, reason);
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        // Listening uses an unrouted path on the test server, which answers Not Found. Otherwise
        // the port of a listener closed just after is used, so the connection is refused.
        const QString url = listening ? m_server.url("/missing/updates.json").toString()
                                      : QString("http://127.0.0.1:%1/updates.json").arg(closed.serverPort());
        closed.close();
        Updater updater;
        updater.setUrl(url);
        updater.setModuleName("Hostara");
        updater.setNotifyOnFinish(notifyOnFinish);
        updater.setNotifyOnUpdate(true);
        OperatorMessage::Recorder messages;
        QSignalSpy finished(&updater, &Updater::checkingFinished);

        updater.checkForUpdates();
        QVERIFY(finished.wait(5000));

        QCOMPARE(finished.at(0).at(0).toString(), url);
        QVERIFY(!updater.updateAvailable());
        QCOMPARE(messages.messages().size(), notifyOnFinish ? 1 : 0);
        if (!notifyOnFinish)
            return;
        const OperatorMessage::Message &shown = messages.messages()[0];
        QCOMPARE(shown.title, QString("Hostara"));
        QCOMPARE(shown.text, QString("<h3>Could not check for updates of Hostara</h3>"));
        // Only the Not Found reason has a %1, which is filled with the feed URL.
        QCOMPARE(shown.informativeText, reason.arg(url));
        QCOMPARE(shown.buttons, QMessageBox::StandardButtons(QMessageBox::Close));
        QCOMPARE(shown.textFormat, Qt::RichText);
    }

    void mandatoryFlagFollowsTheFeedOnlyWhenPresent_data()
    {
        QTest::addColumn<bool>("before");
        // An undefined value stands for leaving the member out of the feed entirely.
        QTest::addColumn<QJsonValue>("member"); // undefined: absent
        QTest::addColumn<bool>("after");

        QTest::newRow("absent keeps on") << true << QJsonValue(QJsonValue::Undefined) << true;
        QTest::newRow("absent keeps off") << false << QJsonValue(QJsonValue::Undefined) << false;
        QTest::newRow("true sets") << false << QJsonValue(true) << true;
        QTest::newRow("false clears") << true << QJsonValue(false) << false;
        // A non-boolean member still overwrites the flag and reads as false.
        QTest::newRow("text reads as false") << true << QJsonValue("yes") << false;
    }

    void mandatoryFlagFollowsTheFeedOnlyWhenPresent()
    {
        QFETCH(bool, before);
        QFETCH(QJsonValue, member);
        QFETCH(bool, after);

        QJsonObject entry{{"latest-version", "1.0.5"}};
        if (!member.isUndefined())
            entry.insert("mandatory-update", member);
        m_server.route("/mandatory/updates.json", TestHttpServer::text(feed(entry)));
        auto updater = updaterFor("/mandatory/updates.json");
        updater->setMandatoryUpdate(before);

        QVERIFY(check(*updater));
        QCOMPARE(updater->mandatoryUpdate(), after);
    }

    // With a custom appcast the raw feed goes out through appcastDownloaded with the URL. The
    // updater neither parses it, so latestVersion stays empty, nor shows a message, even though
    // 9.9 would be newer.
    void customAppcastHandsOverTheRawFeed()
    {
        const QByteArray body = feed({{"latest-version", "9.9"}});
        m_server.route("/custom/updates.json", TestHttpServer::text(body));
        auto updater = updaterFor("/custom/updates.json");
        updater->setUseCustomAppcast(true);
        OperatorMessage::Recorder messages;
        QSignalSpy appcast(updater.get(), &Updater::appcastDownloaded);

        QVERIFY(check(*updater));

        QCOMPARE(appcast.size(), 1);
        QCOMPARE(appcast.at(0).at(0).toString(), updater->url());
        QCOMPARE(appcast.at(0).at(1).toByteArray(), body);
        QVERIFY(updater->latestVersion().isEmpty());
        QVERIFY(messages.messages().isEmpty());
    }

    void downloadsAcceptedUpdatesThroughTheFacade_data()
    {
        QTest::addColumn<QString>("sha256");
        QTest::addColumn<bool>("announced");

        // The same 50000-byte generated body the server serves below, so this row's digest matches
        // the download.
        const QByteArray installer = TestHttpServer::generatedBody(50000);
        QTest::newRow("feed without hash") << QString() << true;
        QTest::newRow("matching hash")
            << QString(QCryptographicHash::hash(installer, QCryptographicHash::Sha256).toHex()) << true;
        // 64 hex digits that this row expects not to match, so the saved file must be rejected.
        QTest::newRow("damaged installer") << QString(64, QLatin1Char('f')) << false;
    }

    void downloadsAcceptedUpdatesThroughTheFacade()
    {
        QFETCH(QString, sha256);
        QFETCH(bool, announced);

        Response installer;
        installer.generatedSize = 50000;
        // The route requires these credentials; the space checks that the password reaches the
        // header unaltered.
        installer.basicCredentials = "desk:pa ss";
        m_server.route("/files/setup_9.exe", installer);
        QJsonObject entry{{"latest-version", "1.0.7"},
                          {"download-url", m_server.url("/files/setup_9.exe").toString()}};
        if (!sha256.isEmpty())
            entry.insert("sha256", sha256);
        m_server.route("/facade/updates.json", TestHttpServer::text(feed(entry)));

        // The data tag as a query makes each row's URL distinct. The singleton facade then builds
        // a fresh updater per row instead of reusing one that holds the previous row's state.
        const QString feedUrl =
            m_server.url("/facade/updates.json").toString() + "?" + QTest::currentDataTag();
        UpdateManager *manager = UpdateManager::getInstance();
        manager->setDownloadDir(feedUrl, m_downloads->path());
        manager->setUseCustomInstallProcedures(feedUrl, true);
        manager->setNotifyOnFinish(feedUrl, false);
        manager->setDownloadUserName(feedUrl, "desk");
        manager->setDownloadPassword(feedUrl, "pa ss");
        OperatorMessage::Recorder messages;
        // Yes accepts the offered update, which starts the download after the check.
        messages.answerNext(QMessageBox::Yes);
        QSignalSpy checked(manager, &UpdateManager::checkingFinished);
        QSignalSpy finished(manager, &UpdateManager::downloadFinished);

        manager->checkForUpdates(feedUrl);
        QVERIFY(checked.wait(5000));
        QCOMPARE(checked.at(0).at(0).toString(), feedUrl);
        QVERIFY(manager->getUpdateAvailable(feedUrl));
        // checkingFinished comes before the download ends, so this polls until the downloader
        // stops.
        QTRY_VERIFY(!manager->getUpdater(feedUrl)->downloader()->isDownloading());

        const QString saved = m_downloads->filePath("setup_9.exe");
        QCOMPARE(finished.size(), announced ? 1 : 0);
        // A hash mismatch leaves no file and emits no downloadFinished.
        QCOMPARE(QFile::exists(saved), announced);
        const QList<TestHttpServer::Request> downloads = m_server.requestsFor("/files/setup_9.exe");
        // The Authorization header is "Basic " plus base64 of user:password, taken from the
        // facade's settings.
        QCOMPARE(downloads.last().headers.value("authorization"),
                 "Basic " + QByteArray("desk:pa ss").toBase64());
        QCOMPARE(downloads.last().headers.value("user-agent"), manager->getUserAgentString(feedUrl).toUtf8());
        if (!announced) {
            QCOMPARE(messages.messages().last().text,
                     QString("The downloaded update is damaged and was deleted. Please try again later."));
            return;
        }
        QCOMPARE(finished.at(0).at(0).toString(), feedUrl);
        QCOMPARE(finished.at(0).at(1).toString(), saved);
        QFile file(saved);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), TestHttpServer::generatedBody(50000));
    }

    // The facade keys updaters by the exact URL string, so a trailing slash gets a second updater.
    // Settings made through one URL leave the other at its defaults.
    void facadeKeepsOneCheckerPerExactUrl()
    {
        UpdateManager *manager = UpdateManager::getInstance();
        QCOMPARE(manager, UpdateManager::getInstance());
        const QString a = "https://one.example/updates.json";
        const QString b = "https://one.example/updates.json/";

        Updater *first = manager->getUpdater(a);
        QCOMPARE(manager->getUpdater(a), first);
        QVERIFY(manager->getUpdater(b) != first);
        QCOMPARE(first->url(), a);

        manager->setModuleVersion(a, "3.1");
        manager->setPlatformKey(a, "win64");
        manager->setMandatoryUpdate(a, true);
        QCOMPARE(manager->getModuleVersion(a), QString("3.1"));
        QCOMPARE(manager->getPlatformKey(a), QString("win64"));
        QVERIFY(manager->getMandatoryUpdate(a));
        QCOMPARE(manager->getModuleVersion(b), QString("1.0.6.0"));
        QCOMPARE(manager->getPlatformKey(b), QString("windows"));
        QVERIFY(!manager->getMandatoryUpdate(b));
    }
};

QTEST_MAIN(TestUpdater)
#include "tst_updater.moc"
