// A widget that shows one page in the embedded browser and carries its query route and events.
#pragma once

#include "qcefevent.h"
#include "qcefquery.h"
#include "qcefsetting.h"

#include <QWidget>

class PageBridge;
class QWebChannel;
class QWebEngineView;

class QCefView : public QWidget
{
    Q_OBJECT
public:
    QCefView(const QString &url, const QCefSetting *setting, QWidget *parent = nullptr,
             Qt::WindowFlags flags = Qt::WindowFlags());
    ~QCefView() override;

    int browserId() const { return m_browserId; }
    QWebEngineView *webView() const { return m_view; }

    // Queries the host declines fail at once with this code and the message "unsupported query".
    static constexpr int UnsupportedQueryError = -1;

    // Hands the page the answer stored in the query; false when the page no longer waits for it.
    bool responseQCefQuery(const QCefQuery &query);
    // The host will not answer this query: the page learns so at once instead of waiting for ever.
    bool declineQCefQuery(const QCefQuery &query);
    // Every listener the page registered for the event's name gets its arguments in order.
    bool broadcastEvent(const QCefEvent &event);
    bool browserReload();

signals:
    // Once per query the page posts; frameId is 0 for the main frame.
    void cefQueryRequest(int browserId, qint64 frameId, const QCefQuery &query);
    void loadStarted();
    void loadFinished(bool ok);

private:
    void injectCallBridge();

    int m_browserId;
    QWebEngineView *m_view;
    QWebChannel *m_pageChannel;
    PageBridge *m_bridge;
};
