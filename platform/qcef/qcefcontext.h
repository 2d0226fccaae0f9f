// The embedded browser runtime of the process: configuration, profile and local folders.
#pragma once

#include "qcefconfig.h"

#include <QObject>
#include <QString>

class QApplication;
class QWebEngineProfile;
class LocalFolderSchemeHandler;

class QCefContext : public QObject
{
    Q_OBJECT
public:
    // Runs before the application object exists: the runtime needs shared OpenGL contexts and
    // learns of custom URL schemes only that early. "my" is the scheme of local folders.
    static void prepareProcess(const QStringList &localSchemes = {QStringLiteral("my")});

    QCefContext(QApplication *application, int argc, char **argv, const QCefConfig *config);
    ~QCefContext() override;

    static QCefContext *instance();

    const QCefConfig *config() const { return &m_config; }
    QWebEngineProfile *profile() const { return m_profile; }

    // Serves the files of a local folder under a URL prefix of a scheme given to prepareProcess.
    // Where prefixes overlap, the mapping with the lower priority value is tried first.
    bool addLocalFolderResource(const QString &path, const QString &url, int priority = 0);

private:
    void passSwitchesToChromium() const;

    QCefConfig m_config;
    QWebEngineProfile *m_profile = nullptr;
    LocalFolderSchemeHandler *m_localFolders = nullptr;
};
