// What the embedded browser runtime is started with; read once when the context is created.
#pragma once

#include <QColor>
#include <QList>
#include <QPair>
#include <QString>

class QCefConfig
{
public:
    void setUserAgent(const QString &agent) { m_userAgent = agent; }
    void setLogLevel(int level) { m_logLevel = level; }
    void setBridgeObjectName(const QString &name) { m_bridgeObjectName = name; }
    void setRemoteDebuggingPort(quint16 port) { m_remoteDebuggingPort = port; }
    void setBackgroundColor(const QColor &color) { m_backgroundColor = color; }
    void setCachePath(const QString &path) { m_cachePath = path; }
    void setUserDataPath(const QString &path) { m_userDataPath = path; }
    void setLocalesDirectoryPath(const QString &path) { m_localesDirectoryPath = path; }
    void setResourceDirectoryPath(const QString &path) { m_resourceDirectoryPath = path; }
    // Switches are passed to Chromium in the order given; a name may carry its leading dashes.
    void addCommandLineSwitch(const QString &name) { m_switches.append({name, QString()}); }
    void addCommandLineSwitchWithValue(const QString &name, const QString &value)
    {
        m_switches.append({name, value});
    }
    void setWindowlessRenderingEnabled(bool enabled) { m_windowlessRendering = enabled; }

    QString userAgent() const { return m_userAgent; }
    int logLevel() const { return m_logLevel; }
    QString bridgeObjectName() const { return m_bridgeObjectName; }
    quint16 remoteDebuggingPort() const { return m_remoteDebuggingPort; }
    QColor backgroundColor() const { return m_backgroundColor; }
    QString cachePath() const { return m_cachePath; }
    QString userDataPath() const { return m_userDataPath; }
    QString localesDirectoryPath() const { return m_localesDirectoryPath; }
    QString resourceDirectoryPath() const { return m_resourceDirectoryPath; }
    bool windowlessRenderingEnabled() const { return m_windowlessRendering; }
    // Name and value of each switch in the order added; the value is empty for a bare switch.
    QList<QPair<QString, QString>> commandLineSwitches() const { return m_switches; }

    // The switches as Chromium command-line arguments ("--name" or "--name=value").
    QStringList chromiumArguments() const;

private:
    QString m_userAgent;
    int m_logLevel = 0;
    QString m_bridgeObjectName = QStringLiteral("CallBridge");
    quint16 m_remoteDebuggingPort = 0;
    QColor m_backgroundColor = Qt::white;
    QString m_cachePath;
    QString m_userDataPath;
    QString m_localesDirectoryPath;
    QString m_resourceDirectoryPath;
    QList<QPair<QString, QString>> m_switches;
    bool m_windowlessRendering = false;
};
