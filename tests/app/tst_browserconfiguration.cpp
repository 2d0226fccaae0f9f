/*
 * Checks the QCefConfig built by browserConfiguration: its fixed settings, the resource paths
 * beside the program, the cache and user-data folders below the user's documents, and the exact
 * command-line switches in order. initTestCase points HOME and XDG_CONFIG_HOME at a temporary
 * directory first, so the documents location is one the test knows.
 */
#include "browserconfiguration.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using Switch = QPair<QString, QString>;

class TestBrowserConfiguration : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;

private slots:
    void initTestCase()
    {
        // The user's documents folder, from a home of the test's own (no XDG folder list there).
        QVERIFY(m_home.isValid());
        // Set before any QStandardPaths lookup. The fake config home holds no folder list, so the
        // documents location comes from HOME and is HOME/Documents, which the cache test checks
        // first.
        qputenv("HOME", m_home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (m_home.path() + "/.config").toUtf8());
    }

    void fixedValues()
    {
        const QCefConfig config = browserConfiguration();
        // The agent string must match character for character, including the split between the two
        // literals.
        QCOMPARE(config.userAgent(), QString("Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 "
                                             "(KHTML, like Gecko) Chrome/133.0.0.0 Safari/537.36"));
        QCOMPARE(config.logLevel(), 0);
        QCOMPARE(config.bridgeObjectName(), QString("CallBridge"));
        QCOMPARE(config.remoteDebuggingPort(), quint16(9000));
        QCOMPARE(config.backgroundColor(), QColor(Qt::lightGray));
        QVERIFY(!config.windowlessRenderingEnabled());
        const QString programDir = QCoreApplication::applicationDirPath();
        // Expected paths go through toNativeSeparators, so the comparison matches whichever
        // separator the platform uses.
        QCOMPARE(config.localesDirectoryPath(), QDir::toNativeSeparators(programDir + "/resources/locales"));
        QCOMPARE(config.resourceDirectoryPath(), QDir::toNativeSeparators(programDir + "/resources"));
    }

    void cacheAndUserDataLiveBelowTheUsersDocuments()
    {
        const QCefConfig config = browserConfiguration();
        const QString documents = m_home.path() + "/Documents";
        // Checks the premise first, so a documents folder that did not follow the fake home fails
        // here rather than in the path comparisons below.
        QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), documents);
        QCOMPARE(config.cachePath(), QDir::toNativeSeparators(documents + "/pms/cache"));
        QCOMPARE(config.userDataPath(), QDir::toNativeSeparators(documents + "/pms/userdata"));
        // User data must not sit in the program's own folder.
        QVERIFY(!config.userDataPath().startsWith(QCoreApplication::applicationDirPath()));
    }

    void switchesInTheirOrderWithTheirValues()
    {
        // An empty second value marks a bare switch. Names without leading dashes are compared
        // with their value held separately: "renderer-process-limit" with "2", "disable-features"
        // with its list, and "lang" with "zh-CN".
        const QList<Switch> expected = {
            {"--enable-media-stream", ""},
            {"--use-mock-keychain", ""},
            {"--disable-gpu", ""},
            {"--disable-gpu-compositing", ""},
            {"--disable-accelerated-2d-canvas", ""},
            {"--disable-accelerated-video-decode", ""},
            {"--disable-accelerated-video-encode", ""},
            {"--enable-software-rasterizer", ""},
            {"--disable-threaded-animation", ""},
            {"--disable-threaded-scrolling", ""},
            {"--process-per-site", ""},
            {"--in-process-gpu", ""},
            {"renderer-process-limit", "2"},
            {"--disable-extensions", ""},
            {"--disable-pdf-extension", ""},
            {"--disable-dev-shm-usage", ""},
            {"--disable-2d-canvas-clip-aa", ""},
            {"--disable-background-timer-throttling", ""},
            {"--disable-backgrounding-occluded-windows", ""},
            {"--enable-quic", ""},
            {"--enable-tcp-fast-open", ""},
            {"--disk-cache-size=536870912", ""},
            {"--no-zygote", ""},
            {"--disable-web-security", ""},
            {"--disable-renderer-backgrounding", ""},
            {"--enable-aggressive-domstorage-flushing", ""},
            {"--allow-file-access-from-files", ""},
            {"--disable-spell-checking", ""},
            {"--disable-site-isolation-trials", ""},
            {"disable-features", "BlinkGenPropertyTrees,TranslateUI,site-per-process"},
            {"--enable-print-preview", ""},
            {"--no-sandbox", ""},
            {"lang", "zh-CN"}};
        const QList<Switch> switches = browserConfiguration().commandLineSwitches();
        // The count is checked apart from the loop, so extra switches at the end also fail. The
        // loop compares pair by pair by position, so order matters as much as content.
        QCOMPARE(switches.size(), 33);
        for (int i = 0; i < expected.size(); ++i)
            QCOMPARE(switches[i], expected[i]);
    }
};

QTEST_GUILESS_MAIN(TestBrowserConfiguration)
#include "tst_browserconfiguration.moc"
