/*
 * Resolves each deployment value from its environment variable when that variable is set, and from
 * the compiled-in default otherwise. List values split that same text on commas.
 */
#include "deployment.h"

#include "deploymentdefaults.h"

namespace {

QString valueOf(const char *name, const char *compiledDefault)
{
    // A variable that is set but empty still wins, so it can blank out a compiled default; for
    // webAppUrl that then falls back to the bundled page.
    if (qEnvironmentVariableIsSet(name))
        return qEnvironmentVariable(name);
    return QString::fromUtf8(compiledDefault);
}

// A comma-separated value: its items trimmed, empty ones left out.
QStringList listOf(const char *name, const char *compiledDefault)
{
    QStringList items;
    // For example, " a, ,b " yields ["a", "b"], and an empty value yields an empty list.
    for (const QString &item : valueOf(name, compiledDefault).split(QLatin1Char(','))) {
        const QString trimmed = item.trimmed();
        if (!trimmed.isEmpty())
            items << trimmed;
    }
    return items;
}

} // namespace

namespace Deployment {

QString webAppUrl()
{
    const QString configured = valueOf("HOSTARA_WEB_APP_URL", HOSTARA_DEFAULT_WEB_APP_URL);
    if (!configured.isEmpty())
        return configured;
    return localFolderUrl() + QStringLiteral("/index.html");
}

QString localHost() { return valueOf("HOSTARA_LOCAL_HOST", HOSTARA_DEFAULT_LOCAL_HOST); }

QString localFolderUrl() { return QStringLiteral("my://") + localHost(); }

QString updateFeedUrl() { return valueOf("HOSTARA_UPDATE_FEED_URL", HOSTARA_DEFAULT_UPDATE_FEED_URL); }

QString lockCloudHost() { return valueOf("HOSTARA_LOCK_CLOUD_HOST", HOSTARA_DEFAULT_LOCK_CLOUD_HOST); }

QString statusNotice() { return valueOf("HOSTARA_STATUS_NOTICE", HOSTARA_DEFAULT_STATUS_NOTICE); }

QStringList allowedOrigins()
{
    return listOf("HOSTARA_ALLOWED_ORIGINS", HOSTARA_DEFAULT_ALLOWED_ORIGINS);
}

QString lockCloudCa() { return valueOf("HOSTARA_LOCK_CLOUD_CA", HOSTARA_DEFAULT_LOCK_CLOUD_CA); }

QStringList serialPorts()
{
    return listOf("HOSTARA_SERIAL_PORTS", HOSTARA_DEFAULT_SERIAL_PORTS);
}

QString updatePublicKey()
{
    // Trimmed so that surrounding whitespace, such as a trailing newline in the variable, is not
    // part of the returned key text.
    return valueOf("HOSTARA_UPDATE_PUBLIC_KEY", HOSTARA_DEFAULT_UPDATE_PUBLIC_KEY).trimmed();
}

} // namespace Deployment
