/*
 * Checks Ed25519 verification of downloaded installers in two ways. Fresh OpenSSL key pairs sign
 * bytes, and the verdict from verifyEd25519 or verifyFileEd25519 is compared with exact reason
 * texts. A Downloader also fetches a 300000-byte body from a local TestHttpServer and must
 * announce it or delete it. The public key reaches the Downloader through the
 * HOSTARA_UPDATE_PUBLIC_KEY environment variable, and cleanup removes it after each run. Outcomes
 * are read from the downloadFinished spy, the OperatorMessage recorder, LogFile, the download
 * label and the files left in the folder.
 */
#include "downloader.h"
#include "installersignature.h"
#include "logfile.h"
#include "operatormessage.h"
#include "testhttpserver.h"

#include <QLabel>
#include <QPushButton>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

#include <memory>
#include <openssl/evp.h>

namespace {

// Expected word for word on both the download label and the critical box whenever the signature
// check rejects a download.
const QString rejectedText = QStringLiteral("下载的更新未通过签名验证，已被删除。");

// A publisher's key pair, made for the test.
class KeyPair
{
public:
    // Generates an Ed25519 key through an EVP_PKEY_CTX, which its unique_ptr frees. If any step
    // fails, m_key stays null, publicKey then returns an empty string, and initTestCase stops the
    // run.
    KeyPair() : m_key(nullptr, &EVP_PKEY_free)
    {
        EVP_PKEY *key = nullptr;
        std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
            EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), &EVP_PKEY_CTX_free);
        if (context && EVP_PKEY_keygen_init(context.get()) == 1)
            EVP_PKEY_keygen(context.get(), &key);
        m_key.reset(key);
    }

    // Returns the raw 32-byte public key as base64, 44 characters. size goes in as the buffer
    // capacity and comes back as the length written, which left() keeps. A null key or an OpenSSL
    // failure gives an empty string.
    QString publicKey() const
    {
        QByteArray raw(32, '\0');
        size_t size = size_t(raw.size());
        if (!m_key ||
            EVP_PKEY_get_raw_public_key(m_key.get(), reinterpret_cast<uchar *>(raw.data()), &size) != 1)
            return QString();
        return QString::fromLatin1(raw.left(int(size)).toBase64());
    }

    // Ed25519 signs in one shot: EVP_DigestSignInit takes no digest, and EVP_DigestSign covers the
    // whole message at once. The 64-byte buffer holds one Ed25519 signature, and any failure
    // returns an empty array.
    QByteArray signatureBytes(const QByteArray &message) const
    {
        QByteArray signature(64, '\0');
        size_t size = size_t(signature.size());
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
        if (!m_key || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, m_key.get()) != 1 ||
            EVP_DigestSign(context.get(), reinterpret_cast<uchar *>(signature.data()), &size,
                           reinterpret_cast<const uchar *>(message.constData()), size_t(message.size())) != 1)
            return QByteArray();
        return signature;
    }

    QString sign(const QByteArray &message) const
    {
        return QString::fromLatin1(signatureBytes(message).toBase64());
    }

private:
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> m_key;
};

// Encodes bytes that a row has already altered, for example truncated, extended or flipped
// signatures and keys.
QString base64Of(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

// A downloader that saves "setup.exe" into the folder and hands it to no installer.
void saveSetupInto(Downloader &downloader, const QTemporaryDir &downloads)
{
    downloader.setDownloadDir(downloads.path());
    downloader.setUseCustomInstallProcedures(true);
    // The fixed name lets every test look for setup.exe and setup.exe.part in the folder.
    downloader.setFileName("setup.exe");
}

} // namespace

class TestInstallerSignature : public QObject
{
    Q_OBJECT

    KeyPair m_publisher;
    // A second key. Its signatures must fail against the publisher's key as a mismatch, not as a
    // format error.
    KeyPair m_stranger;
    QTemporaryDir m_home;
    TestHttpServer m_server;
    // The route serves generatedSize bytes, and the success rows compare the saved file with this
    // array, so both rely on the same generator.
    const QByteArray m_installer = TestHttpServer::generatedBody(300000);

private slots:
    // Stops the whole run early if key generation failed. HOME is set before any Downloader is
    // built.
    void initTestCase()
    {
        QVERIFY(!m_publisher.publicKey().isEmpty());
        QVERIFY(!m_stranger.publicKey().isEmpty());
        QVERIFY(m_home.isValid());
        qputenv("HOME", m_home.path().toUtf8());
        QVERIFY(m_server.listen());
        TestHttpServer::Response installer;
        installer.generatedSize = m_installer.size();
        m_server.route("/files/setup.exe", installer);
    }

