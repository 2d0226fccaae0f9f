// Serves local folders to pages under custom-scheme URL prefixes, never outside the folders.
#pragma once

#include <QList>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

class LocalFolderSchemeHandler : public QWebEngineUrlSchemeHandler
{
    Q_OBJECT
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

    void addFolder(const QUrl &prefix, const QString &folder, int priority);
    void requestStarted(QWebEngineUrlRequestJob *job) override;

    // The file a URL names, or empty text when no folder maps it or it would leave its folder.
    QString filePathFor(const QUrl &url) const;

private:
    struct Mapping
    {
        QUrl prefix;
        QString folder;
        int priority;
    };
    QList<Mapping> m_mappings;
};
