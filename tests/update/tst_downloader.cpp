/*
 * Drives the Downloader window end to end against a local TestHttpServer: each test routes a
 * canned Response, starts a download through the download helper, waits on the downloadFinished
 * spy and then inspects the saved files and the form's widgets by object name. initTestCase points
 * HOME at a temporary folder and starts the server once, while init builds a fresh download
 * folder, Downloader and spy for every test function and cleanup tears them down spy first.
 * OperatorMessage::Recorder, ApplicationQuit::Recorder and UrlRecorder let tests script answers to
 * message boxes and count messages, quits and opened URLs.
 */
#include "applicationquit.h"
#include "authenticatedialog.h"
#include "downloader.h"
#include "operatormessage.h"
#include "testhttpserver.h"
#include "urlrecorder.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <QtTest>

using Response = TestHttpServer::Response;
// Lets QFETCH carry QMessageBox::StandardButton columns in the data tables.
Q_DECLARE_METATYPE(QMessageBox::StandardButton)

class TestDownloader : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    // Listens from initTestCase on; every test adds its routes to this one server and builds its
    // URLs from it.
    TestHttpServer m_server;
    // These three are rebuilt by init and destroyed by cleanup for every test function, so each
    // test gets a fresh folder, window and spy.
    std::unique_ptr<QTemporaryDir> m_downloads;
    std::unique_ptr<Downloader> m_downloader;
    // Records each downloadFinished emission; tests read the URL id from argument 0 and the saved
    // file path from argument 1.
    std::unique_ptr<QSignalSpy> m_finished;

    // Form widgets are found by the object names that formCarriesItsObjectNamesAndStartTexts
    // checks.
    QString label(const char *name) const { return m_downloader->findChild<QLabel *>(name)->text(); }
    QProgressBar *progressBar() const { return m_downloader->findChild<QProgressBar *>("progressBar"); }
    QPushButton *button(const char *name) const { return m_downloader->findChild<QPushButton *>(name); }
    // Path of a name inside this test's download folder, used both for final files and for their
    // .part files.
    QString inDownloads(const QString &name) const { return m_downloads->filePath(name); }

    // No time remaining, an empty bar, the reason in red, and no way on but closing; closing
    // hides the window.
    void showsAFailureToClose()
    {
        QVERIFY(m_downloader->isVisible());
        // One below the minimum is the value QProgressBar::reset leaves, which shows an empty bar.
        QCOMPARE(progressBar()->value(), progressBar()->minimum() - 1);
        QLabel *reason = m_downloader->findChild<QLabel *>("downloadLabel");
        // Polishing applies the style before the colour is read, so the label reports the colour
        // it is drawn in.
        reason->ensurePolished();
        const QColor colour = reason->palette().color(reason->foregroundRole());
        // Red is checked loosely, as more than twice the green and the blue, so any clear shade of
        // red passes; the colour name is printed on failure.
        QVERIFY2(colour.red() > 2 * colour.green() && colour.red() > 2 * colour.blue(),
                 qPrintable(colour.name()));
        QVERIFY(m_downloader->findChild<QLabel *>("timeLabel")->isHidden());
        QVERIFY(button("openButton")->isHidden());
        QCOMPARE(button("stopButton")->text(), QString("Close"));
        // Close after a failure must ask nothing, unlike Stop during a running download.
        OperatorMessage::Recorder noQuestion;
        button("stopButton")->click();
        QVERIFY(noQuestion.messages().isEmpty());
        QVERIFY(!m_downloader->isVisible());
    }

    // The name set here is used unless the server's Content-Disposition gives another; the path is
    // resolved against the test server's address.
    void download(const QByteArray &path, const QString &fileName)
    {
        m_downloader->setFileName(fileName);
        m_downloader->startDownload(m_server.url(QString::fromLatin1(path)));
    }

