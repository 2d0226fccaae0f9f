/*
 * Builds the settings the embedded browser runtime starts with: a desktop browser identity, the
 * page bridge name, a debugging port, per-user storage folders, resource folders beside the
 * executable, and a fixed list of engine switches. It takes no input and reads only the user's
 * Documents folder and the program folder. Call it after the application object exists, since the
 * program folder is read from it.
 */
#include "browserconfiguration.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

QCefConfig browserConfiguration()
{
    QCefConfig config;
    // The same desktop browser identity is sent whatever platform the program runs on.
    config.setUserAgent(
        QStringLiteral("Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like "
                       "Gecko) Chrome/133.0.0.0 Safari/537.36"));
    config.setLogLevel(0);
    config.setBridgeObjectName(QStringLiteral("CallBridge"));
    // A fixed port, so a debugger can attach at 9000 on every run.
    config.setRemoteDebuggingPort(9000);
    config.setBackgroundColor(Qt::lightGray);

    // Cache and storage live with the user, not beside the program, which may be read-only.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // With Documents at C:/Users/x/Documents, this gives C:\Users\x\Documents\pms\cache, because
    // toNativeSeparators turns each '/' into the platform's separator.
    config.setCachePath(QDir::toNativeSeparators(documents + QStringLiteral("/pms/cache")));
    config.setUserDataPath(QDir::toNativeSeparators(documents + QStringLiteral("/pms/userdata")));
    const QString programDir = QCoreApplication::applicationDirPath();
    // Locales sit inside the resource folder set below, both taken from the executable's folder.
    config.setLocalesDirectoryPath(
        QDir::toNativeSeparators(programDir + QStringLiteral("/resources/locales")));
    config.setResourceDirectoryPath(QDir::toNativeSeparators(programDir + QStringLiteral("/resources")));

    // Bare switches keep their leading dashes and are added in array order.
    const char *const switches[] = {"--enable-media-stream",
                                    "--use-mock-keychain",
                                    "--disable-gpu",
                                    "--disable-gpu-compositing",
                                    "--disable-accelerated-2d-canvas",
                                    "--disable-accelerated-video-decode",
                                    "--disable-accelerated-video-encode",
                                    "--enable-software-rasterizer",
                                    "--disable-threaded-animation",
                                    "--disable-threaded-scrolling",
                                    "--process-per-site",
                                    "--in-process-gpu"};
    for (const char *name : switches)
        config.addCommandLineSwitch(QLatin1String(name));
    // Switches that carry a value are named here without dashes, with the value passed apart.
    // "--disk-cache-size" below is the exception, with its value of 536870912 bytes (512 × 1024 ×
    // 1024) written inline.
    config.addCommandLineSwitchWithValue(QStringLiteral("renderer-process-limit"), QStringLiteral("2"));
    const char *const moreSwitches[] = {"--disable-extensions",
                                        "--disable-pdf-extension",
                                        "--disable-dev-shm-usage",
                                        "--disable-2d-canvas-clip-aa",
                                        "--disable-background-timer-throttling",
                                        "--disable-backgrounding-occluded-windows",
                                        "--enable-quic",
                                        "--enable-tcp-fast-open",
                                        "--disk-cache-size=536870912",
                                        "--no-zygote",
                                        "--disable-web-security",
                                        "--disable-renderer-backgrounding",
                                        "--enable-aggressive-domstorage-flushing",
                                        "--allow-file-access-from-files",
                                        "--disable-spell-checking",
                                        "--disable-site-isolation-trials"};
    for (const char *name : moreSwitches)
        config.addCommandLineSwitch(QLatin1String(name));
    // One comma-separated value turns off all three features.
    config.addCommandLineSwitchWithValue(
        QStringLiteral("disable-features"),
        QStringLiteral("BlinkGenPropertyTrees,TranslateUI,site-per-process"));
    config.setWindowlessRenderingEnabled(false);
    config.addCommandLineSwitch(QStringLiteral("--enable-print-preview"));
    config.addCommandLineSwitch(QStringLiteral("--no-sandbox"));
    // The engine's language is set last, after every other switch.
    config.addCommandLineSwitchWithValue(QStringLiteral("lang"), QStringLiteral("zh-CN"));
    return config;
}
