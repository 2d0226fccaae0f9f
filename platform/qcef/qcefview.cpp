/*
 * Builds the widget that shows one page and routes its queries and events. The page script reaches
 * a PageBridge over a web channel. Each query it posts goes out as cefQueryRequest, and the host
 * answers through responseQCefQuery or declineQCefQuery. broadcastEvent pushes events to the page
 * the same way.
 */
#include "qcefview.h"

#include "pagebridge.h"
#include "qcefcontext.h"

#include <QFile>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

namespace {

QString resourceText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Browser ids start at 1 and grow by one per view; they are never reused.
int nextBrowserId = 1;

} // namespace

QCefView::QCefView(const QString &url, const QCefSetting *setting, QWidget *parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), m_browserId(nextBrowserId++), m_view(new QWebEngineView(this)),
      m_pageChannel(new QWebChannel(this)), m_bridge(new PageBridge(this))
{
    // Loads the qcef resources that hold the call bridge script.
    Q_INIT_RESOURCE(qcef);
    // Registered so that QCefQuery can travel through queued connections.
    qRegisterMetaType<QCefQuery>("QCefQuery");
    const QCefContext *context = QCefContext::instance();
    // The context's profile carries the local-folder scheme handlers; the view parents the page.
    auto *page =
        new QWebEnginePage(context ? context->profile() : QWebEngineProfile::defaultProfile(), m_view);
    // A valid colour in the setting wins, then the config's colour; without either the page keeps
    // its own default.
    QColor background = setting ? setting->backgroundColor() : QColor();
    if (!background.isValid() && context)
        background = context->config()->backgroundColor();
    if (background.isValid())
        page->setBackgroundColor(background);
    m_view->setPage(page);

    // Page scripts find the bridge under this name.
    m_pageChannel->registerObject(QStringLiteral("qcefPageBridge"), m_bridge);
    page->setWebChannel(m_pageChannel);
    // Inserted before setUrl below, so the script is present when the first document is created.
    injectCallBridge();

    // Frame id is always 0, since the script runs only in the main frame.
    connect(m_bridge, &PageBridge::queryPosted, this, [this](qint64 id, const QString &request) {
        emit cefQueryRequest(m_browserId, 0, QCefQuery(id, request));
    });
    // A new document no longer waits for the old one's answers.
    connect(page, &QWebEnginePage::loadStarted, m_bridge, &PageBridge::forgetPendingQueries);
    connect(page, &QWebEnginePage::loadStarted, this, &QCefView::loadStarted);
    connect(page, &QWebEnginePage::loadFinished, this, &QCefView::loadFinished);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    m_view->setUrl(QUrl(url));
}

QCefView::~QCefView() = default;

void QCefView::injectCallBridge()
{
    const QCefContext *context = QCefContext::instance();
    const QString bridgeName = context ? context->config()->bridgeObjectName() : QStringLiteral("CallBridge");
    // A missing resource reads as empty text; the web channel library is embedded in place of its
    // placeholder.
    QString source = resourceText(QStringLiteral(":/qcef/callbridge.js"));
    source.replace(QStringLiteral("QWEBCHANNEL_SOURCE"),
                   resourceText(QStringLiteral(":/qtwebchannel/qwebchannel.js")));
    // The default name matches the config's default, so pages see the same object with or without
    // a context.
    source.replace(QStringLiteral("BRIDGE_NAME"), bridgeName);

    QWebEngineScript script;
    script.setName(QStringLiteral("qcef-call-bridge"));
    script.setSourceCode(source);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    m_view->page()->scripts().insert(script);
}

bool QCefView::responseQCefQuery(const QCefQuery &query)
{
    // Fails when the id is not pending, for example after a new page load cleared it.
    return m_bridge->answer(query.id(), query.result(), query.response(), query.error());
}

bool QCefView::declineQCefQuery(const QCefQuery &query)
{
    return m_bridge->answer(query.id(), false, QStringLiteral("unsupported query"), UnsupportedQueryError);
}

bool QCefView::broadcastEvent(const QCefEvent &event)
{
    // Always reports success.
    emit m_bridge->eventBroadcast(event.eventName(), event.arguments());
    return true;
}

bool QCefView::browserReload()
{
    m_view->reload();
    return true;
}
