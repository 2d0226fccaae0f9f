// Stands in for the desktop's default handler: registered with QDesktopServices::setUrlHandler,
// it records the URLs the code would open instead of launching anything.
#pragma once

#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    explicit UrlRecorder(const QStringList &schemes) : m_schemes(schemes)
    {
        for (const QString &scheme : m_schemes)
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    ~UrlRecorder() override
    {
        for (const QString &scheme : m_schemes)
            QDesktopServices::unsetUrlHandler(scheme);
    }

    const QList<QUrl> &urls() const { return m_urls; }

public slots:
    void open(const QUrl &url) { m_urls << url; }

private:
    QStringList m_schemes;
    QList<QUrl> m_urls;
};