    // Runs after every row, so a key set by one row never reaches the no-key rows.
    void cleanup() { qunsetenv("HOSTARA_UPDATE_PUBLIC_KEY"); }

    void verifiesOnlyTheKeysSignatureOfTheseBytes_data()
    {
        QTest::addColumn<QString>("publicKey");
        QTest::addColumn<QString>("signature");
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QString>("reason");

        // The message bytes are arbitrary. Rows that leave the reason empty must verify, and every
        // other row must fail with its exact reason.
        const QByteArray message("hostara_setup_1.0.7.0.exe bytes");
        const QString key = m_publisher.publicKey();
        const QByteArray signature = m_publisher.signatureBytes(message);
        QByteArray flipped = signature;
        // Flipping the lowest bit of byte 10 keeps 64 bytes of valid base64. The row must
        // therefore fail as a mismatch, not as a format error.
        flipped[10] = char(flipped[10] ^ 0x01);
        const QString mismatch = "the signature does not match the file";
        const QString badSignature = "the ed25519 signature is not base64 of 64 bytes";
        const QString badKey = "the built-in public key is not base64 of 32 bytes";

        QTest::newRow("publisher's signature") << key << base64Of(signature) << message << QString();
        // White space around the key and the signature is expected to be ignored.
        QTest::newRow("surrounding white space") << " " + key + "\n"
                                                 << base64Of(signature) + "\n"
                                                 << message << QString();
        // An empty message with its own signature still verifies.
        QTest::newRow("empty message") << key << m_publisher.sign(QByteArray()) << QByteArray() << QString();
        QTest::newRow("another message's signature")
            << key << m_publisher.sign("another installer") << message << mismatch;
        QTest::newRow("one bit changed") << key << base64Of(flipped) << message << mismatch;
        QTest::newRow("another key's signature") << key << m_stranger.sign(message) << message << mismatch;
        QTest::newRow("message one byte longer") << key << base64Of(signature) << message + "!" << mismatch;
        QTest::newRow("no signature")
            << key << QString() << message << "the update feed gives no ed25519 signature";
        QTest::newRow("signature not base64")
            << key << "@@@@" + base64Of(signature).mid(4) << message << badSignature;
        // 63 and 65 bytes test the length check on both sides of 64.
        QTest::newRow("signature of 63 bytes")
            << key << base64Of(signature.left(63)) << message << badSignature;
        QTest::newRow("signature of 65 bytes") << key << base64Of(signature + 'x') << message << badSignature;
        QTest::newRow("signature in hex")
            << key << QString::fromLatin1(signature.toHex()) << message << badSignature;
        // The key rows mirror the signature rows: 31 and 33 bytes, and a first character outside
        // base64.
        QTest::newRow("key of 31 bytes") << base64Of(QByteArray::fromBase64(key.toLatin1()).left(31))
                                         << base64Of(signature) << message << badKey;
        QTest::newRow("key of 33 bytes") << base64Of(QByteArray::fromBase64(key.toLatin1()) + 'x')
                                         << base64Of(signature) << message << badKey;
        QTest::newRow("key not base64") << "%" + key.mid(1) << base64Of(signature) << message << badKey;
    }

    void verifiesOnlyTheKeysSignatureOfTheseBytes()
    {
        QFETCH(QString, publicKey);
        QFETCH(QString, signature);
        QFETCH(QByteArray, message);
        QFETCH(QString, reason);

        // The message goes in as a pointer and a length, so an empty QByteArray gives a length of
        // zero.
        const SignatureVerdict verdict = verifyEd25519(
            publicKey, signature, reinterpret_cast<const uchar *>(message.constData()), message.size());
        QCOMPARE(verdict.reason, reason);
        // A verdict is valid exactly when it has no reason.
        QCOMPARE(verdict.valid, reason.isEmpty());
    }

