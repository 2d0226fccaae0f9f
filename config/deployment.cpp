#include "deployment.h"

#include "deploymentdefaults.h"

namespace {

QString valueOf(const char *name, const char *compiledDefault)
{
    if (qEnvironmentVariableIsSet(name))
        return qEnvironmentVariable(name);
    return QString::fromUtf8(compiledDefault);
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
    QStringList origins;
    const QStringList items =
        valueOf("HOSTARA_ALLOWED_ORIGINS", HOSTARA_DEFAULT_ALLOWED_ORIGINS).split(QLatin1Char(','));
    for (const QString &item : items) {
        const QString trimmed = item.trimmed();
        if (!trimmed.isEmpty())
            origins << trimmed;
    }
    return origins;
}

} // namespace Deployment