private slots:
    void initTestCase()
    {
        // Nothing here may touch the real user's downloads folder.
        QVERIFY(m_home.isValid());
        // The Downloader takes its default folder from HOME, as defaultsToTheDownloadsFolderInHome
        // checks, so this must happen before any Downloader is built.
        qputenv("HOME", m_home.path().toUtf8());
        QVERIFY(m_server.listen());
    }

    void init()
    {
        m_downloads.reset(new QTemporaryDir);
        m_downloader.reset(new Downloader);
        m_downloader->setDownloadDir(m_downloads->path());
        // The URL id is an opaque key that comes back as the first argument of downloadFinished.
        m_downloader->setUrlId("https://feed.example/updates.json");
        // With custom install procedures on, a finished download asks nothing and hides the
        // window; only the tests that switch this off see the question about opening the
        // installer.
        m_downloader->setUseCustomInstallProcedures(true);
        m_finished.reset(new QSignalSpy(m_downloader.get(), &Downloader::downloadFinished));
    }

    void cleanup()
    {
        // Spy first, then window, then folder, so the Downloader is gone before the folder it
        // writes into is deleted.
        m_finished.reset();
        m_downloader.reset();
        m_downloads.reset();
    }

    void defaultsToTheDownloadsFolderInHome()
    {
        // A Downloader built without init's settings shows the defaults: Downloads under HOME and
        // a fixed fallback file name, which setting an empty name does not clear.
        Downloader fresh;
        QCOMPARE(fresh.downloadDir(), m_home.path() + "/Downloads");
        QCOMPARE(fresh.fileName(), QString("hostara_update.exe"));
        fresh.setFileName(QString());
        QCOMPARE(fresh.fileName(), QString("hostara_update.exe"));
    }

    void formCarriesItsObjectNamesAndStartTexts()
    {
        QCOMPARE(m_downloader->objectName(), QString("Downloader"));
        QCOMPARE(m_downloader->windowTitle(), QString("Updater"));
        for (const char *name :
             {"verticalLayout", "horizontalLayout", "verticalLayout_2", "horizontalLayout_2"})
            QVERIFY2(m_downloader->findChild<QLayout *>(name), name);
        for (const char *name : {"widget", "updater_icon", "progressFrame", "buttonFrame"})
            QVERIFY2(m_downloader->findChild<QWidget *>(name), name);
        QVERIFY(m_downloader->findChild<QLabel *>("downloadLabel")->font().bold());
        // Before any download the time label reads zero minutes and the open button is hidden and
        // disabled.
        QCOMPARE(label("timeLabel"), QString("Time remaining: 0 minutes"));
        QVERIFY(!button("openButton")->isEnabled());
        QVERIFY(button("openButton")->isHidden());
        // Masking off the window type leaves only the hint flags: a title bar with none of the
        // default window buttons.
        QCOMPARE(m_downloader->windowFlags() & ~Qt::WindowType_Mask,
                 Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    }

    void showsSizesOfTheTransfer_data()
    {
        QTest::addColumn<qlonglong>("received");
        QTest::addColumn<qlonglong>("total");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("percent");

        // Sizes are divided by 1024 and cut to whole units: 3,500,000 / 1,048,576 is 3.34, so 3
        // MB, and 2000 / 1024 is 1.95, so 1 KB, while 900 stays in bytes; the percent is cut too,
        // 1,200,000 * 100 / 3,500,000 = 34.28 giving 34.
        QTest::newRow("megabytes") << 1200000LL << 3500000LL << "Downloading updates (1 MB of 3 MB)" << 34;
        QTest::newRow("bytes of kilobytes")
            << 900LL << 2000LL << "Downloading updates (900 bytes of 1 KB)" << 45;
    }

    void showsSizesOfTheTransfer()
    {
        QFETCH(qlonglong, received);
        QFETCH(qlonglong, total);
        QFETCH(QString, text);
        QFETCH(int, percent);

        // calculateSizes and updateProgress are called by name through the meta-object, so they
        // must stay invokable with exactly these qlonglong parameters or invokeMethod returns
        // false and the test fails.
        QVERIFY(QMetaObject::invokeMethod(m_downloader.get(), "calculateSizes", Q_ARG(qlonglong, received),
                                          Q_ARG(qlonglong, total)));
        QCOMPARE(label("downloadLabel"), text);

        // The progress path computes the same sizes plus the bar, for a running transfer.
        download("/sizes.bin", "sizes.bin");
        // Right after the start no byte count has arrived, so the time label reads unknown.
        QCOMPARE(label("timeLabel"), QString("Time remaining: unknown"));
        QVERIFY(QMetaObject::invokeMethod(m_downloader.get(), "updateProgress", Q_ARG(qlonglong, received),
                                          Q_ARG(qlonglong, total)));
        QCOMPARE(label("downloadLabel"), text);
        // A known total puts the bar in 0 to 100 percent mode rather than the busy mode a zero
        // maximum gives.
        QCOMPARE(progressBar()->maximum(), 100);
        QCOMPARE(progressBar()->value(), percent);
    }

    void savesUnderTheFinalNameAndAnnouncesIt_data()
    {
        QTest::addColumn<QByteArray>("disposition");
        QTest::addColumn<bool>("chunked");
        QTest::addColumn<QString>("urlName");
        QTest::addColumn<QString>("savedName");

        // urlName is what download passes to setFileName; savedName is the only file that may be
        // in the folder afterwards.
        QTest::newRow("name from the URL") << QByteArray() << false << "setup_1.exe"
                                           << "setup_1.exe";
        // An empty name falls back to the default file name.
        QTest::newRow("empty URL name") << QByteArray() << false << ""
                                        << "hostara_update.exe";
        QTest::newRow("attachment name wins")
            << QByteArray("attachment; filename=setup_2.exe") << false << "setup_1.exe"
            << "setup_2.exe";
        QTest::newRow("percent-encoded name")
            << QByteArray("attachment; filename=setup%203.exe") << false << "setup_1.exe"
            << "setup 3.exe";
        QTest::newRow("quoted name") << QByteArray("attachment; filename=\"q.exe\"") << false << "setup_1.exe"
                                     << "q.exe";
        QTest::newRow("extended name")
            << QByteArray("attachment; filename=\"q.exe\"; filename*=UTF-8''%E5%AE%89%E8%A3%85.exe") << false
            << "setup_1.exe" << QString::fromUtf8("安装.exe");
        QTest::newRow("quoted name with a path stays in the folder")
            << QByteArray("attachment; filename=\"../../evil.exe\"") << false << "setup_1.exe"
            << "evil.exe";
        QTest::newRow("name with a path stays in the folder")
            << QByteArray("attachment; filename=../../evil.exe") << false << "setup_1.exe"
            << "evil.exe";
        QTest::newRow("name with a Windows path stays in the folder")
            << QByteArray("attachment; filename=..\\..\\evil.exe") << false << "setup_1.exe"
            << "evil.exe";
        // A leading colon and each character Windows forbids in a name become an underscore; %01
        // decodes to a control character, which is replaced as well.
        QTest::newRow("name beginning with a colon stays a file in the folder")
            << QByteArray("attachment; filename=\":evil.exe\"") << false << "setup_1.exe"
            << "_evil.exe";
        QTest::newRow("characters Windows forbids in a name")
            << QByteArray("attachment; filename=\"a<b>c|d?e*f%01.exe\"") << false << "setup_1.exe"
            << "a_b_c_d_e_f_.exe";
        // A name of .. is refused as a whole and the default name used, just as for a header with
        // no filename.
        QTest::newRow("parent folder as name")
            << QByteArray("attachment; filename=..") << false << "setup_1.exe"
            << "hostara_update.exe";
        QTest::newRow("no filename member") << QByteArray("inline") << false << "setup_1.exe"
                                            << "hostara_update.exe";
        // A chunked response has no Content-Length, yet the whole body must still be saved.
        QTest::newRow("chunked without length") << QByteArray() << true << "setup_4.exe"
                                                << "setup_4.exe";
    }

    void savesUnderTheFinalNameAndAnnouncesIt()
    {
        QFETCH(QByteArray, disposition);
        QFETCH(bool, chunked);
        QFETCH(QString, urlName);
        QFETCH(QString, savedName);

        // 300 * 1024 + 17 = 307,217 bytes of generated content, compared byte for byte with
        // generatedBody once saved.
        const qint64 size = 300 * 1024 + 17;
        Response response;
        response.generatedSize = size;
        response.chunked = chunked;
        if (!disposition.isEmpty())
            response.headers << qMakePair(QByteArray("Content-Disposition"), disposition);
        m_server.route("/installer", response);

        download("/installer", urlName);
        // QTRY_COMPARE spins the event loop until the signal has arrived or its timeout passes.
        QTRY_COMPARE(m_finished->count(), 1);

        const QString path = inDownloads(savedName);
        QCOMPARE(m_finished->at(0).at(0).toString(), QString("https://feed.example/updates.json"));
        QCOMPARE(m_finished->at(0).at(1).toString(), path);
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), TestHttpServer::generatedBody(size));
        // Only the final file may remain: no .part file and no file under the URL's own name when
        // the header renamed it.
        QCOMPARE(QDir(m_downloads->path()).entryList(QDir::Files), QStringList{savedName});
        // With custom install procedures on, a finished download hides the window.
        QVERIFY(!m_downloader->isVisible());
    }

    void showsABusyBarWhenTheLengthIsUnknown()
    {
        Response response;
        response.generatedSize = 2 * 1024 * 1024;
        response.chunked = true;
        // The server stops sending after 200 KB without ending the response, so the download is
        // still running while the window is inspected.
        response.stallAfter = 200 * 1024;
        m_server.route("/chunked", response);

        download("/chunked", "busy.exe");
        // Data goes into name.part while the transfer runs; waiting for 200 KB there proves the
        // first data arrived before the busy state is checked.
        QTRY_COMPARE(QFileInfo(inDownloads("busy.exe.part")).size(), qint64(200 * 1024));
        // A minimum and maximum of 0 is QProgressBar's busy indicator, used when the total length
        // is unknown.
        QCOMPARE(progressBar()->minimum(), 0);
        QCOMPARE(progressBar()->maximum(), 0);
        // These texts differ in case from the known-length ones such as "Time remaining: unknown",
        // so each must be compared exactly as written.
        QCOMPARE(label("downloadLabel"), QString("Downloading Updates..."));
        QCOMPARE(label("timeLabel"), QString("Time Remaining: Unknown"));
    }

    void dropsThePartialFileWhenTheConnectionBreaks()
    {
        Response response;
        response.generatedSize = 1024 * 1024;
        // The server closes the connection after 100 KB of the 1 MB body.
        response.dropAfter = 100 * 1024;
        m_server.route("/dropped", response);

        download("/dropped", "broken.exe");
        // Checked straight after the start, before the event loop has run, so the failure can only
        // come later.
        QVERIFY(m_downloader->isDownloading());
        QTRY_VERIFY(!m_downloader->isDownloading());
        QVERIFY(!QFile::exists(inDownloads("broken.exe")));
        QVERIFY(!QFile::exists(inDownloads("broken.exe.part")));
        // A broken transfer leaves neither the partial nor a final file and never emits
        // downloadFinished.
        QCOMPARE(m_finished->count(), 0);
        QVERIFY2(label("downloadLabel").startsWith("The download failed: "),
                 qPrintable(label("downloadLabel")));
        showsAFailureToClose();
    }

    void startRemovesLeftoversOfAnEarlierAttempt()
    {
        // A stale .part from an earlier attempt must be replaced rather than added to; the saved
        // file holding only the new body proves it.
        QFile stale(inDownloads("again.exe.part"));
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write("left over from a cancelled download");
        stale.close();
        Response response;
        response.body = "fresh installer";
        m_server.route("/again", response);

        download("/again", "again.exe");
        QTRY_COMPARE(m_finished->count(), 1);
        QFile saved(inDownloads("again.exe"));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), QByteArray("fresh installer"));
    }

    void followsRedirectsToTheInstaller()
    {
        m_server.route("/moved", TestHttpServer::redirect("/target"));
        Response response;
        response.body = "installer behind a redirect";
        m_server.route("/target", response);

        download("/moved", "moved.exe");
        QTRY_COMPARE(m_finished->count(), 1);
        QFile saved(inDownloads("moved.exe"));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), QByteArray("installer behind a redirect"));
        // The target is fetched exactly once, so the redirect is followed a single time.
        QCOMPARE(m_server.requestsFor("/target").size(), 1);
    }

    void asksForCredentialsWhenTheServerDemandsThem_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::addColumn<int>("announced");

        QTest::newRow("operator gives the password") << true << 1;
        QTest::newRow("operator cancels") << false << 0;
    }

    void asksForCredentialsWhenTheServerDemandsThem()
    {
        QFETCH(bool, accept);
        QFETCH(int, announced);

        Response response;
        response.body = "protected installer";
        response.basicCredentials = "frontdesk:s3cret";
        m_server.route("/protected", response);

        QStringList shownTitles;
        QTimer answerer;
        // The timer polls every 20 ms for the modal credentials dialog, since it runs modally
        // while the test waits; each time it records the dialog's title and label, fills both
        // fields and presses Ok or Cancel as the row asks.
        connect(&answerer, &QTimer::timeout, this, [&] {
            auto *dialog = qobject_cast<AuthenticateDialog *>(QApplication::activeModalWidget());
            // Ticks with no modal dialog up do nothing.
            if (!dialog)
                return;
            shownTitles << dialog->windowTitle() << dialog->findChild<QLabel *>("label")->text();
            dialog->findChild<QLineEdit *>("userLE")->setText("frontdesk");
            dialog->findChild<QLineEdit *>("passwordLE")->setText("s3cret");
            QDialogButtonBox *buttons = dialog->findChild<QDialogButtonBox *>("buttonBox");
            buttons->button(accept ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
        });
        answerer.start(20);

        download("/protected", "protected.exe");
        QTRY_VERIFY(!m_downloader->isDownloading());
        answerer.stop();

        // Exactly one title and label means the dialog was shown once: neither a cancel nor
        // accepted credentials lead to a second request for them.
        QCOMPARE(
            shownTitles,
            (QStringList{"Dialog", "Please provide the user name and password for the download location."}));
        QCOMPARE(m_finished->count(), announced);
        QCOMPARE(QFile::exists(inDownloads("protected.exe")), accept);
        // The last request carries the entered user name and password as a Basic authorization
        // header, base64 of user:password.
        if (accept)
            QCOMPARE(m_server.requestsFor("/protected").last().headers.value("authorization"),
                     "Basic " + QByteArray("frontdesk:s3cret").toBase64());
    }

    void verifiesTheInstallerAgainstItsSha256_data()
    {
        QTest::addColumn<qint64>("size"); // of a generated body; -1 for the short one
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("accepted");

        const QByteArray body = "an installer with a known hash";
        const QString right = QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex();
        // Just over 6 MB, so the body arrives in many reads and the hash must be built up across
        // all of them.
        const qint64 large = 6 * 1024 * 1024 + 7;
        const QString rightForLarge =
            QCryptographicHash::hash(TestHttpServer::generatedBody(large), QCryptographicHash::Sha256)
                .toHex();
        QTest::newRow("matching hash") << qint64(-1) << right << true;
        // Letter case in the expected hex digest is ignored.
        QTest::newRow("matching hash in capitals") << qint64(-1) << right.toUpper() << true;
        // A well-formed digest of the right length that does not match the body.
        QTest::newRow("different hash") << qint64(-1) << QString(64, QLatin1Char('0')) << false;
        // A value that is not hex is refused like a wrong digest rather than skipped.
        QTest::newRow("malformed hash") << qint64(-1) << "not-a-hash" << false;
        QTest::newRow("large installer arriving in many pieces") << large << rightForLarge << true;
        // The large body checked against the short body's digest must be refused.
        QTest::newRow("large installer with another hash") << large << right << false;
    }

    void verifiesTheInstallerAgainstItsSha256()
    {
        QFETCH(qint64, size);
        QFETCH(QString, expected);
        QFETCH(bool, accepted);

        Response response;
        response.body = "an installer with a known hash";
        // A size of -1 leaves the body above in use; any other size makes the server send a
        // generated body of that length instead.
        response.generatedSize = size;
        m_server.route("/hashed", response);
        OperatorMessage::Recorder messages;
        m_downloader->setExpectedSha256(expected);

        download("/hashed", "hashed.exe");
        QTRY_VERIFY(!m_downloader->isDownloading());

        QCOMPARE(QFile::exists(inDownloads("hashed.exe")), accepted);
        // Neither outcome leaves a .part file behind.
        QVERIFY(!QFile::exists(inDownloads("hashed.exe.part")));
        if (accepted) {
            QVERIFY(messages.messages().isEmpty());
            QCOMPARE(m_finished->count(), 1);
            return;
        }
        QCOMPARE(m_finished->count(), 0);
        // A refused file is deleted, the label says so, and exactly one critical message titled
        // Updater repeats it with a request to try again.
        QCOMPARE(label("downloadLabel"), QString("The downloaded update is damaged and was deleted."));
        QCOMPARE(messages.messages().size(), 1);
        QCOMPARE(messages.messages()[0].kind, OperatorMessage::Kind::Critical);
        QCOMPARE(messages.messages()[0].title, QString("Updater"));
        QCOMPARE(messages.messages()[0].text,
                 QString("The downloaded update is damaged and was deleted. Please try again later."));
        showsAFailureToClose();
    }

    void anUnwritableFileIsNeverAnnounced()
    {
        // A folder in the way of the partial file makes every write fail.
        QVERIFY(QDir(m_downloads->path()).mkdir("blocked.exe.part"));
        Response response;
        response.body = "installer that cannot be stored";
        m_server.route("/blocked", response);
        OperatorMessage::Recorder messages;

        download("/blocked", "blocked.exe");
        QTRY_VERIFY(!m_downloader->isDownloading());
        // Exactly one critical message, even though every write fails.
        QCOMPARE(messages.messages().size(), 1);

        QCOMPARE(m_finished->count(), 0);
        QVERIFY(!QFile::exists(inDownloads("blocked.exe")));
        QCOMPARE(messages.messages()[0].kind, OperatorMessage::Kind::Critical);
        QCOMPARE(messages.messages()[0].text,
                 QString("The update cannot be saved as %1.").arg(inDownloads("blocked.exe.part")));
        // The label gives the short reason while the message names the full .part path.
        QCOMPARE(label("downloadLabel"), QString("The update cannot be saved."));
        showsAFailureToClose();
    }

    // A download on a slow hotel line must not stop check-in: the program's window takes clicks
    // while the window of the download stays above it.
    void theProgramWindowKeepsWorkingDuringADownload()
    {
        Response response;
        response.generatedSize = 64 * 1024;
        // Stalling after 1 KB of 64 KB keeps the download running for the rest of the test.
        response.stallAfter = 1024;
        m_server.route("/slow", response);
        QWidget program;
        auto *writeCard = new QPushButton("write card", &program);
        program.resize(400, 300);
        program.show();
        program.activateWindow();
        QVERIFY(QTest::qWaitForWindowExposed(&program));
        QSignalSpy clicked(writeCard, &QPushButton::clicked);

        download("/slow", "slow.exe");
        QTRY_VERIFY(m_downloader->isVisible());
        // The bar reaching 1 proves progress for the first kilobyte was shown: 1024 * 100 / 65,536
        // is 1.56, cut to 1.
        QTRY_COMPARE(progressBar()->value(), 1);

        // No modal widget is up, so nothing blocks input to the program's window.
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        // The download window's transient parent is the active program window, which keeps it
        // above that window.
        QCOMPARE(m_downloader->windowHandle()->transientParent(), program.windowHandle());
        // A real mouse click on the program's button must reach it while the download continues.
        QTest::mouseClick(program.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          writeCard->geometry().center());
        QCOMPARE(clicked.count(), 1);
        QVERIFY(m_downloader->isDownloading());
    }

    // The bar of a failed download starts again from nothing and the reason's colour goes.
    void aNewAttemptAfterAFailureLooksLikeAFirstOne()
    {
        Response broken;
        broken.body = "half an installer";
        // The connection drops after 4 bytes, so the first attempt fails quickly.
        broken.dropAfter = 4;
        m_server.route("/broken", broken);
        download("/broken", "broken.exe");
        QTRY_VERIFY(!m_downloader->isDownloading());
        QVERIFY(label("downloadLabel").startsWith("The download failed"));
        showsAFailureToClose();

        Response whole;
        whole.body = "a whole installer";
        m_server.route("/whole", whole);
        download("/whole", "whole.exe");
        // Right after the new start, before any data arrives, the label must be back to the
        // window's normal text colour.
        QLabel *reason = m_downloader->findChild<QLabel *>("downloadLabel");
        QCOMPARE(reason->palette().color(reason->foregroundRole()),
                 m_downloader->palette().color(QPalette::WindowText));
        QTRY_COMPARE(m_finished->count(), 1);
    }

    // Only a mandatory update answered Yes quits the application.
    void cancellingAsksAndQuitsOnlyAMandatoryUpdate_data()
    {
        QTest::addColumn<bool>("mandatory");
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::addColumn<QString>("question");
        QTest::addColumn<int>("quits");

        const QString plain = "Are you sure you want to cancel the download?";
        const QString forced = "Are you sure you want to cancel the download? This is a mandatory update, "
                               "exiting now will close the application";
        QTest::newRow("optional, yes") << false << QMessageBox::Yes << plain << 0;
        QTest::newRow("optional, no") << false << QMessageBox::No << plain << 0;
        QTest::newRow("mandatory, yes") << true << QMessageBox::Yes << forced << 1;
        QTest::newRow("mandatory, no") << true << QMessageBox::No << forced << 0;
    }

    void cancellingAsksAndQuitsOnlyAMandatoryUpdate()
    {
        QFETCH(bool, mandatory);
        QFETCH(QMessageBox::StandardButton, answer);
        QFETCH(QString, question);
        QFETCH(int, quits);

        Response response;
        response.generatedSize = 1024 * 1024;
        m_server.route("/long", response);
        OperatorMessage::Recorder messages;
        // The recorder answers the next message box with this row's button.
        messages.answerNext(answer);
        ApplicationQuit::Recorder quit;
        m_downloader->setMandatoryUpdate(mandatory);

        download("/long", "long.exe");
        // Stop is clicked while the 1 MB body is still arriving, so it asks before cancelling.
        button("stopButton")->click();

        QCOMPARE(messages.messages().size(), 1);
        QCOMPARE(messages.messages()[0].title, QString("Updater"));
        QCOMPARE(messages.messages()[0].text, question);
        QCOMPARE(messages.messages()[0].buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(quit.count(), quits);
        // Yes cancels and hides the window; No keeps it open and the download runs to its end,
        // which emits downloadFinished once.
        QCOMPARE(m_downloader->isVisible(), answer != QMessageBox::Yes);
        QTRY_VERIFY(!m_downloader->isDownloading());
        QCOMPARE(m_finished->count(), answer == QMessageBox::Yes ? 0 : 1);
    }

    void stopAfterTheEndClosesAndQuitsAMandatoryUpdate_data()
    {
        QTest::addColumn<bool>("mandatory");
        QTest::newRow("optional") << false;
        QTest::newRow("mandatory") << true;
    }

    void stopAfterTheEndClosesAndQuitsAMandatoryUpdate()
    {
        QFETCH(bool, mandatory);
        m_server.route("/short", TestHttpServer::text("done"));
        OperatorMessage::Recorder messages;
        ApplicationQuit::Recorder quit;
        m_downloader->setMandatoryUpdate(mandatory);

        download("/short", "short.exe");
        QTRY_COMPARE(m_finished->count(), 1);
        // Shown again because a finished download hides the window when custom install procedures
        // are on.
        m_downloader->show();
        button("stopButton")->click();

        QVERIFY(messages.messages().isEmpty());
        QCOMPARE(quit.count(), mandatory ? 1 : 0);
        QVERIFY(!m_downloader->isVisible());
    }

    void withoutCustomInstallProceduresOffersToOpenTheInstaller_data()
    {
        QTest::addColumn<bool>("mandatory");
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::addColumn<QString>("question");
        QTest::addColumn<int>("opened");
        QTest::addColumn<int>("quits");

        const QString plain =
            "<h3>In order to install the update, you may need to quit the application.</h3>";
        const QString forced =
            "<h3>In order to install the update, you may need to quit the application. This "
            "is a mandatory update, exiting now will close the application.</h3>";
        // Cancel on an optional update leaves the Open button for later; Cancel on a mandatory
        // update quits instead.
        QTest::newRow("ok opens") << false << QMessageBox::Ok << plain << 1 << 0;
        QTest::newRow("cancel keeps the open button") << false << QMessageBox::Cancel << plain << 0 << 0;
        QTest::newRow("mandatory ok opens") << true << QMessageBox::Ok << forced << 1 << 0;
        QTest::newRow("mandatory cancel quits") << true << QMessageBox::Cancel << forced << 0 << 1;
    }

    void withoutCustomInstallProceduresOffersToOpenTheInstaller()
    {
        QFETCH(bool, mandatory);
        QFETCH(QMessageBox::StandardButton, answer);
        QFETCH(QString, question);
        QFETCH(int, opened);
        QFETCH(int, quits);

        m_server.route("/own", TestHttpServer::text("self-installed"));
        OperatorMessage::Recorder messages;
        messages.answerNext(answer);
        ApplicationQuit::Recorder quit;
        // Catches the file URLs the Downloader asks to open, so the test can count them without
        // running the installer.
        UrlRecorder desktop({"file"});
        m_downloader->setUseCustomInstallProcedures(false);
        m_downloader->setMandatoryUpdate(mandatory);

        download("/own", "own.exe");
        QTRY_COMPARE(m_finished->count(), 1);

        QCOMPARE(messages.messages().size(), 1);
        QCOMPARE(messages.messages()[0].kind, OperatorMessage::Kind::Question);
        QCOMPARE(messages.messages()[0].text, question);
        QCOMPARE(messages.messages()[0].informativeText,
                 QString("Click \"OK\" to begin installing the update"));
        QCOMPARE(messages.messages()[0].buttons, QMessageBox::Ok | QMessageBox::Cancel);
        QCOMPARE(desktop.urls().size(), opened);
        if (opened)
            QCOMPARE(desktop.urls()[0], QUrl::fromLocalFile(inDownloads("own.exe")));
        QCOMPARE(quit.count(), quits);
        QCOMPARE(label("downloadLabel"), QString("Download complete!"));
        QCOMPARE(button("stopButton")->text(), QString("Close"));
        // Open stays enabled only after Cancel, so the operator can still apply the update later.
        QCOMPARE(button("openButton")->isEnabled(), answer == QMessageBox::Cancel);
        if (answer == QMessageBox::Cancel) {
            QCOMPARE(label("timeLabel"), QString("Click the \"Open\" button to apply the update"));
            // Clicking Open asks again; answering Ok then opens the saved installer exactly once.
            messages.answerNext(QMessageBox::Ok);
            button("openButton")->click();
            QCOMPARE(desktop.urls(), QList<QUrl>{QUrl::fromLocalFile(inDownloads("own.exe"))});
        }
    }

    void openingAVanishedInstallerSaysSo()
    {
        m_server.route("/gone", TestHttpServer::text("soon deleted"));
        OperatorMessage::Recorder messages;
        messages.answerNext(QMessageBox::Cancel);
        UrlRecorder desktop({"file"});
        m_downloader->setUseCustomInstallProcedures(false);

        download("/gone", "gone.exe");
        QTRY_COMPARE(m_finished->count(), 1);
        // The installer is removed between the end of the download and the click on Open, so the
        // open path must find the file missing.
        QVERIFY(QFile::remove(inDownloads("gone.exe")));
        messages.answerNext(QMessageBox::Ok);
        button("openButton")->click();

        // No URL is opened for a missing file.
        QVERIFY(desktop.urls().isEmpty());
        // Three messages: the question after the download answered Cancel, the question from Open
        // answered Ok, then the critical error.
        QCOMPARE(messages.messages().size(), 3);
        QCOMPARE(messages.messages()[2].kind, OperatorMessage::Kind::Critical);
        QCOMPARE(messages.messages()[2].title, QString("Error"));
        QCOMPARE(messages.messages()[2].text, QString("Cannot find downloaded update!"));
        QCOMPARE(messages.messages()[2].buttons, QMessageBox::StandardButtons(QMessageBox::Close));
    }
};

QTEST_MAIN(TestDownloader)
#include "tst_downloader.moc"