    void verifiesAWholeFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("setup.exe");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(m_installer), qint64(m_installer.size()));
        file.close();

        const SignatureVerdict good =
            verifyFileEd25519(m_publisher.publicKey(), m_publisher.sign(m_installer), path);
        QVERIFY2(good.valid, qPrintable(good.reason));
        // A signature over the first 299999 bytes must fail, so the check has to read the file to
        // its last byte.
        QVERIFY(!verifyFileEd25519(m_publisher.publicKey(), m_publisher.sign(m_installer.left(299999)), path)
                     .valid);

        const SignatureVerdict missing = verifyFileEd25519(
            m_publisher.publicKey(), m_publisher.sign(m_installer), dir.filePath("gone.exe"));
        QVERIFY(!missing.valid);
        // Only the start of the reason is fixed, so the text that follows it may vary.
        QVERIFY2(missing.reason.startsWith("the file cannot be read"), qPrintable(missing.reason));
    }

    // The window's whole way from the finished transfer to the announced (or deleted) installer.
    void aDownloadIsAnnouncedOnlyWithTheSignatureTheKeyAsks_data()
    {
        QTest::addColumn<QString>("publicKey");
        QTest::addColumn<QString>("signature");
        QTest::addColumn<QString>("sha256");
        QTest::addColumn<QString>("reason");

        const QString key = m_publisher.publicKey();
        const QString good = m_publisher.sign(m_installer);
        // The hash is lowercase hex of the served bytes. Rows with an empty hash test the
        // signature alone.
        const QString sha256 = QCryptographicHash::hash(m_installer, QCryptographicHash::Sha256).toHex();

        QTest::newRow("good signature") << key << good << QString() << QString();
        QTest::newRow("good signature and hash") << key << good << sha256 << QString();
        QTest::newRow("another key's signature")
            << key << m_stranger.sign(m_installer) << sha256 << "the signature does not match the file";
        QTest::newRow("another file's signature") << key << m_publisher.sign(m_installer.left(1000)) << sha256
                                                  << "the signature does not match the file";
        QTest::newRow("no signature")
            << key << QString() << sha256 << "the update feed gives no ed25519 signature";
        QTest::newRow("malformed signature")
            << key << "not a signature" << QString() << "the ed25519 signature is not base64 of 64 bytes";
        QTest::newRow("malformed built-in key")
            << key.left(20) << good << QString() << "the built-in public key is not base64 of 32 bytes";
        // With no key set, these rows expect the download to be announced whatever the signature
        // is, even when it is missing or belongs to another file.
        QTest::newRow("no key, no signature") << QString() << QString() << QString() << QString();
        QTest::newRow("no key, another file's signature")
            << QString() << m_publisher.sign("other") << sha256 << QString();
    }

    void aDownloadIsAnnouncedOnlyWithTheSignatureTheKeyAsks()
    {
        QFETCH(QString, publicKey);
        QFETCH(QString, signature);
        QFETCH(QString, sha256);
        QFETCH(QString, reason);

        // The variable is set only for rows that carry a key, and cleanup removes it afterwards.
        if (!publicKey.isEmpty())
            qputenv("HOSTARA_UPDATE_PUBLIC_KEY", publicKey.toLatin1());
        QTemporaryDir downloads;
        Downloader downloader;
        saveSetupInto(downloader, downloads);
        downloader.setExpectedSha256(sha256);
        downloader.setExpectedSignature(signature);
        QSignalSpy finished(&downloader, &Downloader::downloadFinished);
        OperatorMessage::Recorder boxes;
        // Clearing the log means the [ERROR] checks see only this row's lines.
        LogFile::clear();

        downloader.startDownload(m_server.url("/files/setup.exe"));
        // The transfer and the check run in the background, and QTRY keeps the event loop running
        // for up to 10 s until they end.
        QTRY_VERIFY_WITH_TIMEOUT(!downloader.isDownloading(), 10000);

        const QString saved = downloads.filePath("setup.exe");
        // No partial file may remain in either outcome.
        QVERIFY(!QFile::exists(saved + ".part"));
        if (reason.isEmpty()) {
            QCOMPARE(finished.size(), 1);
            // The second argument of downloadFinished is the final path of the saved file.
            QCOMPARE(finished.at(0).at(1).toString(), saved);
            QFile file(saved);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), m_installer);
            QVERIFY(boxes.messages().isEmpty());
            QVERIFY(!LogFile::text().contains("[ERROR]"));
            return;
        }
        QCOMPARE(finished.size(), 0);
        QVERIFY(!QFile::exists(saved));
        QCOMPARE(downloader.findChild<QLabel *>("downloadLabel")->text(), rejectedText);
        QCOMPARE(boxes.messages().size(), 1);
        QCOMPARE(boxes.messages()[0].kind, OperatorMessage::Kind::Critical);
        QCOMPARE(boxes.messages()[0].text, rejectedText);
        // The log line uses native separators and carries the verdict's reason in parentheses.
        const QString line =
            QString("[ERROR] The downloaded update %1 failed its signature check (%2) and was deleted.")
                .arg(QDir::toNativeSeparators(saved), reason);
        QVERIFY2(LogFile::messages().contains(line), qPrintable(LogFile::text()));
    }

    // Both checks hold: a signed installer that does not match the feed's hash is still damaged.
    void aSignedInstallerMustStillMatchItsHash()
    {
        qputenv("HOSTARA_UPDATE_PUBLIC_KEY", m_publisher.publicKey().toLatin1());
        QTemporaryDir downloads;
        Downloader downloader;
        saveSetupInto(downloader, downloads);
        // 64 'f' characters form a well-formed SHA-256 that does not match these bytes. The good
        // signature must not save the file, and the label shows the damaged text, not the
        // signature text.
        downloader.setExpectedSha256(QString(64, QLatin1Char('f')));
        downloader.setExpectedSignature(m_publisher.sign(m_installer));
        QSignalSpy finished(&downloader, &Downloader::downloadFinished);
        OperatorMessage::Recorder boxes;

        downloader.startDownload(m_server.url("/files/setup.exe"));
        QTRY_VERIFY_WITH_TIMEOUT(!downloader.isDownloading(), 10000);

        QCOMPARE(finished.size(), 0);
        QVERIFY(!QFile::exists(downloads.filePath("setup.exe")));
        QCOMPARE(downloader.findChild<QLabel *>("downloadLabel")->text(),
                 QString("The downloaded update is damaged and was deleted."));
    }

    // Stopping while the finished file is being checked drops it, even when the check would pass.
    void stoppingDuringTheCheckDropsTheInstaller()
    {
        qputenv("HOSTARA_UPDATE_PUBLIC_KEY", m_publisher.publicKey().toLatin1());
        QTemporaryDir downloads;
        Downloader downloader;
        saveSetupInto(downloader, downloads);
        downloader.setExpectedSignature(m_publisher.sign(m_installer));
        QSignalSpy finished(&downloader, &Downloader::downloadFinished);
        OperatorMessage::Recorder boxes;
        // Answers Yes ahead of time to the one question expected, the cancel confirmation.
        boxes.answerNext(QMessageBox::Yes);

        // The check waits for a worker until the operator has answered.
        QThreadPool *pool = QThreadPool::globalInstance();
        const int threads = pool->maxThreadCount();
        // One worker blocked on the semaphore fills the global pool. Anything queued to it cannot
        // start, so the label shows the verifying text while the stop button is clicked.
        pool->setMaxThreadCount(1);
        QSemaphore release;
        pool->start([&release] { release.acquire(); });

        downloader.startDownload(m_server.url("/files/setup.exe"));
        QTRY_COMPARE_WITH_TIMEOUT(downloader.findChild<QLabel *>("downloadLabel")->text(),
                                  QString("Verifying the update's signature..."), 10000);
        QVERIFY(downloader.isDownloading());
        downloader.findChild<QPushButton *>("stopButton")->click();
        // Releasing only after the click lets the queued check run after the cancel. The check
        // would pass, yet the folder must still end up empty.
        release.release();
        // Waits for the blocker and the queued check, and only then restores the thread count.
        QVERIFY(pool->waitForDone(10000));
        pool->setMaxThreadCount(threads);
        // Delivers any result the check posted back to this thread before the state is inspected.
        QCoreApplication::processEvents();

        QCOMPARE(boxes.messages().size(), 1);
        QCOMPARE(boxes.messages()[0].text, QString("Are you sure you want to cancel the download?"));
        QVERIFY(!downloader.isVisible());
        QVERIFY(!downloader.isDownloading());
        QCOMPARE(finished.size(), 0);
        QVERIFY(QDir(downloads.path()).isEmpty());
    }
};

QTEST_MAIN(TestInstallerSignature)
#include "tst_installersignature.moc"
