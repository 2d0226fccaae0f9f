/*
 * Answers page requests on custom schemes with files from registered local folders. addFolder
 * keeps mappings ordered by priority, filePathFor walks them in that order to turn a URL into a
 * file path inside one folder, and requestStarted replies with that file or fails the job.
 */
#include "localfolderschemehandler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QWebEngineUrlRequestJob>

#include <algorithm>

void LocalFolderSchemeHandler::addFolder(const QUrl &prefix, const QString &folder, int priority)
{
    m_mappings.append(
        {prefix.adjusted(QUrl::StripTrailingSlash), QFileInfo(folder).canonicalFilePath(), priority});
    // A stable sort keeps mappings of equal priority in the order they were added.
    std::stable_sort(m_mappings.begin(), m_mappings.end(),
                     [](const Mapping &a, const Mapping &b) { return a.priority < b.priority; });
}

QString LocalFolderSchemeHandler::filePathFor(const QUrl &url) const
{
    for (const Mapping &mapping : m_mappings) {
        // Scheme and host must match exactly.
        if (url.scheme() != mapping.prefix.scheme() || url.host() != mapping.prefix.host())
            continue;
        const QString base = mapping.prefix.path();
        const QString path = url.path(QUrl::FullyDecoded);
        // Only the prefix's path itself or paths below it match; "/uix" does not match base "/ui".
        if (!path.startsWith(base + QLatin1Char('/')) && path != base)
            continue;
        // Strips the base and the leading slash: base "/ui" and path "/ui/css/a.css" give
        // "css/a.css".
        const QString relative = QDir::cleanPath(path.mid(base.size()).remove(0, 1));
        // A path that climbs out ends the search at once instead of trying later mappings.
        if (relative == QLatin1String("..") || relative.startsWith(QLatin1String("../")) ||
            QDir::isAbsolutePath(relative))
            return QString();
        // Empty when the file does not exist; a directory is rejected by the isFile check.
        const QString candidate = QFileInfo(mapping.folder + QLatin1Char('/') + relative).canonicalFilePath();
        // Resolves links too: a link inside the folder must not lead out of it.
        if (!candidate.isEmpty() && candidate.startsWith(mapping.folder + QLatin1Char('/')) &&
            QFileInfo(candidate).isFile())
            return candidate;
    }
    return QString();
}

void LocalFolderSchemeHandler::requestStarted(QWebEngineUrlRequestJob *job)
{
    QUrl url = job->requestUrl();
    if (url.path().isEmpty() || url.path().endsWith(QLatin1Char('/')))
        url.setPath(url.path() + QStringLiteral("index.html"));
    const QString filePath = filePathFor(url);
    if (filePath.isEmpty()) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    // The job owns the file, so it is freed with the job.
    auto *file = new QFile(filePath, job);
    if (!file->open(QIODevice::ReadOnly)) {
        job->fail(QWebEngineUrlRequestJob::RequestFailed);
        return;
    }
    // The MIME type comes from the file's name and content.
    job->reply(QMimeDatabase().mimeTypeForFile(filePath).name().toLatin1(), file);
}
