/*
 * Sets up the process's embedded browser runtime from a QCefConfig. prepareProcess registers the
 * local schemes before the application exists. The constructor then hands the switches to Chromium
 * through environment variables, applies the config to the default profile and creates the one
 * handler that serves every local folder. addLocalFolderResource later installs that handler for a
 * registered scheme and adds folders to it.
 */
#include "qcefcontext.h"

#include "localfolderschemehandler.h"

#include <QApplication>
#include <QDir>
#include <QUrl>
#include <QWebEngineProfile>
#include <QWebEngineUrlScheme>

namespace {

// Set by the constructor and cleared only by the destructor of the same context, so instance()
// gives the newest living context, or null.
QCefContext *currentContext = nullptr;

// Flags are appended after any the environment already holds, separated by single spaces, so flags
// set by the user are kept.
void appendEnvironmentFlags(const char *name, const QStringList &flags)
{
    QByteArray value = qgetenv(name);
    for (const QString &flag : flags)
        value += (value.isEmpty() ? "" : " ") + flag.toLocal8Bit();
    qputenv(name, value);
}

// The runtime's levels (0 default, 1 verbose, 2 info, 3 warning, 4 error, 5 fatal, 99 off)
// expressed as Chromium switches.
QStringList logLevelSwitches(int level)
{
    switch (level) {
    case 1:
        return {QStringLiteral("--enable-logging"), QStringLiteral("--v=1")};
    case 2:
    case 3:
    case 4:
    case 5:
        // Levels 2 to 5 become Chromium levels 0 to 3: warning (3) gives "--log-level=1".
        return {QStringLiteral("--log-level=%1").arg(level - 2)};
    case 99:
        return {QStringLiteral("--disable-logging")};
    default:
        return {};
    }
}

// True only for a non-empty folder with at least one file matching the filter.
bool folderHolds(const QString &folder, const QString &nameFilter)
{
    return !folder.isEmpty() && !QDir(folder).entryList({nameFilter}, QDir::Files).isEmpty();
}

} // namespace

void QCefContext::prepareProcess(const QStringList &localSchemes)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    for (const QString &name : localSchemes) {
        QWebEngineUrlScheme scheme(name.toLatin1());
        scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
        scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalAccessAllowed |
                        QWebEngineUrlScheme::CorsEnabled | QWebEngineUrlScheme::ContentSecurityPolicyIgnored);
        QWebEngineUrlScheme::registerScheme(scheme);
    }
}

// The config is copied, so later changes to the caller's object have no effect.
QCefContext::QCefContext(QApplication *application, int argc, char **argv, const QCefConfig *config)
    : QObject(application), m_config(*config)
{
    Q_UNUSED(argc)
    Q_UNUSED(argv)
    currentContext = this;
    // Must come before the profile below is used, since Chromium reads these variables when it
    // starts.
    passSwitchesToChromium();

    m_profile = QWebEngineProfile::defaultProfile();
    // Empty settings leave the profile's own defaults.
    if (!m_config.userAgent().isEmpty())
        m_profile->setHttpUserAgent(m_config.userAgent());
    if (!m_config.cachePath().isEmpty())
        m_profile->setCachePath(QDir::fromNativeSeparators(m_config.cachePath()));
    if (!m_config.userDataPath().isEmpty())
        m_profile->setPersistentStoragePath(QDir::fromNativeSeparators(m_config.userDataPath()));
    // One handler serves all schemes and folders; the context owns it.
    m_localFolders = new LocalFolderSchemeHandler(this);
}

QCefContext::~QCefContext()
{
    if (currentContext == this)
        currentContext = nullptr;
}

QCefContext *QCefContext::instance()
{
    return currentContext;
}

// Chromium reads its switches when the first profile starts, which is after this.
void QCefContext::passSwitchesToChromium() const
{
    QStringList flags = m_config.chromiumArguments();
    flags << logLevelSwitches(m_config.logLevel());
    appendEnvironmentFlags("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    // Port 0 leaves remote debugging off.
    if (m_config.remoteDebuggingPort() != 0)
        qputenv("QTWEBENGINE_REMOTE_DEBUGGING", QByteArray::number(m_config.remoteDebuggingPort()));

    // Only folders that really hold the runtime's files may replace the installed ones.
    if (folderHolds(m_config.localesDirectoryPath(), QStringLiteral("*.pak")))
        qputenv("QTWEBENGINE_LOCALES_PATH",
                QDir::fromNativeSeparators(m_config.localesDirectoryPath()).toLocal8Bit());
    if (folderHolds(m_config.resourceDirectoryPath(), QStringLiteral("qtwebengine_resources.pak")))
        qputenv("QTWEBENGINE_RESOURCES_PATH",
                QDir::fromNativeSeparators(m_config.resourceDirectoryPath()).toLocal8Bit());
}

bool QCefContext::addLocalFolderResource(const QString &path, const QString &url, int priority)
{
    const QUrl prefix(url);
    const QByteArray scheme = prefix.scheme().toLatin1();
    // An unknown scheme gives a scheme with an empty name, so only schemes given to prepareProcess
    // are accepted, and only for existing folders.
    if (QWebEngineUrlScheme::schemeByName(scheme).name().isEmpty() || !QDir(path).exists())
        return false;
    // The handler is installed once per scheme; later folders for the same scheme only add
    // mappings to it.
    if (!m_profile->urlSchemeHandler(scheme))
        m_profile->installUrlSchemeHandler(scheme, m_localFolders);
    m_localFolders->addFolder(prefix, path, priority);
    return true;
}
